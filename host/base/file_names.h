#pragma once
// File names from user text, and random ids.
#include <string>
#include <string_view>

// A file name (without extension) from a text the user typed; fallback when nothing is left or
// what is left names a Windows device.
std::string safeName(std::string_view text, std::string_view fallback);
// 20 lowercase hexadecimal characters from the system's cryptographic source.
std::string newID();
