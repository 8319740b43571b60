// Every command that changes a JPEG's metadata, run over one table of files
// whose headers differ in what they hold and where, each result read back by
// exiftool: no validation warning the input had not, a second image that is
// still a JPEG in a multi-picture file, the blocks that are not the command's
// own byte for byte as they were, and a picture the command left alone left
// as it was, with the cause said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "formats/das_file.h"
#include "formats/exif_copy.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_segment_list.h"
#include "formats/jpeg_segments.h"
#include "formats/lossless_jpeg.h"
#include "formats/mpo_file.h"
#include "platform/process.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/test_env.h"
#include "tests/support/xmp_fixture.h"

namespace lentiva {
namespace {

using test::Segment;

std::string Le16(uint32_t v) { return test::Exif16(true, v); }
std::string Le32(uint32_t v) { return test::Exif32(true, v); }
std::string MpEntryTag(uint16_t tag, uint16_t type, uint32_t count, const std::string& value) {
  return Le16(tag) + Le16(type) + Le32(count) + value;
}

// A real JPEG of the gradient, as the encoder writes it (SOI, JFIF, tables, scan).
std::string PlainJpeg(const std::string& folder, int width, int height, int seed) {
  const std::string path = folder + "plain" + std::to_string(seed) + ".jpg";
  auto dib = test::MakeGradientDib(width, height, seed);
  EXPECT_TRUE(test::WriteJpegFile(path, dib.get()));
  return test::ReadFileBytes(path);
}

// An Exif block with an orientation and a real thumbnail; `length`, when
// given, is the length field the block is padded to.
std::string ExifBlock(const std::string& thumbnail, size_t length = 0) {
  std::string block = test::ExifApp1(false, 1, thumbnail);
  if (length == 0) return block;
  std::string payload = block.substr(4);
  payload.resize(length - 2, '\0');
  return Segment(0xE1, payload);
}

const std::string kXmp = Segment(
    0xE1, test::kXmpHeader +
              "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
              "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>4</xmp:Rating>"
              "</rdf:Description></rdf:RDF></x:xmpmeta>");

// A Photoshop block of `length` (its length field) holding one resource.
std::string Photoshop(size_t length) {
  std::string payload = std::string("Photoshop 3.0\0", 14) + "8BIM" + std::string("\x27\x10\0\0", 4);
  const size_t data = length - 2 - payload.size() - 4;
  payload += test::Exif32(false, uint32_t(data)) + std::string(data, '\x01');
  return Segment(0xED, payload);
}

// An ICC profile in one APP2: a header and an empty tag table.
std::string IccBlock() {
  std::string profile = test::Exif32(false, 132) + std::string(4, '\0') + test::Exif32(false, 0x02100000) +
                        "mntrRGB XYZ " + std::string(12, '\0') + "acsp";
  profile.resize(128, '\0');
  profile += test::Exif32(false, 0);
  return Segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + profile);
}

// A two-image file whose first image has its MP index before its Exif block.
std::string MpfFirstMpo(const std::string& first, const std::string& second, const std::string& exif) {
  auto index = [](uint32_t firstSize, uint32_t secondSize, uint32_t secondOffset) {
    std::string tiff = std::string("II*\0", 4) + Le32(8) + Le16(3) + MpEntryTag(0xB000, 7, 4, "0100") +
                       MpEntryTag(0xB001, 4, 1, Le32(2)) + MpEntryTag(0xB002, 7, 32, Le32(50)) + Le32(0);
    tiff += Le32(0x20020002) + Le32(firstSize) + Le32(0) + Le32(0);
    tiff += Le32(0x00020002) + Le32(secondSize) + Le32(secondOffset) + Le32(0);
    return Segment(0xE2, std::string("MPF\0", 4) + tiff);
  };
  const std::string attributes = Segment(
      0xE2, std::string("MPF\0", 4) + std::string("II*\0", 4) + Le32(8) + Le16(1) + MpEntryTag(0xB000, 7, 4, "0100") +
                Le32(0));
  const std::string secondImage = test::Soi() + attributes + second.substr(2);
  const size_t firstSize = 2 + index(0, 0, 0).size() + exif.size() + first.size() - 2;
  // The index's offsets count from its byte-order mark, 8 bytes into the segment at offset 2.
  const std::string firstImage = test::Soi() + index(uint32_t(firstSize), uint32_t(secondImage.size()),
                                                     uint32_t(firstSize - 10)) +
                                 exif + first.substr(2);
  return firstImage + secondImage;
}

struct Picture {
  std::string name;
  std::string bytes;
  bool exif = false;         // has an Exif block
  bool orientation = false;  // its Exif has an orientation tag
  bool thumbnail = false;    // its Exif has a thumbnail the redo can replace
};

// exiftool's validation warnings of each file, read in one run.
std::map<std::string, std::set<std::string>> Warnings(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {"exiftool", "-q", "-q", "-validate", "-warning", "-a", "-s3", "-w!", "%d%f.%e.val"};
  argv.insert(argv.end(), files.begin(), files.end());
  platform::RunProgram(argv);
  std::map<std::string, std::set<std::string>> out;
  for (const std::string& f : files) {
    std::istringstream lines(std::filesystem::exists(f + ".val") ? test::ReadFileBytes(f + ".val") : std::string());
    // The summary ("OK", "4 Warnings") is not a warning of its own.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line != "OK" && line.find(" Warning") == std::string::npos) out[f].insert(line);
  }
  return out;
}

// The segments of the first image's header that are not of the kinds a
// command owns, and (for a change in place) everything after the header.
enum Own : unsigned { kExif = 1, kMpf = 2, kApp0 = 4, kXmpBlock = 8, kApp13 = 16, kTables = 32 };
std::string Kept(const std::string& jpeg, unsigned own, bool withTail) {
  std::string kept;
  size_t end = 2;
  for (const std::string& s : test::HeaderSegments(jpeg)) {
    end += s.size();
    const uint8_t m = uint8_t(s[1]);
    const bool mine = (own & kExif && test::IsApp1With(s, test::kExifHeader)) ||
                      (own & kXmpBlock && test::IsApp1With(s, test::kXmpHeader)) ||
                      (own & kMpf && m == 0xE2 && s.compare(4, 4, std::string("MPF\0", 4)) == 0) ||
                      (own & kApp0 && m == 0xE0) || (own & kApp13 && m == 0xED) || (own & kTables && m < 0xE0);
    if (!mine) kept += s;
  }
  return withTail ? kept + "|" + jpeg.substr(std::min(end, jpeg.size())) : kept;
}

std::string ExifOf(const std::string& jpeg) {
  std::string exif;
  for (const std::string& s : test::HeaderSegments(jpeg))
    if (test::IsApp1With(s, test::kExifHeader)) exif += s;
  return exif;
}

bool HasMpf(const std::string& jpeg) {
  for (const std::string& s : test::HeaderSegments(jpeg))
    if (uint8_t(s[1]) == 0xE2 && s.compare(4, 4, std::string("MPF\0", 4)) == 0) return true;
  return false;
}

// What a command did with one picture.
struct Ran {
  bool done = false;
  std::string said;                  // the cause it gave for leaving the picture as it was
  std::vector<std::string> outputs;  // the files it wrote (for a change in place, the picture)
  std::vector<std::string> references;  // what each output's other blocks come from (none: the picture)
};

// Whether an output of a multi-picture input is a multi-picture file.
enum class MpoOut { AsInput, Always, Never };

struct Command {
  const char* name;
  unsigned own;      // the kinds of segments the command may change
  bool inPlace;      // changes the picture itself
  MpoOut mpo;
  std::function<bool(const Picture&)> applies;  // whether it is to change this picture
  std::function<Ran(const Picture&, const std::string& path, const std::string& dir)> run;
};

class MetadataCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::FreshFolder("metadata-commands");
    test::UseTempFolder();
    templates.unowned = &sink;
  }
  std::string folder;
  CollectingSink sink;
  ExifTemplateParams templates;
};

TEST_F(MetadataCommands, EveryCommandKeepsEveryFileValidAndSaysWhatItLeftAlone) {
  const std::string plain = PlainJpeg(folder, 96, 64, 1);
  const std::string other = PlainJpeg(folder, 96, 64, 2);
  const std::string thumbnail = PlainJpeg(folder, 160, 107, 3);
  const std::string exif = ExifBlock(thumbnail);
  auto with = [&](const std::string& blocks) { return test::Soi() + blocks + plain.substr(2); };
  const std::vector<Picture> pictures = {
      {"plain.jpg", plain},
      {"exif_xmp.jpg", with(exif + kXmp), true, true, true},
      {"xmp_first.jpg", with(kXmp + exif), true, true, true},
      {"photoshop_64000.jpg", with(exif + Photoshop(64000)), true, true, true},
      {"exif_65533.jpg", with(ExifBlock(thumbnail, 65533)), true, true, true},
      {"icc.jpg", with(exif + IccBlock()), true, true, true},
      {"frozenpond.mpo", test::ReadFileBytes(test::Corpus("mpo/frozenpond.mpo")), true, false, true},
      {"sugarshack.mpo", test::ReadFileBytes(test::Corpus("mpo/sugarshack.mpo")), true, false, true},
      {"mpf_first.mpo", MpfFirstMpo(plain, other, exif), true, true, true},
  };
  ExifCopyParams copy;
  copy.nRethum = 1;  // the copied Exif as it was, to compare
  copy.templates = templates;
  LosslessParams lossless;
  lossless.copyMarkers = true;
  lossless.unowned = &sink;
  auto says = [](const Status& s) {
    std::string text;
    for (const StatusMessage& m : s.messages()) text += m.text;
    return text;
  };
  auto always = [](const Picture&) { return true; };
  auto hasExif = [](const Picture& p) { return p.exif; };
  auto isMpo = [](const Picture& p) { return HasMpf(p.bytes); };

  const std::vector<Command> commands = {
      {"remove", kExif | kMpf, true, MpoOut::AsInput, hasExif,
       [&](const Picture&, const std::string& path, const std::string&) {
         return Ran{RemoveExif(path, nullptr, sink).ok(), {}, {path}};
       }},
      {"remove with backup, then restore", kExif | kMpf, true, MpoOut::AsInput, hasExif,
       [&](const Picture& p, const std::string& path, const std::string&) {
         const ExfTarget backup{ExfPathFor(path)};
         const bool removed = RemoveExif(path, &backup, sink).ok();
         // The backup holds every Exif block the removal removed.
         EXPECT_EQ(test::ReadFileBytes(backup.path), ExifOf(p.bytes)) << p.name;
         EXPECT_EQ(ExifOf(test::ReadFileBytes(path)), "") << p.name;
         const bool restored = removed && ImportExifFromExf(path, sink).ok();
         const std::string now = test::ReadFileBytes(path);
         EXPECT_EQ(ExifOf(now), ExifOf(p.bytes)) << p.name;
         // A file whose Exif came first is given back byte for byte, its MP index included.
         if (test::IsApp1With(test::HeaderSegments(p.bytes)[0], test::kExifHeader)) EXPECT_EQ(now, p.bytes) << p.name;
         return Ran{restored, {}, {path}};
       }},
      {"add", kExif | kMpf, true, MpoOut::AsInput, [](const Picture& p) { return !p.exif; },
       [&](const Picture&, const std::string& path, const std::string&) {
         return Ran{AddMinimalExif(templates, path).ok(), {}, {path}};
       }},
      {"restore over an Exif block", kExif | kMpf, true, MpoOut::AsInput, [](const Picture&) { return false; },
       [&](const Picture& p, const std::string& path, const std::string&) {
         // An older side file never replaces the Exif a picture has.
         test::WriteFileBytes(ExfPathFor(path), ExifBlock(thumbnail));
         const Status s = ImportExifFromExf(path, sink);
         if (!p.exif) RemoveExif(path, nullptr, sink);  // back as it was, for the comparison
         return Ran{s.ok() && p.exif, {}, {path}};
       }},
      {"export", 0, true, MpoOut::AsInput, [](const Picture&) { return false; },
       [&](const Picture& p, const std::string& path, const std::string&) {
         const ExfTarget exf{ExfPathFor(path)};
         const bool written = ExportExifToExf(path, exf).ok();
         EXPECT_EQ(written, p.exif) << p.name;
         if (written) EXPECT_EQ(test::ReadFileBytes(exf.path), ExifOf(p.bytes)) << p.name;
         return Ran{false, {}, {path}};
       }},
      {"exif copy of a save", kExif | kApp0 | kTables, false, MpoOut::Never, always,
       [&](const Picture& p, const std::string& path, const std::string& dir) {
         const std::string saved = dir + "saved.jpg";
         test::WriteFileBytes(saved, other);
         const bool copied = CopyExifFromFile(copy, saved, path, 0).ok();
         if (p.exif) EXPECT_EQ(ExifOf(test::ReadFileBytes(saved)), ExifOf(p.bytes)) << p.name;
         return Ran{copied, {}, {saved}, {other}};
       }},
      {"thumbnail redo", kExif, true, MpoOut::AsInput, [](const Picture& p) { return p.thumbnail; },
       [&](const Picture& p, const std::string& path, const std::string&) {
         const bool redone = RegenerateExifThumbnail(path, JpegEncodeParams{}, NoProgress()).code() == 0;
         EXPECT_EQ(test::ReadFileBytes(path).size(), p.bytes.size()) << p.name;
         return Ran{redone, {}, {path}};
       }},
      {"orientation", kExif, true, MpoOut::AsInput, [](const Picture& p) { return p.orientation; },
       [&](const Picture&, const std::string& path, const std::string&) {
         OrientationResult result{};
         platform::FileStatus why;
         const bool written = SetExifOrientation(path, 1, &result, &why) == 1;
         EXPECT_EQ(written, result == OrientationResult::Written);
         return Ran{written, OrientationResultText(result, path, why), {path}};
       }},
      {"mpo writer", kExif | kMpf | kApp0 | kXmpBlock | kApp13 | kTables, false, MpoOut::Always, always,
       [&](const Picture& p, const std::string& path, const std::string& dir) {
         const std::string mpo = dir + "written.mpo";
         const bool written =
             WriteMpoFile(mpo, path, path, MpoWriteParams{0, JpegEncodeParams{}, templates}, NoProgress(), sink, sink)
                 .ok();
         // An eye keeps its own Exif block wherever it stood (with a new
         // thumbnail in the old one's room), never the template's.
         if (p.exif) EXPECT_EQ(ExifOf(test::ReadFileBytes(mpo)).size(), ExifOf(p.bytes).size()) << p.name;
         return Ran{written, {}, {mpo}};
       }},
      {"lossless rotation", kExif | kMpf | kApp0 | kTables, false, MpoOut::Never, always,
       [&](const Picture&, const std::string& path, const std::string& dir) {
         std::string failure;
         const bool turned = RotateJpegLossless(path, dir + "turned.jpg", 0, lossless, &failure) == 1;
         return Ran{turned, failure, {dir + "turned.jpg"}};
       }},
      {"lossless split", kExif | kMpf | kApp0 | kTables, false, MpoOut::Never, always,
       [&](const Picture&, const std::string& path, const std::string& dir) {
         std::string failure;
         const bool cut = SplitSideBySideJpegLossless(path, dir + "l.jpg", dir + "r.jpg", 0, lossless, &failure) == 1;
         return Ran{cut, failure, {dir + "l.jpg", dir + "r.jpg"}};
       }},
      {"lossless join", kExif | kMpf | kApp0 | kTables, false, MpoOut::Never, always,
       [&](const Picture&, const std::string& path, const std::string& dir) {
         std::string failure;
         const bool joined = JoinSideBySideJpegLossless(dir + "joined.jpg", path, path, 0, lossless, &failure) == 1;
         return Ran{joined, failure, {dir + "joined.jpg"}};
       }},
      {"mpo split", kMpf, false, MpoOut::Never, isMpo,
       [&](const Picture& p, const std::string& path, const std::string& dir) {
         MpoSplitReport report;
         const bool split = SplitMpoFile(path, dir + "first.jpg", dir + "second.jpg", {}, &report) == 1;
         // Each image gives its own file, without the MP segments.
         const std::string& b = p.bytes;
         const size_t second = b.find("\xFF\xD8", ParseJpegSegmentList(0, reinterpret_cast<const uint8_t*>(b.data()), b.size()).endOffset);
         return Ran{split, {}, {dir + "first.jpg", dir + "second.jpg"}, {b, b.substr(std::min(second, b.size()))}};
       }},
      {"das create and restore", 0, false, MpoOut::AsInput, always,
       [&](const Picture& p, const std::string& path, const std::string& dir) {
         const std::string das = dir + "pair.das";
         const bool made = CreateDasFile(sink, ResampleQuality::Fast, das, path, path, 0, 0, JpegEncodeParams{},
                                         NoProgress()) == 1;
         const bool restored = made && ExtractDasOriginals(das, dir + "left.jpg", dir + "right.jpg", 2, {}) == 1;
         // The pictures come back as they went in, byte for byte.
         EXPECT_EQ(test::ReadFileBytes(dir + "left.jpg"), p.bytes) << p.name;
         EXPECT_EQ(test::ReadFileBytes(dir + "right.jpg"), p.bytes) << p.name;
         return Ran{restored, {}, {dir + "left.jpg"}};
       }},
  };

  struct Result {
    const Picture* picture;
    const Command* command;
    std::string input;
    Ran ran;
  };
  std::vector<Result> results;
  std::vector<std::string> files;
  for (const Picture& p : pictures) {
    const std::string input = folder + "in_" + p.name;
    test::WriteFileBytes(input, p.bytes);
    files.push_back(input);
    for (const Command& c : commands) {
      const std::string dir = test::FreshFolder(std::string("metadata-") + c.name + "-" + p.name) + "/";
      const std::string path = dir + p.name;
      test::WriteFileBytes(path, p.bytes);
      results.push_back({&p, &c, input, c.run(p, path, dir)});
      if (c.inPlace && !c.applies(p)) {
        // A picture the command is not to change stays as it was.
        EXPECT_EQ(test::ReadFileBytes(path), p.bytes) << c.name << " " << p.name;
      }
      for (const std::string& out : results.back().ran.outputs) files.push_back(out);
    }
  }
  const auto warnings = Warnings(files);
  for (const Result& r : results) {
    const std::string what = std::string(r.command->name) + " on " + r.picture->name;
    const bool expected = r.command->applies(*r.picture);
    EXPECT_EQ(r.ran.done, expected) << what << ": " << r.ran.said;
    if (r.command->inPlace && !expected && std::string(r.command->name) == "orientation")
      EXPECT_FALSE(r.ran.said.empty()) << what;
    if (!r.ran.done) continue;
    std::set<std::string> before = warnings.count(r.input) ? warnings.at(r.input) : std::set<std::string>{};
    // The program's own Exif template is laid out as it is specified, in an
    // order exiftool warns about: a picture given it may carry those warnings.
    if (!r.picture->exif)
      before.insert({"Entries in ExifIFD are out of order", "Missing required JPEG ExifIFD tag 0x9101 ComponentsConfiguration",
                     "Tag ID 0x9201 ShutterSpeedValue out of sequence in ExifIFD"});
    for (const std::string& out : r.ran.outputs) {
      const std::string bytes = test::ReadFileBytes(out);
      for (const std::string& w : warnings.count(out) ? warnings.at(out) : std::set<std::string>{})
        EXPECT_TRUE(before.count(w)) << what << " " << out << ": " << w;
      const bool mpo = r.command->mpo == MpoOut::Always || (r.command->mpo == MpoOut::AsInput && HasMpf(r.picture->bytes));
      if (mpo) {
        const std::string second = test::ExiftoolBinary(out, "MPImage2");
        EXPECT_EQ(second.substr(0, 2), "\xFF\xD8") << what << " " << out;
        if (r.command->inPlace) {
          // The first image grew or shrank by what the file did, and the
          // second moved with it.
          const auto was = test::ExiftoolTags(r.input, {"MPImageLength", "MPImageStart"});
          const auto now = test::ExiftoolTags(out, {"MPImageLength", "MPImageStart"});
          const long long change = (long long)bytes.size() - (long long)r.picture->bytes.size();
          auto value = [](const auto& tags, const char* key) { return std::stoll("0" + test::TagValue(tags, key)); };
          EXPECT_GT(value(was, "MPImage2:MPImageStart"), 0) << what;
          EXPECT_EQ(value(now, "MPImage1:MPImageLength"), value(was, "MPImage1:MPImageLength") + change) << what;
          EXPECT_EQ(value(now, "MPImage2:MPImageStart"), value(was, "MPImage2:MPImageStart") + change) << what;
        }
      } else {
        EXPECT_FALSE(HasMpf(bytes)) << what << " " << out;
      }
      const size_t n = size_t(&out - r.ran.outputs.data());
      const std::string& reference = n < r.ran.references.size() ? r.ran.references[n] : r.picture->bytes;
      // The blocks that are not the command's are as they were (for a change
      // in place, with the image data and every further image).
      EXPECT_EQ(Kept(bytes, r.command->own | (r.command->inPlace ? 0u : kTables), r.command->inPlace),
                Kept(reference, r.command->own | (r.command->inPlace ? 0u : kTables), r.command->inPlace))
          << what << " " << out;
    }
  }
}

// A picture reached through a symbolic link is refused by every change in
// place, in the door's words, and neither the link nor its file changes.
TEST_F(MetadataCommands, APictureReachedThroughALinkIsRefusedAndLeftAsItWas) {
  const std::string plain = PlainJpeg(folder, 96, 64, 1);
  const std::string withExif = test::Soi() + ExifBlock(PlainJpeg(folder, 160, 107, 3)) + kXmp + plain.substr(2);
  const std::string link = folder + "link.jpg";
  const std::string linkText = "« " + link + " » est un lien symbolique : ni le lien ni le fichier qu'il désigne n'ont été modifiés.";
  auto said = [](const Status& s) { return s.messages().empty() ? std::string() : s.messages().back().text; };
  ExifCopyParams copy;
  copy.templates = templates;
  const std::string source = folder + "source.jpg";
  test::WriteFileBytes(source, withExif);
  struct Case {
    const char* name;
    const std::string* bytes;
    std::function<std::string()> run;  // the reason said
  };
  const std::vector<Case> cases = {
      {"remove", &withExif, [&] { return said(RemoveExif(link, nullptr, sink)); }},
      {"remove with backup", &withExif,
       [&] {
         const ExfTarget backup{folder + "link.exf"};
         const std::string text = said(RemoveExif(link, &backup, sink));
         EXPECT_FALSE(std::filesystem::exists(backup.path));
         return text;
       }},
      {"add", &plain, [&] { return said(AddMinimalExif(templates, link)); }},
      {"replace", &withExif, [&] { return said(ReplaceWithMinimalExif(templates, link)); }},
      {"restore", &plain,
       [&] {
         test::WriteFileBytes(folder + "link.exf", ExifBlock(""));
         const std::string text = said(ImportExifFromExf(link, sink));
         std::filesystem::remove(folder + "link.exf");
         return text;
       }},
      {"exif copy", &plain, [&] { return said(CopyExifFromFile(copy, link, source, 0)); }},
      {"orientation", &withExif,
       [&] {
         OrientationResult result{};
         platform::FileStatus why;
         EXPECT_EQ(SetExifOrientation(link, 1, &result, &why), 0);
         EXPECT_EQ(result, OrientationResult::NotWritten);
         return OrientationResultText(result, link, why);
       }},
      {"thumbnail redo", &withExif,
       [&] {
         platform::FileStatus why;
         EXPECT_EQ(RegenerateExifThumbnail(link, JpegEncodeParams{}, NoProgress(), &why).code(), 1);
         return why.Text();
       }},
      {"segment rewrite", &withExif,
       [&] {
         platform::FileStatus why;
         EXPECT_EQ(RewriteJpegSegments(link, "", DropApp1, sink, &why), SegmentsLink);
         return why.Text();
       }},
  };
  for (const Case& c : cases) {
    const std::string target = folder + "target.jpg";
    test::WriteFileBytes(target, *c.bytes);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(c.run(), linkText) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    EXPECT_EQ(test::ReadFileBytes(target), *c.bytes) << c.name;
  }
}

// An orientation written into a picture without an Exif thumbnail counts as written.
TEST_F(MetadataCommands, AnOrientationWrittenWithoutAThumbnailIsSaidWritten) {
  const std::string path = folder + "hopper.jpg";
  test::WriteFileBytes(path, test::ReadFileBytes(test::Corpus("jpeg/hopper_orientation_3.jpg")));
  OrientationResult result{};
  EXPECT_EQ(SetExifOrientation(path, 1, &result), 1);
  EXPECT_EQ(result, OrientationResult::Written);
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(path, {"Orientation"}), "IFD0:Orientation"), "6");
}

}  // namespace
}  // namespace lentiva
