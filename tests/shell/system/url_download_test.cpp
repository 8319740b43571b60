// Downloads against a local HTTP server: the request headers, resuming a
// partial file, rewriting it, refusing a range that does not continue it, a
// body without a length, a short body, the bounds of a download, Basic
// credentials, and Stop.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/file_door.h"
#include "platform/user_folders.h"
#include "shell/state/pair_records.h"
#include "platform/settings_store.h"
#include "shell/frame/command_line.h"
#include "shell/frame/startup.h"
#include "shell/system/network_library.h"
#include "shell/system/url_download.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/shell/system/http_test_server.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::HttpTestServer;
using test::RequestHeader;

// Runs one download to its end; the percents it showed and the credential
// questions it asked are recorded.
struct Outcome {
  int result = -1;
  std::vector<int> percents;
  int asked = 0;
  std::string failure;
};
Outcome Download(const std::string& url, const std::string& path, std::string user = {}, std::string password = {},
             std::function<bool(std::string&, std::string&)> ask = nullptr,
             std::function<int64_t(const std::string&)> freeSpace = nullptr, bool replace = false) {
  Outcome run;
  DownloadHooks hooks;
  hooks.freeSpace = std::move(freeSpace);
  hooks.failed = [&run](const std::string& message) { run.failure = message; };
  hooks.progress = [&run](const std::string&, int p) { run.percents.push_back(p); };
  hooks.askCredentials = [&](std::string& u, std::string& p) {
    ++run.asked;
    return ask ? ask(u, p) : false;
  };
  QEventLoop loop;
  UrlDownload download(url, path, hooks);
  download.SetCredentials(&user, &password);
  download.SetReplaceExisting(replace);
  download.onFinished = [&loop] { loop.quit(); };
  download.Start();
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  if (download.running()) loop.exec();
  run.result = download.result();
  return run;
}

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Bytes(size_t n, char seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7);
  return s;
}

TEST(UrlDownload, ContentRangeAndPercent) {
  ContentRange r = ParseContentRange("bytes 1000-1999/2000");
  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.first, 1000);
  EXPECT_EQ(r.last, 1999);
  EXPECT_EQ(r.complete, 2000);
  EXPECT_EQ(ParseContentRange("Bytes 0-9/*").complete, -1);
  for (const char* bad : {"", "items 0-1/2", "bytes 5-", "bytes 9-3/10", "bytes a-b/c"})
    EXPECT_FALSE(ParseContentRange(bad).present) << bad;
  EXPECT_EQ(DownloadPercent(0, 1000), 0);
  EXPECT_EQ(DownloadPercent(500, 1000), 50);
  EXPECT_EQ(DownloadPercent(1000, 1000), 100);
  EXPECT_EQ(DownloadPercent(3 * 1024, -1), 6);  // 2 % a kilobyte without a length
  EXPECT_EQ(DownloadPercent(500 * 1024, -1), 100);
}

// Both eyes arrive and open on their own sides, whichever of the two the
// address names: the partner of the right picture's address is the left eye.
TEST(UrlDownload, WebStartFetchesBothEyesAndTheFrameOpensThemOnTheirSides) {
  platform::StoreDeleteAll();
  HttpTestServer server;
  std::string dir = test::FreshFolder("webstart");
  test::WriteJpeg(dir + "a_l.jpg", test::GradientDib(64, 48, 1).get());
  test::WriteJpeg(dir + "a_r.jpg", test::GradientDib(64, 48, 2).get());
  server.fallback = [&](const std::string& request) {
    std::string name = request.substr(request.find("/a_") + 1, 7);
    return HttpTestServer::Ok(test::ReadFileBytes(dir + name));
  };
  for (const char* named : {"/a_l.jpg", "/a_r.jpg"}) {
    SCOPED_TRACE(named);
    server.requests.clear();
    test::TestFrame f;
    FrameState& s = frame();
    SetRunTempFolderName("lva_tmp_dl");
    ResolveStartNames(s, server.Url(named), StartupDownload(s));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].substr(0, 18), std::string("GET ") + named + " HTTP/");
    EXPECT_EQ(RequestHeader(server.requests[0], "User-Agent"), "Mozilla/4.6 [ja] (WinNT; I)");
    EXPECT_EQ(RequestHeader(server.requests[0], "Accept"), "*/*");
    EXPECT_EQ(RequestHeader(server.requests[0], "Range"), "");
    EXPECT_EQ(s.downloadResult, 0);
    EXPECT_EQ(test::ReadFileBytes(s.rightFileName), test::ReadFileBytes(dir + (named + 1)));
    RunStartupAction(*f.window);
    QApplication::processEvents();
    ASSERT_TRUE(pairRecords().BothLoaded());
    StereoPair& pair = pairRecords().stereoPair;
    EXPECT_EQ(test::ReadFileBytes(pair.left->path), test::ReadFileBytes(dir + "a_l.jpg")) << pair.left->path;
    EXPECT_EQ(test::ReadFileBytes(pair.right->path), test::ReadFileBytes(dir + "a_r.jpg")) << pair.right->path;
  }
  platform::StoreDeleteAll();
}

// The saved name comes from the address's path alone and is a plain picture
// or list name, else a name of the program's own from what the bytes are; a
// web start opens a picture or says why not, and never starts a batch job or
// writes a file the query or the fragment named.
TEST(UrlDownload, AWebStartNamesItsFileByThePathAloneAndStartsNoJob) {
  platform::StoreDeleteAll();
  HttpTestServer server;
  const std::string home = platform::HomeFolder() + "/";
  test::WriteFileBytes(home + ".bashrc", "the user's own line\n");
  const std::string ini = "[Data]\r\nBatchOutput=" + home + "out\r\n";
  const std::string dir = test::FreshFolder("served");
  test::WriteJpeg(dir + "photo.jpg", test::GradientDib(64, 48, 3).get());
  QImage(16, 12, QImage::Format_RGB32).save(QString::fromStdString(dir + "pic.png"));
  server.fallback = [&](const std::string& request) {
    if (request.rfind("GET /photo ", 0) == 0) return HttpTestServer::Ok(test::ReadFileBytes(dir + "photo.jpg"));
    if (request.rfind("GET /pic.php?id=3 ", 0) == 0) return HttpTestServer::Ok(test::ReadFileBytes(dir + "pic.png"));
    if (request.rfind("GET /noise ", 0) == 0) return HttpTestServer::Ok("neither a picture nor a list");
    return HttpTestServer::Ok(ini);
  };
  struct Case {
    const char* address;
    int nMenuext;
    const char* saved;  // the local name
    bool opens;         // else it is said that it cannot be opened
  } cases[] = {
      {"/x.jpg#/job.2nd", 1, "x.jpg", false},
      {"/x.jpg#/.bashrc", 1, "x.jpg", false},
      {"/x.jpg?as=/job.2nd", 1, "x.jpg", false},
      {"/job.2nd", 1, "TMP.URL", false},
      {"/x.jpg#/job.2nd", 0, "TMP.jpg", false},
      {"/photo", 1, "TMP.jpg", true},
      {"/pic.php?id=3", 2, "TMP.png", true},
      {"/pic.php?id=3", 0, "TMP.png", true},
      {"/noise", 0, "TMP.URL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " nMenuext " + std::to_string(c.nMenuext));
    WriteSettingInt("nMenuext", c.nMenuext);
    WriteSettingString("Menuextdir", home);
    test::TestFrame f;
    FrameState& s = frame();
    SetRunTempFolderName("lva_tmp_names");
    ResolveStartNames(s, server.Url(c.address), StartupDownload(s), [](std::string&) { return true; });
    EXPECT_EQ(GetFileNamePart(s.rightFileName), c.saved);
    EXPECT_EQ(s.secondFileName, "");
    RunStartupAction(*f.window);
    QApplication::processEvents();
    EXPECT_EQ(s.multiJobMode, 0) << "a batch job started";
    EXPECT_FALSE(std::filesystem::exists(home + "job.2nd"));
    EXPECT_FALSE(std::filesystem::exists(home + "out"));
    EXPECT_EQ(test::ReadFileBytes(home + ".bashrc"), "the user's own line\n");
    EXPECT_EQ(pairRecords().stereoPair.left->loaded, c.opens);
    if (!c.opens) {
      ASSERT_FALSE(f.ui->shown.empty()) << "nothing opens without a word";
    } else {
      EXPECT_TRUE(f.ui->shown.empty()) << f.ui->shown.front();
    }
  }
  platform::StoreDeleteAll();
}

// The user's own file of a download's name (the download folder, nMenuext 1)
// is never resumed: the user is asked; No keeps it and opens it as it is, Oui
// replaces it only once the new one is whole.
TEST(UrlDownload, AWebStartNeverResumesOntoTheUsersOwnFile) {
  platform::StoreDeleteAll();
  HttpTestServer server;
  const std::string mine = "the user's own picture";
  WriteSettingInt("nMenuext", 1);
  const std::string whole = Bytes(2000, 'n');
  struct Case {
    bool agree;
    bool complete;  // the server sends the whole file
    std::string kept;
    bool fetched;
  } cases[] = {
      {false, true, mine, false},
      {true, false, mine, true},
      {true, true, whole, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.agree ? "Oui" : "Non") + (c.complete ? ", whole" : ", short"));
    const std::string dir = test::FreshFolder(std::string("users_own_") + (c.agree ? "y" : "n") + (c.complete ? "w" : "s"));
    WriteSettingString("Menuextdir", dir);
    test::WriteFileBytes(dir + "tree_L.jpg", mine);
    test::WriteFileBytes(dir + "tree_R.jpg", mine);
    chmod((dir + "tree_L.jpg").c_str(), 0640);
    server.requests.clear();
    server.responses.clear();
    for (const char* p : {"/tree_L.jpg", "/tree_R.jpg"})
      for (int i = 0; i < 4; ++i)
        server.responses.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close",
                                    c.complete ? whole : whole.substr(0, 700), false, 0, p});
    std::vector<std::string> asked;
    StartQuestions questions;
    questions.confirmReplace = [&](const std::string& path) {
      asked.push_back(path);
      return c.agree;
    };
    FrameState s;
    ResolveStartNames(s, server.Url("/tree_L.jpg"), StartupDownload(s), nullptr, questions);
    // A failed replacement of the first ends the start: the partner is not asked for.
    const bool firstFailed = c.agree && !c.complete;
    const std::vector<std::string> both{dir + "tree_L.jpg", dir + "tree_R.jpg"};
    EXPECT_EQ(asked, firstFailed ? std::vector<std::string>{both[0]} : both);
    EXPECT_EQ(test::ReadFileBytes(dir + "tree_L.jpg"), c.kept);
    EXPECT_EQ(test::ReadFileBytes(dir + "tree_R.jpg"), c.kept);
    EXPECT_EQ(server.requests.empty(), !c.fetched);
    // Never a range after the user's bytes; only the program's own partial
    // file is resumed (the short answers' later attempts).
    if (!server.requests.empty()) EXPECT_EQ(RequestHeader(server.requests[0], "Range"), "");
    for (const std::string& r : server.requests)
      EXPECT_NE(RequestHeader(r, "Range"), "bytes=" + std::to_string(mine.size()) + "-") << r;
    EXPECT_EQ(s.rightFileName, firstFailed ? "" : dir + "tree_L.jpg");
    struct stat st {};
    stat((dir + "tree_L.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the file's permissions";
  }
  platform::StoreDeleteAll();
}

// What stands where a web start's picture goes: a folder or a FIFO is said
// and nothing is fetched or asked; a link is asked about as the user's file
// is, and No keeps it and opens it.
TEST(UrlDownload, AWebStartSaysWhatStandsInItsPlace) {
  platform::StoreDeleteAll();
  HttpTestServer server;
  WriteSettingInt("nMenuext", 1);
  server.fallback = [](const std::string&) { return HttpTestServer::Ok(Bytes(2000, 'n')); };
  enum class At { Folder, Fifo, Link };
  for (const At at : {At::Folder, At::Fifo, At::Link}) {
    SCOPED_TRACE(int(at));
    const std::string dir = test::FreshFolder("start_place_" + std::to_string(int(at)));
    WriteSettingString("Menuextdir", dir);
    const std::string path = dir + "tree.jpg";
    test::WriteFileBytes(dir + "named.jpg", "named");
    if (at == At::Folder) std::filesystem::create_directory(path);
    if (at == At::Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    if (at == At::Link) std::filesystem::create_symlink(dir + "named.jpg", path);
    server.requests.clear();
    std::vector<std::string> asked, told;
    StartQuestions questions;
    questions.confirmReplace = [&](const std::string& p) {
      asked.push_back(p);
      return false;
    };
    questions.tell = [&](const std::string& message) { told.push_back(message); };
    FrameState s;
    const std::string address = server.Url("/tree.jpg");
    ResolveStartNames(s, address, StartupDownload(s), nullptr, questions);
    EXPECT_TRUE(server.requests.empty());
    if (at == At::Link) {
      EXPECT_EQ(asked, std::vector<std::string>{path});
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(s.rightFileName, path);
      EXPECT_TRUE(std::filesystem::is_symlink(path));
    } else {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(told, std::vector<std::string>{"Le téléchargement de " + address + " n'est pas fait : « " + path +
                                               " » n'est pas un fichier ordinaire."});
      EXPECT_EQ(s.rightFileName, "");
    }
    EXPECT_EQ(test::ReadFileBytes(dir + "named.jpg"), "named");
  }
  platform::StoreDeleteAll();
}

// An MPO named by a web address opens as the same file opened from disk:
// both frames as the two eyes, not the first frame cut in halves.
TEST(UrlDownload, AnMpoFromTheWebOpensAsTheSameFileFromDisk) {
  platform::StoreDeleteAll();
  HttpTestServer server;
  const std::string mpo = test::Corpus("mpo/frozenpond.mpo");
  server.fallback = [&](const std::string&) { return HttpTestServer::Ok(test::ReadFileBytes(mpo)); };
  struct Eyes {
    bool loaded;
    int64_t lw, lh, rw, rh;
  };
  auto open = [](const std::string& line, bool web) {
    test::TestFrame f;
    FrameState& s = frame();
    SetRunTempFolderName("lva_tmp_mpo");
    ResolveStartNames(s, line, web ? StartupDownload(s) : DownloadFunction());
    RunStartupAction(*f.window);
    QApplication::processEvents();
    StereoPair& pair = pairRecords().stereoPair;
    auto w = [](ImageSlot* slot) { return slot->image ? int64_t(GetDibWidth(slot->image.get())) : 0; };
    auto h = [](ImageSlot* slot) { return slot->image ? int64_t(GetDibHeight(slot->image.get())) : 0; };
    return Eyes{pairRecords().BothLoaded(), w(pair.left), h(pair.left), w(pair.right), h(pair.right)};
  };
  Eyes fromDisk = open("\"" + mpo + "\"", false);
  Eyes fromWeb = open(server.Url("/pics/frozenpond.mpo?size=full"), true);
  ASSERT_TRUE(fromDisk.loaded);
  EXPECT_TRUE(fromWeb.loaded);
  EXPECT_EQ(fromWeb.lw, fromDisk.lw);
  EXPECT_EQ(fromWeb.lh, fromDisk.lh);
  EXPECT_EQ(fromWeb.rw, fromDisk.rw);
  EXPECT_EQ(fromWeb.rh, fromDisk.rh);
  EXPECT_EQ(FixedDownloadName("http://x.org/a/b.MPO?x=1.jpg#y", "TMP"), "TMP.MPO");
  for (const char* odd : {"http://x.org/noext", "http://x.org/a.b/c", "http://x.org/a.j%2Fpg", "http://x.org/a.toolongext"})
    EXPECT_EQ(FixedDownloadName(odd, "TMP1"), "TMP1.URL") << odd;
  platform::StoreDeleteAll();
}

// A call of the network module that failed (the module gives null when what
// it called threw) ends the download with a word, as the event loop ends any
// other, and writes nothing.
TEST(UrlDownload, AFailedCallOfTheNetworkModuleEndsTheDownloadWithAWord) {
  const NetworkLibrary* real = Network();
  ASSERT_TRUE(real);
  NetworkLibrary noClient = *real, noRequest = *real;
  noClient.newHttpClient = []() -> QObject* { return nullptr; };
  noRequest.httpGet = [](QObject*, const HttpGetRequest&, std::function<void()>) -> QIODevice* { return nullptr; };
  HttpTestServer server;
  server.fallback = [](const std::string&) { return HttpTestServer::Ok("picture bytes"); };
  const std::string dir = test::FreshFolder("module_failed");
  for (const NetworkLibrary* table : {&noClient, &noRequest}) {
    ScopedNetworkLibrary module(table);
    const Outcome run = Download(server.Url("/a.jpg"), dir + "a.jpg");
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.failure.find("le module réseau"), std::string::npos) << run.failure;
    EXPECT_TRUE(FilesIn(dir).empty());
  }
  EXPECT_TRUE(server.requests.empty());
}

// A network module that could not be loaded says why: absent or refused, or
// the memory ran out while it was mapped.
TEST(UrlDownload, AnUnloadedNetworkModuleSaysWhy) {
  const std::string dir = test::FreshFolder("module_unloaded");
  const struct {
    platform::ModuleResult outcome;
    const char* said;
  } cases[] = {{platform::ModuleResult::Failed, "le module réseau du programme est absent ou refusé."},
               {platform::ModuleResult::OutOfMemory, "la mémoire ne suffit pas pour charger le module réseau du programme."}};
  for (const auto& c : cases) {
    ScopedNetworkLibrary module(nullptr, c.outcome);
    const Outcome run = Download("http://127.0.0.1:9/a.jpg", dir + "a.jpg");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.failure, "Le téléchargement de http://127.0.0.1:9/a.jpg est impossible : " + std::string(c.said));
    EXPECT_TRUE(FilesIn(dir).empty());
  }
}

// Only the program's own partial file (".name.lvpart" beside the target) is
// resumed; an answer that does not continue it (a 206 not asked for, a range
// that starts elsewhere) is never appended: the download starts over.
TEST(UrlDownload, OnlyTheProgramsOwnPartialIsResumedAndAWrongRangeStartsOver) {
  HttpTestServer server;
  const std::string old = Bytes(1000, 'a'), rest = Bytes(500, 'b'), whole = Bytes(1200, 'c');
  const std::string full = Bytes(2000, 'd');
  struct Case {
    const char* name;
    std::string partial;  // "" none
    std::vector<test::ScriptedResponse> answers;
    int result;
    std::vector<std::string> ranges;  // the Range header of each request
    std::string target;               // "" none
  } cases[] = {
      {"continued", old, {HttpTestServer::Partial(rest, 1000, 1500)}, 0, {"bytes=1000-"}, old + rest},
      {"whole_anew", old, {HttpTestServer::Ok(whole)}, 0, {"bytes=1000-"}, whole},
      {"unasked_206", "", {HttpTestServer::Partial(rest, 500, 1000), HttpTestServer::Ok(whole)}, 0, {"", ""}, whole},
      {"elsewhere", old, {HttpTestServer::Partial(rest, 500, 1000), HttpTestServer::Ok(whole)}, 0, {"bytes=1000-", ""},
       whole},
      {"unasked_start", "", {HttpTestServer::Partial(full.substr(0, 1000), 0, 2000), HttpTestServer::Partial(full.substr(1000), 1000, 2000)},
       0, {"", "bytes=1000-"}, full},
      {"never_right", old, std::vector<test::ScriptedResponse>(4, HttpTestServer::Partial(rest, 500, 1000)), 1,
       {"bytes=1000-", "", "", ""}, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::FreshFolder(std::string("resume_") + c.name), path = dir + "pic.jpg";
    const std::string partial = platform::PartialDownload::PartialPathFor(path);
    EXPECT_EQ(partial, dir + ".pic.jpg.lvpart");
    if (!c.partial.empty()) test::WriteFileBytes(partial, c.partial);
    server.requests.clear();
    const std::string at = std::string("/") + c.name + ".jpg";
    for (test::ScriptedResponse& r : c.answers) {
      r.path = at;
      server.responses.push_back(r);
    }
    Outcome run = Download(server.Url(at), path);
    EXPECT_EQ(run.result, c.result) << run.failure;
    std::vector<std::string> ranges;
    for (const std::string& r : server.requests)
      if (r.rfind("GET " + at + " ", 0) == 0) ranges.push_back(RequestHeader(r, "Range"));
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(test::ReadFileBytes(path), c.target);
    EXPECT_EQ(std::filesystem::exists(path), !c.target.empty());
    EXPECT_FALSE(std::filesystem::exists(partial)) << "a finished or spoilt partial file stays";
  }
  server.responses.clear();

  // A file of the user's at the path: not resumed, not replaced unasked.
  const std::string path = test::FreshFolder("resume_users") + "pic.jpg";
  test::WriteFileBytes(path, old);
  server.requests.clear();
  Outcome run = Download(server.Url("/users.jpg"), path);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(test::ReadFileBytes(path), old);
  EXPECT_NE(run.failure.find("existe déjà"), std::string::npos) << run.failure;
}

TEST(UrlDownload, NoLengthAndShortBody) {
  HttpTestServer server;
  std::string dir = test::FreshFolder("lengths");
  std::string body = Bytes(3 * 1024, 'x');
  server.responses.push_back(HttpTestServer::Ok(body, false));
  Outcome run = Download(server.Url("/nolength.jpg"), dir + "a.jpg");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::ReadFileBytes(dir + "a.jpg"), body);
  ASSERT_FALSE(run.percents.empty());
  EXPECT_EQ(run.percents.back(), 6);

  // A body that ends early is resumed by the next attempt. The answers are
  // for this address: the network layer may still repeat the request above.
  std::string whole = Bytes(2000, 'y');
  server.requests.clear();
  server.responses.push_back(
      {"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close", whole.substr(0, 1000), false, 0, "/short.jpg"});
  server.responses.push_back(HttpTestServer::Partial(whole.substr(1000), 1000, 2000));
  server.responses.back().path = "/short.jpg";
  EXPECT_EQ(Download(server.Url("/short.jpg"), dir + "b.jpg").result, 0);
  std::vector<std::string> asked;
  for (const std::string& r : server.requests)
    if (r.rfind("GET /short.jpg ", 0) == 0) asked.push_back(r);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(RequestHeader(asked[1], "Range"), "bytes=1000-");
  EXPECT_EQ(test::ReadFileBytes(dir + "b.jpg"), whole);
}

TEST(UrlDownload, AnEndlessBodyWithoutLengthStopsAtTheBoundAndLeavesNoFileOfItsOwn) {
  platform::StoreDeleteAll();
  WriteSettingInt("DownloadLimitMB", 1);
  HttpTestServer server;
  std::string path = test::FreshFolder("endless") + "endless.jpg";
  const long long cap = 256ll * 1024 * 1024;
  server.responses.push_back({"HTTP/1.1 200 OK\r\nConnection: close", "", false, cap});
  Outcome run = Download(server.Url("/endless.jpg"), path);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(server.requests.size(), 1u);  // no further attempt
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
  EXPECT_NE(run.failure.find("1 Mo"), std::string::npos) << run.failure;
  EXPECT_LT(server.endlessSent, cap);
  EXPECT_EQ(DownloadLimit(path), 1024 * 1024);
  // Out of range or missing: the default bound, never more than the free space.
  for (const char* stored : {"", "0", "-5", "abc"}) {
    WriteSettingString("DownloadLimitMB", stored);
    EXPECT_LE(DownloadLimit(path), 2048ll * 1024 * 1024) << stored;
    EXPECT_GT(DownloadLimit(path), 0) << stored;
  }
  WriteSettingString("DownloadLimitMB", "99999999999");
  EXPECT_LE(DownloadLimit(path), 1024ll * 1024 * 1024 * 1024);
  platform::StoreDeleteAll();
}

// The body in chunks of 1000 bytes.
std::string Chunked(const std::string& body) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += 1000) {
    const std::string piece = body.substr(at, 1000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Whatever the server says of its size, the limit and the free space hold: a
// declared length over either is refused before anything is written, a body
// longer than it said is stopped, and a file that cannot be written ends the
// download. Each is told, none is tried again, and the download takes back
// only what it wrote: its own new file goes, a file that was there (the
// user's picture of that name, say) stays as it was.
TEST(UrlDownload, EveryAnswerIsBoundedAndAGiveUpTakesBackOnlyWhatItWrote) {
  platform::StoreDeleteAll();
  WriteSettingInt("DownloadLimitMB", 1);
  HttpTestServer server;
  const std::string big = Bytes(3 * 1024 * 1024, 'q'), small = Bytes(3000, 's');
  const std::string mine = "the user's own picture";
  const long mineSize = long(mine.size());
  struct Case {
    const char* name;
    test::ScriptedResponse response;
    int64_t freeBytes;  // -1: what the file system says
    const char* told;
    bool existingOnly;  // the answer continues a file that is there
  } cases[] = {
      {"over_limit", HttpTestServer::Ok(big), -1, "le serveur annonce 3 Mo et il dépasse 1 Mo (la limite", false},
      {"over_free", HttpTestServer::Ok(small), 2000, "le serveur annonce 3 Ko et il dépasse 1 Ko (la limite", false},
      {"longer",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nTransfer-Encoding: chunked\r\nConnection: close", Chunked(small)},
       -1, "plus que les 1000 octets qu'il annonce", false},
      {"negative", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close", "", false, 256ll * 1024 * 1024}, -1,
       "n'annonce pas sa taille et il dépasse 1 Mo", false},
      {"appended_longer",
       {"HTTP/1.1 206 Partial Content\r\nContent-Length: 1000\r\nContent-Range: bytes " + std::to_string(mineSize) +
            "-" + std::to_string(mineSize + 999) + "/" + std::to_string(mineSize + 1000) +
            "\r\nTransfer-Encoding: chunked\r\nConnection: close",
        Chunked(small)},
       -1, "plus que les 1000 octets qu'il annonce", true},
  };
  for (bool existing : {true, false})
    for (Case& c : cases) {
      if (c.existingOnly && !existing) continue;
      SCOPED_TRACE(std::string(c.name) + (existing ? " over an existing file" : " into a new file"));
      const std::string dir = test::FreshFolder(std::string("bounded_") + c.name + (existing ? "_old" : "_new"));
      const std::string path = dir + c.name + ".jpg", target = std::string("/") + c.name + (existing ? "o" : "n") + ".jpg";
      // An existing file is one the user agreed to have replaced; the
      // continued answer continues the program's own partial file.
      if (existing) test::WriteFileBytes(path, mine);
      if (c.existingOnly) test::WriteFileBytes(platform::PartialDownload::PartialPathFor(path), mine);
      c.response.path = target;
      server.responses.push_back(c.response);
      Outcome run = Download(server.Url(target), path, {}, {}, nullptr,
                             c.freeBytes < 0 ? std::function<int64_t(const std::string&)>()
                                             : [&c](const std::string&) { return c.freeBytes; },
                             existing);
      EXPECT_EQ(run.result, 1);
      size_t asked = 0;
      for (const std::string& r : server.requests) asked += r.rfind("GET " + target + " ", 0) == 0;
      EXPECT_EQ(asked, 1u) << "tried again";
      EXPECT_NE(run.failure.find(c.told), std::string::npos) << run.failure;
      if (existing) {
        EXPECT_EQ(test::ReadFileBytes(path), mine);
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{std::string(c.name) + ".jpg"}) << "a stray file";
        EXPECT_NE(run.failure.find("Le fichier existant est resté tel qu'il était."), std::string::npos) << run.failure;
      } else {
        EXPECT_TRUE(FilesIn(dir).empty()) << "the partial file stays";
        EXPECT_EQ(run.failure.find("Le fichier existant"), std::string::npos) << run.failure;
      }
    }
  EXPECT_LT(server.endlessSent, 256ll * 1024 * 1024);
  platform::StoreDeleteAll();
}

// A download told to replace the file there asks for the whole file and puts
// it in that place only once it is complete; until then the file is as it was.
TEST(UrlDownload, AReplacementTakesThePlaceOfTheFileOnlyWhenComplete) {
  HttpTestServer server;
  const std::string dir = test::FreshFolder("replacing"), path = dir + "pic.jpg";
  const std::string whole = Bytes(2000, 'w');
  test::WriteFileBytes(path, "the file chosen to be replaced");
  for (int i = 0; i < 4; ++i)
    server.responses.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close", whole.substr(0, 700)});
  Outcome run = Download(server.Url("/pic.jpg"), path, {}, {}, nullptr, nullptr, true);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(RequestHeader(server.requests.front(), "Range"), "") << "a file to replace is not resumed";
  EXPECT_EQ(test::ReadFileBytes(path), "the file chosen to be replaced");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{".pic.jpg.lvpart", "pic.jpg"})) << "the partial file stays";
  EXPECT_NE(run.failure.find("Le fichier existant est resté tel qu'il était."), std::string::npos) << run.failure;
  server.responses.push_back(HttpTestServer::Ok(whole));
  EXPECT_EQ(Download(server.Url("/pic.jpg"), path, {}, {}, nullptr, nullptr, true).result, 0);
  EXPECT_EQ(test::ReadFileBytes(path), whole);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"pic.jpg"});
}

// A place that cannot take the download (a FIFO, a folder or a link where the
// file or its partial file goes, a hard link to the user's file at the
// partial name) ends it at once with a word, without ever waiting on a FIFO;
// what stands at the file's place stays, and so does whatever holds the
// partial name, which the message never calls removed.
TEST(UrlDownload, APlaceThatCannotTakeTheDownloadIsRefusedWithoutWaiting) {
  HttpTestServer server;
  const std::string mine = "the user's own picture";
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& partial)> make;
    bool asks;  // the server is asked before the refusal
  } cases[] = {
      {"fifo_target", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false},
      {"folder_target", [](const std::string& p, const std::string&) { std::filesystem::create_directory(p); }, false},
      {"link_target", [](const std::string& p, const std::string&) { ASSERT_EQ(symlink("/dev/full", p.c_str()), 0); }, false},
      {"fifo_partial", [](const std::string&, const std::string& q) { ASSERT_EQ(mkfifo(q.c_str(), 0600), 0); }, true},
      {"link_partial", [](const std::string&, const std::string& q) { ASSERT_EQ(symlink("/dev/full", q.c_str()), 0); }, true},
      {"hard_link_partial",
       [&mine](const std::string& p, const std::string& q) {
         test::WriteFileBytes(p + ".mine", mine);
         ASSERT_EQ(link((p + ".mine").c_str(), q.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::FreshFolder(c.name) + "full.jpg";
    const std::string partial = platform::PartialDownload::PartialPathFor(path);
    c.make(path, partial);
    struct stat before {};
    lstat(path.c_str(), &before);
    server.requests.clear();
    server.responses.push_back(HttpTestServer::Partial(Bytes(3000, 'f'), 0, 3000));  // a 206 not asked for
    Outcome run = Download(server.Url("/full.jpg"), path);
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.failure.empty());
    EXPECT_EQ(server.requests.size(), c.asks ? 1u : 0u);
    struct stat after {};
    lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (c.asks) {
      struct stat held {};
      EXPECT_EQ(lstat(partial.c_str(), &held), 0) << "what held the partial name was removed";
      EXPECT_EQ(run.failure.find("supprimé"), std::string::npos) << run.failure;
      EXPECT_NE(run.failure.find("n'est pas un téléchargement partiel du programme"), std::string::npos) << run.failure;
    }
    if (std::filesystem::exists(path + ".mine")) EXPECT_EQ(test::ReadFileBytes(path + ".mine"), mine);
    server.responses.clear();
  }
}

// A download that fails on every attempt says why once the attempts are over.
TEST(UrlDownload, ADownloadThatFailsOnEveryAttemptSaysWhy) {
  HttpTestServer server;
  const std::string dir = test::FreshFolder("said");
  // A body shorter than its length, four times over.
  for (int i = 0; i < 4; ++i)
    server.responses.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close", "", false, 0, "/short.jpg"});
  Outcome run = Download(server.Url("/short.jpg"), dir + "short.jpg");
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.failure.find("a échoué après 4 essais"), std::string::npos) << run.failure;
  EXPECT_NE(run.failure.find("0 octets sur les 2000"), std::string::npos) << run.failure;
  // A redirect to a local file is not followed.
  server.fallback = [](const std::string&) {
    return HttpTestServer::Status("302 Found", "Location: file:///etc/passwd\r\n");
  };
  run = Download(server.Url("/moved.jpg"), dir + "moved.jpg");
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.failure.find("file:///etc/passwd"), std::string::npos) << run.failure;
  EXPECT_FALSE(std::filesystem::exists(dir + "moved.jpg"));
  // Any other status is named.
  server.fallback = nullptr;
  run = Download(server.Url("/missing.jpg"), dir + "missing.jpg");
  EXPECT_NE(run.failure.find("le serveur répond 404."), std::string::npos) << run.failure;
}

TEST(UrlDownload, BasicCredentialsGoInAHeaderAndAreAskedOnTheSecond401) {
  HttpTestServer server;
  std::string path = test::FreshFolder("auth") + "a.jpg";
  std::string challenge = "WWW-Authenticate: Basic realm=\"pics\"\r\n";
  server.responses.push_back(HttpTestServer::Status("401 Unauthorized", challenge));
  server.responses.push_back(HttpTestServer::Ok("picture"));
  // A "@" in the password must not move the host.
  Outcome run = Download(server.Url("/a.jpg"), path, "ann", "p@ss");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.asked, 0);
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(RequestHeader(server.requests[0], "Authorization"), "");
  EXPECT_EQ(RequestHeader(server.requests[1], "Authorization"),
            "Basic " + QByteArray("ann:p@ss").toBase64().toStdString());
  EXPECT_EQ(server.requests[1].find("ann"), std::string::npos);  // not in the request line

  server.requests.clear();
  server.responses.push_back(HttpTestServer::Status("401 Unauthorized", challenge));
  server.responses.push_back(HttpTestServer::Status("401 Unauthorized", challenge));
  server.responses.push_back(HttpTestServer::Ok("picture"));
  run = Download(server.Url("/a.jpg"), path, "ann", "wrong", [](std::string& u, std::string& p) {
    u = "bob";
    p = "right";
    return true;
  });
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.asked, 1);
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_EQ(RequestHeader(server.requests[2], "Authorization"), "Basic " + QByteArray("bob:right").toBase64().toStdString());

  // Without a stored name the first 401 asks; Cancel ends the download.
  server.responses.push_back(HttpTestServer::Status("401 Unauthorized", challenge));
  run = Download(server.Url("/a.jpg"), path);
  EXPECT_EQ(run.asked, 1);
  EXPECT_EQ(run.result, 1);
}

TEST(UrlDownload, StopKeepsThePartialFileAndARestartResumesIt) {
  HttpTestServer server;
  std::string path = test::FreshFolder("stop") + "a.jpg";
  std::string whole = Bytes(4000, 'z');
  server.responses.push_back(
      {"HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nETag: \"v1\"\r\nConnection: close", whole.substr(0, 1500), true});
  std::string user, password;
  const std::string partial = platform::PartialDownload::PartialPathFor(path);
  int result = DownloadWebListEntry(server.Url("/a.jpg"), path, user, password,
                                    [&] { return test::ReadFileBytes(partial).size() == 1500; });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(test::ReadFileBytes(partial), whole.substr(0, 1500));
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file takes its place only when whole";

  server.responses.push_back(HttpTestServer::Partial(whole.substr(1500), 1500, 4000));
  EXPECT_EQ(DownloadWebListEntry(server.Url("/a.jpg"), path, user, password, nullptr), 0);
  EXPECT_EQ(RequestHeader(server.requests.back(), "Range"), "bytes=1500-");
  EXPECT_EQ(RequestHeader(server.requests.back(), "If-Range"), "\"v1\"");
  EXPECT_EQ(test::ReadFileBytes(path), whole);
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// A second download of a file another download is writing stops at once and
// says so, and the other's partial file is neither resumed, emptied nor
// removed. A partial file swapped while the request was on its way is not
// the one the range was asked for: nothing is appended to it, and nothing
// lands as the file.
TEST(UrlDownload, APartialIsResumedOnlyByItsOwnDownloadAndOnlyAsMeasured) {
  HttpTestServer server;
  const std::string dir = test::FreshFolder("download_busy");
  const std::string whole = Bytes(2000, 'b');
  server.fallback = [&](const std::string&) { return HttpTestServer::Ok(whole); };
  const std::string path = dir + "big.jpg", partial = platform::PartialDownload::PartialPathFor(path);
  {
    platform::PartialDownload other(path);
    ASSERT_TRUE(other.Open(false));
    ASSERT_TRUE(other.Write("theirs so far", 13));
    const Outcome run = Download(server.Url("/big.jpg"), path);
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.failure.find("« " + path + " » est en cours de téléchargement."), std::string::npos) << run.failure;
    EXPECT_EQ(run.failure.find("supprimé"), std::string::npos) << run.failure;
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(test::ReadFileBytes(partial), "theirs so far");
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  test::WriteFileBytes(partial, whole.substr(0, 1000));
  server.fallback = [&](const std::string&) {
    // Another file of the same size takes the partial name meanwhile.
    test::WriteFileBytes(dir + "swapped.incoming", Bytes(1000, 's'));
    std::rename((dir + "swapped.incoming").c_str(), partial.c_str());
    return HttpTestServer::Partial(whole.substr(1000), 1000, 2000);
  };
  const Outcome run = Download(server.Url("/big.jpg"), path);
  EXPECT_EQ(run.result, 1);
  ASSERT_FALSE(server.requests.empty());
  EXPECT_EQ(RequestHeader(server.requests.back(), "Range"), "bytes=1000-");
  EXPECT_NE(run.failure.find("a changé pendant le téléchargement"), std::string::npos) << run.failure;
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(test::ReadFileBytes(partial), Bytes(1000, 's'));
}

}  // namespace
}  // namespace lentiva
