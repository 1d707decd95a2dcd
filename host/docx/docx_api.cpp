#include "docx/docx_api.h"

#include "app/appinfo.h"
#include "app/desktop.h"
#include "app/router.h"
#include "app/storage.h"
#include "docx/docx.h"

Result docxOperation(const ApiRequest& req) {
  std::optional<DocxRequest> r;
  {
    // The parsed body is let go before the build: a description can run to tens of megabytes.
    auto body = decodeBody(req);
    if (!body) return Result::fail(std::string(badInput));
    r = decodeDocxRequest(*body);
  }
  if (!r) return Result::fail(std::string(badInput));

  const std::string dir = outputDir();
  const std::string base = safeName(r->name, appInfo().Title);
  DocxBytes built = makeDocx(r->doc.title, r->doc.credit, r->doc.blocks);
  if (!built.error.empty()) return Result::fail(std::string(docxFailed));

  // The name is only ours once the file is created exclusively: a request for the same name at
  // the same moment takes the next number instead.
  std::string path;
  for (int tries = 0;; ++tries) {
    path = freePath(dir, base, ".docx");
    NewFile got = writeNewFile(path, built.bytes);
    if (got == NewFile::written) break;
    if (got == NewFile::failed || tries >= 100) return Result::fail(std::string(docxFailed));
  }
  openFile(path);
  return Result::of(json::Value{{"path", path}});
}

void addDocxRoutes(Router& router) { router.api("/api/docx", docxOperation); }
