#include "docx/docx_api.h"

#include "base/context.h"
#include "base/desktop.h"
#include "base/export_file.h"
#include "base/folders.h"
#include "docx/docx.h"

Result docxOperation(Context& ctx, const ApiRequest& req) {
  std::optional<DocxRequest> r;
  {
    // The parsed body is let go before the build: a description can run to tens of megabytes.
    auto body = decodeBody(req);
    if (!body) return Result::fail(std::string(badInput));
    r = decodeDocxRequest(*body);
  }
  if (!r) return Result::fail(std::string(badInput));

  DocxBytes built = makeDocx(r->doc.title, r->doc.credit, r->doc.blocks, creatorOf(ctx.app.Title));
  if (!built.error.empty()) return Result::fail(std::string(docxFailed));
  // The name is only ours once the file is created exclusively: a request for the same name at
  // the same moment takes the next number instead.
  auto path = writeExport(ctx, outputDir(ctx.app), r->name, ".docx", built.bytes);
  if (!path) return Result::fail(std::string(docxFailed));
  openFile(*path);
  return Result::of(json::Value{{"path", *path}});
}
