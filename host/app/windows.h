#pragma once
// Program windows: browser application windows on the host's pages.
#include <string>
#include <string_view>
#include <vector>

// The browser's command line for an application window, without the program itself.
std::vector<std::string> appSwitches(std::string_view url, int width, int height);

// Starts an application window; true when the browser started. Otherwise, with fallback on,
// opens the address in the default browser.
bool openApp(std::string_view url, int width, int height, bool fallback);
// The message shown when no window could be opened at all.
inline constexpr std::string_view windowFailedText =
    "טיקורה לא הצליחה לפתוח את החלון שלה. התקינו דפדפן Chromium (בדביאן: sudo apt install chromium) "
    "או Microsoft Edge, ובדקו שהוא נפתח כשמפעילים אותו לבד; אחר כך הפעילו את טיקורה שוב.";
// The main window on this process's address: an application window, else the default browser;
// when neither opens, the message above, and the process ends.
void openMain();
// The browser for application windows and headless printing, or empty.
std::string edgePath();
// The program's folder for local, non-roaming files.
std::string localDir();
// The browser profile of the program's windows.
std::string windowProfile();
// Removes the service workers stored in the window profile, unless a running browser holds it.
// The program has none of its own; one found there was planted by whatever served its address
// before (another user's program holding the port), and would stand between every later window
// and the host, before the host sees a request.
void forgetServiceWorkers();
// Opens an address in the user's default browser; failures are silent.
void openBrowser(std::string_view url);
