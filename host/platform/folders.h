#pragma once
// Folder walks and partial reads, the same on every system (through std::filesystem, with UTF-8
// paths).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FolderEntry {
  std::string name;
  std::uint64_t size = 0;  // 0 when it could not be learned
};
// The entries of a folder in no particular order; none when it cannot be read.
std::vector<FolderEntry> listFolder(const std::string& dir);
// Takes every access of other users away from a folder and, when it had any, from everything
// in it as well.
void makeTreeOwnerOnly(const std::string& dir);
// Removes a file or an empty folder; failures are ignored.
void removeEntry(const std::string& path);
// Removes a file or a folder with everything in it; failures are ignored.
void removeTree(const std::string& path);
// Removes each entry of a folder last written more than `age` ago; failures are ignored.
void removeOlderThan(const std::string& dir, std::chrono::seconds age);
std::optional<std::uint64_t> fileSize(const std::string& path);
// Up to n bytes of a file from offset `from`; false when it cannot be read there.
bool readRange(const std::string& path, std::uint64_t from, std::size_t n, std::string& out);

}  // namespace platform
