#pragma once
// A strict reader of the ZIP archives the host writes, for checking them in tests and fuzzers:
// every local header must agree with its central record, every entry must inflate to its size
// and checksum, and nothing may stand between or after the records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZipItem {
  std::string name;
  std::string data;  // inflated
  std::uint16_t method = 0, time = 0, date = 0, flags = 0;
};

struct ZipRead {
  std::vector<ZipItem> items;
  std::string error;  // empty when the archive is sound
};

ZipRead readZip(std::string_view archive);
