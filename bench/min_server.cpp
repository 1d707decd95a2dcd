// The anchor of the start-up benchmark: the smallest server of the same HTTP library on the
// program's port, answering /alive with 204; with TIKORA_MIN_CURL also linked to libcurl and
// calling it once at start, as a program that loads it up front does.
#include <httplib.h>
#ifdef TIKORA_MIN_CURL
#include <curl/curl.h>
#endif

int main() {
#ifdef TIKORA_MIN_CURL
  curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
  httplib::Server server;
  server.Get("/alive", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  return server.listen("127.0.0.1", 47925) ? 0 : 1;
}
