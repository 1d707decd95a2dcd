// File names from user text, and random ids.
#include "base/file_names.h"

#include <algorithm>

#include "base/patterns.h"
#include "base/secret.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t nameLimit = 60;  // code points

// The length of the UTF-8 sequence at s[i] and its code point; a byte that starts no valid
// sequence counts as one character of its own.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  if (std::size_t n = text::utf8At(s, i, cp)) return n;
  cp = 0xFFFD;
  return 1;
}

bool sameLetters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// A port number as Windows reserves it: a digit or a superscript one, two or three.
bool portDigit(std::string_view s) {
  if (s.size() == 1) return s[0] >= '0' && s[0] <= '9';
  return s == "\xc2\xb9" || s == "\xc2\xb2" || s == "\xc2\xb3";
}

// Windows opens a device, not a file, for these names with any extension, whatever their case
// and however many dots and spaces end the part before the extension; the same file must be
// saved on every system, so every system refuses them.
bool isDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (sameLetters(stem, device)) return true;
  if (stem.size() < 4) return false;
  std::string_view kind = stem.substr(0, 3);
  return (sameLetters(kind, "com") || sameLetters(kind, "lpt")) && portDigit(stem.substr(3));
}

}  // namespace

std::string safeName(std::string_view text, std::string_view fallback) {
  // Bad characters and white space both separate words; the words are joined by single spaces.
  std::string out;
  out.reserve(std::min<std::size_t>(text.size(), 4 * nameLimit + 4));
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode(text, i, cp);
    if ((cp < 0x80 && badNameChar(static_cast<unsigned char>(cp))) || text::isSpace(cp)) {
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      out.append(text.substr(i, n));
    }
    i += n;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  std::size_t count = 0, i = 0;
  while (i < out.size() && count < nameLimit) {
    char32_t cp;
    i += decode(out, i, cp);
    ++count;
  }
  out.resize(i);
  if (out.empty() || isDeviceName(out)) return std::string(fallback);
  return out;
}

std::string newID() { return randomHex(10); }
