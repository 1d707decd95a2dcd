/*
 * Walks folders, removes entries and reads parts of files through the error-code calls of
 * std::filesystem, so a path that cannot be read shortens or empties the result instead of
 * throwing. Text paths pass through fsPath on the way in, and names come back through pathText.
 */
#include "platform/folders.h"

#include <fstream>

#include "platform/files.h"
#include "platform/fs_path.h"

namespace fs = std::filesystem;

namespace platform {

std::vector<FolderEntry> listFolder(const std::string& dir) {
  std::vector<FolderEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so one entry without a readable size does not end the walk.
    std::error_code sizeErr;
    std::uintmax_t size = it->file_size(sizeErr);
    out.push_back({pathText(it->path().filename()), sizeErr ? 0 : static_cast<std::uint64_t>(size)});
  }
  return out;
}

void makeTreeOwnerOnly(const std::string& dir) {
  // The folder itself is closed first; when nothing had to be taken away, the walk is skipped.
  if (!makeOwnerOnly(dir)) return;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec))
    makeOwnerOnly(pathText(it->path()));
}

void removeEntry(const std::string& path) {
  std::error_code ignored;
  fs::remove(fsPath(path), ignored);
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(fsPath(path), ignored);
}

void removeOlderThan(const std::string& dir, std::chrono::seconds age) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(fsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code timeErr;
    auto when = it->last_write_time(timeErr);
    std::error_code ignored;
    // A subfolder goes by its own write time, not by that of files deeper inside.
    if (!timeErr && now - when > age) fs::remove_all(it->path(), ignored);
  }
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(fsPath(path), ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

bool readRange(const std::string& path, std::uint64_t from, std::size_t n, std::string& out) {
  std::ifstream in(fsPath(path), std::ios::binary);
  out.assign(n, '\0');
  if (!in.seekg(static_cast<std::streamoff>(from))) return false;
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<std::size_t>(in.gcount()));
  // A short read is no failure: 5 bytes asked from offset 8 of a 10-byte file give 2 and true.
  return !in.bad();
}

}  // namespace platform
