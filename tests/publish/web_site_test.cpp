// The web exports: names, placeholders, list and "data.xml" bytes, and whole
// builds in a folder (sheet size, page parameters, escaping, renames, failures).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QPainter>
#include <QXmlStreamReader>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/jpeg_writer.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "publish/card_render.h"
#include "publish/web_site.h"
#include "shell/state/codec_params.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;

void WriteJpeg(const std::string& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
  DibPtr dib = Rgb32ToDib(image);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), width, height);
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), width, height, JpegSaveKind::Colour, 90, JpegEncodeParamsOf(shell()), NoProgress())), 1);
}

TEST(WebSiteTest, ListAndPageNames) {
  EXPECT_EQ(NormaliseListName(""), "filelste.txt");
  EXPECT_EQ(NormaliseListName("photos.lst"), "photos.txt");
  EXPECT_EQ(NormalisePageName(""), "index.htm");
  EXPECT_EQ(NormalisePageName("", "lvshw.html"), "lvshw.html");
  EXPECT_EQ(NormalisePageName("gallery"), "gallery.htm");
  EXPECT_EQ(NormalisePageName("a.HTML"), "a.HTML");
  EXPECT_EQ(NormalisePageName("a.php"), "a.htm");
}

TEST(WebSiteTest, PlaceholdersAndEscapes) {
  auto values = [](char c, std::string& v) {
    if (c != 'e') return false;
    v = "list.txt";
    return true;
  };
  EXPECT_EQ(ExpandPageTemplate("a%eb%zc%", values), "alist.txtb%c%");
  EXPECT_EQ(ExpandHelpTemplate("x%0y%zw%", false), "xy%zw%");
  EXPECT_EQ(ExpandHelpTemplate("%0", true), LoadResString(2434));
  EXPECT_EQ(EscapeHtml("a&b<\"c\">"), "a&amp;b&lt;&quot;c&quot;&gt;");
}

TEST(WebSiteTest, ListBytes) {
  EXPECT_EQ(BuildWebImageList({"a.jpg", "B.jps"}, false),
            "a.jpg,a,Commentaire de a\r\nB.jps,B,Commentaire de B\r\n");
  EXPECT_EQ(BuildWebImageList({"x_l.jpg", "x_r.jpg"}, true), "L&R\r\r\nx_l.jpg,x_r.jpg,x,Commentaire de x\r\n");
}

TEST(WebSiteTest, ListFieldsKeepCommasLineEndsAndPercents) {
  struct Case {
    std::string name, field;
  } cases[] = {{"comma,in,name.jpg", "comma%2Cin%2Cname.jpg"},
               {"cr\rname.jpg", "cr%0Dname.jpg"},
               {"lf\nname.jpg", "lf%0Aname.jpg"},
               {"crlf\r\n.jpg", "crlf%0D%0A.jpg"},
               {"100%.jpg", "100%25.jpg"},
               {"quote\"'name.jpg", "quote\"'name.jpg"},
               {"été 3D.jpg", "été 3D.jpg"}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeListField(c.name), c.field) << c.name;
    const std::string title = c.field.substr(0, c.field.size() - 4);
    EXPECT_EQ(BuildWebImageList({c.name}, false), c.field + "," + title + ",Commentaire de " + title + "\r\n");
  }
  EXPECT_EQ(BuildWebImageList({"a,b_l.jpg", "a,b_r.jpg"}, true),
            "L&R\r\r\na%2Cb_l.jpg,a%2Cb_r.jpg,a%2Cb,Commentaire de a%2Cb\r\n");
}

TEST(WebSiteTest, PhotoListIsWellFormedUtf8) {
  const std::string xml = BuildPhotoListXml({"a&b.jpg", "été.jpg"}, false, true);
  EXPECT_EQ(xml,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<photos>\r\n\r\n"
            "<photo>\r\n<src>a&amp;b.jpg</src>\r\n<comment>a&amp;b.jpg</comment>\r\n</photo>\r\n\r\n"
            "<photo>\r\n<src>été.jpg</src>\r\n<comment>été.jpg</comment>\r\n</photo>\r\n\r\n</photos>\r\n");
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  QStringList sources;
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"src") sources << reader.readElementText();
  EXPECT_FALSE(reader.hasError());
  EXPECT_EQ(sources, QStringList({"a&b.jpg", "été.jpg"}));
  EXPECT_EQ(BuildPhotoListXml({"l.jpg", "r.jpg", "odd.jpg"}, true, false),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<photos>\r\n\r\n"
            "<photo>\r\n<src_l>l.jpg</src_l>\r\n<src_r>r.jpg</src_r>\r\n</photo>\r\n\r\n</photos>\r\n");
}

class WebBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::FreshFolder("web");
    webExportOptions() = WebExportOptions{};
    host_.openPage = [this](const std::string& page) { opened_ = page; };
  }
  std::vector<std::string> Pictures(std::initializer_list<const char*> names) {
    std::vector<std::string> files;
    for (const char* n : names) {
      WriteJpeg(folder_ + n, 80, 20);
      files.push_back(folder_ + n);
    }
    return files;
  }
  std::string folder_, opened_;
  WebBuildHost host_;
};

TEST_F(WebBuildTest, WindowGalleryWithItsSheet) {
  test::ScriptedMessageBoxes boxes;
  WebExportOptions& o = webExportOptions();
  o.inlineVariant = 0;
  o.listName = "";
  o.background = "#FF8000";
  auto files = Pictures({"c.jpg", "a&b.jpg", "b.jpg"});
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(test::ReadFileBytes(folder_ + "filelste.txt"),
            "a&b.jpg,a&b,Commentaire de a&b\r\nb.jpg,b,Commentaire de b\r\nc.jpg,c,Commentaire de c\r\n");
  EXPECT_TRUE(std::filesystem::exists(folder_ + "filelste.txt.js"));
  const QImage sheet(QString::fromStdString(folder_ + "index.jpg"));
  EXPECT_EQ(sheet.size(), QSize(720, 180));
  EXPECT_NEAR(qRed(sheet.pixel(120, 4)), 255, 8);  // the background colour above the thumbnail
  EXPECT_NEAR(qGreen(sheet.pixel(120, 4)), 128, 8);
  const std::string page = test::ReadFileBytes(folder_ + "index.htm");
  EXPECT_NE(page.find("<PARAM NAME=\"thumbx\" VALUE=\"3\">"), std::string::npos);
  EXPECT_NE(page.find("<PARAM NAME=\"thumby\" VALUE=\"1\">"), std::string::npos);
  EXPECT_NE(page.find("<BODY bgcolor=\"#ff8000\">"), std::string::npos);
  EXPECT_NE(page.find("width=\"720\" height=\"180\""), std::string::npos);
  for (const char* file : {"lentiva_viewer.js", "helpwf.htm", "wall.gif", "download.png", "lvwa_fr.txt"})
    EXPECT_TRUE(std::filesystem::exists(folder_ + file)) << file;
  EXPECT_EQ(opened_, folder_ + "index.htm");
}

TEST_F(WebBuildTest, SeparateFilesOnePerRowAndEscapedNames) {
  test::ScriptedMessageBoxes boxes;
  WebExportOptions& o = webExportOptions();
  o.inlineVariant = 0;
  o.separateFiles = 1;
  o.thumbnailsPerRow = 0;  // taken as 1
  auto files = Pictures({"p1_l.jpg", "p1_r.jpg", "p2_l.jpg", "p2_r.jpg", "p3_l.jpg"});
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_EQ(QImage(QString::fromStdString(folder_ + "index.jpg")).size(), QSize(240, 360));
  const std::string page = test::ReadFileBytes(folder_ + "index.htm");
  EXPECT_NE(page.find("<TD rowspan=\"2\""), std::string::npos);
  EXPECT_NE(page.find("<TR><TD><IMG src=\"siro.gif\" width=\"10\" height=\"180\" border=\"0\"></TD><TD valign=\"top\">\r\n<H2>Image No2</H2>"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "siro.gif"));

  // The inline page: the first image's name reaches the page escaped.
  webExportOptions() = WebExportOptions{};
  webExportOptions().firstImageName = "x\"&y.jpg";
  auto more = Pictures({"x\"&y.jpg"});
  boxes.Answer(IDOK);  // replace the list
  boxes.Answer(IDOK);  // and the page
  ASSERT_TRUE(BuildGallery(more, host_));
  EXPECT_NE(test::ReadFileBytes(folder_ + "index.htm").find("VALUE=\"x&quot;&amp;y.jpg\""), std::string::npos);
}

// The picture at the foot of every page links only to a web address the user
// set; by default, and for anything that is not a web address, it stands alone.
TEST_F(WebBuildTest, TheViewersPictureLinksOnlyToTheAddressOfTheSetting) {
  test::ScriptedMessageBoxes boxes;  // replacing the pages of the case before is answered OK
  auto files = Pictures({"a.jpg", "b.jpg"});
  struct Case {
    const char* setting;
    const char* link;  // null: the picture alone
  } cases[] = {
      {"", nullptr},
      {"https://viewer.example.net/get?a=1&b=\"2\"", "<A href=\"https://viewer.example.net/get?a=1&amp;b=&quot;2&quot;\">"},
      {"HTTP://host/", "<A href=\"HTTP://host/\">"},
      {"javascript:alert(1)", nullptr},
      {"https://two words/", nullptr},
      {"https://", nullptr},
  };
  for (const Case& c : cases) {
    WriteSettingString("ViewerDownloadUrl", c.setting);
    std::vector<std::string> pages;
    for (int variant = 0; variant < 3; ++variant) {
      webExportOptions() = WebExportOptions{};
      webExportOptions().inlineVariant = variant == 0 ? 1 : 0;
      webExportOptions().thumbnailsPerRow = variant == 2 ? 1 : 3;
      ASSERT_TRUE(BuildGallery(files, host_));
      pages.push_back(test::ReadFileBytes(folder_ + "index.htm"));
    }
    ASSERT_TRUE(WriteAppletPageForImage(folder_ + "pair.htm", files[0], 0, 0, 400, 300, 0, false).ok);
    pages.push_back(test::ReadFileBytes(folder_ + "pair.htm"));
    for (size_t k = 0; k < pages.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "setting \"" << c.setting << "\", page " << k);
      const std::string& page = pages[k];
      const std::string picture = "<IMG src=\"download.png\" border=\"0\" alt=\"Visionneuse Lentiva\">";
      ASSERT_NE(page.find(picture), std::string::npos);
      EXPECT_EQ(page.find("lentiva.example.org"), std::string::npos);
      if (c.link)
        EXPECT_NE(page.find(std::string(c.link) + picture + "</A>"), std::string::npos) << page;
      else
        EXPECT_NE(page.find("<P>" + picture + "<BR>"), std::string::npos) << page;
    }
  }
  WriteSettingString("ViewerDownloadUrl", "");
}

TEST_F(WebBuildTest, LowerCaseRenamesNeverReplaceAFile) {
  test::ScriptedMessageBoxes boxes;
  auto files = Pictures({"Big.JPG", "Taken.jpg", "taken.jpg", "ÜBER_Ñ.jpg"});
  boxes.Answer(IDYES);
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "big.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "Big.JPG"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "über_ñ.jpg")) << "the whole name is lowered";
  EXPECT_FALSE(std::filesystem::exists(folder_ + "Über_Ñ.jpg"));
  // "taken.jpg" exists: "Taken.jpg" keeps its name and the failure is told.
  EXPECT_TRUE(std::filesystem::exists(folder_ + "Taken.jpg"));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2773));
  EXPECT_EQ(boxes.shown()[1].text, LoadResString(2667));
  EXPECT_NE(test::ReadFileBytes(folder_ + "filelste.txt").find("Taken.jpg,Taken,"), std::string::npos);
  // The renamed pictures' titles keep their own case.
  EXPECT_NE(test::ReadFileBytes(folder_ + "filelste.txt").find("big.jpg,Big,Commentaire de Big\r\n"), std::string::npos);
  EXPECT_NE(test::ReadFileBytes(folder_ + "filelste.txt").find("über_ñ.jpg,ÜBER_Ñ,"), std::string::npos);
}

TEST_F(WebBuildTest, CancelledReplaceAndFailedWritesOpenNoPage) {
  test::ScriptedMessageBoxes boxes;
  auto files = Pictures({"a.jpg"});
  test::WriteFileBytes(folder_ + "index.htm", "old");
  boxes.Answer(IDCANCEL);
  EXPECT_FALSE(BuildGallery(files, host_));
  EXPECT_EQ(test::ReadFileBytes(folder_ + "index.htm"), "old");

  // A list that cannot be written is reported, not taken for done.
  std::filesystem::remove(folder_ + "index.htm");
  std::filesystem::create_directory(folder_ + "filelste.txt");
  EXPECT_FALSE(BuildGallery(files, host_));
  EXPECT_EQ(boxes.shown().back().text,
            LoadResString(2679) + "\n« " + folder_ + "filelste.txt » n'est pas un fichier ordinaire.");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "index.htm"));
  EXPECT_EQ(opened_, "");

  // Cells under 9 pixels are refused.
  std::filesystem::remove(folder_ + "filelste.txt");
  webExportOptions().inlineVariant = 0;
  webExportOptions().thumbnailWidth = 8;
  EXPECT_FALSE(BuildGallery(files, host_));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "filelste.txt"));
}

// Files of the user where the export writes its own: kept on Cancel (and
// nothing written), replaced after OK; the export's own files from an
// earlier run are replaced without a question.
TEST_F(WebBuildTest, FilesOfTheUserAreReplacedOnlyAfterTheQuestion) {
  const char* const galleryFiles[] = {"lentiva_viewer.js", "lvwa_fr.txt", "wall.gif", "download.png",
                                      "helpwf.htm",        "siro.gif",    "filelste.txt.js", "index.jpg"};
  for (const char* file : galleryFiles) {
    SCOPED_TRACE(file);
    folder_ = test::FreshFolder(std::string("web-") + file);
    opened_.clear();
    webExportOptions() = WebExportOptions{};
    webExportOptions().inlineVariant = 0;
    webExportOptions().thumbnailsPerRow = 1;
    test::ScriptedMessageBoxes boxes;
    auto files = Pictures({"a.jpg"});
    test::WriteFileBytes(folder_ + file, "mine");
    boxes.Answer(IDCANCEL);
    EXPECT_FALSE(BuildGallery(files, host_));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
    EXPECT_EQ(boxes.shown()[0].caption, folder_ + file);
    EXPECT_EQ(test::ReadFileBytes(folder_ + file), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "filelste.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "index.htm"));
    EXPECT_EQ(opened_, "");

    boxes.Answer(IDOK);
    ASSERT_TRUE(BuildGallery(files, host_));
    EXPECT_NE(test::ReadFileBytes(folder_ + file), "mine");
    // Again: only the list and the page are asked about.
    boxes.Answer(IDOK);
    boxes.Answer(IDOK);
    ASSERT_TRUE(BuildGallery(files, host_));
    EXPECT_EQ(boxes.shown().size(), 4u);
  }

  folder_ = test::FreshFolder("web-slides");
  webExportOptions() = WebExportOptions{};
  test::ScriptedMessageBoxes boxes;
  auto files = Pictures({"a.jpg"});
  for (const char* file : {"data.xml.js", "lentiva_viewer.js"}) test::WriteFileBytes(folder_ + file, "mine");
  boxes.Answer(IDOK);
  boxes.Answer(IDCANCEL);
  EXPECT_FALSE(BuildSlideShow(files, host_));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].caption, folder_ + "lentiva_viewer.js");
  EXPECT_EQ(test::ReadFileBytes(folder_ + "data.xml.js"), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "thumbnail.jpg"));

  // The page of the shown pair asks about its resources too.
  boxes.Answer(IDCANCEL);
  const SiteWriteResult kept = WriteAppletPageForImage(folder_ + "p.htm", folder_ + "a.jpg", 0, 0, 400, 300, 0, false);
  EXPECT_FALSE(kept.ok);
  EXPECT_TRUE(kept.cancelled);
  EXPECT_EQ(test::ReadFileBytes(folder_ + "lentiva_viewer.js"), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "p.htm"));
}

// The list goes under its lower-case name, and that is the file asked about,
// in whatever case the name was typed.
TEST_F(WebBuildTest, TheListIsAskedAboutUnderTheNameItIsWrittenAs) {
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"Liste.txt", "liste.txt"}, {"Photos", "photos.txt"}, {"ÉTÉ.TXT", "été.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    folder_ = test::FreshFolder(std::string("web-list-") + c.written);
    auto files = Pictures({"a.jpg"});
    test::WriteFileBytes(folder_ + c.written, "mine");
    for (int answer : {IDCANCEL, IDOK}) {
      webExportOptions() = WebExportOptions{};
      webExportOptions().listName = c.typed;
      test::ScriptedMessageBoxes boxes;
      boxes.Answer(answer);
      EXPECT_EQ(BuildGallery(files, host_), answer == IDOK);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
      EXPECT_EQ(boxes.shown()[0].caption, folder_ + c.written);
      if (answer == IDCANCEL) EXPECT_EQ(test::ReadFileBytes(folder_ + c.written), "mine");
    }
    EXPECT_EQ(test::ReadFileBytes(folder_ + c.written), "a.jpg,a,Commentaire de a\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder_ + c.written + ".js"));
    EXPECT_NE(test::ReadFileBytes(folder_ + "index.htm").find(std::string("<PARAM NAME=\"filelist\" VALUE=\"") + c.written + "\">"),
              std::string::npos);
  }
}

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A folder where the export puts one of its files stops it before any
// question, rename or write: the build says it cannot write the site, and the
// folder is as it was.
TEST_F(WebBuildTest, AFolderWhereAFileGoesStopsTheExportBeforeAnyQuestionOrWrite) {
  enum Export { WindowGallery, InlineGallery, SlideShow, ShownPairPage };
  struct Case {
    Export build;
    const char* folder;
  } cases[] = {
      {WindowGallery, "filelste.txt"}, {WindowGallery, "filelste.txt.js"}, {WindowGallery, "index.htm"},
      {WindowGallery, "index.jpg"},    {WindowGallery, "wall.gif"},        {WindowGallery, "download.png"},
      {WindowGallery, "siro.gif"},     {WindowGallery, "helpwf.htm"},      {WindowGallery, "lentiva_viewer.js"},
      {WindowGallery, "lvwa_fr.txt"},  {WindowGallery, "bg.png"},          {InlineGallery, "helpf.htm"},
      {InlineGallery, "wall.gif"},     {SlideShow, "data.xml"},            {SlideShow, "data.xml.js"},
      {SlideShow, "thumbnail.jpg"},    {SlideShow, "lentiva_viewer.js"},   {SlideShow, "lvshw.html"},
      {ShownPairPage, "wall.gif"},     {ShownPairPage, "download.png"},    {ShownPairPage, "helpf.htm"},
      {ShownPairPage, "p.htm"},
  };
  const std::string other = test::FreshFolder("web-background");
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(Qt::blue);
  ASSERT_TRUE(tile.save(QString::fromStdString(other + "bg.png")));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "export " << c.build << ", folder " << c.folder);
    folder_ = test::FreshFolder("web-folder");
    opened_.clear();
    webExportOptions() = WebExportOptions{};
    WebExportOptions& o = webExportOptions();
    o.inlineVariant = c.build == InlineGallery ? 1 : 0;
    o.thumbnailsPerRow = 1;
    o.background = other + "bg.png";
    // A capital name: not even the lower-case question comes.
    auto files = Pictures({"B.jpg", "a.jpg"});
    std::filesystem::create_directory(folder_ + c.folder);
    const std::set<std::string> before = FolderNames(folder_);
    test::ScriptedMessageBoxes boxes;
    if (c.build == ShownPairPage) {
      const SiteWriteResult r = WriteAppletPageForImage(folder_ + "p.htm", files[1], 0, 0, 400, 300, 0, false);
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.cancelled);
      EXPECT_EQ(r.failedPath, folder_ + c.folder);
      EXPECT_TRUE(boxes.shown().empty());
    } else {
      EXPECT_FALSE(c.build == SlideShow ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
      ASSERT_EQ(boxes.shown().size(), 1u);
      // The text as it stands, then the place in the way.
      EXPECT_EQ(boxes.shown()[0].text, LoadResString(2679) + "\n« " + folder_ + c.folder + " » n'est pas un fichier ordinaire.");
      EXPECT_EQ(boxes.shown()[0].caption, LoadResString(2505));
    }
    EXPECT_EQ(FolderNames(folder_), before);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + c.folder));
    EXPECT_EQ(opened_, "");
  }
}

// The slide show's page name is made a page name as the gallery's is: named
// like one of the export's files or a picture, it lands beside them.
TEST_F(WebBuildTest, TheSlideShowsPageNameIsAPageName) {
  struct Case {
    const char* typed;
    const char* page;
  } cases[] = {{"data.xml", "data.htm"},         {"thumbnail.jpg", "thumbnail.htm"},
               {"lentiva_viewer.js", "lentiva_viewer.htm"}, {"p1.jpg", "p1.htm"},
               {"", "lvshw.html"},                {"show.HTML", "show.HTML"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    folder_ = test::FreshFolder(std::string("web-show-") + c.page);
    webExportOptions() = WebExportOptions{};
    webExportOptions().pageName = c.typed;
    test::ScriptedMessageBoxes boxes;
    auto files = Pictures({"p1.jpg", "p2.jpg"});
    const std::string picture = test::ReadFileBytes(folder_ + "p1.jpg");
    ASSERT_TRUE(BuildSlideShow(files, host_));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(webExportOptions().pageName, c.page);
    EXPECT_EQ(opened_, folder_ + c.page);
    EXPECT_NE(test::ReadFileBytes(folder_ + c.page).find("<TITLE>Lentiva Flash Viewer</TITLE>"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(folder_ + "p1.jpg"), picture);
    EXPECT_EQ(test::ReadFileBytes(folder_ + "data.xml").rfind("\xEF\xBB\xBF<?xml", 0), 0u);
    EXPECT_EQ(test::ReadFileBytes(folder_ + "lentiva_viewer.js"), SiteResource("lentiva_viewer.js"));
    EXPECT_EQ(QImage(QString::fromStdString(folder_ + "thumbnail.jpg")).size(), QSize(56, 28));
  }
}

// A gallery's list or page named like one of its own files is refused with
// a message before anything is asked or written.
TEST_F(WebBuildTest, AListOrPageNamedLikeTheExportsOwnFilesIsRefused) {
  struct Case {
    int inlineVariant;
    const char *list, *page;
  } cases[] = {{0, "lvwa_fr.txt", "index.htm"}, {1, "lvwa_fr", "index.htm"}, {1, "filelste.txt", "helpf.htm"},
               {0, "filelste.txt", "helpwf.htm"}, {0, "filelste.txt", "HELPWF.HTM"},
               // Typed with a path, they are the same files.
               {1, "./lvwa_fr.txt", "index.htm"}, {1, "filelste.txt", "./helpf.htm"},
               {0, "filelste.txt", ".//helpwf.htm"}, {0, "filelste.txt", "../web-refused/helpwf.htm"},
               {1, "sub/../lvwa_fr.txt", "index.htm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.page);
    folder_ = test::FreshFolder("web-refused");
    opened_.clear();
    webExportOptions() = WebExportOptions{};
    webExportOptions().inlineVariant = c.inlineVariant;
    webExportOptions().listName = c.list;
    webExportOptions().pageName = c.page;
    test::ScriptedMessageBoxes boxes;
    auto files = Pictures({"B.jpg", "a.jpg"});
    const std::set<std::string> before = FolderNames(folder_);
    EXPECT_FALSE(BuildGallery(files, host_));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Choisissez un autre nom"), std::string::npos);
    EXPECT_EQ(FolderNames(folder_), before);
    EXPECT_EQ(opened_, "");
  }
  // The other variant's help page is a name like any other.
  folder_ = test::FreshFolder("web-other-help");
  webExportOptions() = WebExportOptions{};
  webExportOptions().inlineVariant = 0;
  webExportOptions().pageName = "helpf.htm";
  test::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(BuildGallery(Pictures({"a.jpg"}), host_));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "helpwf.htm"));
  EXPECT_NE(test::ReadFileBytes(folder_ + "helpf.htm").find("filelste.txt"), std::string::npos);
}

// The site's files all go beside the pictures: a page or list typed into
// another folder is refused with a word, before anything is asked or written.
TEST_F(WebBuildTest, APageOrListInAnotherFolderIsRefused) {
  const std::string other = test::FreshFolder("web-elsewhere");
  struct Case {
    int command;  // 0 gallery, 1 slide show
    std::string list, page;
  } cases[] = {{0, "filelste.txt", other + "index.htm"}, {0, "filelste.txt", "sub/index.htm"},
               {0, "../x.txt", "index.htm"},           {0, "filelste.txt", "./"},
               {1, "", other + "show.htm"},            {1, "", "../show.htm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.page);
    folder_ = test::FreshFolder("web-elsewhere-pictures");
    webExportOptions() = WebExportOptions{};
    webExportOptions().listName = c.list;
    webExportOptions().pageName = c.page;
    test::ScriptedMessageBoxes boxes;
    auto files = Pictures({"a.jpg", "b.jpg"});
    const std::set<std::string> before = FolderNames(folder_);
    EXPECT_FALSE(c.command == 0 ? BuildGallery(files, host_) : BuildSlideShow(files, host_));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("autre dossier"), std::string::npos);
    EXPECT_EQ(FolderNames(folder_), before);
    EXPECT_TRUE(FolderNames(other).empty());
    EXPECT_EQ(opened_, "");
  }
  // The picture folder itself, typed whole, is where the page goes.
  folder_ = test::FreshFolder("web-elsewhere-pictures");
  webExportOptions() = WebExportOptions{};
  webExportOptions().pageName = folder_ + "Page.htm";
  test::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(BuildGallery(Pictures({"a.jpg"}), host_));
  EXPECT_EQ(webExportOptions().pageName, "Page.htm");
  EXPECT_EQ(opened_, folder_ + "Page.htm");
}

// A link where a file of the export goes, even one that leads nowhere, is a
// file of the user's: asked about, and kept on Cancel.
TEST_F(WebBuildTest, ALinkWhereAFileGoesIsAskedAbout) {
  for (const char* name : {"filelste.txt", "lvwa_fr.txt", "data.xml", "lentiva_viewer.js"}) {
    SCOPED_TRACE(name);
    folder_ = test::FreshFolder(std::string("web-link-") + name);
    webExportOptions() = WebExportOptions{};
    auto files = Pictures({"a.jpg"});
    std::filesystem::create_symlink(folder_ + "nowhere/list", folder_ + name);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDCANCEL);
    const bool show = std::string(name) == "data.xml" || std::string(name) == "lentiva_viewer.js";
    EXPECT_FALSE(show ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
    EXPECT_EQ(boxes.shown()[0].caption, folder_ + name);
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + name));
    EXPECT_EQ(opened_, "");
  }
}

// Every question comes before the first change: Cancel on a later question
// after Yes to the lower-case names leaves the pictures as they were.
TEST_F(WebBuildTest, CancelAfterTheLowerCaseQuestionRenamesNothing) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    folder_ = test::FreshFolder("web-rename-cancel");
    webExportOptions() = WebExportOptions{};
    auto files = Pictures({"B.jpg", "C_L.jpg"});
    test::WriteFileBytes(folder_ + (show ? "lentiva_viewer.js" : "lvwa_fr.txt"), "mine");
    const std::set<std::string> before = FolderNames(folder_);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    boxes.Answer(IDCANCEL);
    EXPECT_FALSE(show ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2773));
    EXPECT_EQ(boxes.shown()[1].text, LoadResString(2512));
    EXPECT_EQ(FolderNames(folder_), before);

    // With OK the pictures take their names and the list names them so.
    boxes.Answer(IDYES);
    boxes.Answer(IDOK);
    ASSERT_TRUE(show ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "B.jpg"));
    const std::string list = test::ReadFileBytes(folder_ + (show ? "data.xml" : "filelste.txt"));
    EXPECT_NE(list.find("c_l.jpg"), std::string::npos);
    EXPECT_EQ(list.find("C_L.jpg"), std::string::npos);
  }
}

TEST_F(WebBuildTest, PicturesOfTheSetAreNeverReplaced) {
  test::ScriptedMessageBoxes boxes;
  WebExportOptions& o = webExportOptions();
  o.inlineVariant = 0;
  // The background, from another folder, has the name of a picture of the set.
  const std::string other = test::FreshFolder("web-other");
  WriteJpeg(other + "b.jpg", 30, 30);
  o.background = other + "b.jpg";
  auto files = Pictures({"a.jpg", "b.jpg", "b-3.jpg"});
  const std::string b = test::ReadFileBytes(folder_ + "b.jpg");
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(test::ReadFileBytes(folder_ + "b.jpg"), b);
  EXPECT_EQ(QImage(QString::fromStdString(folder_ + "index.jpg")).size(), QSize(720, 180));
  EXPECT_EQ(test::ReadFileBytes(folder_ + "b-2.jpg"), test::ReadFileBytes(other + "b.jpg"));
  const std::string page = test::ReadFileBytes(folder_ + "index.htm");
  EXPECT_NE(page.find("<PARAM NAME=\"thumbnail\" VALUE=\"index.jpg\">"), std::string::npos);
  EXPECT_NE(page.find("background=\"b-2.jpg\""), std::string::npos);

  // A background with capitals is copied under the lower-case name the page gives it.
  WriteJpeg(other + "Fond.JPG", 30, 30);
  o.background = other + "Fond.JPG";
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_EQ(test::ReadFileBytes(folder_ + "fond.jpg"), test::ReadFileBytes(other + "Fond.JPG"));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "Fond.JPG"));
  EXPECT_NE(test::ReadFileBytes(folder_ + "index.htm").find("background=\"fond.jpg\""), std::string::npos);

  // One already beside the pictures is named as it is, capitals and all.
  WriteJpeg(folder_ + "BG.JPG", 30, 30);
  o.background = folder_ + "BG.JPG";
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_NE(test::ReadFileBytes(folder_ + "index.htm").find("<BODY background=\"BG.JPG\">"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "bg.jpg"));

  // A FIFO named as the background is no picture: read without waiting on it.
  ASSERT_EQ(::mkfifo((other + "fifo.png").c_str(), 0600), 0);
  o.background = other + "fifo.png";
  ASSERT_TRUE(BuildGallery(files, host_));
  EXPECT_NE(test::ReadFileBytes(folder_ + "index.htm").find("<BODY background=\"wall.gif\">"), std::string::npos);

}

// Every JPEG of a folder, as "Tous les fichiers" hands them to a build.
std::vector<std::string> FolderJpegs(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  return files;
}

std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = test::ReadFileBytes(entry.path().string());
  return files;
}

// An export's own files are never its pictures: a second build over the
// folder, given every JPEG of it, writes the very files of the first.
TEST_F(WebBuildTest, ASecondBuildOverTheFolderGivesTheFilesOfTheFirst) {
  enum Export { SlideShow, WindowGallery, GalleryWithCopiedBackground, SeparateSlideShow };
  const std::string other = test::FreshFolder("web-rerun-background");
  WriteJpeg(other + "fond.jpg", 30, 30);
  for (Export build : {SlideShow, WindowGallery, GalleryWithCopiedBackground, SeparateSlideShow}) {
    SCOPED_TRACE(build);
    folder_ = test::FreshFolder("web-rerun");
    if (build == SeparateSlideShow)
      Pictures({"p_l.jpg", "p_r.jpg"});
    else
      Pictures({"a.jpg", "b.jpg", "fond.jpg"});
    test::ScriptedMessageBoxes boxes;
    std::map<std::string, std::string> runs[2];
    for (auto& run : runs) {
      webExportOptions() = WebExportOptions{};
      webExportOptions().inlineVariant = 0;
      webExportOptions().separateFiles = build == SeparateSlideShow ? 1 : 0;
      if (build == GalleryWithCopiedBackground) webExportOptions().background = other + "fond.jpg";
      const std::vector<std::string> files = FolderJpegs(folder_);
      ASSERT_TRUE(build == SlideShow || build == SeparateSlideShow ? BuildSlideShow(files, host_)
                                                                   : BuildGallery(files, host_));
      run = FolderBytes(folder_);
    }
    // Only the list and the page are asked about again (their default answer replaces them).
    for (const auto& shown : boxes.shown()) {
      EXPECT_EQ(shown.text, LoadResString(2512));
      const std::string name = GetFileNamePart(shown.caption);
      EXPECT_TRUE(name == "data.xml" || name == "lvshw.html" || name == "filelste.txt" || name == "index.htm") << name;
    }
    std::set<std::string> names[2];
    for (int k = 0; k < 2; ++k)
      for (const auto& [name, bytes] : runs[k]) names[k].insert(name);
    EXPECT_EQ(names[1], names[0]);
    for (const auto& [name, bytes] : runs[0]) EXPECT_TRUE(runs[1][name] == bytes) << name << " changed";
    if (build == GalleryWithCopiedBackground) {
      // "fond.jpg" is a picture of the set: the copy took a name of its own.
      EXPECT_EQ(runs[0]["fond-2.jpg"], test::ReadFileBytes(other + "fond.jpg"));
      EXPECT_NE(runs[0]["filelste.txt"].find("fond.jpg,"), std::string::npos);
      EXPECT_EQ(runs[0]["filelste.txt"].find("fond-2.jpg"), std::string::npos);
    }
  }
}

// A picture of the set named like the sheet or the strip is a picture: it is
// exported and stays as it was, and the sheet or the strip takes another free
// name, which the page gives the viewer; nothing is asked. A second build over
// every JPEG of the folder knows the earlier sheet by the page that names it.
TEST_F(WebBuildTest, APictureNamedLikeTheSheetOrTheStripIsExported) {
  for (const char* own : {"index.jpg", "thumbnail.jpg"}) {
    SCOPED_TRACE(own);
    folder_ = test::FreshFolder(std::string("web-own-") + own);
    const bool show = std::string(own) == "thumbnail.jpg";
    webExportOptions() = WebExportOptions{};
    webExportOptions().inlineVariant = 0;
    auto files = Pictures({own, "c.jpg"});
    const std::string mine = test::ReadFileBytes(folder_ + own);
    test::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(show ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(test::ReadFileBytes(folder_ + own), mine);
    const std::string moved = show ? "thumbnail-2.jpg" : "index-2.jpg";
    EXPECT_EQ(QImage(QString::fromStdString(folder_ + moved)).size(), show ? QSize(56, 28) : QSize(720, 180));
    const std::string list = test::ReadFileBytes(folder_ + (show ? "data.xml" : "filelste.txt"));
    EXPECT_NE(list.find(own), std::string::npos);
    EXPECT_NE(list.find("c.jpg"), std::string::npos);
    EXPECT_EQ(list.find(moved), std::string::npos);
    const std::string page = test::ReadFileBytes(folder_ + (show ? "lvshw.html" : "index.htm"));
    EXPECT_NE(page.find(std::string("<PARAM NAME=\"") + (show ? "strip" : "thumbnail") + "\" VALUE=\"" + moved + "\">"),
              std::string::npos)
        << page;

    const std::map<std::string, std::string> first = FolderBytes(folder_);
    ASSERT_TRUE(show ? BuildSlideShow(FolderJpegs(folder_), host_) : BuildGallery(FolderJpegs(folder_), host_));
    EXPECT_EQ(FolderBytes(folder_), first);
  }
}

// The site is one set: over the user's hand-edited list and page, a file
// that cannot land (one another program puts at a name while the question
// is open or the site lands, one nobody may replace) leaves every file of
// the folder as it was, and the build says which file and why.
TEST_F(WebBuildTest, ASiteThatCannotLandWholeLeavesEveryFileAsItWas) {
  enum Fault { SwappedWhileAsked, PutThereWhileLanding, Immutable };
  struct Case {
    bool show;
    Fault fault;
    const char* file;
  } cases[] = {
      {false, SwappedWhileAsked, "filelste.txt"}, {false, SwappedWhileAsked, "index.htm"},
      {false, PutThereWhileLanding, "download.png"}, {false, Immutable, "download.png"},
      {true, SwappedWhileAsked, "data.xml"},      {true, PutThereWhileLanding, "lentiva_viewer.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " fault " << c.fault);
    folder_ = test::FreshFolder("web-one-set");
    webExportOptions() = WebExportOptions{};
    webExportOptions().inlineVariant = 0;
    auto files = Pictures({"a.jpg", "b.jpg"});
    const std::string list = c.show ? "data.xml" : "filelste.txt", page = c.show ? "lvshw.html" : "index.htm";
    test::WriteFileBytes(folder_ + list, "my titles and comments");
    test::WriteFileBytes(folder_ + page, "my page");
    const std::string path = folder_ + c.file;
    if (c.fault == Immutable) {
      test::WriteFileBytes(path, "nobody may change it");
      if (platform::RunProgram({"chattr", "+i", path}) != 0) {
        std::filesystem::remove(path);
        continue;  // no such flag here
      }
    }
    std::map<std::string, std::string> before = FolderBytes(folder_);
    test::ScriptedMessageBoxes boxes;
    for (int k = 0; k < 3; ++k) boxes.Answer(IDOK);
    if (c.fault == SwappedWhileAsked) {
      boxes.whileShown = [&](const test::ScriptedMessageBoxes::Shown& shown) {
        if (shown.caption != path) return;
        std::filesystem::remove(path);
        test::WriteFileBytes(path, "another program's");
      };
      before[c.file] = "another program's";
    }
    std::optional<test::LandingSeamScope> seam;
    if (c.fault == PutThereWhileLanding) {
      seam.emplace([&](const std::string& to) {
        if (to == path && !std::filesystem::exists(path)) test::WriteFileBytes(path, "another program's");
      });
      before[c.file] = "another program's";
    }
    EXPECT_FALSE(c.show ? BuildSlideShow(files, host_) : BuildGallery(files, host_));
    seam.reset();
    if (c.fault == Immutable) platform::RunProgram({"chattr", "-i", path});
    const std::map<std::string, std::string> after = FolderBytes(folder_);
    EXPECT_EQ(after.size(), before.size()) << "no file of the site lands";
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
    ASSERT_FALSE(boxes.shown().empty());
    const std::string said = boxes.shown().back().text;
    EXPECT_EQ(said.rfind(LoadResString(2679) + "\n« " + path + " »", 0), 0u) << said;
    if (c.fault != Immutable) EXPECT_NE(said.find("existe déjà et n'a pas été remplacé."), std::string::npos) << said;
    EXPECT_TRUE(test::DoorLeftovers(folder_).empty());
    EXPECT_EQ(opened_, "");
  }
}

// One run never writes two of its files on one name: a background copied
// from elsewhere under the sheet's name keeps a name of its own, and the page
// is tiled with it, not with the sheet; a page named like its own help page
// is refused before anything is written.
TEST_F(WebBuildTest, OneRunNeverWritesTwoOfItsFilesOnOneName) {
  const std::string other = test::FreshFolder("web-other-index");
  QImage blue(30, 30, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString(other + "index.jpg")));
  for (bool beside : {false, true}) {
    SCOPED_TRACE(beside);
    folder_ = test::FreshFolder("web-one-name");
    auto files = Pictures({"a.jpg", "b.jpg"});
    std::string background = other + "index.jpg";
    if (beside) {
      // One beside the pictures, named like the sheet: the sheet asks, and the copy keeps the background.
      std::filesystem::copy_file(background, folder_ + "index.jpg");
      background = folder_ + "index.jpg";
    }
    webExportOptions() = WebExportOptions{};
    webExportOptions().inlineVariant = 0;
    webExportOptions().background = background;
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    ASSERT_TRUE(BuildGallery(files, host_));
    EXPECT_EQ(boxes.shown().size(), beside ? 1u : 0u);
    const std::string page = test::ReadFileBytes(folder_ + "index.htm");
    EXPECT_NE(page.find("<BODY background=\"index-2.jpg\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<PARAM NAME=\"thumbnail\" VALUE=\"index.jpg\">"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(folder_ + "index-2.jpg"), test::ReadFileBytes(other + "index.jpg"));
    const QImage sheet(QString::fromStdString(folder_ + "index.jpg"));
    EXPECT_EQ(sheet.size(), QSize(720, 180));
    EXPECT_GT(qBlue(sheet.pixel(2, 2)), 200) << "the sheet is tiled with the background";
  }

  for (const char* page : {"helpf.htm", "sub/../HELPF.HTM"}) {
    SCOPED_TRACE(page);
    folder_ = test::FreshFolder("web-help-page");
    std::filesystem::create_directory(folder_ + "sub");
    auto files = Pictures({"a.jpg"});
    const std::set<std::string> before = FolderNames(folder_);
    test::ScriptedMessageBoxes boxes;
    const SiteWriteResult r = WriteAppletPageForImage(folder_ + page, files[0], 0, 0, 400, 300, 0, false);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.why.refusal, platform::Refusal::DuplicateTarget);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(FolderNames(folder_), before);
  }
}

TEST_F(WebBuildTest, SlideShowFiles) {
  test::ScriptedMessageBoxes boxes;
  webExportOptions().pageName = "";
  auto files = Pictures({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
  ASSERT_TRUE(BuildSlideShow(files, host_));
  EXPECT_EQ(QImage(QString::fromStdString(folder_ + "thumbnail.jpg")).size(), QSize(140, 28));
  EXPECT_NE(test::ReadFileBytes(folder_ + "data.xml").find("<src>e.jpg</src>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "data.xml.js"));
  const std::string page = test::ReadFileBytes(folder_ + "lvshw.html");
  EXPECT_NE(page.find("<TITLE>Lentiva Flash Viewer</TITLE>"), std::string::npos);
  EXPECT_EQ(page.find("\"thumbnail\""), std::string::npos);

  webExportOptions().noThumbnails = 1;
  std::filesystem::remove(folder_ + "thumbnail.jpg");
  boxes.Answer(IDOK);
  boxes.Answer(IDOK);
  ASSERT_TRUE(BuildSlideShow(files, host_));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "thumbnail.jpg"));
  EXPECT_NE(test::ReadFileBytes(folder_ + "lvshw.html").find("<PARAM NAME=\"thumbnail\" VALUE=\"no\">"), std::string::npos);
}

TEST_F(WebBuildTest, StripSquareIsTheCentreOfTheLeftEye) {
  WriteJpeg(folder_ + "wide.jpg", 400, 150);  // left eye 200 x 150: square from column 25
  DibPtr strip = MakeThumbnailStrip({folder_ + "wide.jpg", folder_ + "missing.jpg"}, false);
  ASSERT_TRUE(strip);
  const QImage image = DibToRgb32(strip.get());
  EXPECT_EQ(image.size(), QSize(56, 28));
  EXPECT_GT(qRed(image.pixel(14, 14)), 200);
  EXPECT_EQ(image.pixel(42, 14), qRgb(0, 0, 0));  // unreadable: a black square
}

}  // namespace
}  // namespace lentiva
