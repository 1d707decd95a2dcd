/*
 * Turns a posted document into a print job and shows it: the operation stores the job in ctx.jobs
 * and opens a browser window on /kit with the job's id, and the page handler uses that id to fetch
 * the job and fill the page.
 */
#include "print/print_api.h"

#include <thread>

#include <httplib.h>

#include "base/browser_windows.h"
#include "base/context.h"
#include "base/pages.h"
#include "base/reply.h"
#include "exports/members.h"
#include "print/jobs.h"

std::optional<JobRequest> decodeJobRequest(const ApiRequest& req, JobName name) {
  auto body = RawMembers::of(req);
  JobRequest r;
  if (!body || !body->texts("parts", r.parts)) return std::nullopt;
  // The name is looked at just for JobName::read, so a wrongly typed one does not refuse a plain
  // print.
  if (name == JobName::read && !body->text("name", r.name)) return std::nullopt;
  if (auto data = body->raw("data")) r.data = std::string(*data);
  return r;
}

Result printOperation(Context& ctx, const ApiRequest& req) {
  auto r = decodeJobRequest(req, JobName::ignored);
  if (!r) return Result::fail(std::string(badInput));
  std::string id = ctx.jobs->add(std::move(r->data), std::move(r->parts));
  // The detached thread gets copies of app and url, since it may outlive this call.
  std::string url = "http://" + ctx.addr + "/kit?auto=1&job=" + id;
  // The reply does not wait for the browser to start.
  std::thread([app = ctx.app, url] { openApp(app, url, 1000, 800, true); }).detach();
  return Result::ok();
}

void kitPage(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto job = req.has_param("job") ? ctx.jobs->get(req.get_param_value("job")) : nullptr;
  if (!job) {
    writeRefusal(res, 404, kitGone);
    return;
  }
  // The print page runs no API call, so it never carries the token.
  writePage(res, fillPage(ctx.app, ctx.app.KitPage, job->data, job->parts));
}
