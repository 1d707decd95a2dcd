// HTTPS GET on Linux through libcurl, with the system's TLS stack and CA store.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace platform {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  std::size_t maxBody = 0;
  HttpsReply* reply = nullptr;
  bool stopped = false;  // we ended the transfer on purpose: wrong status or body limit
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) {
    t->stopped = true;
    return 0;  // returning short aborts the transfer: the body of another status is not read
  }
  std::size_t room = t->maxBody - t->reply->body.size();
  if (n > room) {
    t->reply->body.append(data, room);
    t->reply->truncated = true;
    t->stopped = true;
    return 0;
  }
  t->reply->body.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpsReply httpsGet(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                    std::chrono::milliseconds overall, std::size_t maxBody, std::string_view caBundle) {
  // Global set-up is not safe to race with other threads' first transfer.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpsReply reply;
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) {
    reply.error = "no HTTP client";
    return reply;
  }
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const auto& [name, value] : headers) {
    std::string line = name + ": " + value;
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) {
      reply.error = "out of memory";
      return reply;
    }
    list.release();
    list.reset(next);
  }

  Transfer t{h.get(), maxBody, &reply, false};
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string address(url);
  std::string ca(caBundle);
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  // Signals for the resolver's time-out are unsafe in a threaded server.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(overall.count()));
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  CURLcode rc = curl_easy_perform(c);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped)) {
    reply.ok = true;
    reply.status = static_cast<int>(code);
    if (reply.status != 200) reply.body.clear();
    return reply;
  }
  reply.body.clear();
  reply.truncated = false;
  reply.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  return reply;
}

}  // namespace platform
