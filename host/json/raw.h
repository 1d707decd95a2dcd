#pragma once
// A validating scanner for JSON values whose text must be kept byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace json {

// The exact text of the first JSON value in `text`, after leading white space; whatever
// follows the value is ignored. Empty optional when no valid value starts there.
// Strings may hold any byte from 0x20 up (no UTF-8 check), as stored documents may.
std::optional<std::string_view> firstValue(std::string_view text);

// A copy of a valid value text that a strict parser accepts: bytes that are not valid UTF-8
// become U+FFFD, and \u escapes of unpaired surrogates become \ufffd.
std::string forParsing(std::string_view value);
// Whether forParsing would change anything in the value text.
bool needsRepair(std::string_view value);

}  // namespace json
