#pragma once
// The one way the host writes JSON text: compact (or indented by `indent` spaces a level), with
// invalid UTF-8 replaced rather than refused, since user text reaches every reply.
#include <string>

#include <nlohmann/json.hpp>

namespace json {

template <typename J>
std::string text(const J& v, int indent = -1) {
  return v.dump(indent, ' ', false, J::error_handler_t::replace);
}

// A text as a JSON string.
inline std::string quoted(const std::string& s) { return text(nlohmann::json(s)); }

}  // namespace json
