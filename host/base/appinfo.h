#pragma once
// The program's identity: made once by main and kept in the context.
#include <string>
#include <string_view>

struct AppInfo {
  std::string ID;       // letters only: folder names and the page's data-app mark
  std::string Slug;     // the site paths
  std::string Title;    // window titles, message-box caption
  std::string Version;  // compared byte for byte between instances
  int Port = 0;
  std::string Folder;   // the documents subfolder
  std::string Ext;      // backup files exported to the documents folder
  std::string_view MainPage;
  std::string_view KitPage;
  std::string_view CoreScript;
  std::string_view Emblem;  // PNG bytes
  std::string_view Logo;    // PNG bytes
  std::string Site;     // base address of the maker's site
  std::string SiteCA;   // CA bundle for the site; empty means the system store
};

// The identity with the embedded texts and images; version and site come from the build.
AppInfo defaultAppInfo(std::string version, std::string site, std::string siteCA);
