#pragma once
// API operations: a request in, a result or a Hebrew error text out. Operations never write
// the reply themselves.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace httplib {
struct Request;
}
struct Context;

// The body of a request after the 40 MiB limit; `failed` when it was cut or broke off.
struct ApiRequest {
  std::string_view method;
  std::string_view body;
  bool failed = false;
  const httplib::Request* http = nullptr;
};

class Result {
 public:
  static Result ok() { return Result(); }
  static Result fail(std::string text) {
    Result r;
    r.failed_ = true;
    r.text_ = std::move(text);
    return r;
  }
  // An already encoded JSON text, written into the reply as it stands.
  static Result raw(std::string encoded) {
    Result r;
    r.json_ = std::move(encoded);
    return r;
  }
  static Result of(const json::Value& v);
  static Result of(const nlohmann::json& v);
  // A refusal because the caller's copy is older than the stored one: 409 with the error text.
  static Result conflict(std::string text) {
    Result r = fail(std::move(text));
    r.conflict_ = true;
    return r;
  }
  // The revision of the stored document the reply speaks of, sent as its ETag.
  Result&& tagged(std::string revision) && {
    tag_ = std::move(revision);
    return std::move(*this);
  }

  bool failed() const { return failed_; }
  bool conflict() const { return conflict_; }
  const std::string& error() const { return text_; }
  const std::optional<std::string>& json() const { return json_; }
  const std::optional<std::string>& tag() const { return tag_; }

 private:
  bool failed_ = false;
  bool conflict_ = false;
  std::string text_;
  std::optional<std::string> json_;
  std::optional<std::string> tag_;
};

using Operation = std::function<Result(Context&, const ApiRequest&)>;

inline constexpr std::string_view badInput = "המידע שנשלח לא תקין";
inline constexpr std::string_view saveFailedText = "השמירה לא הצליחה";
inline constexpr std::size_t bodyLimit = 41943040;  // 40 MiB

// The exact text of the body's first JSON value; empty optional when the body is missing,
// cut at the limit or not JSON.
std::optional<std::string_view> decodeRaw(const ApiRequest& req);
// The body's first JSON value, parsed for reading as a record.
std::optional<json::Value> decodeBody(const ApiRequest& req);
