#pragma once
// A local HTTPS site for the site channel's tests, with certificates made by openssl at test time.
#include <chrono>
#include <memory>
#include <string>

#include "support/temp_dir.h"

// Certificates made once per test process: a CA, a site certificate it signed for 127.0.0.1, one
// it signed for another name, and a second CA that signed nothing here.
struct TestCerts {
  std::string ca, siteCert, siteKey, otherNameCert, otherNameKey, strangerCA;
};
const TestCerts& testCerts();

class HttpsSite {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    bool block = false;  // wait for release() before answering
    bool stall = false;  // send the headers and the first half of the body, then nothing until release()
  };

  explicit HttpsSite(const std::string& cert = testCerts().siteCert, const std::string& key = testCerts().siteKey);
  ~HttpsSite();
  HttpsSite(const HttpsSite&) = delete;
  HttpsSite& operator=(const HttpsSite&) = delete;

  // https://127.0.0.1:port
  const std::string& base() const;
  void set(const std::string& path, Reply reply);
  // Requests received for path so far.
  int count(const std::string& path);
  // The header of the last request for path.
  std::string lastHeader(const std::string& path, const std::string& name);
  // Waits until path has had n requests; false when that did not happen in time.
  bool waitForCount(const std::string& path, int n, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Lets blocked and stalled replies go on.
  void release();

 private:
  // The TLS server lives in the source file alone (see there).
  struct State;
  std::unique_ptr<State> s_;
};

// The address of a loopback port where nothing listens.
std::string deadAddress();
