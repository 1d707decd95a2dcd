#pragma once
// Start-up: one host per user on the fixed loopback port.
#include <string>
#include <string_view>

#include "base/appinfo.h"

struct Context;
class Router;

struct Probe {
  bool ours = false;
  std::string version;
  std::string token;
};

// What a page says about the program that served it, when it is a program of this identity.
Probe readProbePage(const AppInfo& app, std::string_view body);
// Probes the program listening on addr ("127.0.0.1:port") through its main page.
Probe running(const AppInfo& app, const std::string& addr);
// Asks the process on addr to quit; every failure is ignored.
void askToQuit(const std::string& addr, const std::string& token);
// The one failure report before any window exists.
void messageBox(const AppInfo& app, std::string_view text);

// The start-up sequence: binds, opens the main window and serves the router; returns when the
// process is to end.
void run(Context& ctx, const Router& router);
