/*
 * Joins the platform's base folders with the program's ID or folder name; outputDir also makes its
 * folder before returning the path.
 */
#include "base/folders.h"

#include "platform/files.h"
#include "platform/platform.h"

std::string configDir(const AppInfo& app) { return platform::joinPath(platform::configBase(), app.ID); }

std::string outputDir(const AppInfo& app) {
  std::string dir = platform::joinPath(platform::documentsDir(), app.Folder);
  platform::makeDirs(dir, 0755);
  return dir;
}

std::string localDir(const AppInfo& app) { return platform::joinPath(platform::cacheBase(), app.ID); }
