/*
 * Checks the compiled-in texts against their sources, the filling of placeholders, and the pages
 * as a running server sends them. The embedded tests read the web folder of the source tree and
 * redo the build's join, so a stale or wrongly joined copy fails. The FillPage tests compare
 * filled templates with hand-written results, and the served tests take fillPage's output as the
 * expected body. The script and style lists come from build macros, so the tests follow the
 * build's own order.
 */
#include "base/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/appinfo.h"
#include "base/embedded.h"
#include "base/secret.h"
#include "print/jobs.h"
#include "support/api_server.h"
#include "support/temp_dir.h"

TEST(Embedded, EveryTextEqualsItsFileByteForByte) {
  struct Case {
    const char* file;
    std::string_view text;
  } cases[] = {
      {"kit.html", embedded::kitPage}, {"core.js", embedded::coreScript},   {"base.html", embedded::baseHtml},
      {"base.css", embedded::baseCss}, {"base.js", embedded::baseJs},       {"sig.html", embedded::sigHtml},
      {"emblem.png", embedded::emblemPng}, {"logo.png", embedded::logoPng}, {"xlsx.js", embedded::xlsxScript},
  };
  for (const auto& c : cases) {
    std::string onDisk = readFile(std::string(TIKORA_SOURCE_DIR) + "/web/" + c.file);
    // Without this check, an empty read would match an embedded text that is empty too.
    ASSERT_FALSE(onDisk.empty()) << c.file;
    EXPECT_TRUE(onDisk == c.text) << c.file << " differs from its embedded copy";
  }
}

namespace {

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  // The last item ends at list.size(), which sets at to size + 1 and stops the loop. For "a,,b"
  // the items are "a", nothing at 2, where the comma is at once, and "b" at 3; then at is 5, past
  // the size of 4.
  for (size_t at = 0; at <= list.size();) {
    size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) out.emplace_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// The main page as the build joins it: each marker line replaced by the listed files of
// web/main/, each headed by a comment naming it and ending in a line feed.
std::string joinedMainPage() {
  const std::string web = std::string(TIKORA_SOURCE_DIR) + "/web/";
  auto parts = [&](std::string_view list, const std::string& open, const std::string& close) {
    std::string text;
    for (const auto& f : splitList(list)) {
      std::string part = readFile(web + "main/" + f);
      text += open + " ---- main/" + f + " ----" + close + "\n" + part;
      // A file without a final line feed would otherwise run into the heading of the next one, and
      // a heading after "//" would be lost in the last line.
      if (!part.empty() && part.back() != '\n') text += '\n';
    }
    return text;
  };
  std::string page = readFile(web + "main.html");
  // The markers include the line feeds on both sides, so they match only as whole lines.
  for (auto [marker, with] : {std::pair{std::string("\n// @join-scripts\n"), parts(TIKORA_MAIN_JS, "//", "")},
                              std::pair{std::string("\n/* @join-styles */\n"), parts(TIKORA_MAIN_CSS, "/*", " */")}}) {
    size_t at = page.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    EXPECT_EQ(page.find(marker, at + 1), std::string::npos) << marker << " twice";
    // The line feed before the marker is kept, hence at + 1 and size - 1. The one after it is
    // replaced too, since the joined text already ends in its own.
    if (at != std::string::npos) page.replace(at + 1, marker.size() - 1, with);
  }
  return page;
}

}  // namespace

TEST(Embedded, TheMainPageIsItsFileWithTheToolFilesJoinedIn) {
  std::string joined = joinedMainPage();
  EXPECT_TRUE(joined == embedded::mainPage) << "the embedded main page is not the join of its files";
  // Each tool's file stands in the page whole, in the listed order, inside the one script element.
  size_t scriptAt = joined.find("<script>");
  // Starting from the script tag makes the first comparison also prove that the first file comes
  // after it.
  size_t last = scriptAt;
  for (const auto& f : splitList(TIKORA_MAIN_JS)) {
    size_t at = joined.find("// ---- main/" + f + " ----\n");
    ASSERT_NE(at, std::string::npos) << f;
    EXPECT_GT(at, last) << f << " out of order";
    last = at;
  }
  // The first closing tag must come after the last heading, so no joined file before that one may
  // contain "</script>", not even in a string.
  EXPECT_LT(last, joined.find("</script>"));
  EXPECT_EQ(joined.find("<script>", scriptAt + 1), std::string::npos) << "a second script element";
  EXPECT_EQ(joined.find("@join-"), std::string::npos) << "a marker left in the page";
  // If no style file was joined in, find gives npos, which is not less than anything, so the check
  // fails then as well.
  EXPECT_LT(joined.find("/* ---- main/"), joined.find("</style>"));
}

TEST(DataURI, StandardBase64WithPadding) {
  struct Case {
    std::string bytes, uri;
  } cases[] = {
      {"", "data:image/png;base64,"},
      {"f", "data:image/png;base64,Zg=="},
      {"fo", "data:image/png;base64,Zm8="},
      {"foo", "data:image/png;base64,Zm9v"},
      {"\xfb\xff\xbf", "data:image/png;base64,+/+/"},
      {std::string("\0\0\0\0", 4), "data:image/png;base64,AAAAAA=="},
  };
  // FB FF BF splits into the six-bit values 62, 63, 62, 63, written "+/+/", which tells the
  // standard alphabet from the URL-safe one. The zero bytes are given with their length, as a
  // plain literal would end at the first of them.
  for (const auto& c : cases) EXPECT_EQ(dataURI("image/png", c.bytes), c.uri);
}

TEST(ScriptSafe, EscapesOnlyTheThreeDangers) {
  EXPECT_EQ(scriptSafe("{\"a\":\"</script>&>\"}"), "{\"a\":\"\\u003c/script>&>\"}");
  // U+202A shares its first two bytes with U+2028 and U+2029, so its passing through unchanged
  // shows that the third byte is checked.
  EXPECT_EQ(scriptSafe("\"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xaa\""), "\"\\u2028|\\u2029|\xe2\x80\xaa\"");
}

class FillPage : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so no test sees another's changes to the
  // context.
  TestContext ctx;
};

TEST_F(FillPage, TheMainPageHasNoPlaceholderLeft) {
  std::string page = fillPage(ctx.app, ctx.app.MainPage, std::nullopt, std::nullopt, ctx.token);
  std::smatch m;
  for (const char* name : {"__BASEHTML__", "__BASECSS__", "__BASEJS__", "__CORE__", "__SIG__", "__TOKEN__", "__EMBLEM__",
                           "__LOGO__", "__TITLE__", "__VERSION__", "__APPID__", "__DATA__", "__PARTS__"})
    EXPECT_EQ(page.find(name), std::string::npos) << name;
  // The absence of placeholders alone would also hold for a page that lost them, so the values are
  // looked for where they belong.
  EXPECT_NE(page.find("var TOKEN = \"" + ctx.token + "\";"), std::string::npos);
  EXPECT_NE(page.find("data-app=\"ZorvekTikora\" data-version=\"1.0.0\""), std::string::npos);
  EXPECT_NE(page.find(dataURI("image/png", ctx.app.Emblem)), std::string::npos);
  EXPECT_NE(page.find(dataURI("image/png", ctx.app.Logo)), std::string::npos);
}

TEST_F(FillPage, InsertedDataIsNeverExpanded) {
  const std::string kit = "<script>var D = __DATA__; var P = __PARTS__;</script>__TITLE__";
  struct Case {
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> parts;
    std::string expected;
  } cases[] = {
      {std::nullopt, std::nullopt, "<script>var D = null; var P = null;</script>טיקורה"},
      {"{\"t\":\"__TOKEN__ __SIG__ __DATA__\"}", std::vector<std::string>{},
       "<script>var D = {\"t\":\"__TOKEN__ __SIG__ __DATA__\"}; var P = [];</script>טיקורה"},
      {"\"</script>\xe2\x80\xa8\"", std::vector<std::string>{"a</b>", "__LOGO__"},
       "<script>var D = \"\\u003c/script>\\u2028\"; var P = [\"a\\u003c/b>\",\"__LOGO__\"];</script>טיקורה"},
  };
  // The second case puts placeholder names, __DATA__ itself among them, into the data, where they
  // must stay as text. The __TITLE__ after the script must still be filled, which shows that the
  // template goes on being scanned behind an inserted value.
  for (const auto& c : cases) EXPECT_EQ(fillPage(ctx.app, kit, c.data, c.parts), c.expected);
}

TEST_F(FillPage, PassesFillPlaceholdersBroughtInByEarlierPasses) {
  // __SIG__ arrives with the shared markup and __EMBLEM__ with the signature.
  std::string page = fillPage(ctx.app, "__BASEHTML__", std::nullopt, std::nullopt);
  // Even the image data can't trip this search, because standard base64 has no underscore.
  EXPECT_EQ(page.find("__"), std::string::npos) << page.substr(0, 200);
  EXPECT_NE(page.find(dataURI("image/png", ctx.app.Emblem)), std::string::npos);
  EXPECT_EQ(fillPage(ctx.app, "___TITLE___", std::nullopt, std::nullopt), "_טיקורה_");
}

TEST_F(FillPage, ThePiecesReadAsTheWholePageFromEveryOffset) {
  // Packs the edge cases into one line: two placeholders with nothing between them, a third "_"
  // before a name that must survive as text, and placeholders at the very end.
  const std::string_view page = "a__TITLE__b__TOKEN____VERSION__c___APPID__";
  PageText filled = fillPageText(ctx.app, page, std::nullopt, std::nullopt, "t0k");
  const std::string whole = "aטיקורהbt0k1.0.0c_ZorvekTikora";
  ASSERT_EQ(filled.joined(), whole);
  ASSERT_EQ(filled.size(), whole.size());
  // The runs "a", "b" and "c_" and the four values make seven pieces; a joined page would be one.
  EXPECT_GT(filled.pieces().size(), 5u) << "the page should be kept as runs and values, not joined";
  // A reader that starts anywhere gets a run that goes on from exactly there, and nothing past the end.
  for (std::size_t offset = 0; offset < whole.size(); ++offset) {
    std::string_view run = filled.runAt(offset);
    ASSERT_FALSE(run.empty()) << offset;
    // The run may end anywhere, so it is compared over its own length. Offsets count bytes, and
    // some of them fall inside a two-byte Hebrew letter, which must work as well.
    EXPECT_EQ(run, std::string_view(whole).substr(offset, run.size())) << offset;
  }
  EXPECT_TRUE(filled.runAt(whole.size()).empty());
  EXPECT_TRUE(filled.runAt(whole.size() + 7).empty());
  // Short values live inside their holders: a move must keep the pieces pointing at them.
  PageText moved = std::move(filled);
  EXPECT_EQ(moved.joined(), whole);
}

TEST(ServedPages, TheMainPageIsTheFilledPageByteForByte) {
  ApiServer server;
  // The token has to be the server's own, because it is part of the page and so of the expected
  // bytes.
  const std::string expected = fillPage(server.ctx().app, server.ctx().app.MainPage, std::nullopt, std::nullopt, server.token());
  for (int round = 0; round < 2; ++round) {  // filled at the first request, kept for the next
    auto r = server.client().Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_TRUE(r->body == expected) << "the served page differs from the filled one";
  }
}

// Over the loopback a page goes faster whole than compressed on every load, whatever the
// browser says it accepts.
TEST(ServedPages, GoWholeWhateverEncodingTheClientAccepts) {
  ApiServer server;
  // The kit page is asked for by job, so one is added first, with an empty object as its data and
  // no parts.
  const std::string job = server.ctx().jobs->add(std::string("{}"), std::vector<std::string>{});
  auto lower = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
  };
  for (const std::string& path : {std::string("/"), "/kit?job=" + job}) {
    for (const char* accepted : {"gzip, br", "gzip, deflate, br, zstd", "deflate", "br", "*"}) {
      SCOPED_TRACE(path + " accepting " + accepted);
      auto r = server.client().Get(path.c_str(), httplib::Headers{{"Accept-Encoding", accepted}});
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200);
      EXPECT_FALSE(r->has_header("Content-Encoding")) << r->get_header_value("Content-Encoding");
      // The doctype is 15 characters long and its case doesn't matter in HTML, so both sides are
      // compared in lower case. A body compressed without its header would pass the check above
      // but fail here.
      EXPECT_EQ(lower(r->body.substr(0, 15)), "<!doctype html>") << "not the page itself";
    }
  }
}
