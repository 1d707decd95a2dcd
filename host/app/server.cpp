/*
 * Binds the server to loopback and, only once a bind has succeeded, widens the listen queue of its
 * socket.
 */
#include "app/server.h"

#include "platform/platform.h"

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
