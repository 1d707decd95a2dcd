#include "print/pdf.h"

#include "base/browser_windows.h"
#include "base/context.h"
#include "base/desktop.h"
#include "base/export_file.h"
#include "base/file_names.h"
#include "base/folders.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "print/jobs.h"
#include "print/print_api.h"

namespace {

constexpr std::string_view tempSuffix = ".part.pdf";
// A profile left by a host that ended during a run is removed by a later run.
constexpr auto staleProfile = std::chrono::hours(1);

// Today's header and size: what any page printed at all leaves.
bool looksLikePdf(const std::string& path) {
  auto size = platform::fileSize(path);
  if (!size || *size < pdfMinBytes) return false;
  std::string head;
  return platform::readRange(path, 0, 5, head) && head == "%PDF-";
}

bool pdfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// A file cut short (a full disk, a browser that ended mid-write) lacks the end-of-file marker
// that a finished one closes with; white space may follow it.
bool endsWithEofMarker(const std::string& path) {
  constexpr std::string_view marker = "%%EOF";
  constexpr std::uint64_t tailBytes = 1024;
  const std::uint64_t size = platform::fileSize(path).value_or(0);
  const std::uint64_t from = size > tailBytes ? size - tailBytes : 0;
  std::string tail;
  if (!platform::readRange(path, from, static_cast<std::size_t>(size - from), tail) || tail.size() != size - from)
    return false;
  while (!tail.empty() && pdfSpace(tail.back())) tail.pop_back();
  return tail.ends_with(marker);
}

// Why a finished run's file cannot be kept, or nothing when it can.
std::optional<std::string_view> runFault(platform::RunEnd end, const std::string& temp) {
  // A run stopped at the deadline may have left a file that only looks finished.
  if (end == platform::RunEnd::deadline || end == platform::RunEnd::notStarted || !looksLikePdf(temp))
    return pdfFailed;
  if (end != platform::RunEnd::exited || !endsWithEofMarker(temp)) return saveFailedText;
  return std::nullopt;
}

void removeFile(const std::string& path) { platform::removeEntry(path); }

}  // namespace

std::string pdfTemp(const std::string& target) { return target + std::string(tempSuffix); }

std::optional<std::string> claimPdf(StorageFiles& files, const std::string& dir, const std::string& base) {
  return claimName(dir, base, ".pdf", [&files](const std::string& path) {
    auto got = writeNewFile(files, path, "");
    if (got != NewFile::written) return got;
    // A file already there under the temporary name is someone else's: take the next name.
    auto temp = writeNewFile(files, pdfTemp(path), "");
    if (temp != NewFile::written) removeFile(path);
    return temp;
  });
}

std::optional<std::string> printPDF(const Context& ctx, std::string_view address, const std::string& target) {
  const std::string browser = platform::browserPath();
  if (browser.empty()) return std::string(pdfNoBrowser);
  const std::string temp = pdfTemp(target);

  // Each run has a profile of its own: the browser locks its profile, so two runs sharing one
  // would not both print. A fresh profile costs a few tens of milliseconds of a run.
  const std::string profiles = platform::joinPath(localDir(ctx.app), "print");
  platform::removeOlderThan(profiles, staleProfile);
  const std::string profile = platform::joinPath(profiles, newID());
  platform::makeDirs(profile, 0700);

  std::vector<std::string> argv = {
      browser,
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + profile,
      "--run-all-compositor-stages-before-draw",
      "--virtual-time-budget=8000",
      "--print-to-pdf=" + temp,
  };
  for (auto& s : platform::headlessSwitches()) argv.push_back(std::move(s));
  argv.emplace_back(address);
  auto end = platform::runWithDeadline(argv, ctx.pdfDeadline);
  platform::removeTree(profile);

  if (auto fault = runFault(end, temp)) {
    removeFile(temp);
    return std::string(*fault);
  }
  if (int err = platform::renameFile(temp, target)) {
    removeFile(temp);
    return "rename " + temp + " " + target + ": " + platform::errorText(err);
  }
  return std::nullopt;
}

Result pdfOperation(Context& ctx, const ApiRequest& req) {
  auto r = decodeJobRequest(req, JobName::read);
  if (!r) return Result::fail(std::string(badInput));
  BusyHold hold(ctx.lifetime);
  const std::string id = ctx.jobs->add(std::move(r->data), std::move(r->parts));
  if (platform::browserPath().empty()) return Result::fail(std::string(pdfNoBrowser));
  const std::string base = fitName(safeName(r->name, ctx.app.Title), ".pdf" + std::string(tempSuffix));
  auto target = claimPdf(*ctx.files, outputDir(ctx.app), base);
  if (!target) return Result::fail(std::string(saveFailedText));
  if (auto err = printPDF(ctx, "http://" + ctx.addr + "/kit?job=" + id, *target)) {
    removeFile(*target);
    return Result::fail(*err);
  }
  openFile(*target);
  return Result::of(json::Value{{"path", *target}});
}
