#pragma once
// The one place where replies and their headers are written.
#include <memory>
#include <string>
#include <string_view>

#include "base/api.h"

namespace httplib {
struct Response;
}
class PageText;

// An API outcome: 400 (409 for a conflict) with {"error": text}, 200 with {"ok": true} or with
// the result; a tagged one carries its revision as the ETag.
void writeApi(httplib::Response& res, const Result& result);
// A plain-text refusal: the word and a line feed.
void writeRefusal(httplib::Response& res, int status, std::string_view word);
// An HTML page, never cached nor framed.
void writePage(httplib::Response& res, std::string_view page);
// The same for a page kept in pieces, written piece by piece without joining them.
void writePage(httplib::Response& res, std::shared_ptr<const PageText> page);
// 204 with no body.
void writeNoContent(httplib::Response& res);
// The whole reply written on a connection that is refused before any request on it is read:
// 403 "forbidden", and the connection ends.
std::string connectionRefusal();
