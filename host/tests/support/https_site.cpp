#include "support/https_site.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "platform/platform.h"

namespace {

void run(const std::vector<std::string>& argv) {
  if (platform::runAndWait(argv, 60000) != 0) throw std::runtime_error("openssl failed: " + argv[1]);
}

// A key and a certificate request; returns the request's path.
std::string request(const TempDir& dir, const std::string& name, const std::string& subject) {
  run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir.file(name + ".key"), "-out", dir.file(name + ".csr"), "-subj", subject});
  return dir.file(name + ".csr");
}

void makeCA(const TempDir& dir, const std::string& name) {
  run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir.file(name + ".key"), "-out", dir.file(name + ".pem"), "-days", "2", "-subj", "/CN=" + name,
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

void makeLeaf(const TempDir& dir, const std::string& name, const std::string& altName, int serial) {
  std::string csr = request(dir, name, "/CN=" + name);
  writeFile(dir.file(name + ".ext"), "subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\n");
  run({"openssl", "x509", "-req", "-in", csr, "-CA", dir.file("ca.pem"), "-CAkey", dir.file("ca.key"), "-set_serial",
       std::to_string(serial), "-days", "2", "-extfile", dir.file(name + ".ext"), "-out", dir.file(name + ".pem")});
}

}  // namespace

const TestCerts& testCerts() {
  static TempDir dir;
  static TestCerts certs = [] {
    makeCA(dir, "ca");
    makeCA(dir, "stranger");
    makeLeaf(dir, "site", "IP:127.0.0.1", 1);
    makeLeaf(dir, "elsewhere", "DNS:elsewhere.example", 2);
    return TestCerts{dir.file("ca.pem"),        dir.file("site.pem"),    dir.file("site.key"),
                     dir.file("elsewhere.pem"), dir.file("elsewhere.key"), dir.file("stranger.pem")};
  }();
  return certs;
}

HttpsSite::HttpsSite(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str()) {
  if (!server_.is_valid()) throw std::runtime_error("test site has no usable certificate");
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      std::unique_lock lock(mu_);
      ++counts_[req.path];
      last_[req.path] = req.headers;
      cv_.notify_all();
      auto it = replies_.find(req.path);
      if (it == replies_.end()) {
        res.status = 404;
        return;
      }
      r = it->second;
      // The stand-in for a site that hangs; released at the end of every test at the latest.
      if (r.block) cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }
    res.status = r.status;
    if (!r.stall) {
      res.set_content(r.body, "application/json");
      return;
    }
    std::string half = r.body.substr(0, r.body.size() / 2);
    res.set_content_provider(r.body.size(), "application/json",
                             [this, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(half.data(), half.size());
                                 return true;
                               }
                               std::unique_lock lock(mu_);
                               cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
                               return false;
                             });
  });
  int port = server_.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("test site cannot listen");
  base_ = "https://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

HttpsSite::~HttpsSite() {
  release();
  server_.stop();
  thread_.join();
}

void HttpsSite::set(const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  replies_[path] = std::move(reply);
}

int HttpsSite::count(const std::string& path) {
  std::lock_guard lock(mu_);
  return counts_[path];
}

std::string HttpsSite::lastHeader(const std::string& path, const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = last_[path].find(name);
  return it == last_[path].end() ? std::string() : it->second;
}

bool HttpsSite::waitForCount(const std::string& path, int n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return counts_[path] >= n; });
}

void HttpsSite::release() {
  std::lock_guard lock(mu_);
  released_ = true;
  cv_.notify_all();
}

std::string deadAddress() {
  // Bind a port and close it again: nothing listens there afterwards.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}
