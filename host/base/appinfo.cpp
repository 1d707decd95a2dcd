/*
 * Fills the program's identity from fixed values, embedded data and the caller's three strings,
 * which are moved in.
 */
#include "base/appinfo.h"

#include "base/embedded.h"

AppInfo defaultAppInfo(std::string version, std::string site, std::string siteCA) {
  AppInfo a;
  a.ID = "ZorvekTikora";
  a.Slug = "tikora-app";
  a.Title = "טיקורה";
  a.Version = std::move(version);
  a.Port = 47925;
  a.Folder = "טיקורה";
  a.Ext = ".tikora";
  // These five fields are views: the embedded data must outlive the result.
  a.MainPage = embedded::mainPage;
  a.KitPage = embedded::kitPage;
  a.CoreScript = embedded::coreScript;
  a.Emblem = embedded::emblemPng;
  a.Logo = embedded::logoPng;
  a.Site = std::move(site);
  a.SiteCA = std::move(siteCA);
  return a;
}
