#include "base/server.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include "base/context.h"
#include "base/reply.h"
#include "base/request_record.h"
#include "base/worker_pool.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t headerCap = 64 * 1024;  // a longer request header ends its connection
constexpr std::size_t drainCap = 1 << 20;     // bytes read and dropped before a close
constexpr auto drainTime = std::chrono::seconds(2);
constexpr std::size_t waitingCap = 512;  // connections held at once; the oldest gives way
constexpr std::size_t acceptsPerRound = 64;
constexpr auto descriptorPause = std::chrono::milliseconds(100);
// A body gets the header's time for each whole MiB it holds, and once more; past the cap, no
// request is read at all, so the time is bounded.
constexpr std::uint64_t bodyTimeUnit = 1 << 20;
constexpr std::uint64_t bodyTimeCap = std::uint64_t{128} << 20;
// Requests without a body and signs of life have workers of their own, so that slow bodies
// never delay a page and nothing delays a sign of life. Each kind starts its workers as
// requests need them, up to its cap.
constexpr std::size_t pageWorkers = 64;
constexpr std::size_t lifeWorkers = 4;

int toMs(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

// Milliseconds from now to t for a wait; -1 (no limit) for the end of time.
int msUntil(Clock::time_point t, Clock::time_point now) {
  if (t == Clock::time_point::max()) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(t - now, Clock::duration::zero())).count());
}

// The time a request body of `bytes` may take to arrive.
std::chrono::milliseconds bodyTime(std::chrono::milliseconds headerTime, std::uint64_t bytes) {
  return headerTime * static_cast<long>(1 + std::min(bytes, bodyTimeCap) / bodyTimeUnit);
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The value of the first header line named `name` in a whole request header.
std::string_view headerValue(std::string_view header, std::string_view name) {
  for (std::size_t at = header.find("\r\n"); at != std::string_view::npos && at + 2 < header.size();) {
    std::size_t start = at + 2, end = header.find("\r\n", start);
    if (end == std::string_view::npos || end == start) break;
    std::string_view line = header.substr(start, end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameLetters(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return value;
    }
    at = end;
  }
  return {};
}

enum class Lane { life, page, body };

// The workers for a request by its whole header: a window's sign of life (a bodiless GET of
// /alive addressed to the served address), another request without a body, or one with a body.
Lane laneOf(std::string_view header, const std::string& servedAddr) {
  static constexpr std::string_view life = "GET /alive HTTP/1.1\r\n";
  auto length = headerValue(header, "Content-Length");
  if (!headerValue(header, "Transfer-Encoding").empty() || (!length.empty() && length != "0")) return Lane::body;
  return header.starts_with(life) && headerValue(header, "Host") == servedAddr ? Lane::life : Lane::page;
}

}  // namespace

// One client connection: its socket and what arrived on it that no request has read yet.
struct HostServer::Connection {
  int sock;
  std::string in;
  std::size_t scanned = 0;  // how much of `in` is known to hold no header end
  Clock::time_point deadline;
  bool closing = false;
  std::size_t dropped = 0;

  explicit Connection(int s) : sock(s) {}
  ~Connection() { platform::closeSocket(sock); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool headerIn() {
    static constexpr std::string_view end = "\r\n\r\n";
    std::size_t from = scanned < end.size() ? 0 : scanned - (end.size() - 1);
    if (in.find(end, from) != std::string::npos) return true;
    scanned = in.size();
    return false;
  }

  // Reads what has arrived; false when the connection is to end now.
  bool take() {
    char buf[4096];
    for (;;) {
      if (!closing && headerIn()) return true;  // the rest is the worker's to read
      long n = platform::receiveNow(sock, buf, sizeof buf);
      if (n == -2) return true;
      if (n <= 0) return false;
      if (closing) {
        dropped += static_cast<std::size_t>(n);
        if (dropped > drainCap) return false;
      } else {
        in.append(buf, static_cast<std::size_t>(n));
        if (in.size() > headerCap && !headerIn()) return false;
      }
    }
  }

  // Sends nothing more and waits a little for the peer to finish, so that what it still sends
  // does not reset the connection before it has read the reply.
  void close() {
    platform::endSending(sock);
    closing = true;
    in.clear();
    deadline = Clock::now() + drainTime;
  }
};

namespace {

// The request stream of one connection for the library: first what the waiting thread read,
// then the socket. It counts what the library reads, to tell whether the body was read in full,
// and ends the body's reads at one deadline for the whole body, however steadily it trickles.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(std::string& in, int sock, std::chrono::milliseconds readTime, int writeMs)
      : in_(in), sock_(sock), readTime_(readTime), writeMs_(writeMs) {}
  ~ConnectionStream() override { in_.erase(0, pos_); }

  bool is_readable() const override { return true; }  // read() keeps its own time limit
  bool is_writable() const override { return true; }  // and so does write()

  ssize_t read(char* ptr, size_t size) override {
    ssize_t n;
    if (pos_ < in_.size()) {
      n = static_cast<ssize_t>(std::min(size, in_.size() - pos_));
      std::copy_n(in_.data() + pos_, n, ptr);
      pos_ += static_cast<std::size_t>(n);
    } else {
      int waitMs = static_cast<int>(readTime_.count());
      if (headerEnd_) {
        auto deadline = bodyStart_ + bodyTime(readTime_, std::max(bodyLength_, read_ - *headerEnd_));
        auto now = Clock::now();
        if (now >= deadline) return -1;
        waitMs = std::min(waitMs, msUntil(deadline, now));
      }
      n = platform::receiveWithin(sock_, ptr, size, waitMs);
    }
    if (n > 0) read_ += static_cast<std::uint64_t>(n);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override { return platform::sendWithin(sock_, ptr, size, writeMs_); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return sock_; }

  // Called once the header is read: what the body will be.
  void headerRead(const httplib::Request& req) {
    headerEnd_ = read_;
    bodyStart_ = Clock::now();
    const RequestRecord& rec = newRecord(req);
    known_ = rec.framed;
    bodyLength_ = known_ ? rec.length : 0;
  }
  // Whether the library has read the request's header and its whole body, and nothing else.
  bool bodyRead() const { return known_ && headerEnd_ && read_ == *headerEnd_ + bodyLength_; }

 private:
  std::string& in_;
  std::size_t pos_ = 0;
  int sock_;
  std::chrono::milliseconds readTime_;
  int writeMs_;
  std::uint64_t read_ = 0, bodyLength_ = 0;
  std::optional<std::uint64_t> headerEnd_;  // set once the header is read
  Clock::time_point bodyStart_;
  bool known_ = false;
};

// The stream of the request this worker is serving, for the reply's Connection header.
thread_local const ConnectionStream* current = nullptr;

}  // namespace

HostServer::HostServer(Context& ctx) : ctx_(ctx), refusal_(connectionRefusal()) {
  platform::socketPair(wakeIn_, wakeOut_);
  // The reply tells the client when the connection ends after it; the library calls this
  // just before it writes the reply's header.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (current && !current->bodyRead()) {
      res.headers.erase("Keep-Alive");
      res.set_header("Connection", "close");
    }
  });
}

HostServer::~HostServer() {
  if (wakeIn_ >= 0) platform::closeSocket(wakeIn_);
  if (wakeOut_ >= 0) platform::closeSocket(wakeOut_);
}

bool HostServer::bindLoopback(int port) {
  if (!bind_to_port("127.0.0.1", port)) return false;
  widenQueue();
  return true;
}

int HostServer::bindLoopbackAnyPort() {
  int port = bind_to_any_port("127.0.0.1");
  if (port > 0) widenQueue();
  return port > 0 ? port : -1;
}

void HostServer::widenQueue() { platform::widenListenQueue(static_cast<int>(svr_sock_)); }

void HostServer::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake();
}

void HostServer::wake() { platform::sendWithin(wakeOut_, "w", 1, 0); }

bool HostServer::serve() {
  const int listener = static_cast<int>(svr_sock_);
  if (listener < 0 || wakeIn_ < 0) return false;
  std::unique_ptr<httplib::TaskQueue> workers(new_task_queue ? new_task_queue() : new WorkerPool(8));
  WorkerPool pages(pageWorkers), lives(lifeWorkers);
  serving_ = true;

  std::vector<std::unique_ptr<Connection>> waiting;
  std::vector<int> socks;
  std::vector<char> ready;
  Clock::time_point listenerPause{};
  bool failed = false;
  while (!failed) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) break;
      for (auto& c : returned_) waiting.push_back(std::move(c));
      returned_.clear();
    }
    auto now = Clock::now();
    // Hand on every complete header; end what is past its time.
    std::erase_if(waiting, [&](std::unique_ptr<Connection>& c) {
      if (!c->closing && c->headerIn()) {
        Lane lane = laneOf(c->in, ctx_.addr);
        if (lane == Lane::life) ctx_.lifetime.seen();  // the window is there even while every worker is held
        httplib::TaskQueue& queue = lane == Lane::life ? lives : lane == Lane::page ? pages : *workers;
        Connection* raw = c.release();
        queue.enqueue([this, raw] { serveRequest(std::unique_ptr<Connection>(raw)); });
        return true;
      }
      return now >= c->deadline;
    });

    // Waits for the wake-up socket, the listener and every waiting connection, in this order.
    bool listening = now >= listenerPause;
    auto next = listening ? Clock::time_point::max() : listenerPause;
    socks.assign({wakeIn_, listening ? listener : -1});
    for (auto& c : waiting) {
      socks.push_back(c->sock);
      next = std::min(next, c->deadline);
    }
    platform::waitForInput(socks, msUntil(next, now), ready);
    if (ready[0]) {
      char buf[64];
      while (platform::receiveNow(wakeIn_, buf, sizeof buf) > 0) {
      }
    }
    for (std::size_t i = 0; i < waiting.size(); ++i)
      if (ready[i + 2] && !waiting[i]->take()) waiting[i]->deadline = Clock::time_point::min();
    if (ready[1]) failed = !admit(listener, waiting, listenerPause);
  }

  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  platform::closeSocket(listener);
  svr_sock_ = INVALID_SOCKET;
  workers->shutdown();
  pages.shutdown();
  lives.shutdown();
  waiting.clear();
  returned_.clear();
  serving_ = false;
  return !failed;
}

bool HostServer::admit(int listener, std::vector<std::unique_ptr<Connection>>& waiting, Clock::time_point& pause) {
  for (std::size_t n = 0; n < acceptsPerRound; ++n) {
    int sock = platform::acceptConnection(listener);
    if (sock == -1) break;
    if (sock == -2) {  // out of descriptors: the waiting connections end in time and free some
      pause = Clock::now() + descriptorPause;
      break;
    }
    if (sock == -3) return false;
    auto c = std::make_unique<Connection>(sock);
    if (platform::peerIsOwnUser(sock)) {
      c->deadline = Clock::now() + headerTime();
    } else {
      platform::sendWithin(sock, refusal_.data(), refusal_.size(), 0);
      c->close();
    }
    waiting.push_back(std::move(c));
  }
  if (waiting.size() > waitingCap) {
    std::sort(waiting.begin(), waiting.end(), [](auto& a, auto& b) { return a->deadline > b->deadline; });
    waiting.resize(waitingCap);
  }
  return true;
}

std::chrono::milliseconds HostServer::headerTime() const {
  return std::chrono::milliseconds(toMs(read_timeout_sec_, read_timeout_usec_));
}

void HostServer::serveRequest(std::unique_ptr<Connection> c) {
  bool keep = false;
  {
    ConnectionStream stream(c->in, c->sock, headerTime(), toMs(write_timeout_sec_, write_timeout_usec_));
    current = &stream;
    bool closed = false;
    bool written = process_request(stream, false, closed, [&](httplib::Request& req) { stream.headerRead(req); });
    current = nullptr;
    keep = written && !closed && stream.bodyRead();
  }
  handBack(std::move(c), keep);
}

void HostServer::handBack(std::unique_ptr<Connection> c, bool keep) {
  if (keep) {
    c->scanned = 0;
    c->deadline = Clock::now() + headerTime();
  } else {
    c->close();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;  // c closes here
    returned_.push_back(std::move(c));
  }
  wake();
}
