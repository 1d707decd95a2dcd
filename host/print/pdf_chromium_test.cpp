// /api/pdf with the real headless browser, read back with pdfinfo and pdftotext.
#include "print/pdf.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>

#include "base/lifetime.h"
#include "base/export_file.h"
#include "platform/platform.h"
#include "support/api_server.h"
#include "support/host_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The standard output of a command line (test paths only: no quote inside).
std::string output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

// The lesson plan the program offers as its example.
const std::string demoPlan = R"({"plan":{"name":"שיעור לדוגמה","segs":[
  {"name":"חזרה על השיעור הקודם","min":5},{"name":"הסבר החומר החדש","min":15},
  {"name":"תרגול בזוגות","min":15},{"name":"סיכום ושאלות","min":5}]}})";

// The real browser found on PATH, the other desktop programs replaced by recorders.
class PdfChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    actAsUser(home);
    unlink(home.file("bin/chromium").c_str());
    if (platform::browserPath().empty()) GTEST_SKIP() << "no Chromium-family browser on PATH";
  }

  std::string pdf(const std::string& name, const std::string& data) {
    return replyPath(server.client().Post("/api/pdf", server.auth(), R"({"name":")" + name + R"(","data":)" + data + "}",
                                          "application/json"));
  }
  std::string folder() const { return home.file("Documents/טיקורה"); }
  // Command lines of running processes that mention text (zombies have none).
  static std::vector<std::string> processesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string cmd = readFile(e.path().string() + "/cmdline");
      if (cmd.find(text) != std::string::npos) found.push_back(cmd);
    }
    return found;
  }

  TempDir home;
  ApiServer server;
};

}  // namespace

TEST_F(PdfChromium, TheLessonPlanSheetOnOneA4PageWithoutBrowserHeaders) {
  std::string path = pdf("שיעור לדוגמה", demoPlan);
  ASSERT_EQ(path, folder() + "/שיעור לדוגמה.pdf");
  std::string info = output("pdfinfo " + inQuotes(path));
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       594.96 x 841.92 pts (A4)"), std::string::npos) << info;

  std::string text = output("pdftotext -layout " + inQuotes(path) + " -");
  for (const char* want : {"שיעור לדוגמה", "חזרה על השיעור הקודם", "הסבר החומר החדש", "תרגול בזוגות", "סיכום ושאלות",
                           "40", "החלק", "tikora.example", "הופק בתוכנה החינמית", "\"טיקורה\""})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The browser's own header and footer would show the address, the title and a page count.
  for (const char* unwanted : {"127.0.0.1", "kit?job", " - מהלך השיעור", "1/1"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;

  EXPECT_EQ(pdf("שיעור לדוגמה", demoPlan), folder() + "/שיעור לדוגמה (2).pdf");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(server.ctx().lifetime.busy());
}

// A plan too long for one sheet goes on to a second one, never cut off.
TEST_F(PdfChromium, FortySegmentsContinueOnASecondSheet) {
  std::string segs;
  for (int i = 1; i <= 40; ++i) segs += std::string(i > 1 ? "," : "") + R"({"name":"חלק מספר )" + std::to_string(i) + R"(","min":2})";
  std::string path = pdf("ארוך", R"({"plan":{"name":"ארוך","segs":[)" + segs + "]}}");
  ASSERT_EQ(path, folder() + "/ארוך.pdf");
  EXPECT_NE(output("pdfinfo " + inQuotes(path)).find("Pages:           2\n"), std::string::npos);
  std::string text = output("pdftotext " + inQuotes(path) + " -");
  int rows = 0;
  for (std::size_t at = text.find("מספר"); at != std::string::npos; at = text.find("מספר", at + 1)) ++rows;
  EXPECT_EQ(rows, 40) << text;
}

TEST_F(PdfChromium, TwoExportsAtOnceBothSucceed) {
  auto a = std::async(std::launch::async, [&] { return pdf("יחד", demoPlan); });
  auto b = std::async(std::launch::async, [&] { return pdf("יחד", R"({"plan":{"name":"אחר"}})"); });
  std::set<std::string> paths = {a.get(), b.get()};
  EXPECT_EQ(paths, (std::set<std::string>{folder() + "/יחד.pdf", folder() + "/יחד (2).pdf"}));
  for (const auto& p : paths) EXPECT_NE(output("pdfinfo " + inQuotes(p)).find("Pages:           1\n"), std::string::npos) << p;
  std::string texts = output("pdftotext " + inQuotes(folder() + "/יחד.pdf") + " -") +
                      output("pdftotext " + inQuotes(folder() + "/יחד (2).pdf") + " -");
  EXPECT_NE(texts.find("שיעור לדוגמה"), std::string::npos);
  EXPECT_NE(texts.find("אחר"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(home.file(".cache/ZorvekTikora/print")));
}

TEST_F(PdfChromium, APageThatNeverLoadsIsKilledAtTheDeadline) {
  // A server that accepts the connection and never answers.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 16), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string address = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/kit?job=x";

  fs::create_directories(folder());
  auto target = claimPdf(*server.ctx().files, folder(), "תקוע");
  ASSERT_TRUE(target);
  server.ctx().pdfDeadline = 4s;
  auto start = std::chrono::steady_clock::now();
  auto err = printPDF(server.ctx(), address, *target);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3900ms);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, pdfFailed);
  EXPECT_FALSE(fs::exists(pdfTemp(*target)));
  EXPECT_TRUE(fs::is_empty(home.file(".cache/ZorvekTikora/print")));
  // Every process of the run is gone: none mentions its temporary file any more.
  EXPECT_TRUE(waitUntil([&] { return processesWith(pdfTemp(*target)).empty(); }, 5000));
  close(s);
}
