#include "exports/exports_api.h"

#include "base/context.h"
#include "base/desktop.h"
#include "base/export_file.h"
#include "base/folders.h"
#include "exports/members.h"

namespace {

Result written(const std::optional<std::string>& path) {
  if (!path) return Result::fail(std::string(saveFailedText));
  return Result::of(json::Value{{"path", *path}});
}

}  // namespace

Result csvOperation(Context& ctx, const ApiRequest& req) {
  auto body = RawMembers::of(req);
  std::string name, text;
  if (!body || !body->text("name", name) || !body->text("text", text)) return Result::fail(std::string(badInput));
  // The byte-order mark lets spreadsheet programs read the text as UTF-8.
  std::string bytes = "\xEF\xBB\xBF" + text;
  auto path = writeExport(ctx, outputDir(ctx.app), name, ".csv", bytes);
  if (path) openFile(*path);
  return written(path);
}

Result backupFileOperation(Context& ctx, const ApiRequest& req) {
  auto body = RawMembers::of(req);
  std::string name;
  if (!body || !body->text("name", name)) return Result::fail(std::string(badInput));
  // The data goes into the file exactly as it stood in the body.
  auto path = writeExport(ctx, outputDir(ctx.app), name, ctx.app.Ext, body->raw("data").value_or(""));
  if (path) selectInFolder(*path);
  return written(path);
}

Result folderOperation(Context& ctx, const ApiRequest&) {
  openFile(outputDir(ctx.app));
  return Result::ok();
}
