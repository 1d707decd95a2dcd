#include "exports/exports_api.h"

#include "app/appinfo.h"
#include "app/desktop.h"
#include "app/router.h"
#include "app/storage.h"
#include "exports/members.h"
#include "exports/newfile.h"

namespace {

Result written(const std::optional<std::string>& path) {
  if (!path) return Result::fail(std::string(saveFailed));
  return Result::of(json::Value{{"path", *path}});
}

}  // namespace

Result csvOperation(const ApiRequest& req) {
  auto body = RawMembers::of(req);
  std::string name, text;
  if (!body || !body->text("name", name) || !body->text("text", text)) return Result::fail(std::string(badInput));
  // The byte-order mark lets spreadsheet programs read the text as UTF-8.
  std::string bytes = "\xEF\xBB\xBF" + text;
  auto path = writeExport(outputDir(), name, ".csv", bytes);
  if (path) openFile(*path);
  return written(path);
}

Result backupFileOperation(const ApiRequest& req) {
  auto body = RawMembers::of(req);
  std::string name;
  if (!body || !body->text("name", name)) return Result::fail(std::string(badInput));
  // The data goes into the file exactly as it stood in the body.
  auto path = writeExport(outputDir(), name, appInfo().Ext, body->raw("data").value_or(""));
  if (path) selectInFolder(*path);
  return written(path);
}

Result folderOperation(const ApiRequest&) {
  openFile(outputDir());
  return Result::ok();
}

void addExportRoutes(Router& router) {
  router.api("/api/csv", csvOperation);
  router.api("/api/backupfile", backupFileOperation);
  router.api("/api/folder", folderOperation);
}
