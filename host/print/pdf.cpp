#include "print/pdf.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/appinfo.h"
#include "app/desktop.h"
#include "app/lifetime.h"
#include "app/process.h"
#include "app/router.h"
#include "app/storage.h"
#include "app/windows.h"
#include "exports/exports_api.h"
#include "exports/newfile.h"
#include "platform/files.h"
#include "platform/fs_path.h"
#include "platform/platform.h"
#include "print/jobs.h"
#include "print/print_api.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tempSuffix = ".part.pdf";
// A profile left by a host that ended during a run is removed by a later run.
constexpr auto staleProfile = std::chrono::hours(1);

std::atomic<std::chrono::milliseconds::rep> deadlineMs{pdfDeadline.count()};

// Holds the host open while an export runs, on every way out.
struct BusyHold {
  BusyHold() { setBusy(1); }
  ~BusyHold() { setBusy(-1); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
};

void pruneProfiles(const std::string& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(platform::fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code timeErr;
    auto when = it->last_write_time(timeErr);
    std::error_code ignored;
    if (!timeErr && now - when > staleProfile) fs::remove_all(it->path(), ignored);
  }
}

// Today's header and size: what any page printed at all leaves.
bool looksLikePdf(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(platform::fsPath(path), ec);
  if (ec || size < pdfMinBytes) return false;
  std::ifstream in(platform::fsPath(path), std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "%PDF-";
}

bool pdfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// A file cut short (a full disk, a browser that ended mid-write) lacks the end-of-file marker
// that a finished one closes with; white space may follow it.
bool endsWithEofMarker(const std::string& path) {
  constexpr std::string_view marker = "%%EOF";
  constexpr std::streamoff tailBytes = 1024;
  std::ifstream in(platform::fsPath(path), std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  const std::streamoff from = size > tailBytes ? size - tailBytes : 0;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  if (!in.seekg(from) || !in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return false;
  while (!tail.empty() && pdfSpace(tail.back())) tail.pop_back();
  return tail.ends_with(marker);
}

// Why a finished run's file cannot be kept, or nothing when it can.
std::optional<std::string_view> runFault(platform::RunEnd end, const std::string& temp) {
  // A run stopped at the deadline may have left a file that only looks finished.
  if (end == platform::RunEnd::deadline || end == platform::RunEnd::notStarted || !looksLikePdf(temp))
    return pdfFailed;
  if (end != platform::RunEnd::exited || !endsWithEofMarker(temp)) return saveFailed;
  return std::nullopt;
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(platform::fsPath(path), ignored);
}

}  // namespace

void setPdfDeadline(std::chrono::milliseconds deadline) {
  deadlineMs = deadline.count() > 0 ? deadline.count() : pdfDeadline.count();
}

std::string pdfTemp(const std::string& target) { return target + std::string(tempSuffix); }

std::optional<std::string> claimPdf(const std::string& dir, const std::string& base) {
  return claimName(dir, base, ".pdf", [](const std::string& path) {
    auto got = writeNewFile(path, "");
    if (got != NewFile::written) return got;
    // A file already there under the temporary name is someone else's: take the next name.
    auto temp = writeNewFile(pdfTemp(path), "");
    if (temp != NewFile::written) removeFile(path);
    return temp;
  });
}

std::optional<std::string> printPDF(std::string_view address, const std::string& target) {
  const std::string browser = edgePath();
  if (browser.empty()) return std::string(pdfNoBrowser);
  const std::string temp = pdfTemp(target);

  // Each run has a profile of its own: the browser locks its profile, so two runs sharing one
  // would not both print. A fresh profile costs a few tens of milliseconds of a run.
  const std::string profiles = platform::joinPath(localDir(), "print");
  pruneProfiles(profiles);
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
  auto end = platform::runWithDeadline(argv, std::chrono::milliseconds(deadlineMs.load()));
  std::error_code ignored;
  fs::remove_all(platform::fsPath(profile), ignored);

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

Result pdfOperation(const ApiRequest& req) {
  auto r = decodeJobRequest(req, JobName::read);
  if (!r) return Result::fail(std::string(badInput));
  BusyHold hold;
  const std::string id = addJob(std::move(r->data), std::move(r->parts));
  if (edgePath().empty()) return Result::fail(std::string(pdfNoBrowser));
  const std::string base = fitName(safeName(r->name, appInfo().Title), ".pdf" + std::string(tempSuffix));
  auto target = claimPdf(outputDir(), base);
  if (!target) return Result::fail(std::string(saveFailed));
  if (auto err = printPDF("http://" + listenAddr() + "/kit?job=" + id, *target)) {
    removeFile(*target);
    return Result::fail(*err);
  }
  openFile(*target);
  return Result::of(json::Value{{"path", *target}});
}

void addPdfRoutes(Router& router) { router.api("/api/pdf", pdfOperation); }
