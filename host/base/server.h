#pragma once
// The host's HTTP server. The library parses each request and writes its reply; the connections
// are ours. One thread holds every connection whose next request header has not arrived whole
// (and every connection being closed), under one deadline for the whole header, so that a slow
// or idle client costs a descriptor and never a worker. A worker takes a connection only for
// one request whose header is in, and a connection goes on to a next request only when the
// body of this one was read in full: unread body bytes are never read as a request. A body has
// one deadline for the whole of it too, a reply a deadline for each piece it writes. Requests with
// a body, those without one and windows' signs of life each have workers of their own, so that
// clients that hold every worker of one kind delay none of the others; a sign of life counts
// as soon as its header is in. A program of another user is answered 403 "forbidden" before
// anything it sent is read.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Context;

class HostServer : public httplib::Server {
 public:
  // The context gives the served address and the lifetime that signs of life mark.
  explicit HostServer(Context& ctx);
  ~HostServer() override;

  // Binds 127.0.0.1:port; false when the port is taken.
  bool bindLoopback(int port);
  // Binds 127.0.0.1 on a port the system chooses; the port, or -1.
  int bindLoopbackAnyPort();

  // Serves the bound socket until stop(); false when the listener failed.
  bool serve();
  // Ends serve() after the requests in progress; from any thread, also before serve() runs.
  void stop();
  bool serving() const { return serving_; }

 private:
  struct Connection;
  // The library's own loop gives every connection a worker from its first byte on.
  using httplib::Server::is_running;
  using httplib::Server::listen;
  using httplib::Server::listen_after_bind;

  void widenQueue();
  // Takes the connections that wait on the listener; false when the listener failed.
  bool admit(int listener, std::vector<std::unique_ptr<Connection>>& waiting,
             std::chrono::steady_clock::time_point& pause);
  std::chrono::milliseconds headerTime() const;
  void serveRequest(std::unique_ptr<Connection> c);
  void handBack(std::unique_ptr<Connection> c, bool keep);
  void wake();

  Context& ctx_;
  const std::string refusal_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Connection>> returned_;
  bool stopping_ = false;
  std::atomic<bool> serving_{false};
  int wakeIn_ = -1, wakeOut_ = -1;
};
