/*
 * Turns bytes into padded base64 and back, three bytes to four characters at a time, with the
 * incomplete last group handled apart. Both directions rest on the one alphabet string: the
 * encoder indexes it and the decoder's reverse table is built from it at compile time, so they
 * cannot disagree. The encoder takes any bytes, whereas the decoder gives up at the first group
 * that does not fit.
 */
#include "text/base64.h"

#include <array>
#include <cstdint>

namespace text {

namespace {
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Without the unsigned conversion, bytes from 0x80 up could be sign-extended and spoil the
  // neighbouring bits of v.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "f" is 0x66, so v is 0x660000, whose top two sextets are
    // 25 and 32, giving "Zg" and then two pads.
    unsigned v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view s) {
  // Values of the standard alphabet; 64 marks every other byte. Pictures run to megabytes, so
  // the loop below works four characters at a time through this table.
  static constexpr auto table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(64);
    for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  if (s.size() % 4 != 0) return std::nullopt;
  std::size_t pads = 0;
  // The length is a multiple of 4 here, so a non-empty s has a second-last character.
  if (!s.empty() && s.back() == '=') pads = s[s.size() - 2] == '=' ? 2 : 1;
  std::string out(s.size() / 4 * 3 - pads, '\0');
  auto* in = reinterpret_cast<const unsigned char*>(s.data());
  char* o = out.data();
  const std::size_t full = s.size() - (pads ? 4 : 0);
  for (std::size_t i = 0; i < full; i += 4) {
    std::uint32_t a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
    // Valid values stay below 64, so this one bit shows whether any of the four was refused. A '='
    // before the final group is caught here as well.
    if ((a | b | c | d) & 64) return std::nullopt;
    std::uint32_t n = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<char>(n >> 16);
    o[1] = static_cast<char>(n >> 8);
    o[2] = static_cast<char>(n);
    o += 3;
  }
  if (pads) {
    std::size_t i = full;
    // With two pads the third character is a '=' and must not be looked up, as its 64 would refuse
    // the group. "QUI=" gives 16, 20 and 8, so n is 0x414200 and the bytes are "AB".
    std::uint32_t a = table[in[i]], b = table[in[i + 1]], c = pads == 2 ? 0 : table[in[i + 2]];
    if ((a | b | c) & 64) return std::nullopt;
    std::uint32_t n = a << 18 | b << 12 | c << 6;
    o[0] = static_cast<char>(n >> 16);
    if (pads == 1) o[1] = static_cast<char>(n >> 8);
  }
  return out;
}

}  // namespace text
