/*
 * Gives a test a folder of its own that lasts as long as the TempDir object, and small helpers
 * that write, read and look for files. The constructor only returns once the folder exists, and
 * throws otherwise; the destructor removes it with all its contents.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/fs_path.h"

using platform::fsPath;

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp here: a random name, taken only when creating it succeeds.
  std::random_device rd;
  std::string base = platform::pathText(std::filesystem::temp_directory_path());
  if (!base.empty() && base.back() == '\\') base.pop_back();
  base += "\\tikora-test-";
  // create_directory returns false when the folder is already there, so a name in use leads to
  // another try instead of a shared folder.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = base + std::to_string(rd()) + std::to_string(rd());
    if (std::filesystem::create_directory(fsPath(name))) path_ = name;
  }
  if (path_.empty()) throw std::runtime_error("no temporary folder");
#else
  std::string base = std::filesystem::temp_directory_path().string() + "/tikora-test-XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in base itself, so base holds the real path
  // afterwards.
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  path_ = base;
#endif
}

TempDir::~TempDir() {
  // The error_code overloads report failures without throwing, which a destructor must not do.
  std::error_code ec;
  // Read-only folders made by a test must not keep their contents from being removed.
  for (auto it = std::filesystem::recursive_directory_iterator(fsPath(path_), ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(fsPath(path_), ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content, int mode) {
  std::filesystem::create_directories(fsPath(path).parent_path());
  {
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out << content;
  }
#ifdef _WIN32
  (void)mode;
#else
  // Set after the stream has closed, so that a mode without write permission cannot stop the
  // writing; chmod also ignores the umask.
  chmod(path.c_str(), static_cast<mode_t>(mode));
#endif
}

bool fileExists(const std::string& path) { return std::filesystem::exists(fsPath(path)); }
