/*
 * Encodes JSON values into results, and decodes request bodies by scanning out the first value,
 * then building its tree.
 */
#include "app/api.h"

#include "json/raw.h"

namespace {
template <typename J>
std::string encode(const J& v) {
  // Invalid UTF-8 becomes U+FFFD here; the default strict handler would throw.
  return v.dump(-1, ' ', false, J::error_handler_t::replace);
}
}  // namespace

Result Result::of(const json::Value& v) { return raw(encode(v)); }
Result Result::of(const nlohmann::json& v) { return raw(encode(v)); }

std::optional<std::string_view> decodeRaw(const ApiRequest& req) {
  if (req.failed) return std::nullopt;
  return json::firstValue(req.body);
}

std::optional<json::Value> decodeBody(const ApiRequest& req) {
  auto raw = decodeRaw(req);
  if (!raw) return std::nullopt;
  return json::parseScanned(*raw);
}
