#pragma once
// Random texts from the system's cryptographic source, and comparing a secret.
#include <cstddef>
#include <string>
#include <string_view>

// 2 * bytes lowercase hexadecimal characters from the system's cryptographic source; the
// process ends when there is none, since nothing drawn from it may ever repeat.
std::string randomHex(std::size_t bytes);
// The API's access token: 48 hexadecimal characters.
std::string newToken();

// Equal texts, compared in time that depends only on the length.
bool sameSecret(std::string_view a, std::string_view b);
