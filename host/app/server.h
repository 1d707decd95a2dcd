#pragma once
// The host's HTTP server: the library's server, with a listen queue long enough for every
// connection that pages and long jobs open at once (the library's own queue holds five).
#include <httplib.h>

class HostServer : public httplib::Server {
 public:
  // Binds 127.0.0.1:port; false when the port is taken.
  bool bindLoopback(int port);
  // Binds 127.0.0.1 on a port the system chooses; the port, or -1.
  int bindLoopbackAnyPort();

 private:
  void widenQueue();
};
