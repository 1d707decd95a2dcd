// A fast tree builder for value texts the scanner has already validated: strings are copied
// in one piece, numbers converted as the strict parser converts them, and nesting handled with
// an explicit stack. Request bodies are mostly long strings (pictures as base64), which a
// general parser copies a character at a time.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "json/chars.h"
#include "json/raw.h"
#include "json/record.h"
#include "text/utf8.h"

namespace json {

namespace {

// The members of one object under construction. Members are appended without a lookup; a hash
// set of their places finds a repeated name, whose value then replaces the earlier one in its
// place, as the strict parser does. Small objects just compare names.
class Members {
 public:
  explicit Members(Value& object) : list_(object.get_ref<Value::object_t&>()) {}

  Value& add(std::string&& key, Value&& x) {
    if (index_) {
      list_.emplace_back(std::move(key), std::move(x));
      auto [at, fresh] = index_->insert(list_.size() - 1);
      if (fresh) return list_.back().second;
      Value repeated = std::move(list_.back().second);
      list_.pop_back();
      return list_[*at].second = std::move(repeated);
    }
    for (auto& m : list_)
      if (m.first == key) return m.second = std::move(x);
    list_.emplace_back(std::move(key), std::move(x));
    if (list_.size() > smallObject) {
      index_ = std::make_unique<Index>(list_.size() * 2, Hash{&list_}, Same{&list_});
      for (std::size_t i = 0; i < list_.size(); ++i) index_->insert(i);
    }
    return list_.back().second;
  }

 private:
  static constexpr std::size_t smallObject = 16;
  using List = Value::object_t::Container;
  struct Hash {
    const List* list;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string_view>{}((*list)[i].first); }
  };
  struct Same {
    const List* list;
    bool operator()(std::size_t a, std::size_t b) const { return (*list)[a].first == (*list)[b].first; }
  };
  using Index = std::unordered_set<std::size_t, Hash, Same>;
  List& list_;
  std::unique_ptr<Index> index_;
};

class Builder {
 public:
  explicit Builder(std::string_view t) : t_(t) {}

  std::optional<Value> run() {
    Value root;
    struct Frame {
      Value* v;
      std::string key;
      std::unique_ptr<Members> members;  // for an object
    };
    std::vector<Frame> stack;
    // Where the next value goes: the root, the open array, or the open object's pending key.
    auto place = [&](Value&& x) -> Value* {
      if (stack.empty()) {
        root = std::move(x);
        return &root;
      }
      Frame& f = stack.back();
      if (f.members) return &f.members->add(std::move(f.key), std::move(x));
      f.v->push_back(std::move(x));
      return &f.v->back();
    };
    for (;;) {
      skip();
      if (pos_ >= t_.size()) return std::nullopt;
      char c = t_[pos_];
      if (c == '{' || c == '[') {
        ++pos_;
        Value* v = place(c == '{' ? Value::object() : Value::array());
        stack.push_back({v, {}, c == '{' ? std::make_unique<Members>(*v) : nullptr});
        skip();
        if (pos_ < t_.size() && t_[pos_] == (c == '{' ? '}' : ']')) {
          ++pos_;
          stack.pop_back();
        } else {
          if (c == '{' && !key(stack.back().key)) return std::nullopt;
          continue;
        }
      } else {
        Value x;
        if (!scalar(x)) return std::nullopt;
        place(std::move(x));
      }
      // After a complete value: close containers or go on to the next member.
      for (;;) {
        if (stack.empty()) return root;
        skip();
        if (pos_ >= t_.size()) return std::nullopt;
        char d = t_[pos_++];
        bool object = stack.back().v->is_object();
        if (d == ',') {
          if (object && !key(stack.back().key)) return std::nullopt;
          break;
        }
        if (d == (object ? '}' : ']')) {
          stack.pop_back();
          continue;
        }
        return std::nullopt;
      }
    }
  }

 private:
  void skip() {
    while (pos_ < t_.size() && isSpace(t_[pos_])) ++pos_;
  }

  bool key(std::string& out) {
    skip();
    if (pos_ >= t_.size() || t_[pos_] != '"' || !string(out)) return false;
    skip();
    if (pos_ >= t_.size() || t_[pos_] != ':') return false;
    ++pos_;
    return true;
  }

  bool scalar(Value& out) {
    char c = t_[pos_];
    if (c == '"') {
      std::string s;
      if (!string(s)) return false;
      out = std::move(s);
      return true;
    }
    for (auto [lit, v] : {std::pair<std::string_view, int>{"true", 1}, {"false", 0}, {"null", -1}}) {
      if (t_.substr(pos_, lit.size()) == lit) {
        pos_ += lit.size();
        if (v < 0) out = nullptr;
        else out = v == 1;
        return true;
      }
    }
    return number(out);
  }

  bool string(std::string& out) {
    ++pos_;  // the opening quote
    std::size_t start = pos_;
    while (pos_ < t_.size() && t_[pos_] != '"' && t_[pos_] != '\\') ++pos_;
    out.assign(t_.substr(start, pos_ - start));
    while (pos_ < t_.size()) {
      char c = t_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= t_.size()) return false;
      char e = t_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > t_.size()) return false;
          unsigned cp = hexValue(t_.substr(pos_, 4));
          pos_ += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Pairs only: unpaired halves were repaired before building.
            if (pos_ + 6 > t_.size() || t_[pos_] != '\\' || t_[pos_ + 1] != 'u') return false;
            unsigned lo = hexValue(t_.substr(pos_ + 2, 4));
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            pos_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          text::appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // Whole numbers become unsigned or signed integers when they fit, everything else a double;
  // a number beyond a double's range is refused, as the strict parser refuses it.
  bool number(Value& out) {
    std::size_t start = pos_;
    bool whole = true;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        whole = false;
        ++pos_;
      } else {
        break;
      }
    }
    std::string_view text = t_.substr(start, pos_ - start);
    if (text.empty() || text == "-") return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (whole) {
      if (text[0] == '-') {
        std::int64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = v;
          return true;
        }
      }
    }
    double d;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range && r.ptr == last) {
      // Too small a magnitude reads as zero or a subnormal; only infinity is refused.
      d = std::strtod(std::string(text).c_str(), nullptr);
      if (!std::isfinite(d)) return false;
    } else if (r.ec != std::errc() || r.ptr != last) {
      return false;
    }
    out = d;
    return true;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Value> parseScanned(std::string_view valueText) {
  if (needsRepair(valueText)) {
    std::string repaired = forParsing(valueText);
    return Builder(repaired).run();
  }
  return Builder(valueText).run();
}

}  // namespace json
