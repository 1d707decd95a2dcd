#pragma once
// What the host's operations and pages share, built once at the top by main (or by a test, with
// fakes) and handed to each of them with the request.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/appinfo.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/lifetime.h"
#include "platform/files.h"

class JobTable;
namespace news {
class Channel;
}

struct Context {
  AppInfo app;        // the program's identity
  std::string token;  // the access token of the API
  std::string addr;   // "127.0.0.1:" and the port actually served
  WallClock clock;    // local dates; empty: the system clock
  StorageFiles* files = &systemFiles();  // the file steps of every write
  Lifetime lifetime;
  JobTable* jobs = nullptr;     // the print jobs
  news::Channel* news = nullptr;  // the site's news
  std::chrono::milliseconds pdfDeadline{120000};
  std::function<void()> quit;  // ends the process
  std::mutex dataLock;   // data.json with its daily backup and pruning
  // The version of data.json this process stored last; a file that still carries it is whole.
  // Guarded by dataLock.
  std::optional<platform::FileStamp> savedData;
  std::mutex prefsLock;  // every read and read-modify-write of prefs.json
};
