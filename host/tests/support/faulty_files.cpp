/*
 * Wraps the system's file steps, logging each call before anything else happens. The step whose
 * name equals step_ returns err_, and the others pass their arguments and results straight
 * through, so the log shows how far a caller got and how it cleaned up.
 */
#include "support/faulty_files.h"

namespace {
StorageFiles& real() { return systemFiles(); }
}  // namespace

int FaultyFiles::makeDirs(const std::string& dir) {
  log.push_back("makeDirs " + dir);
  return step_ == "makeDirs" ? err_ : real().makeDirs(dir);
}

int FaultyFiles::create(const std::string& path, int& fd) {
  log.push_back("create " + path);
  return step_ == "create" ? err_ : real().create(path, fd);
}

int FaultyFiles::createNew(const std::string& path, int& fd) {
  log.push_back("createNew " + path);
  return step_ == "createNew" ? err_ : real().createNew(path, fd);
}

int FaultyFiles::write(int fd, std::string_view bytes) {
  log.push_back("write");
  if (step_ != "write") return real().write(fd, bytes);
  // The result is dropped because err_ is reported either way; of 10 bytes, 5 are written.
  real().write(fd, bytes.substr(0, bytes.size() / 2));
  return err_;
}

int FaultyFiles::sync(int fd) {
  log.push_back("sync");
  return step_ == "sync" ? err_ : real().sync(fd);
}

int FaultyFiles::close(int fd) {
  log.push_back("close");
  // The real close runs even when a failure is to be reported, so the descriptor does not leak.
  int r = real().close(fd);
  return step_ == "close" ? err_ : r;
}

int FaultyFiles::rename(const std::string& from, const std::string& to) {
  log.push_back("rename " + from + " " + to);
  return step_ == "rename" ? err_ : real().rename(from, to);
}

int FaultyFiles::syncDir(const std::string& dir) {
  log.push_back("syncDir " + dir);
  return step_ == "syncDir" ? err_ : real().syncDir(dir);
}
