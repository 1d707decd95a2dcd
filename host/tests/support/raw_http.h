#pragma once
// Plain TCP connections to a local port, for requests that no HTTP client would send, and a
// reader of the replies that come back on them.
#include <atomic>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; connected() tells whether it worked. A receiveBuffer above 0
  // makes the socket's receive buffer that small, for a client that takes little.
  explicit RawConnection(int port, int receiveBuffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // Everything that arrives until the server ends the connection or timeoutMs pass (0: what
  // is there now); ended() tells which.
  std::string readToEnd(int timeoutMs);
  bool ended() const { return ended_; }

 private:
  int fd_ = -1;
  bool ended_ = false;
};

struct RawReply {
  int status = 0;
  std::string head;  // status line and header lines, as sent
  std::string body;
};

// The replies in a stream of them, each framed by its Content-Length; a trailing rest that is
// no whole reply counts as one more reply with status 0.
std::vector<RawReply> splitReplies(std::string_view stream);

// One request on a fresh connection; the whole stream that comes back, until the server ends it
// or timeoutMs pass.
std::string exchange(int port, std::string_view request, int timeoutMs = 5000);

// A listener on 127.0.0.1:port (0: a free one) that answers every connection with `text`, one
// byte every `gapMs`, for as long as it lives: a holder of the port that never finishes.
class Trickler {
 public:
  Trickler(int port, std::string text, int gapMs);
  ~Trickler();
  Trickler(const Trickler&) = delete;
  Trickler& operator=(const Trickler&) = delete;
  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string text_;
  int gapMs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
