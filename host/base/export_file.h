#pragma once
// New files in the documents folder: each name taken by exclusive creation, so that an export
// never replaces a file, and names short enough for the file system.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"

struct Context;

// The file system's limit for one name, in bytes.
inline constexpr std::size_t nameBytes = 255;
// Candidates tried per export: base, "base (2)", ... "base (10000)".
inline constexpr int nameTries = 10000;

// base, cut at a character boundary so that base + " (n)" + tail fits in nameBytes for every
// candidate number; tail is everything that follows the number in the longest name made.
std::string fitName(std::string_view base, std::string_view tail);

// Creates a file at the first candidate dir/base+ext, dir/"base (2)"+ext, ... that `create`
// can take: it returns written (taken), exists (try the next) or failed. The path, or nothing
// when creation failed for another reason than an existing file, or no candidate was free.
using TakeName = std::function<NewFile(const std::string& path)>;
std::optional<std::string> claimName(const std::string& dir, std::string_view base, std::string_view ext,
                                     const TakeName& create);

// Writes bytes as a new file named from the user's text (safeName, the program's title when
// nothing usable is left) in dir; the path, or nothing when it could not be written whole.
std::optional<std::string> writeExport(Context& ctx, const std::string& dir, std::string_view name, std::string_view ext,
                                       std::string_view bytes);
