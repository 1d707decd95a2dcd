/*
 * Fills the library's response for API results, refusals, HTML pages and empty replies. Both page
 * writers share one set of headers and differ in how the body is handed over. The refusal of a
 * whole connection is built from an ordinary response object and then turned into raw bytes.
 */
#include "base/reply.h"

#include "base/pages.h"
#include "json/text.h"
#include <httplib.h>

namespace {

void pageHeaders(httplib::Response& res) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
}

constexpr const char* htmlType = "text/html; charset=utf-8";

}  // namespace

void writeApi(httplib::Response& res, const Result& result) {
  std::string body;
  if (result.failed()) {
    res.status = result.conflict() ? 409 : 400;
    body = json::text(nlohmann::json{{"error", result.error()}});
  } else {
    res.status = 200;
    body = result.json() ? *result.json() : std::string("{\"ok\":true}");
  }
  body += '\n';
  res.set_header("Cache-Control", "no-store");
  if (result.tag()) res.set_header("ETag", "\"" + *result.tag() + "\"");
  res.set_content(body, "application/json; charset=utf-8");
}

void writeRefusal(httplib::Response& res, int status, std::string_view word) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(word) + "\n", "text/plain; charset=utf-8");
}

void writePage(httplib::Response& res, std::string_view page) {
  pageHeaders(res);
  res.set_content(std::string(page), htmlType);
}

void writePage(httplib::Response& res, std::shared_ptr<const PageText> page) {
  pageHeaders(res);
  // Taken before the capture below moves the pointer away.
  const std::size_t size = page->size();
  // The lambda shares ownership of the page, so its pieces live as long as the provider does. Each
  // call writes at most one run, cut to the length asked for, and the library calls again at the
  // next offset. An empty run returns false, which ends the transfer.
  res.set_content_provider(size, htmlType, [page = std::move(page)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::string_view run = page->runAt(offset).substr(0, length);
    return !run.empty() && sink.write(run.data(), run.size());
  });
}

void writeNoContent(httplib::Response& res) { res.status = 204; }

std::string connectionRefusal() {
  httplib::Response res;
  writeRefusal(res, 403, "forbidden");
  std::string out = "HTTP/1.1 403 Forbidden\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  // The length is written by hand since no server sends this response: "forbidden" and its line
  // feed give 10.
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n" + res.body;
  return out;
}
