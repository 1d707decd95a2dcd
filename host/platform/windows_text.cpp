// Windows: UTF-8 <-> UTF-16 on the host's one UTF-8 decoder, so that bad input has the same
// outcome here as in every other reader of text.
#include "platform/windows_text.h"

#include "text/utf8.h"

namespace platform {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at s[i], moving i past it; a malformed sequence counts as one bad byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  char32_t cp;
  const std::size_t n = text::utf8At(s, i, cp);
  i += n ? n : 1;
  return n ? cp : replacement;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = nextCodePoint(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string narrow(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = static_cast<char16_t>(utf16[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size()) {
      char32_t lo = static_cast<char16_t>(utf16[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        text::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    text::appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? replacement : u);
  }
  return out;
}

std::wstring widePath(std::string_view utf8) {
  std::wstring p = widen(utf8);
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  // Only a plain drive path takes the prefix: with it the system no longer resolves "." and
  // "..", so a path holding them keeps the ordinary form.
  const bool drive = p.size() >= 3 && p[1] == L':' && p[2] == L'\\';
  if (!drive || p.size() < 248 || p.find(L"\\.\\") != std::wstring::npos || p.find(L"\\..\\") != std::wstring::npos)
    return p;
  // Nor does it fold doubled separators, which the ordinary form forgives.
  std::wstring out = L"\\\\?\\";
  for (wchar_t c : p)
    if (c != L'\\' || out.back() != L'\\') out += c;
  return out;
}

}  // namespace platform
