#pragma once
// Standard base64 (RFC 4648 alphabet, with padding): pictures in requests are read with it and
// the page's own pictures are written with it.
#include <optional>
#include <string>
#include <string_view>

namespace text {

std::string base64Encode(std::string_view bytes);
// Empty optional when s is not exactly that form: no line breaks, spaces or URL alphabet, and
// padding only at the end.
std::optional<std::string> base64Decode(std::string_view s);

}  // namespace text
