/*
 * Checks the page texts built into the program and the filling of their placeholders. The embedded
 * copies are compared with the files under web, and dataURI and scriptSafe are tried alone before
 * the FillPage tests look for their output in whole pages. Those tests run initTestProcess first,
 * then read appInfo() and token() for the values they expect.
 */
#include "app/pages.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/appinfo.h"
#include "app/embedded.h"
#include "app/process.h"
#include "support/api_server.h"
#include "support/temp_dir.h"

TEST(Embedded, EveryTextEqualsItsFileByteForByte) {
  struct Case {
    const char* file;
    std::string_view text;
  } cases[] = {
      {"main.html", embedded::mainPage}, {"kit.html", embedded::kitPage},   {"core.js", embedded::coreScript},
      {"base.html", embedded::baseHtml}, {"base.css", embedded::baseCss},   {"base.js", embedded::baseJs},
      {"sig.html", embedded::sigHtml},   {"emblem.png", embedded::emblemPng}, {"logo.png", embedded::logoPng},
  };
  for (const auto& c : cases) {
    std::string onDisk = readFile(std::string(TIKORA_SOURCE_DIR) + "/web/" + c.file);
    // readFile returns an empty string for a missing file, so a wrong path is reported here and
    // not as a difference in content.
    ASSERT_FALSE(onDisk.empty()) << c.file;
    EXPECT_TRUE(onDisk == c.text) << c.file << " differs from its embedded copy";
  }
}

// One, two and three bytes cover the three padding cases: two signs, one, none. The bytes fb ff bf
// give +/+/, which shows the standard alphabet and not the URL one. The zero bytes come with a
// length, since a string made from the bare literal would end at the first of them.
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
  for (const auto& c : cases) EXPECT_EQ(dataURI("image/png", c.bytes), c.uri);
}

// The three are < and the line separators U+2028 and U+2029. The signs > and & stay as they are,
// and so does U+202A, which differs from the separators only in its last byte.
TEST(ScriptSafe, EscapesOnlyTheThreeDangers) {
  EXPECT_EQ(scriptSafe("{\"a\":\"</script>&>\"}"), "{\"a\":\"\\u003c/script>&>\"}");
  EXPECT_EQ(scriptSafe("\"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xaa\""), "\"\\u2028|\\u2029|\xe2\x80\xaa\"");
}

class FillPage : public ::testing::Test {
 protected:
  void SetUp() override { initTestProcess(); }
};

TEST_F(FillPage, TheMainPageHasNoPlaceholderLeft) {
  std::string page = fillPage(appInfo().MainPage, std::nullopt, std::nullopt);
  std::smatch m;
  for (const char* name : {"__BASEHTML__", "__BASECSS__", "__BASEJS__", "__CORE__", "__SIG__", "__TOKEN__", "__EMBLEM__",
                           "__LOGO__", "__TITLE__", "__VERSION__", "__APPID__", "__DATA__", "__PARTS__"})
    EXPECT_EQ(page.find(name), std::string::npos) << name;
  EXPECT_NE(page.find("var TOKEN = \"" + token() + "\";"), std::string::npos);
  EXPECT_NE(page.find("data-app=\"ZorvekTikora\" data-version=\"1.0.0\""), std::string::npos);
  EXPECT_NE(page.find(dataURI("image/png", appInfo().Emblem)), std::string::npos);
  EXPECT_NE(page.find(dataURI("image/png", appInfo().Logo)), std::string::npos);
}

// Inserted data may itself contain placeholder names, and they must come out as plain text. Absent
// data or parts become null, while an empty list of parts becomes [], so a page can tell the two
// apart.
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
  for (const auto& c : cases) EXPECT_EQ(fillPage(kit, c.data, c.parts), c.expected);
}

TEST_F(FillPage, PassesFillPlaceholdersBroughtInByEarlierPasses) {
  // __SIG__ arrives with the shared markup and __EMBLEM__ with the signature.
  std::string page = fillPage("__BASEHTML__", std::nullopt, std::nullopt);
  // Any double underscore counts as a leftover, which needs no list of names; the images cannot
  // trigger it, since standard base64 has no underscore.
  EXPECT_EQ(page.find("__"), std::string::npos) << page.substr(0, 200);
  EXPECT_NE(page.find(dataURI("image/png", appInfo().Emblem)), std::string::npos);
  // Only the two underscores next to the name belong to the placeholder, so one is left on each
  // side.
  EXPECT_EQ(fillPage("___TITLE___", std::nullopt, std::nullopt), "_טיקורה_");
}
