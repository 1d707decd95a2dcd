#pragma once
// The system's file steps with one of them failing, as a full disk or a broken device makes them.
#include <string>
#include <vector>

#include "base/atomic_file.h"

// Delegates to the system's file steps, except that the step named fails with an error number; a
// failing write leaves half the bytes behind, as a disk that fills up does. Every step is logged.
class FaultyFiles : public StorageFiles {
 public:
  FaultyFiles(std::string step, int err) : step_(std::move(step)), err_(err) {}
  int makeDirs(const std::string& dir) override;
  int create(const std::string& path, int& fd) override;
  int createNew(const std::string& path, int& fd) override;
  int write(int fd, std::string_view bytes) override;
  int sync(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int syncDir(const std::string& dir) override;
  std::vector<std::string> log;

 private:
  std::string step_;
  int err_;
};
