/*
 * Occupies a local port in two ways: PortHolder runs an HTTP server on a thread of the test
 * process, and ForeignPortHolder starts a Python server as a separate process under another user.
 * Both constructors wait for their server to come up, and the caller has to check bound() or
 * listening() to learn whether it did.
 */
#include "support/port_holder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/wait.h"

extern char** environ;

PortHolder::PortHolder(int port, std::string page) : page_(std::move(page)) {
  server_.Get("/", [this](const httplib::Request&, httplib::Response& res) { res.set_content(page_, "text/html"); });
  server_.Post("/api/quit", [this](const httplib::Request&, httplib::Response& res) {
    // Counted on a server thread and read by the test, hence the atomic.
    ++quitRequests;
    res.set_content("{\"ok\":true}\n", "application/json");
  });
  // Replaces the library's own socket options and so has to precede the bind. On Linux,
  // SO_REUSEADDR permits a port with connections in TIME_WAIT, but not one with an active
  // listener.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  bound_ = server_.bind_to_port("127.0.0.1", port);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (bound_ && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PortHolder::~PortHolder() {
  server_.stop();
  thread_.join();
}

namespace {

// The holder's server: it takes connections one at a time and answers each with the page,
// whatever was asked. The ready file is written once it listens, so that nobody has to connect
// to find out.
const char* foreignServer = R"(
import socket, sys
port, page, log, ready = int(sys.argv[1]), open(sys.argv[2], 'rb').read(), sys.argv[3], sys.argv[4]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', port))
s.listen(16)
open(ready, 'w').close()
while True:
    c, _ = s.accept()
    c.settimeout(2)
    got = b''
    try:
        got = c.recv(65536)
    except OSError:
        pass
    with open(log, 'ab') as f:
        f.write(b'connection\n' + got)
    head = b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: %d\r\n\r\n' % len(page)
    try:
        c.sendall(head + page)
    except OSError:
        pass
    c.close()
)";

}  // namespace

ForeignPortHolder::ForeignPortHolder(int port, const std::string& page) {
  // The holder's user writes its log and ready file here.
  chmod(dir_.path().c_str(), 0777);
  writeFile(dir_.file("page.html"), page);
  writeFile(dir_.file("server.py"), foreignServer);
  // The last four arguments reach the script as sys.argv[1] to [4]: port, page, log, ready file.
  // setpriv replaces itself with python3, so pid_ is the server's own process.
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "/usr/bin/python3", dir_.file("server.py"), std::to_string(port),
                                   dir_.file("page.html"), dir_.file("log"), dir_.file("ready")};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return;
  }
  // A script that fails, for instance because the port is taken, writes no ready file, and
  // listening_ becomes false after 10 seconds.
  listening_ = waitUntil([&] { return fileExists(dir_.file("ready")); }, 10000);
}

ForeignPortHolder::~ForeignPortHolder() {
  // The guard matters: kill with -1 would signal every process this one may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string ForeignPortHolder::log() const { return readFile(dir_.file("log")); }
