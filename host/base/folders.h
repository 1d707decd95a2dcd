#pragma once
// Where the host keeps its files and writes its exports.
#include <string>

#include "base/appinfo.h"

std::string configDir(const AppInfo& app);
// The program's folder under the user's Documents, created on every call (failures ignored).
std::string outputDir(const AppInfo& app);
// The program's folder for local, non-roaming files.
std::string localDir(const AppInfo& app);
