#pragma once
// File names from user text, free names for exports, and random ids.
#include <string>
#include <string_view>

// A file name (without extension) from a text the user typed; fallback when nothing is left or
// what is left names a Windows device.
std::string safeName(std::string_view text, std::string_view fallback);
// dir/base+ext, or dir/"base (n)"+ext for the first n from 2 at which nothing exists.
std::string freePath(const std::string& dir, const std::string& base, const std::string& ext);
// 20 lowercase hexadecimal characters from the system's cryptographic source.
std::string newID();
