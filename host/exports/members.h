#pragma once
// Members of a request body read without parsing the large ones: a member's value is kept as
// the exact text it had in the body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api.h"

class RawMembers {
 public:
  // The members of the body's first JSON value, an object (null counts as an object without
  // members); empty optional when the body is cut, not JSON or another kind of value.
  static std::optional<RawMembers> of(const ApiRequest& req);

  // The value text of a member whose name matches exactly (the last such member) or, failing
  // that, without regard to ASCII letter case (the first); nothing when there is none.
  std::optional<std::string_view> raw(std::string_view name) const;
  // A text member: false when it is there and not a text; absent or null leaves out untouched.
  bool text(std::string_view name, std::string& out) const;
  // A list of texts: false when it is there and not one; absent or null leaves out empty.
  bool texts(std::string_view name, std::optional<std::vector<std::string>>& out) const;

 private:
  json::Value index_;  // member name -> its place in values_
  std::vector<std::string_view> values_;
};
