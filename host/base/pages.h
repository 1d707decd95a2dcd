#pragma once
// Page assembly: one HTML text from a template, the shared texts and this process's values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/appinfo.h"

// "data:" + mime + ";base64," + the standard base64 of the bytes.
std::string dataURI(std::string_view mime, std::string_view bytes);

// Makes JSON text safe inside an inline script: "<", U+2028 and U+2029 become \u escapes.
std::string scriptSafe(std::string_view text);

// Fills every placeholder of a page template. Data inserted in the last pass is never expanded.
// The token's placeholder gets the given token; pages that call no API operation get none, and
// it becomes empty text wherever it stands.
std::string fillPage(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts, std::string_view token = {});
