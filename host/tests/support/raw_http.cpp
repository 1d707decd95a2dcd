/*
 * Talks HTTP at the level of sockets, so that tests control and see the exact bytes. RawConnection
 * sends and collects a raw stream, exchange does both in one go, and splitReplies cuts the
 * collected stream into replies. Trickler is the opposite end: a listener whose thread sends a
 * fixed text byte by byte to one connection after another until stop_ is set.
 */
#include "support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

RawConnection::RawConnection(int port, int receiveBuffer) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connecting, because the receive window is negotiated during the handshake.
  if (fd_ >= 0 && receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string RawConnection::readToEnd(int timeoutMs) {
  std::string out;
  ended_ = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The time limit covers the whole read, not each piece. A negative value would make poll wait
    // forever, so it is clamped to 0 below.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return out;
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      // Set on a close or a receive error but not on a timeout, which lets a caller tell the two
      // endings apart.
      ended_ = true;
      return out;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<RawReply> splitReplies(std::string_view stream) {
  std::vector<RawReply> out;
  while (!stream.empty()) {
    RawReply r;
    std::size_t end = stream.find("\r\n\r\n");
    // Anything that is not a complete reply head is kept whole as the last entry, with its status
    // left unset.
    if (stream.rfind("HTTP/1.1 ", 0) != 0 || end == std::string_view::npos) {
      r.head = std::string(stream);
      out.push_back(std::move(r));
      break;
    }
    // One line break of the blank line is kept, so every header line in head ends in one.
    r.head = std::string(stream.substr(0, end + 2));
    // "HTTP/1.1 " has 9 characters, so the number starts there; likewise 18 below is the length of
    // the text searched for.
    r.status = std::atoi(r.head.c_str() + 9);
    std::size_t length = 0;
    std::size_t at = r.head.find("\r\nContent-Length: ");
    if (at != std::string::npos) length = std::strtoul(r.head.c_str() + at + 18, nullptr, 10);
    stream.remove_prefix(end + 4);
    r.body = std::string(stream.substr(0, length));
    // A body cut short yields what is there; removing more than the stream holds would be
    // undefined.
    stream.remove_prefix(std::min(length, stream.size()));
    out.push_back(std::move(r));
  }
  return out;
}

std::string exchange(int port, std::string_view request, int timeoutMs) {
  RawConnection c(port);
  if (!c.connected() || !c.send(request)) return {};
  return c.readToEnd(timeoutMs);
}

Trickler::Trickler(int port, std::string text, int gapMs) : text_(std::move(text)), gapMs_(gapMs) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  // With port 0 the system chooses one, and getsockname tells which.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
  // One connection after the other, each trickled to the end of the text or of the holder.
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The short poll lets the thread notice stop_ within about 50 ms when nobody connects.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      for (std::size_t i = 0; i < text_.size() && !stop_; ++i) {
        if (::send(c, &text_[i], 1, MSG_NOSIGNAL) != 1) break;
        // The gap is slept in 10 ms steps so that stopping is quick; a gap of 25 takes three
        // steps.
        for (int waited = 0; waited < gapMs_ && !stop_; waited += 10) usleep(10000);
      }
      close(c);
    }
  });
}

Trickler::~Trickler() {
  stop_ = true;
  // The thread uses the listener, so it is joined before the socket is closed. It was never
  // started if the constructor failed.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}
