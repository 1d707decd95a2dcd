#pragma once
// The texts and images under web/, compiled in byte for byte.
#include <string_view>

namespace embedded {
extern const std::string_view mainPage;
extern const std::string_view kitPage;
extern const std::string_view coreScript;
extern const std::string_view xlsxScript;
extern const std::string_view baseHtml;
extern const std::string_view baseCss;
extern const std::string_view baseJs;
extern const std::string_view sigHtml;
extern const std::string_view emblemPng;
extern const std::string_view logoPng;
}  // namespace embedded
