/*
 * Puts together the command line of a browser application window, starts the browser with it and
 * can fall back to the default browser. openMain tries openApp first, then a watched start of the
 * default browser, and ends the process when both fail. appSwitches hands the browser the same
 * profile folder that forgetServiceWorkers cleans, so the cleaning is skipped while a browser
 * holds that profile.
 */
#include "app/windows.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/appinfo.h"
#include "app/process.h"
#include "app/startup.h"
#include "platform/fs_path.h"
#include "platform/platform.h"

std::string edgePath() { return platform::browserPath(); }

std::string localDir() { return platform::joinPath(platform::cacheBase(), appInfo().ID); }

std::string windowProfile() { return platform::joinPath(localDir(), "window"); }

void forgetServiceWorkers() {
  const std::string profile = windowProfile();
  if (platform::browserHoldsProfile(profile)) return;
  std::error_code ignored;
  // With the error code given, a failed removal does not throw; a folder that is not there counts
  // as success.
  std::filesystem::remove_all(platform::fsPath(platform::joinPath(platform::joinPath(profile, "Default"), "Service Worker")),
                              ignored);
}

std::vector<std::string> appSwitches(std::string_view url, int width, int height) {
  std::vector<std::string> args = {
      "--app=" + std::string(url),
      "--user-data-dir=" + windowProfile(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  for (auto& extra : platform::browserExtraSwitches()) args.push_back(extra);
  return args;
}

namespace {
// Long enough for a browser that cannot run here to have ended; one that runs stays.
constexpr int startWatchMs = 3000;
}  // namespace

bool openApp(std::string_view url, int width, int height, bool fallback) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> argv = {browser};
    for (auto& a : appSwitches(url, width, height)) argv.push_back(std::move(a));
    if (platform::spawnAndWatch(argv, startWatchMs)) return true;
  }
  if (fallback) openBrowser(url);
  return false;
}

void openMain() {
  const std::string url = "http://" + listenAddr() + "/";
  // Fallback is off here: openApp would open the default browser unwatched and still return false,
  // so the address would be opened a second time.
  if (openApp(url, 1400, 900, false) || platform::openWithDefaultWatched(url, startWatchMs)) return;
  // Without a window nobody would ever see the program: say so, and end instead of waiting.
  messageBox(windowFailedText);
  std::_Exit(1);
}

void openBrowser(std::string_view url) { platform::openWithDefault(url); }
