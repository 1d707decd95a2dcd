// HTTPS GET on Linux through libcurl, with the system's TLS stack and CA store. libcurl and the
// libraries it brings are loaded on the first call, not at start: most runs never reach the site
// before the window is up, and each loaded library costs start-up time and memory.
#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

#include "platform/platform.h"

namespace platform {

namespace {

// The few functions of libcurl used here, from the library loaded at run time.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  bool loaded() const {
    return globalInit && easyInit && easyCleanup && setopt && getinfo && perform && strerror && slistAppend &&
           slistFreeAll;
  }
};

template <typename F>
void bind(void* lib, F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(lib, name));
}

// libcurl, loaded and set up once for the process; nullptr when it is not installed. Global
// set-up is not safe to race with other threads' first transfer, so it happens here, once.
const Curl* curl() {
  static const Curl* lib = []() -> const Curl* {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static Curl c;
    bind(h, c.globalInit, "curl_global_init");
    bind(h, c.easyInit, "curl_easy_init");
    bind(h, c.easyCleanup, "curl_easy_cleanup");
    bind(h, c.setopt, "curl_easy_setopt");
    bind(h, c.getinfo, "curl_easy_getinfo");
    bind(h, c.perform, "curl_easy_perform");
    bind(h, c.strerror, "curl_easy_strerror");
    bind(h, c.slistAppend, "curl_slist_append");
    bind(h, c.slistFreeAll, "curl_slist_free_all");
    if (!c.loaded() || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;  // the library stays loaded for the life of the process
  }();
  return lib;
}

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
  curl()->getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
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
  void operator()(CURL* h) const { curl()->easyCleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl()->slistFreeAll(l); }
};

}  // namespace

HttpsReply httpsGet(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                    std::chrono::milliseconds overall, std::size_t maxBody, std::string_view caBundle) {
  HttpsReply reply;
  const Curl* lib = curl();
  if (!lib) {
    reply.error = "libcurl.so.4 could not be loaded";
    return reply;
  }
  std::unique_ptr<CURL, EasyDeleter> h(lib->easyInit());
  if (!h) {
    reply.error = "no HTTP client";
    return reply;
  }
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const auto& [name, value] : headers) {
    std::string line = name + ": " + value;
    curl_slist* next = lib->slistAppend(list.get(), line.c_str());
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
  lib->setopt(c, CURLOPT_URL, address.c_str());
  lib->setopt(c, CURLOPT_HTTPGET, 1L);
  lib->setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  lib->setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  lib->setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) lib->setopt(c, CURLOPT_CAINFO, ca.c_str());
  // Signals for the resolver's time-out are unsafe in a threaded server.
  lib->setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(overall.count()));
  if (list) lib->setopt(c, CURLOPT_HTTPHEADER, list.get());
  lib->setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  lib->setopt(c, CURLOPT_WRITEDATA, &t);
  lib->setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  CURLcode rc = lib->perform(c);
  long code = 0;
  lib->getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped)) {
    reply.ok = true;
    reply.status = static_cast<int>(code);
    if (reply.status != 200) reply.body.clear();
    return reply;
  }
  reply.body.clear();
  reply.truncated = false;
  reply.error = errbuf[0] ? std::string(errbuf) : std::string(lib->strerror(rc));
  return reply;
}

}  // namespace platform
