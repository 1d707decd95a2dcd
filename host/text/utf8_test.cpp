// The one UTF-8 decoder and the one table of white space.
#include "text/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, DecodesValidSequencesAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t cp;
  } cases[] = {
      {"a", 1, U'a'},
      {"\x7f", 1, 0x7F},
      {"\xc2\x80", 2, 0x80},
      {"\xd7\xa9", 2, 0x5E9},             // ש
      {"\xe2\x80\x8b", 3, 0x200B},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xc0\xaf", 0, 0},                 // overlong
      {"\xc1\xbf", 0, 0},
      {"\xe0\x9f\xbf", 0, 0},             // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", 0, 0},         // overlong four-byte form
      {"\xed\xa0\x80", 0, 0},             // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},         // beyond U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},                     // a lone continuation byte
      {"\xd7", 0, 0},                     // cut short
      {"\xe2\x80", 0, 0},
      {"\xe2\x28\xa1", 0, 0},             // a second byte that continues nothing
      {"\xf0\x9f\x98\x28", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t cp = 0;
    std::size_t n = text::utf8At(c.bytes, 0, cp);
    EXPECT_EQ(n, c.length) << c.bytes;
    if (n) {
      EXPECT_EQ(cp, c.cp) << c.bytes;
      std::string back;
      text::appendUtf8(back, cp);
      EXPECT_EQ(back, c.bytes);
    }
  }
  // Decoding stops at the end of the text, wherever the sequence would have gone on.
  std::string_view cut("\xd7\xa9\xd7", 3);
  char32_t cp;
  EXPECT_EQ(text::utf8At(cut, 2, cp), 0u);
}

TEST(Utf8, WhiteSpaceAtEitherEnd) {
  struct Case {
    std::string text;
    std::size_t front, back;
  } cases[] = {
      {"", 0, 0},
      {" a\t", 1, 1},
      {"\r\na\v\f", 1, 1},
      {"\xc2\xa0x\xc2\x85", 2, 2},               // no-break space, next line
      {"\xe3\x80\x80x\xe2\x80\x83", 3, 3},       // ideographic space, em space
      {"\xe2\x80\xa8x\xe2\x80\xa9", 3, 3},       // line and paragraph separators
      {"\xe2\x80\xafx\xe2\x81\x9f", 3, 3},       // narrow no-break and medium mathematical spaces
      {"\xe1\x9a\x80x", 3, 0},                   // ogham space mark
      {"\xe2\x80\x8bx\xe2\x80\x8b", 0, 0},       // a zero-width space is no white space
      {"\xef\xbb\xbfx", 0, 0},                   // nor is a byte-order mark
      {"x\x80\x80\x80", 0, 0},                   // stray continuation bytes at the end
      {"\xa0x\xa0", 0, 0},                       // the second byte of a no-break space alone
      {"\xd7\xa9", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::spaceAt(c.text, false), c.front) << c.text;
    EXPECT_EQ(text::spaceAt(c.text, true), c.back) << c.text;
  }
  for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', char32_t{0x85}, char32_t{0xA0}, char32_t{0x1680},
                     char32_t{0x2000}, char32_t{0x200A}, char32_t{0x2028}, char32_t{0x2029}, char32_t{0x202F},
                     char32_t{0x205F}, char32_t{0x3000}})
    EXPECT_TRUE(text::isSpace(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', char32_t{0}, char32_t{0x1F}, char32_t{0x1FFF}, char32_t{0x200B}, char32_t{0x2060},
                     char32_t{0xFEFF}, char32_t{0x180E}})
    EXPECT_FALSE(text::isSpace(c)) << static_cast<unsigned>(c);
}
