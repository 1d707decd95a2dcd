/*
 * Looks up members of a parsed object by name and converts them to plain C++ types. The getters
 * share one pattern: find yields nullptr for an absent or null member, which counts as success and
 * leaves the output alone, while a wrong type returns false without writing to it.
 */
#include "json/record.h"


namespace json {

namespace {
// Folds A-Z only; other bytes, such as those of UTF-8 letters, must be identical.
bool sameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::optional<Value> parse(std::string_view valueText) {
  Value v = Value::parse(valueText.begin(), valueText.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

const Value* Record::find(std::string_view name) const {
  if (!v_.is_object()) return nullptr;
  const Value* exact = nullptr;
  const Value* folded = nullptr;
  // The whole object is walked because an exact match may come after a caseless one.
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    if (it.key() == name) exact = &it.value();
    else if (!folded && sameFolded(it.key(), name)) folded = &it.value();
  }
  const Value* found = exact ? exact : folded;
  // Null is tested after the choice, so with {"url":null,"URL":"x"} the name "url" finds nothing.
  if (!found || found->is_null()) return nullptr;
  return found;
}

bool Record::text(std::string_view name, std::string& out) const {
  const Value* m = find(name);
  if (!m) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

bool Record::boolean(std::string_view name, bool& out) const {
  const Value* m = find(name);
  if (!m) return true;
  if (!m->is_boolean()) return false;
  out = m->get<bool>();
  return true;
}

bool readInteger(const Value& v, std::int64_t& out) {
  if (v.is_null()) return true;
  // Unsigned comes first because is_number_integer also holds for unsigned values;
  // 9223372036854775808 would otherwise skip the range check.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<std::int64_t>();
  return true;
}

bool Record::integer(std::string_view name, std::int64_t& out) const {
  const Value* m = find(name);
  return !m || readInteger(*m, out);
}

bool Record::number(std::string_view name, double& out) const {
  const Value* m = find(name);
  if (!m) return true;
  // Integers pass too, so 12 reads as 12.0.
  if (!m->is_number()) return false;
  out = m->get<double>();
  return true;
}

}  // namespace json
