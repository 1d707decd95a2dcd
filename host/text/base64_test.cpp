// The one base64 of the host: written for the page's pictures, read strictly for the requests'.
#include "text/base64.h"

#include <gtest/gtest.h>

using text::base64Decode;
using text::base64Encode;

// The lengths one, two and three cover both paddings and none. The bytes above 0x7F catch sign
// extension and reach both '+' and '/', and the zero bytes need an explicit length.
TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
  }
}

// "QQ" fails on its length alone; "Q===" and "QQ==QUJD" have a good length and fail because a pad
// stands where a letter must.
TEST(Base64, DecodesOnlyTheStandardPaddedForm) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"", ""},          {"QQ==", "A"},      {"QUI=", "AB"},   {"QUJD", "ABC"},   {"+/+/", "\xFB\xFF\xBF"},
      {"QQ", std::nullopt}, {"QQ=", std::nullopt}, {"Q===", std::nullopt}, {"QQ==QUJD", std::nullopt},
      {"-_-_", std::nullopt}, {"QU JD", std::nullopt}, {"QUJD\r", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64Decode(c.in), c.out) << c.in;
}
