// File names from user text, free names for exports, and random ids.
#include "app/filenames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/patterns.h"
#include "platform/files.h"
#include "platform/platform.h"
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
  if (out.empty()) return std::string(fallback);
  return out;
}

std::string freePath(const std::string& dir, const std::string& base, const std::string& ext) {
  std::string candidate = platform::joinPath(dir, base + ext);
  // A candidate whose existence cannot be learned is taken: the search always ends.
  for (std::uint64_t n = 2; platform::presence(candidate) == platform::Presence::present; ++n)
    candidate = platform::joinPath(dir, base + " (" + std::to_string(n) + ")" + ext);
  return candidate;
}

std::string newID() {
  unsigned char bytes[10];
  if (!platform::randomBytes(bytes, sizeof bytes)) std::abort();  // ids must never repeat
  std::string id;
  for (unsigned char b : bytes) {
    id += "0123456789abcdef"[b >> 4];
    id += "0123456789abcdef"[b & 15];
  }
  return id;
}
