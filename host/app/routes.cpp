#include "app/routes.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "base/context.h"
#include "base/desktop.h"
#include "base/pages.h"
#include "base/reply.h"
#include "docx/docx_api.h"
#include "exports/exports_api.h"
#include "news/news_api.h"
#include "print/pdf.h"
#include "print/print_api.h"
#include "state/state_api.h"

namespace {

// Lets an action run at most once per interval; calls within it are dropped.
class Throttle {
 public:
  explicit Throttle(std::chrono::steady_clock::duration interval) : interval_(interval) {}
  bool allow() {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mu_);
    if (ran_ && now - last_ < interval_) return false;
    ran_ = true;
    last_ = now;
    return true;
  }

 private:
  std::mutex mu_;
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point last_;
  bool ran_ = false;
};

// Filled once, at the first request rather than at start: until a window asks for it, none of
// its texts is read into memory.
Page mainPage() {
  struct Filled {
    std::once_flag once;
    std::shared_ptr<const PageText> page;
  };
  auto filled = std::make_shared<Filled>();
  return [filled](Context& ctx, const httplib::Request&, httplib::Response& res) {
    std::call_once(filled->once, [&] {
      filled->page = std::make_shared<const PageText>(fillPageText(ctx.app, ctx.app.MainPage, std::nullopt, std::nullopt, ctx.token));
    });
    writePage(res, filled->page);
  };
}

void alive(Context&, const httplib::Request&, httplib::Response& res) { writeNoContent(res); }

// A page that asks for it in a loop opens one browser window a second, not one a request.
Page goSite() {
  auto opens = std::make_shared<Throttle>(std::chrono::seconds(1));
  return [opens](Context& ctx, const httplib::Request&, httplib::Response& res) {
    if (opens->allow()) openBrowser(ctx.app.Site + "/");  // the site's home page
    writeNoContent(res);
  };
}

Result ping(Context&, const ApiRequest&) { return Result::ok(); }

// Replies first and ends the process shortly after.
Result quit(Context& ctx, const ApiRequest&) {
  std::thread([end = ctx.quit] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    end();
  }).detach();
  return Result::ok();
}

}  // namespace

std::vector<Route> routeTable() {
  return {
      pageRoute("/", mainPage()),
      pageRoute("/alive", alive),
      pageRoute("/gosite", goSite()),
      pageRoute("/kit", kitPage),
      apiRoute("/api/ping", ping),
      apiRoute("/api/quit", quit),
      apiRoute("/api/state", readState),
      apiRoute("/api/accept", acceptTerms),
      apiRoute("/api/draft", saveDraft),
      apiRoute("/api/data", storeData),
      apiRoute("/api/backups", listBackupDays),
      apiRoute("/api/backupread", readBackup),
      apiRoute("/api/link", openLink),
      apiRoute("/api/news", newsOperation),
      apiRoute("/api/adseen", adSeenOperation),
      apiRoute("/api/docx", docxOperation),
      apiRoute("/api/csv", csvOperation),
      apiRoute("/api/backupfile", backupFileOperation),
      apiRoute("/api/folder", folderOperation),
      apiRoute("/api/print", printOperation),
      apiRoute("/api/pdf", pdfOperation),
  };
}
