// Linux: exclusive creation of a new file.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

NewFile writeNewFile(const std::string& path, std::string_view bytes) {
  int fd;
  if (int err = createNewFile(path, 0644, fd)) return err == EEXIST ? NewFile::exists : NewFile::failed;
  int err = writeAll(fd, bytes);
  // The file is closed even after a failed write, and the first error is kept.
  if (int closed = closeFile(fd); !err) err = closed;
  // A partial file left behind would make the next try return `exists`.
  if (err) ::unlink(path.c_str());
  return err ? NewFile::failed : NewFile::written;
}

}  // namespace platform
