// A stand-in child program: writes the descriptors it was started with, one "number target" a
// line, into the file named by FD_LIST_OUT.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main() {
  const char* out = std::getenv("FD_LIST_OUT");
  if (!out) return 2;
  std::string list;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 3;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(d)) continue;
    char target[4096];
    ssize_t n = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    list += name + " " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
  }
  closedir(d);
  // Written under a temporary name and renamed, so a reader never sees half a list.
  std::string tmp = std::string(out) + ".part";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) return 4;
  close(fd);
  return rename(tmp.c_str(), out) == 0 ? 0 : 5;
}
