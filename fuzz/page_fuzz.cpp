// Page assembly on arbitrary templates and data: no crash, and data inserted in the last pass
// stands in the page exactly as escaped, never expanded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/appinfo.h"
#include "base/pages.h"
#include "base/secret.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AppInfo app = defaultAppInfo("1.0.0", "https://tikora.example", "");
  static const std::string token = newToken();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\x01');
  std::string page = input.substr(0, cut);
  std::string user = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  fillPage(app, page, user, std::vector<std::string>{user, page}, token);
  std::string filled = fillPage(app, "[__DATA__]", user, std::nullopt, token);
  if (filled != "[" + scriptSafe(user) + "]") __builtin_trap();
  if (scriptSafe(user).find('<') != std::string::npos) __builtin_trap();
  return 0;
}
