#pragma once
// Replacing stored files safely, creating new files, and the file steps both are made of: each
// write goes through the file steps it is given (the context's, which tests replace).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// An error text from the file system, or nothing.
using FileError = std::optional<std::string>;

// Replaces the file at path with bytes through path + ".tmp" and a rename, holding the folder's
// lock so that no other writer (in this process or another) uses the same ".tmp" meanwhile. On
// every failure before the rename the temporary file is removed again. replaced, when given,
// tells whether the new content is in place (a failure of the final folder flush leaves it so).
// check, when given, runs while the lock is held and before anything is written: an error it
// returns refuses the write and is returned as it stands, so a test of the file and its
// replacement are one step for every writer.
using WriteCheck = std::function<FileError()>;
class StorageFiles;
FileError writeFileSafe(StorageFiles& fs, const std::string& path, std::string_view bytes, bool* replaced = nullptr,
                        const WriteCheck& check = {});

// Creates path only when nothing is there yet and writes bytes into it; a file that could not be
// written whole is removed again. Two callers can never end with the same file.
enum class NewFile { written, exists, failed };
NewFile writeNewFile(StorageFiles& fs, const std::string& path, std::string_view bytes);

// The JSON value a stored file holds, without the white space around it; empty optional when the
// file is missing, cannot be read or is not one valid JSON value.
std::optional<std::string> readStored(const std::string& path);

// The file steps that writing is made of, each returning 0 or the system's error number.
// Tests put their own in place to inject faults: a full disk, a failing flush or rename.
class StorageFiles {
 public:
  virtual ~StorageFiles() = default;
  // Creates dir and its missing parents for the owner alone (0700); an existing one loses the
  // access of other users.
  virtual int makeDirs(const std::string& dir) = 0;
  // Creates path afresh (permission 0600), never following a link there, and opens it for writing.
  virtual int create(const std::string& path, int& fd) = 0;
  virtual int write(int fd, std::string_view bytes) = 0;
  // Forces the file's content to the disk.
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Forces the folder's entries to the disk, so that a rename survives a power cut.
  virtual int syncDir(const std::string& dir) = 0;
  // Removes a file name.
  virtual int remove(const std::string& path);
  // Creates path only when nothing is there (EEXIST otherwise) and opens it for writing.
  virtual int createNew(const std::string& path, int& fd);
  // Takes the folder's advisory lock, shared by every process, and releases it.
  virtual int lockDir(const std::string& dir, int& handle);
  virtual void unlockDir(int handle);
};
// The system's own file steps.
StorageFiles& systemFiles();
