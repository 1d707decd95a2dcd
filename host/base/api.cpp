/*
 * Encodes JSON values into results and takes the first JSON value out of a request body.
 */
#include "base/api.h"

#include "json/raw.h"
#include "json/text.h"

Result Result::of(const json::Value& v) { return raw(json::text(v)); }
Result Result::of(const nlohmann::json& v) { return raw(json::text(v)); }

std::optional<std::string_view> decodeRaw(const ApiRequest& req) {
  // A cut body may still begin with a whole value, so this test comes first.
  if (req.failed) return std::nullopt;
  return json::firstValue(req.body);
}

std::optional<json::Value> decodeBody(const ApiRequest& req) {
  auto raw = decodeRaw(req);
  if (!raw) return std::nullopt;
  return json::parseScanned(*raw);
}
