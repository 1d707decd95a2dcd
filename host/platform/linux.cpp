// Linux implementation of the platform layer.
#include "platform/platform.h"
#include "platform/linux_spawn.h"

#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace platform {

bool randomBytes(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string parentDir(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

namespace {

// The home folder of the passwd entry of this user, when it is an existing folder.
std::string passwdHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
  std::string dir = found->pw_dir;
  struct stat st;
  if (dir.empty() || dir.front() != '/' || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return dir;
}

// A folder of this process's own in the temporary folder, made once with a name nobody can
// guess or take first: the last resort of a user without any home.
std::string privateFolder() {
  static const std::string dir = [] {
    std::string pattern = joinPath(tempDir(), "tikora-XXXXXX");
    if (pattern.front() != '/') pattern = "/tmp/tikora-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return std::string("/nonexistent");
    return std::string(name.data());
  }();
  return dir;
}

}  // namespace

std::string homeDir() {
  // Only an absolute HOME counts: a relative one would put the user's files wherever the
  // program happens to be started.
  std::string home = env("HOME");
  if (!home.empty() && home.front() == '/') return home;
  home = passwdHome();
  if (!home.empty()) return home;
  return privateFolder();
}

std::string tempDir() {
  std::string t = env("TMPDIR");
  return t.empty() ? std::string("/tmp") : t;
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder joined
// with the fallback.
static std::string xdgBase(const char* var, std::string_view homeFallback) {
  std::string v = env(var);
  if (!v.empty() && v.front() == '/') return v;
  return joinPath(homeDir(), homeFallback);
}

std::string configBase() { return xdgBase("XDG_CONFIG_HOME", ".config"); }
std::string cacheBase() { return xdgBase("XDG_CACHE_HOME", ".cache"); }

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/..." or an
// absolute path, as the desktop writes it.
static std::string userDirsDocuments() {
  std::ifstream in(joinPath(configBase(), "user-dirs.dirs"));
  if (!in) return {};
  std::string line, found;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // The path is absolute or starts with $HOME; a "$HOME" further on is part of a name.
    std::string out;
    std::size_t i = 0;
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      out = homeDir();
      i = 5;
    }
    for (; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    if (!out.empty() && out.front() == '/') found = out;
  }
  return found;
}

std::string documentsDir() {
  std::string d = userDirsDocuments();
  if (!d.empty()) return d;
  return joinPath(homeDir(), "Documents");
}

std::string findOnPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  std::string path = env("PATH");
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(pos, end - pos);
    if (dir.empty()) dir = ".";
    std::string full = joinPath(dir, name);
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    pos = end + 1;
  }
  return {};
}

bool onPath(std::string_view name) { return !findOnPath(name).empty(); }

std::string browserPath() {
  for (const char* name : {"microsoft-edge-stable", "microsoft-edge", "chromium", "chromium-browser",
                           "google-chrome-stable", "google-chrome"}) {
    std::string full = findOnPath(name);
    if (!full.empty()) return full;
  }
  return {};
}

bool browserHoldsProfile(const std::string& dir) {
  // Chromium's lock is a link that names the holder as "host-pid".
  char target[512];
  ssize_t n = readlink(joinPath(dir, "SingletonLock").c_str(), target, sizeof target - 1);
  if (n < 0) return errno != ENOENT;
  std::string holder(target, static_cast<std::size_t>(n));
  auto dash = holder.rfind('-');
  char host[256] = {};
  if (dash == std::string::npos || gethostname(host, sizeof host - 1) != 0 || holder.compare(0, dash, host) != 0)
    return true;  // another computer's browser, on a shared home
  char* end = nullptr;
  long pid = std::strtol(holder.c_str() + dash + 1, &end, 10);
  if (pid <= 0 || *end != '\0') return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> browserExtraSwitches() {
  // The window's own class, which the desktop entry's StartupWMClass names: docks group it
  // under the program rather than under the browser.
  std::vector<std::string> extra = {"--class=Tikora"};
  if (geteuid() == 0) extra.insert(extra.end(), {"--no-sandbox", "--test-type"});
  return extra;
}

bool openWithDefaultWatched(std::string_view target, int watchMs) {
  return spawnAndWatch({"xdg-open", std::string(target)}, watchMs);
}

void openWithDefault(std::string_view target) { spawnDetached({"xdg-open", std::string(target)}); }

static void showItem(const std::string& p) {
  // file:// address of the path, percent-encoding everything outside the unreserved set.
  std::string uri = "file://";
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : p) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  int rc = runAndWait({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                       "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                       "['" + uri + "']", "''"},
                      5000);
  if (rc == 0) return;
  std::size_t slash = p.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : p.substr(0, slash));
  openWithDefault(folder);
}

void selectInFolder(std::string_view path) {
  // The file manager's answer decides on the fallback; the caller does not wait for it.
  std::thread([p = std::string(path)] { showItem(p); }).detach();
}

void messageBox(std::string_view caption, std::string_view text) {
  const std::string c(caption), t(text);
  const std::vector<std::vector<std::string>> tries = {
      {"zenity", "--info", "--no-markup", "--title", c, "--text", t},
      {"kdialog", "--title", c, "--msgbox", t},
      {"xmessage", "-title", c, "-center", t},
  };
  const bool desktop = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
  for (const auto& argv : tries) {
    if (!desktop || !onPath(argv[0])) continue;
    // 0 is OK, 1 is a closed box; anything else means it could not be shown here.
    int rc = runAndWait(argv, 24 * 60 * 60 * 1000);
    if (rc == 0 || rc == 1) return;
  }
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
}

void limitMemoryPools() { mallopt(M_ARENA_MAX, 2); }

void widenListenQueue(int sock) { listen(sock, SOMAXCONN); }

void listenSocketOptions(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace platform
