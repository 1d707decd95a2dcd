#pragma once
// Browser windows: application windows of a Chromium-family browser on the host's pages.
#include <string>
#include <string_view>
#include <vector>

#include "base/appinfo.h"

// The browser's command line for an application window, without the program itself.
std::vector<std::string> appSwitches(const AppInfo& app, std::string_view url, int width, int height);

// Starts an application window; true when the browser started. Otherwise, with fallback on,
// opens the address in the default browser.
bool openApp(const AppInfo& app, std::string_view url, int width, int height, bool fallback);
// The message shown when no window could be opened at all.
inline constexpr std::string_view windowFailedText =
    "טיקורה לא הצליחה לפתוח את החלון שלה. התקינו דפדפן Chromium (בדביאן: sudo apt install chromium) "
    "או Microsoft Edge, ובדקו שהוא נפתח כשמפעילים אותו לבד; אחר כך הפעילו את טיקורה שוב.";
// The browser profile of the program's windows.
std::string windowProfile(const AppInfo& app);
// Removes the service workers stored in the window profile, unless a running browser holds it.
// The program has none of its own; one found there was planted by whatever served its address
// before (another user's program holding the port), and would stand between every later window
// and the host, before the host sees a request.
void forgetServiceWorkers(const AppInfo& app);
// Long enough for a browser that cannot run here to have ended; one that runs stays.
inline constexpr int startWatchMs = 3000;
