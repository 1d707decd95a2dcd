#include "print/print_api.h"

#include <thread>

#include <httplib.h>

#include "app/appinfo.h"
#include "app/pages.h"
#include "app/process.h"
#include "app/reply.h"
#include "app/router.h"
#include "app/windows.h"
#include "exports/members.h"
#include "print/jobs.h"

std::optional<JobRequest> decodeJobRequest(const ApiRequest& req, JobName name) {
  auto body = RawMembers::of(req);
  JobRequest r;
  if (!body || !body->texts("parts", r.parts)) return std::nullopt;
  if (name == JobName::read && !body->text("name", r.name)) return std::nullopt;
  if (auto data = body->raw("data")) r.data = std::string(*data);
  return r;
}

Result printOperation(const ApiRequest& req) {
  auto r = decodeJobRequest(req, JobName::ignored);
  if (!r) return Result::fail(std::string(badInput));
  std::string id = addJob(std::move(r->data), std::move(r->parts));
  std::string url = "http://" + listenAddr() + "/kit?auto=1&job=" + id;
  // The reply does not wait for the browser to start.
  std::thread([url] { openApp(url, 1000, 800, true); }).detach();
  return Result::ok();
}

void kitPage(const httplib::Request& req, httplib::Response& res) {
  auto job = req.has_param("job") ? getJob(req.get_param_value("job")) : nullptr;
  if (!job) {
    writeRefusal(res, 404, kitGone);
    return;
  }
  // The print page runs no API call, so it never carries the token.
  writePage(res, fillPage(appInfo().KitPage, job->data, job->parts, PageToken::none));
}

void addPrintRoutes(Router& router) {
  router.api("/api/print", printOperation);
  router.page("/kit", kitPage);
}
