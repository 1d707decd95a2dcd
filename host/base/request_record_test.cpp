/*
 * Checks how header fields become a length and a framing flag, and how long a record stays tied to
 * its request. Requests are built by hand, without a server. The record is thread-local, so each
 * test ends it before its request goes out of scope.
 */
#include "base/request_record.h"

#include <gtest/gtest.h>

#include <limits>

#include <httplib.h>

namespace {
constexpr std::uint64_t unreadable = std::numeric_limits<std::uint64_t>::max();
}

// Length and framing are judged apart: with chunked encoding or a repeated Content-Length the 7 is
// still read, but the body is not framed by it. An unreadable length fails both.
TEST(RequestRecord, TheLengthAndWhetherItFramesTheBody) {
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::uint64_t length;
    bool framed;
  } cases[] = {
      {"no length", {}, 0, true},
      {"a length", {{"Content-Length", "41943040"}}, 41943040, true},
      {"fifteen digits", {{"Content-Length", "999999999999999"}}, 999999999999999, true},
      {"sixteen digits", {{"Content-Length", "1000000000000000"}}, unreadable, false},
      {"a sign", {{"Content-Length", "+5"}}, unreadable, false},
      {"white space inside", {{"Content-Length", "1 2"}}, unreadable, false},
      {"chunked", {{"Transfer-Encoding", "chunked"}}, 0, false},
      {"chunked with a length", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "7"}}, 7, false},
      {"two lengths", {{"Content-Length", "7"}, {"Content-Length", "7"}}, 7, false},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.headers = c.headers;
    const RequestRecord& r = newRecord(req);
    EXPECT_EQ(r.length, c.length) << c.what;
    EXPECT_EQ(r.framed, c.framed) << c.what;
    endRecord();
  }
}

TEST(RequestRecord, ReadOnceForItsRequestAndForgottenAfterIt) {
  httplib::Request req;
  req.headers = {{"Content-Length", "3"}};
  RequestRecord& first = newRecord(req);
  first.routed = true;
  // Changes the header under the existing record: a second reading would give 4 and clear routed.
  req.headers = {{"Content-Length", "4"}};
  EXPECT_EQ(recordOf(req).length, 3u) << "the header is not read again";
  EXPECT_TRUE(recordOf(req).routed);
  endRecord();
  // The next request may stand at the same address: it gets a record of its own.
  EXPECT_EQ(recordOf(req).length, 4u);
  EXPECT_FALSE(recordOf(req).routed);
  endRecord();
}
