#pragma once
// Character classes of the JSON grammar, shared by the scanner and the tree builder.
#include <string_view>

namespace json {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of four hexadecimal digits (already checked to be hexadecimal).
inline unsigned hexValue(std::string_view h) {
  unsigned v = 0;
  for (char c : h) v = v * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  return v;
}

}  // namespace json
