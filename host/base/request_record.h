#pragma once
// What the host reads from a request's header, once, for the server and the router alike.
#include <cstdint>

namespace httplib {
struct Request;
}
struct Route;

struct RequestRecord {
  const httplib::Request* request = nullptr;  // the request it was read from
  // Content-Length: 0 when absent, past every limit when it is no number.
  std::uint64_t length = 0;
  // Whether the length alone says where the body ends: no Transfer-Encoding, one readable
  // Content-Length at most.
  bool framed = false;
  const Route* route = nullptr;  // the row of the request's path, once the router found it
  bool routed = false;
};

// Reads the record of the request this thread now serves.
RequestRecord& newRecord(const httplib::Request& req);
// The record of the request this thread serves: the one read for it, or read now.
RequestRecord& recordOf(const httplib::Request& req);
// Forgets the record once its request is answered: the next request may have the same address.
void endRecord();
