#pragma once
// The host's text patterns as small linear scanners: request-controlled text can be megabytes
// long, and a backtracking regex engine would overflow the stack on it.
#include <optional>
#include <string>
#include <string_view>

// ^\d{4}-\d{2}-\d{2}$ with ASCII digits.
bool dayPattern(std::string_view s);

// One character of [<>:"/\\|?*\x00-\x1f].
bool badNameChar(unsigned char c);

// The first group of var TOKEN = "([0-9a-f]+)" in the text, if any.
std::optional<std::string_view> tokenPattern(std::string_view text);
// The first group of data-version="([0-9.]+)".
std::optional<std::string_view> versionPattern(std::string_view text);
// The first group of data-app="([A-Za-z]+)".
std::optional<std::string_view> appPattern(std::string_view text);

// ^[0-9A-Fa-f]{6}$
bool colorPattern(std::string_view s);

struct ImageMatch {
  std::string_view kind;  // "png" or "jpeg"
  std::string_view data;  // the base64 text after the comma
};
// ^data:image/(png|jpeg);base64,(.+)$ where "." is any character but a line break.
std::optional<ImageMatch> imagePattern(std::string_view s);
