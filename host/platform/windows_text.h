#pragma once
// Windows: the host's texts are UTF-8, the system's are UTF-16. Every call into the system goes
// through these two conversions.
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16. A byte sequence that is not UTF-8 becomes U+FFFD, one per bad byte.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// A path for the system's file calls: separators turned into backslashes, and a long absolute
// path given the prefix that lifts the old 260-character limit.
std::wstring widePath(std::string_view utf8);

}  // namespace platform
