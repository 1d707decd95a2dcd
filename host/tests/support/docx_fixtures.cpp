/*
 * Builds PNG and JPEG files in memory without an image library, wraps bytes as base64 data
 * addresses, and runs shell commands while capturing what they print. The PNG path fills raw rows,
 * packs them with zlib and frames the result in checksummed chunks, while the JPEG is one fixed
 * byte sequence. Callers usually chain a picture function into dataAddress, and shellQuote into
 * the command line given to runTool.
 */
#include "support/docx_fixtures.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <zlib.h>

#include <cstdint>
#include <cstdio>

namespace {

void put32be(std::string& out, std::uint32_t v) {
  // Most significant byte first, as PNG requires: 16 becomes 00 00 00 10.
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers the type and the data
  // together. Mixing up the two ranges makes readers reject the chunk.
  put32be(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string base64Encode(std::string_view in) {
  static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    // Three bytes form a 24-bit group that is cut into four 6-bit indexes; missing bytes stay zero
    // and their places become '='. The single byte "M" (77) gives indexes 19 and 16, hence "TQ==".
    std::uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < in.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? abc[n & 63] : '=';
  }
  return out;
}

std::string pngPicture(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      // Stripes are four pixels wide: columns 0 to 3 are D0 40 30, columns 4 to 7 are 20 40 C0,
      // and so on.
      bool stripe = (x / 4) % 2 == 0;
      raw += static_cast<char>(stripe ? 0xD0 : 0x20);
      raw += static_cast<char>(0x40);
      raw += static_cast<char>(stripe ? 0x30 : 0xC0);
    }
  }
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  // compress has replaced packedSize, at first the worst-case bound, with the real length. Without
  // the cut, padding zeros would end up in IDAT.
  packed.resize(packedSize);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32be(ihdr, static_cast<std::uint32_t>(width));
  put32be(ihdr, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes; built from the bare literal, the string would stop
  // after two.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  pngChunk(png, "IHDR", ihdr);
  pngChunk(png, "IDAT", packed);
  pngChunk(png, "IEND", "");
  return png;
}

std::string jpegPicture() {
  // Grey level 200 in four 8 × 8 blocks: every AC coefficient is zero, so two one-entry Huffman
  // tables suffice. With all quantisers 8 the first DC value is 72 (category 7), the rest 0.
  std::string j("\xFF\xD8", 2);
  j += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // Level 200 less the offset of 128 is 72; a flat 8 × 8 block has a DC term of eight times that,
  // 576, and the quantiser 8 brings it back to 72.
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x08');
  j += std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
  std::string dcBits(16, '\0'), acBits(16, '\0');
  dcBits[0] = 1;  // symbol 0: code 0
  dcBits[1] = 1;  // symbol 7: code 10
  acBits[0] = 1;  // end of block: code 0
  j += std::string("\xFF\xC4\x00\x15\x00", 5) + dcBits + std::string("\x00\x07", 2);
  j += std::string("\xFF\xC4\x00\x14\x10", 5) + acBits + std::string("\x00", 1);
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  // 10 1001000 0 | 0 0 | 0 0 | 0 0
  j += std::string("\xA4\x00", 2);
  j += std::string("\xFF\xD9", 2);
  return j;
}

std::string dataAddress(std::string_view kind, std::string_view bytes) {
  return "data:image/" + std::string(kind) + ";base64," + base64Encode(bytes);
}

ToolRun runTool(const std::string& commandLine) {
  ToolRun r;
#ifdef _WIN32
  FILE* p = _popen((commandLine + " 2>&1").c_str(), "rb");
#else
  FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
#endif
  // When no shell could be started, the caller gets status -1 and empty output.
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
#ifdef _WIN32
  r.status = _pclose(p);
#else
  int st = pclose(p);
  r.status = st >= 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#endif
  return r;
}

std::string shellQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}
