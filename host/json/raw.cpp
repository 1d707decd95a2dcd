/*
 * Finds the extent of one JSON value in a text without building anything, and rewrites such a text
 * where a strict parser would balk. Scanner moves a single position forward over the grammar, and
 * firstValue returns the stretch it covered as a view into the caller's text. The repair half
 * trusts that validation: walkRepairs checks no grammar, and needsRepair and forParsing differ
 * only in the callback they give it.
 */
#include "json/raw.h"

#include "json/chars.h"
#include "text/utf8.h"

#include <array>
#include <vector>

namespace json {

namespace {

constexpr std::size_t maxDepth = 10000;


// Bytes that need no attention inside a string: not a quote, a backslash or a control character.
constexpr auto plain = [] {
  // Bytes from 0x80 up count as plain, which is why invalid UTF-8 passes the scan and is left to
  // the repair step.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 256; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// One position serves all methods: each starts at pos_ and on success leaves it just past what it
// read. After a failure pos_ may stand anywhere, so the scanner is not to be used further.
class Scanner {
 public:
  explicit Scanner(std::string_view t) : t_(t) {}

  // Scans one value starting at pos_; iterative, so deep nesting costs no stack.
  bool value() {
    std::vector<char> stack;  // '{' or '['
    for (;;) {
      skipSpace();
      if (pos_ >= t_.size()) return false;
      char c = t_[pos_];
      if (c == '{' || c == '[') {
        if (stack.size() >= maxDepth) return false;
        stack.push_back(c);
        ++pos_;
        skipSpace();
        // Empty containers are settled here because the outer loop insists on a value. For the
        // same reason "[1,]" fails: after the comma, ']' is tried as a scalar.
        if (pos_ < t_.size() && t_[pos_] == (c == '{' ? '}' : ']')) {
          ++pos_;
          stack.pop_back();
        } else {
          if (c == '{' && !key()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a complete value: close containers or move on to the next member.
      for (;;) {
        // Returns before skipping white space, so the value's text ends at its last character.
        if (stack.empty()) return true;
        skipSpace();
        if (pos_ >= t_.size()) return false;
        char d = t_[pos_++];
        char open = stack.back();
        if (d == ',') {
          // A comma in an object must be followed by a name and colon, so {"a":1,} is refused
          // here.
          if (open == '{' && !key()) return false;
          break;
        }
        if ((open == '{' && d == '}') || (open == '[' && d == ']')) {
          // The closed container is itself a complete value in its parent, so the same loop looks
          // for the parent's comma or bracket.
          stack.pop_back();
          continue;
        }
        return false;
      }
    }
  }

  void skipSpace() {
    while (pos_ < t_.size() && isSpace(t_[pos_])) ++pos_;
  }
  std::size_t pos() const { return pos_; }

 private:
  // A member name and its colon.
  bool key() {
    skipSpace();
    if (pos_ >= t_.size() || t_[pos_] != '"' || !string()) return false;
    skipSpace();
    if (pos_ >= t_.size() || t_[pos_] != ':') return false;
    ++pos_;
    return true;
  }

  bool scalar() {
    char c = t_[pos_];
    if (c == '"') return string();
    if (c == '-' || isDigit(c)) return number();
    for (std::string_view lit : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
      // substr stops at the end of the text, so a cut "tru" simply compares unequal. What follows
      // the literal is not looked at here.
      if (t_.substr(pos_, lit.size()) == lit) {
        pos_ += lit.size();
        return true;
      }
    }
    return false;
  }

  bool string() {
    ++pos_;  // opening quote
    while (pos_ < t_.size()) {
      // Most bytes of a document are plain string bytes: skip them in a tight loop.
      while (pos_ < t_.size() && plain[static_cast<unsigned char>(t_[pos_])]) ++pos_;
      if (pos_ >= t_.size()) return false;
      // Without the unsigned cast, bytes from 0x80 up could be negative and be refused below as
      // control characters.
      unsigned char c = static_cast<unsigned char>(t_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= t_.size()) return false;
        char e = t_[pos_++];
        switch (e) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            break;
          case 'u':
            for (int i = 0; i < 4; ++i)
              if (pos_ >= t_.size() || !isHex(t_[pos_++])) return false;
            break;
          default:
            return false;
        }
      }
    }
    return false;
  }

  bool number() {
    if (t_[pos_] == '-') ++pos_;
    if (pos_ >= t_.size()) return false;
    if (t_[pos_] == '0') {
      // Nothing more is taken after a leading zero but a fraction or exponent: "0.5" is read
      // whole, while "01" ends at "0".
      ++pos_;
    } else if (isDigit(t_[pos_])) {
      while (pos_ < t_.size() && isDigit(t_[pos_])) ++pos_;
    } else {
      return false;
    }
    if (pos_ < t_.size() && t_[pos_] == '.') {
      ++pos_;
      if (pos_ >= t_.size() || !isDigit(t_[pos_])) return false;
      while (pos_ < t_.size() && isDigit(t_[pos_])) ++pos_;
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) ++pos_;
      if (pos_ >= t_.size() || !isDigit(t_[pos_])) return false;
      while (pos_ < t_.size() && isDigit(t_[pos_])) ++pos_;
    }
    return true;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string_view> firstValue(std::string_view text) {
  Scanner s(text);
  s.skipSpace();
  std::size_t start = s.pos();
  if (!s.value()) return std::nullopt;
  // The result points into the caller's buffer and is good only as long as that buffer lives.
  return text.substr(start, s.pos() - start);
}

namespace {

// Walks the strings of a valid value text; at each byte or escape that a strict parser would
// refuse, calls onBad(position, length, replacement) and stops early when it returns false.
template <typename OnBad>
void walkRepairs(std::string_view v, OnBad onBad) {
  bool inString = false;
  for (std::size_t i = 0; i < v.size();) {
    if (inString) {
      // Plain ASCII needs no repair: skip it in a tight loop.
      while (i < v.size() && static_cast<unsigned char>(v[i]) < 0x80 && v[i] != '"' && v[i] != '\\') ++i;
      if (i >= v.size()) break;
    }
    char c = v[i];
    if (!inString || c == '"') {
      if (c == '"') inString = !inString;
      ++i;
    } else if (c == '\\' && i + 1 < v.size() && v[i + 1] == 'u' && i + 6 <= v.size()) {
      // The four digits are there and hexadecimal because the scanner has checked them; hexValue
      // does not check.
      unsigned u = hexValue(v.substr(i + 2, 4));
      bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
      // A high half followed by a low one is skipped as a unit of 12 characters. If the second
      // escape is not a low half, only the first is reported and the second is judged on the next
      // turn.
      if (high && i + 12 <= v.size() && v[i + 6] == '\\' && v[i + 7] == 'u') {
        unsigned u2 = hexValue(v.substr(i + 8, 4));
        if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
          i += 12;
          continue;
        }
      }
      if ((high || low) && !onBad(i, 6, std::string_view("\\ufffd"))) return;
      i += 6;
    } else if (c == '\\' && i + 1 < v.size()) {
      i += 2;
    } else {
      std::size_t n = text::utf8Length(v, i);
      if (n == 0) {
        if (!onBad(i, 1, std::string_view("\xEF\xBF\xBD"))) return;
        // Moving one byte at a time lets a valid character right after a bad byte survive.
        ++i;
      } else {
        i += n;
      }
    }
  }
}

}  // namespace

bool needsRepair(std::string_view v) {
  bool found = false;
  walkRepairs(v, [&](std::size_t, std::size_t, std::string_view) {
    found = true;
    // One finding settles the question, so the walk stops there.
    return false;
  });
  return found;
}

std::string forParsing(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  // Everything before copied is already in out or replaced. For a quoted FF byte: the callback
  // gets position 1 and length 1, the opening quote and U+FFFD are appended, copied becomes 2, and
  // the closing quote follows as the tail.
  std::size_t copied = 0;
  walkRepairs(v, [&](std::size_t at, std::size_t len, std::string_view with) {
    out.append(v.substr(copied, at - copied));
    out.append(with);
    copied = at + len;
    return true;
  });
  out.append(v.substr(copied));
  return out;
}

}  // namespace json
