#pragma once
// Process-wide values, each set once before serving starts and only read afterwards.
#include <string>
#include <string_view>

// 48 lowercase hexadecimal characters from 24 bytes of the system's cryptographic source.
std::string newToken();

// Draws the access token and marks the start time; called once at start.
void init();

const std::string& token();

// "127.0.0.1:" and the port actually served.
const std::string& listenAddr();
void setListenAddr(std::string addr);

// Equal texts, compared in time that depends only on the length.
bool sameSecret(std::string_view a, std::string_view b);
