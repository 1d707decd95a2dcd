#pragma once
// The program's paths are UTF-8 text. std::filesystem reads a plain char string in the system's
// narrow code page on Windows, which cannot hold a Hebrew folder name; these two say UTF-8
// explicitly (and change nothing where the narrow encoding is UTF-8 already).
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string pathText(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace platform
