// The program's copy of the HTTP library has no TLS (its one HTTPS call goes through libcurl),
// and this test site needs it. So this file compiles a copy of its own with OpenSSL, under a
// namespace of its own: the two copies' classes differ, and in one test program they must not
// share names. Nothing before this may include the library's header.
#define CPPHTTPLIB_OPENSSL_SUPPORT
// Serves chosen replies over HTTPS on a loopback port, with certificates made by the openssl
// command. testCerts creates the authorities and the site certificates once. An HttpsSite answers
// on its own thread, and its handler counts every GET request and notes its headers before looking
// up the reply, which a test registers with set(). Tests and handler meet in State, whose mutex
// guards the replies, counts, headers and the released flag, and whose condition variable
// announces both new requests and the release.
#define httplib tls_httplib
#include <httplib.h>
#undef httplib

#include "support/https_site.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace {

void run(const std::vector<std::string>& argv) {
  // argv[1] is the openssl subcommand, which makes the message say which stage failed.
  if (platform::runAndWait(argv, 60000) != 0) throw std::runtime_error("openssl failed: " + argv[1]);
}

// A key and a certificate request; returns the request's path.
std::string request(const TempDir& dir, const std::string& name, const std::string& subject) {
  // With -nodes the key is stored unencrypted, so that neither signing nor the server asks for a
  // passphrase.
  run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir.file(name + ".key"), "-out", dir.file(name + ".csr"), "-subj", subject});
  return dir.file(name + ".csr");
}

void makeCA(const TempDir& dir, const std::string& name) {
  // Self-signed. The two extensions mark the certificate as an authority that may sign others,
  // which a strict verifier demands of an issuer.
  run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       dir.file(name + ".key"), "-out", dir.file(name + ".pem"), "-days", "2", "-subj", "/CN=" + name,
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

void makeLeaf(const TempDir& dir, const std::string& name, const std::string& altName, int serial) {
  std::string csr = request(dir, name, "/CN=" + name);
  // Clients check the address against the alternative name, which is added at signing time through
  // this file; the request carries only the subject.
  writeFile(dir.file(name + ".ext"), "subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\n");
  run({"openssl", "x509", "-req", "-in", csr, "-CA", dir.file("ca.pem"), "-CAkey", dir.file("ca.key"), "-set_serial",
       std::to_string(serial), "-days", "2", "-extfile", dir.file(name + ".ext"), "-out", dir.file(name + ".pem")});
}

}  // namespace

const TestCerts& testCerts() {
  // Static and declared before certs, so the folder is there when the certificates are made and is
  // destroyed only at process end; the returned paths depend on it.
  static TempDir dir;
  static TestCerts certs = [] {
    makeCA(dir, "ca");
    makeCA(dir, "stranger");
    // Signing reads ca.pem and ca.key, so the authority has to exist first. The serials differ
    // because one issuer must not use the same number twice.
    makeLeaf(dir, "site", "IP:127.0.0.1", 1);
    makeLeaf(dir, "elsewhere", "DNS:elsewhere.example", 2);
    return TestCerts{dir.file("ca.pem"),        dir.file("site.pem"),    dir.file("site.key"),
                     dir.file("elsewhere.pem"), dir.file("elsewhere.key"), dir.file("stranger.pem")};
  }();
  return certs;
}

struct HttpsSite::State {
  State(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
  tls_httplib::SSLServer server;
  std::thread thread;
  std::string base;
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, Reply> replies;
  std::map<std::string, int> counts;
  std::map<std::string, tls_httplib::Headers> last;
  bool released = false;
};

HttpsSite::HttpsSite(const std::string& cert, const std::string& key) : s_(std::make_unique<State>(cert, key)) {
  State& st = *s_;
  if (!st.server.is_valid()) throw std::runtime_error("test site has no usable certificate");
  st.server.Get(".*", [&st](const tls_httplib::Request& req, tls_httplib::Response& res) {
    Reply r;
    {
      std::unique_lock lock(st.mu);
      ++st.counts[req.path];
      st.last[req.path] = req.headers;
      // Wakes waitForCount as soon as the request has arrived, before any reply; a blocked request
      // is therefore already counted.
      st.cv.notify_all();
      auto it = st.replies.find(req.path);
      if (it == st.replies.end()) {
        res.status = 404;
        return;
      }
      // Copied under the lock, since set() may replace the entry while this handler waits or
      // sends.
      r = it->second;
      // The stand-in for a site that hangs; released at the end of every test at the latest.
      if (r.block) st.cv.wait_for(lock, std::chrono::seconds(60), [&st] { return st.released; });
    }
    res.status = r.status;
    if (!r.stall) {
      res.set_content(r.body, "application/json");
      return;
    }
    std::string half = r.body.substr(0, r.body.size() / 2);
    // The full length is announced but only half is delivered: for a body of 10 bytes the client
    // gets 5 and waits for the rest. The library then asks again at offset 5, where the provider
    // waits for the release and returns false, which breaks off the reply. The half is captured by
    // value because the handler has returned by then.
    res.set_content_provider(r.body.size(), "application/json",
                             [&st, half](std::size_t offset, std::size_t, tls_httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(half.data(), half.size());
                                 return true;
                               }
                               std::unique_lock lock(st.mu);
                               st.cv.wait_for(lock, std::chrono::seconds(60), [&st] { return st.released; });
                               return false;
                             });
  });
  // Binding here rather than on the thread makes the port known, and base complete, before the
  // constructor returns.
  int port = st.server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("test site cannot listen");
  st.base = "https://127.0.0.1:" + std::to_string(port);
  st.thread = std::thread([&st] { st.server.listen_after_bind(); });
}

HttpsSite::~HttpsSite() {
  // Release comes first: a handler still waiting would otherwise hold up the join for as much as
  // 60 seconds.
  release();
  s_->server.stop();
  s_->thread.join();
}

const std::string& HttpsSite::base() const { return s_->base; }

void HttpsSite::set(const std::string& path, Reply reply) {
  std::lock_guard lock(s_->mu);
  s_->replies[path] = std::move(reply);
}

int HttpsSite::count(const std::string& path) {
  std::lock_guard lock(s_->mu);
  // Indexing inserts a zero for a path not seen yet, so even this reading needs the lock.
  return s_->counts[path];
}

std::string HttpsSite::lastHeader(const std::string& path, const std::string& name) {
  std::lock_guard lock(s_->mu);
  auto& headers = s_->last[path];
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool HttpsSite::waitForCount(const std::string& path, int n, std::chrono::milliseconds limit) {
  std::unique_lock lock(s_->mu);
  // The condition is tested before sleeping, so requests that came in earlier count as well.
  return s_->cv.wait_for(lock, limit, [&] { return s_->counts[path] >= n; });
}

void HttpsSite::release() {
  std::lock_guard lock(s_->mu);
  // The flag is not set back, so replies marked block or stall no longer wait after this.
  s_->released = true;
  s_->cv.notify_all();
}

std::string deadAddress() {
  // Bind a port and close it again: nothing listens there afterwards.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the system picks a free one, which getsockname then
  // reports.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}
