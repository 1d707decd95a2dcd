// UTF-8 <-> UTF-16 at the edge of every Windows call.
#include <gtest/gtest.h>

#include "platform/windows_text.h"

using platform::narrow;
using platform::widen;
using platform::widePath;

namespace {
struct Case {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};
}  // namespace

TEST(WindowsText, ConvertsBothWaysWhole) {
  // The row with a null character gives its length explicitly, because a string built from the
  // bare literal would end at the null and the row would test nothing.
  const Case cases[] = {
      {"empty", "", L""},
      {"plain letters", "data.json", L"data.json"},
      {"Hebrew with a space", "\xD7\x98\xD7\x99\xD7\xA7\xD7\x95\xD7\xA8\xD7\x94 \xD7\x90", L"\u05D8\u05D9\u05E7\u05D5\u05E8\u05D4 \u05D0"},
      {"two-byte and three-byte", "\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},
      {"outside the basic plane: a surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"a null character inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widen(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(narrow(c.utf16), c.utf8) << c.name;
  }
}

TEST(WindowsText, MalformedInputBecomesReplacementCharacters) {
  // Only widen is checked, since a replacement character no longer tells which bytes it stood for.
  // The count matters too: an encoded surrogate gives three replacements, one for each byte, while
  // letters after a broken lead byte survive. Literals such as "a\x80" "b" are split because the
  // hex escape would otherwise take in the b.
  const Case cases[] = {
      {"a stray continuation byte", "a\x80" "b", L"a\uFFFDb"},
      {"a sequence cut short at the end", "a\xD7", L"a\uFFFD"},
      {"a lead byte followed by a letter", "\xE2" "ab", L"\uFFFDab"},
      {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an invalid lead byte", "\xFF", L"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(widen(c.utf8), c.utf16) << c.name;
  // A lone surrogate, high or low, in the system's text.
  EXPECT_EQ(narrow(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xEF\xBF\xBD" "b");
  // A low half with nothing before it, then a high half at the very end, where there is no next
  // unit to look at.
  EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xD83D))), "\xEF\xBF\xBD");
}

TEST(WindowsText, PathsTakeBackslashesAndLongOnesThePrefix) {
  EXPECT_EQ(widePath("C:/Users/x/data.json"), L"C:\\Users\\x\\data.json");
  const std::string longName(300, 'a');
  EXPECT_EQ(widePath("C:\\d\\" + longName), L"\\\\?\\C:\\d\\" + std::wstring(300, L'a'));
  EXPECT_EQ(widePath("C:\\d\\\\e//" + longName), L"\\\\?\\C:\\d\\e\\" + std::wstring(300, L'a'));
  // Dots would no longer be resolved under the prefix; a relative path cannot take it at all.
  EXPECT_EQ(widePath("C:\\d\\..\\" + longName).rfind(L"C:\\d\\..\\", 0), 0u);
  EXPECT_EQ(widePath("rel\\" + longName).rfind(L"rel\\", 0), 0u);
}
