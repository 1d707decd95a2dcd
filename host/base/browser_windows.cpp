/*
 * Starts browser application windows for the given program identity, all on one profile under its
 * local folder. openApp takes its switches from appSwitches and watches the start for
 * startWatchMs; without a browser, or when the start fails, only the fallback flag decides whether
 * the address is opened another way.
 */
#include "base/browser_windows.h"

#include "base/desktop.h"
#include "base/folders.h"
#include "platform/folders.h"
#include "platform/platform.h"

std::string windowProfile(const AppInfo& app) { return platform::joinPath(localDir(app), "window"); }

void forgetServiceWorkers(const AppInfo& app) {
  const std::string profile = windowProfile(app);
  if (platform::browserHoldsProfile(profile)) return;
  platform::removeTree(platform::joinPath(platform::joinPath(profile, "Default"), "Service Worker"));
}

std::vector<std::string> appSwitches(const AppInfo& app, std::string_view url, int width, int height) {
  std::vector<std::string> args = {
      "--app=" + std::string(url),
      "--user-data-dir=" + windowProfile(app),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-features=Translate",
      "--autoplay-policy=no-user-gesture-required",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  for (auto& extra : platform::browserExtraSwitches()) args.push_back(extra);
  return args;
}

bool openApp(const AppInfo& app, std::string_view url, int width, int height, bool fallback) {
  std::string browser = platform::browserPath();
  if (!browser.empty()) {
    std::vector<std::string> argv = {browser};
    for (auto& a : appSwitches(app, url, width, height)) argv.push_back(std::move(a));
    // Only a start that held counts as true; after the fallback the result is still false, so
    // callers can tell the two apart.
    if (platform::spawnAndWatch(argv, startWatchMs)) return true;
  }
  if (fallback) openBrowser(url);
  return false;
}
