// What the batch's format tables answer: the output endings of each number of
// the batch settings file, the names of those numbers in the log, the wizard's
// filters and the endings its preview reads. Held so that a change to how the
// formats are described changes none of it; the numbers are those stored in
// the settings files users keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/align_series_worker.h"
#include "batch/batch_options.h"
#include "batch/batch_preview.h"
#include "batch/batch_start.h"
#include "batch/batch_wizard.h"
#include "batch/convert_worker.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The answers are gathered into one text and compared once, so a failure shows the whole table and
// not just the first number that differs.
TEST(FormatTablesGolden, BatchFileNumbersOfTheOutputTypes) {
  std::string actual;
  // The numbers in use run from 0 to 7. The loop goes one past each end to hold what an unknown
  // number gives: an empty name in the log and outputs without an ending.
  for (int ext = -1; ext <= 8; ++ext) {
    BatchOptions o;
    o.OutputFolder = "/out";
    o.FilePrefix = "p_";
    o.OutputFileExt = ext;
    actual += std::to_string(ext) + " " + OutputFileExtText(ext);
    // Type 0 gives both outputs the same name, and type 1 tells them apart by "_l" and "_r".
    // Number 1 thus gives /out/p_pic.jpg twice, then /out/p_pic_l.jpg and /out/p_pic_r.jpg.
    for (int type : {0, 1}) {
      o.OutputFileType = type;
      // A new entry for each type keeps a name set in one round from showing up in the next.
      ConvertEntry e;
      SetOutputNames(e, o, "pic");
      // The third name is filled for number 6 alone, where all three names are the same file under
      // both types. For the other numbers it is empty, which leaves the bare comma in the expected
      // text.
      actual += " " + e.out1 + "," + e.out2 + "," + e.mpoName;
    }
    // The series name loses its last ending only, so "frame.x.jpg" becomes "frame.x" before the
    // new one is added: number 0 gives /out/p_frame.x.bmp. Numbers 6 and 7 add no ending here,
    // although they do for the names above.
    actual += " series:" + SeriesOutputName(o, "frame.x.jpg") + "\n";
  }
  EXPECT_EQ(actual,
              "-1  /out/p_pic,/out/p_pic, /out/p_pic_l,/out/p_pic_r, series:/out/p_frame.x\n"
              "0 BMP /out/p_pic.bmp,/out/p_pic.bmp, /out/p_pic_l.bmp,/out/p_pic_r.bmp, series:/out/p_frame.x.bmp\n"
              "1 JPG /out/p_pic.jpg,/out/p_pic.jpg, /out/p_pic_l.jpg,/out/p_pic_r.jpg, series:/out/p_frame.x.jpg\n"
              "2 JPS /out/p_pic.jps,/out/p_pic.jps, /out/p_pic_l.jps,/out/p_pic_r.jps, series:/out/p_frame.x.jps\n"
              "3 PNG /out/p_pic.png,/out/p_pic.png, /out/p_pic_l.png,/out/p_pic_r.png, series:/out/p_frame.x.png\n"
              "4 TIFF /out/p_pic.tif,/out/p_pic.tif, /out/p_pic_l.tif,/out/p_pic_r.tif, series:/out/p_frame.x.tif\n"
              "5 GIF /out/p_pic.gif,/out/p_pic.gif, /out/p_pic_l.gif,/out/p_pic_r.gif, series:/out/p_frame.x.gif\n"
              "6 MPO /out/p_pic.mpo,/out/p_pic.mpo,/out/p_pic.mpo /out/p_pic.mpo,/out/p_pic.mpo,/out/p_pic.mpo series:/out/p_frame.x\n"
              "7 DAS /out/p_pic.das,/out/p_pic.das, /out/p_pic_l.das,/out/p_pic_r.das, series:/out/p_frame.x\n"
              "8  /out/p_pic,/out/p_pic, /out/p_pic_l,/out/p_pic_r, series:/out/p_frame.x\n");
}

TEST(FormatTablesGolden, WizardFilters) {
  std::string actual;
  for (int job = 0; job <= 7; ++job) {
    // The ";;" closes each filter and the line break each job, so the number of filters is held
    // along with their text. Job 1 is the one with two, the text lists and all files; the others
    // offer a single picture filter.
    for (const std::string& f : WizardFilters(MultiJobMode(job))) actual += f + ";;";
    actual += "\n";
  }
  // The patterns carry each picture ending in capitals and in small letters, so both are found
  // where file names are matched by case.
  EXPECT_EQ(actual,
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "TXT File (*.TXT *.txt);;All File (*);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n"
              "JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (*.JPS *.DAS *.BMI *.JPG *.JPEG *.STJ *.BMP *.TIF *.TIFF *.GIF *.PNG *.MPO *.jps *.das *.bmi *.jpg *.jpeg *.stj *.bmp *.tif *.tiff *.gif *.png *.mpo);;\n");
}

// Each picture's bytes under each ending: the preview reads the file only
// where its ending sends it to that picture's reader.
TEST(FormatTablesGolden, PreviewReadsByEnding) {
  const std::string folder = test::FreshFolder("preview_endings");
  // One real picture of each kind, with the label that opens its line in the table.
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"jpeg", test::Corpus("jpeg/hopper.jpg")}, {"bmp", test::Corpus("bmp/rgb24.bmp")},
      {"tiff", test::Corpus("tiff/hopper.tif")}, {"gif", test::Corpus("gif/hopper.gif")},
      {"png", test::Corpus("png/hopper.png")}};
  // Besides the usual endings there are capitals, near misses and endings of other kinds. The
  // table holds that "mpeg" is read like a JPEG, "BMI" like a BMP and "xiff" like a TIFF, while
  // "stj", "das", "ios", "j2k" and "txt" read none of these pictures.
  const std::vector<std::string> endings = {"jpg", "JPEG", "mpeg", "jps", "stj", "mpo", "bmp", "BMI", "tif",
                                            "tiff", "xiff", "gif", "png", "das", "ios", "j2k", "txt"};
  std::string actual;
  for (const auto& [kind, source] : sources) {
    const std::string bytes = test::ReadFileBytes(source);
    // Without this a missing sample would give a line of dashes, which looks like a refusal by the
    // endings.
    ASSERT_FALSE(bytes.empty()) << source;
    actual += kind + ":";
    for (const std::string& ending : endings) {
      // The path depends on the ending alone, so each kind writes over the file that the kind
      // before it left there.
      const std::string path = folder + "picture." + ending;
      test::WriteFileBytes(path, bytes);
      actual += " " + ending + "=";
      // The three marks after an ending follow this order. JPEG bytes under "mpo" give "xx-", read
      // with All and JpegAndMpo but not with JpegOnly; BMP bytes under "bmp" give "x--", read with
      // All alone.
      for (PreviewEndings which : {PreviewEndings::All, PreviewEndings::JpegAndMpo, PreviewEndings::JpegOnly})
        actual += LoadBatchPreview(path, which) ? "x" : "-";
    }
    actual += "\n";
  }
  // Five pictures under 17 endings, each tried with three sets, make 255 answers.
  EXPECT_EQ(actual,
              "jpeg: jpg=xxx JPEG=xxx mpeg=xxx jps=xxx stj=--- mpo=xx- bmp=--- BMI=--- tif=--- tiff=--- xiff=--- gif=--- png=--- das=--- ios=--- j2k=--- txt=---\n"
              "bmp: jpg=--- JPEG=--- mpeg=--- jps=--- stj=--- mpo=--- bmp=x-- BMI=x-- tif=--- tiff=--- xiff=--- gif=--- png=--- das=--- ios=--- j2k=--- txt=---\n"
              "tiff: jpg=--- JPEG=--- mpeg=--- jps=--- stj=--- mpo=--- bmp=--- BMI=--- tif=x-- tiff=x-- xiff=x-- gif=--- png=--- das=--- ios=--- j2k=--- txt=---\n"
              "gif: jpg=--- JPEG=--- mpeg=--- jps=--- stj=--- mpo=--- bmp=--- BMI=--- tif=--- tiff=--- xiff=--- gif=x-- png=--- das=--- ios=--- j2k=--- txt=---\n"
              "png: jpg=--- JPEG=--- mpeg=--- jps=--- stj=--- mpo=--- bmp=--- BMI=--- tif=--- tiff=--- xiff=--- gif=--- png=x-- das=--- ios=--- j2k=--- txt=---\n");
}

}  // namespace
}  // namespace lentiva
