/*
 * Runs the scanners over tables that pair an input with its expected result, so a new case is one
 * more row. Strings of many megabytes and long series of near matches stand beside the short
 * cases, because request text can be that large.
 */
#include "base/patterns.h"

#include <gtest/gtest.h>

#include <string>

// The NUL row is built with an explicit length of 10, so it passes the size check and fails only
// at the last digit. The row with Arabic digits fails on size: four digits of two bytes each and
// six ASCII characters make 14 bytes.
TEST(DayPattern, AcceptsOnlyFourTwoTwoAsciiDigits) {
  struct Case {
    std::string day;
    bool ok;
  } cases[] = {
      {"2025-03-09", true},  {"0000-00-00", true},      {"2025-3-09", false},    {"25-03-2025", false},
      {"2025-03-09\n", false}, {" 2025-03-09", false},   {"2025/03/09", false},   {"2025-03-0a", false},
      {"../03-09ab", false}, {std::string("2025-03-0\0", 10), false}, {"", false}, {"٢٠٢٥-03-09", false},
      {std::string(40 << 20, '1'), false},
  };
  // One case is 40 MiB long, so a failure prints its first 20 bytes only.
  for (const auto& c : cases) EXPECT_EQ(dayPattern(c.day), c.ok) << c.day.substr(0, 20);
}

TEST(BadNameChar, MatchesTheForbiddenSetAndControls) {
  for (int c = 0; c < 256; ++c) {
    bool expected = c < 0x20 || std::string("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(badNameChar(static_cast<unsigned char>(c)), expected) << c;
  }
}

// A refused candidate does not end the search: "zz" fails the class, and the scan goes on to the
// second prefix and returns "0f". In "1.0b" the run stops at b instead of a quote, so nothing
// matches.
TEST(ProbePatterns, FindTheFirstMatchingGroup) {
  struct Case {
    std::string text;
    std::optional<std::string> token, version, app;
  } cases[] = {
      {R"(<html data-app="ZorvekTikora" data-version="1.0.0"><script>var TOKEN = "ab12";</script>)", "ab12", "1.0.0", "ZorvekTikora"},
      {R"(data-app="Zorvek9" data-version="1.0b" var TOKEN = "AB")", std::nullopt, std::nullopt, std::nullopt},
      {R"(data-app="" data-app="Later" data-version="" data-version="2.1")", std::nullopt, "2.1", "Later"},
      {R"(var TOKEN = "zz"; var TOKEN = "0f")", "0f", std::nullopt, std::nullopt},
      {R"(var TOKEN = "0f)", std::nullopt, std::nullopt, std::nullopt},
      {R"(var TOKEN="0f")", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  auto str = [](std::optional<std::string_view> v) { return v ? std::optional<std::string>(std::string(*v)) : std::nullopt; };
  for (const auto& c : cases) {
    EXPECT_EQ(str(tokenPattern(c.text)), c.token) << c.text;
    EXPECT_EQ(str(versionPattern(c.text)), c.version) << c.text;
    EXPECT_EQ(str(appPattern(c.text)), c.app) << c.text;
  }
}

// The unclosed run is walked once to its end, and no second prefix follows. In the other text each
// run stops at the digit after one letter, so every one of the 100000 starts fails after a step or
// two.
TEST(ProbePatterns, StayLinearOnHugeInput) {
  std::string huge = "var TOKEN = \"" + std::string(8 << 20, 'a');  // never closed
  EXPECT_FALSE(tokenPattern(huge));
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "data-app=\"x1";
  EXPECT_FALSE(appPattern(many));
}

TEST(ColorPattern, SixHexDigitsExactly) {
  struct Case {
    std::string s;
    bool ok;
  } cases[] = {{"a0B9fF", true}, {"000000", true}, {"a0B9f", false}, {"a0B9fF0", false}, {"#a0b9f", false}, {"g00000", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(colorPattern(c.s), c.ok) << c.s;
}

// Only a line feed ends a match: the row with a carriage return keeps it in the data.
TEST(ImagePattern, PngOrJpegWithData) {
  struct Case {
    std::string s;
    bool ok;
    std::string kind, data;
  } cases[] = {
      {"data:image/png;base64,iVBO", true, "png", "iVBO"},
      {"data:image/jpeg;base64,/9j/", true, "jpeg", "/9j/"},
      {"data:image/gif;base64,R0lG", false, "", ""},
      {"data:image/png;base64,", false, "", ""},
      {"data:image/png;base64,ab\ncd", false, "", ""},
      {"data:image/png;base64,ab\rcd", true, "png", "ab\rcd"},
      {"xdata:image/png;base64,ab", false, "", ""},
      {"data:image/PNG;base64,ab", false, "", ""},
      {"data:image/jpg;base64,ab", false, "", ""},
  };
  for (const auto& c : cases) {
    // The match holds views into the case's string, which outlives it here.
    auto m = imagePattern(c.s);
    ASSERT_EQ(m.has_value(), c.ok) << c.s;
    if (m) {
      EXPECT_EQ(m->kind, c.kind);
      EXPECT_EQ(m->data, c.data);
    }
  }
  std::string big = "data:image/png;base64," + std::string(50 << 20, 'A');
  auto m = imagePattern(big);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->data.size(), std::size_t(50) << 20);
}
