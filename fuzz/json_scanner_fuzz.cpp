// The raw-value scanner against nlohmann/json: on text that is valid UTF-8 without lone
// surrogate escapes, both must agree on whether the body starts with a JSON value, and what
// the scanner takes for a value the strict parser reads after repair.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/raw.h"
#include "json/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Past the scanner's nesting limit the two may rightly disagree.
  if (size > 10000) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::firstValue(text);
  if (value) {
    // The value is a piece of the input, starting after white space only.
    if (value->data() < text.data() || value->data() + value->size() > text.data() + text.size()) __builtin_trap();
    for (const char* p = text.data(); p < value->data(); ++p)
      if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') __builtin_trap();
    // Whatever the scanner accepts, the strict parser accepts after repair, and the repair
    // changes nothing in text that was already acceptable.
    std::string repaired = json::forParsing(*value);
    // The fast tree builder reads the same tree as the strict parser.
    auto built = json::parseScanned(*value);
    try {
      auto strict = json::Value::parse(repaired);
      if (!built || built->dump() != strict.dump()) __builtin_trap();
    } catch (const nlohmann::json::out_of_range&) {
      // A number beyond a double's range is valid JSON text; only reading it as a number fails.
      if (built) __builtin_trap();
    } catch (const nlohmann::json::parse_error&) {
      __builtin_trap();
    }
    if (nlohmann::json::accept(*value) && repaired != *value) __builtin_trap();
  } else if (nlohmann::json::accept(text)) {
    // A whole text that is one valid JSON value always starts with one.
    __builtin_trap();
  }
  return 0;
}
