// Linux: exclusive creation of a new file.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

NewFile writeNewFile(const std::string& path, std::string_view bytes) {
  int fd;
  do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? NewFile::exists : NewFile::failed;
  int err = writeAll(fd, bytes);
  if (int closed = closeFile(fd); !err) err = closed;
  if (err) ::unlink(path.c_str());
  return err ? NewFile::failed : NewFile::written;
}

}  // namespace platform
