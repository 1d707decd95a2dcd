#include "exports/members.h"

#include "json/chars.h"
#include "json/raw.h"
#include "json/record.h"

namespace {

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && json::isSpace(t[i])) ++i;
  return i;
}

// A member name from its string token (quotes included); escapes are decoded.
std::optional<std::string> nameOf(std::string_view token) {
  std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto v = json::parseScanned(token);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A member's value parsed, or null when it is absent; nothing when it is not JSON.
std::optional<json::Value> parsed(std::optional<std::string_view> raw) {
  if (!raw) return json::Value();
  return json::parseScanned(*raw);
}

}  // namespace

std::optional<RawMembers> RawMembers::of(const ApiRequest& req) {
  auto value = decodeRaw(req);
  if (!value) return std::nullopt;
  RawMembers m;
  m.index_ = json::Value::object();
  std::string_view t = *value;
  if (t == "null") return m;
  if (t.front() != '{') return std::nullopt;
  // The scanner has already checked the whole value, so each piece is well formed.
  std::size_t i = skipSpace(t, 1);
  if (t[i] == '}') return m;
  for (;;) {
    auto key = json::firstValue(t.substr(i));
    if (!key) return std::nullopt;
    auto name = nameOf(*key);
    if (!name) return std::nullopt;
    i = skipSpace(t, i + key->size());
    i = skipSpace(t, i + 1);  // the colon
    auto member = json::firstValue(t.substr(i));
    if (!member) return std::nullopt;
    // A later member of the same name replaces the earlier one, as when the body is parsed.
    m.index_[*name] = m.values_.size();
    m.values_.push_back(*member);
    i = skipSpace(t, i + member->size());
    if (t[i] == '}') return m;
    i = skipSpace(t, i + 1);  // the comma
  }
}

std::optional<std::string_view> RawMembers::raw(std::string_view name) const {
  // The names are matched as for every other request record.
  const json::Value* at = json::Record(index_).find(name);
  if (!at) return std::nullopt;
  return values_[at->get<std::size_t>()];
}

bool RawMembers::text(std::string_view name, std::string& out) const {
  auto v = parsed(raw(name));
  if (!v) return false;
  if (v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool RawMembers::texts(std::string_view name, std::optional<std::vector<std::string>>& out) const {
  auto v = parsed(raw(name));
  if (!v) return false;
  out.reset();
  if (v->is_null()) return true;
  if (!v->is_array()) return false;
  std::vector<std::string> list;
  list.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_string()) return false;
    list.push_back(item.get<std::string>());
  }
  out = std::move(list);
  return true;
}
