#include "base/patterns.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
bool isVersionChar(char c) { return isDigit(c) || c == '.'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first match of prefix, then one or more characters of a class, then a closing quote.
// The class never holds the quote, so the first success at a prefix is the leftmost match.
template <typename Class>
std::optional<std::string_view> quotedGroup(std::string_view text, std::string_view prefix, Class inClass) {
  std::size_t at = 0;
  while ((at = text.find(prefix, at)) != std::string_view::npos) {
    std::size_t start = at + prefix.size(), end = start;
    while (end < text.size() && inClass(text[end])) ++end;
    if (end > start && end < text.size() && text[end] == '"') return text.substr(start, end - start);
    ++at;
  }
  return std::nullopt;
}

}  // namespace

bool dayPattern(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool ok = (i == 4 || i == 7) ? s[i] == '-' : isDigit(s[i]);
    if (!ok) return false;
  }
  return true;
}

bool badNameChar(unsigned char c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return c <= 0x1f;
  }
}

std::optional<std::string_view> tokenPattern(std::string_view text) {
  return quotedGroup(text, "var TOKEN = \"", isLowerHex);
}
std::optional<std::string_view> versionPattern(std::string_view text) {
  return quotedGroup(text, "data-version=\"", isVersionChar);
}
std::optional<std::string_view> appPattern(std::string_view text) {
  return quotedGroup(text, "data-app=\"", isLetter);
}

bool colorPattern(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!isHex(c)) return false;
  return true;
}

std::optional<ImageMatch> imagePattern(std::string_view s) {
  static constexpr std::string_view head = "data:image/";
  if (s.substr(0, head.size()) != head) return std::nullopt;
  std::string_view rest = s.substr(head.size());
  std::string_view kind;
  for (std::string_view k : {std::string_view("png"), std::string_view("jpeg")}) {
    if (rest.substr(0, k.size()) == k && rest.substr(k.size(), 8) == ";base64,") kind = k;
  }
  if (kind.empty()) return std::nullopt;
  std::string_view data = rest.substr(kind.size() + 8);
  if (data.empty()) return std::nullopt;
  // "." does not match a line feed; "$" matches at the very end only (no multiline mode).
  if (data.find('\n') != std::string_view::npos) return std::nullopt;
  return ImageMatch{kind, data};
}
