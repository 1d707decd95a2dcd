#pragma once
// Reading request records from JSON: member names match a field exactly or, failing that,
// without regard to ASCII letter case; absent and null members keep the field's zero value;
// a member of the wrong JSON type fails the whole record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json {

using Value = nlohmann::ordered_json;

// Parses a valid value text (see raw.h); empty optional when it is not JSON.
std::optional<Value> parse(std::string_view valueText);
// Parses a value text found by firstValue, repairing what a strict parser refuses, and
// copying the text only when something needs repair.
std::optional<Value> parseScanned(std::string_view valueText);

// Reads a whole number (no fraction, no exponent) in range into out; null leaves out as it is.
// False for any other value.
bool readInteger(const Value& v, std::int64_t& out);

// Reads the fields of one JSON object. A record may also be given null (no fields set).
// Each getter returns false when the member is present with the wrong type.
class Record {
 public:
  explicit Record(const Value& v) : v_(v) {}
  // Whether the value can be read as a record at all: an object or null.
  bool valid() const { return v_.is_object() || v_.is_null(); }

  // The member for a field name, or nullptr when absent or null.
  const Value* find(std::string_view name) const;

  bool text(std::string_view name, std::string& out) const;
  bool boolean(std::string_view name, bool& out) const;
  // Only numbers written as whole numbers (no fraction, no exponent) in range.
  bool integer(std::string_view name, std::int64_t& out) const;
  bool number(std::string_view name, double& out) const;

 private:
  const Value& v_;
};

}  // namespace json
