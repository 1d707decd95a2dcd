/*
 * Parses a request's length and framing and keeps them in one slot per thread. The slot is matched
 * to a request by address alone, so it must be cleared before another request can take that
 * address.
 */
#include "base/request_record.h"

#include <limits>
#include <string>

#include <httplib.h>

namespace {

constexpr std::size_t lengthDigits = 15;  // more than any body the host reads

RequestRecord read(const httplib::Request& req) {
  RequestRecord r;
  r.request = &req;
  const std::string length = req.get_header_value("Content-Length");
  // At most 15 digits keep the value under 10^15, so the sum below cannot overflow.
  bool readable = length.size() <= lengthDigits;
  for (char c : length) {
    if (c < '0' || c > '9') readable = false;
    if (!readable) break;
    r.length = r.length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Drops the partial value: "1 2" has left 1 here.
  if (!readable) r.length = std::numeric_limits<std::uint64_t>::max();
  r.framed = readable && !req.has_header("Transfer-Encoding") && req.get_header_value_count("Content-Length") <= 1;
  return r;
}

thread_local RequestRecord current;

}  // namespace

RequestRecord& newRecord(const httplib::Request& req) {
  current = read(req);
  return current;
}

RequestRecord& recordOf(const httplib::Request& req) { return current.request == &req ? current : newRecord(req); }

void endRecord() { current = RequestRecord{}; }
