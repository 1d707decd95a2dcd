// Raw request bytes through the library's request parser and the host's router, with no socket:
// one connection's worth of pipelined requests read from memory, the replies written to memory.
// Sanitizers catch what goes wrong inside; the checks here catch replies that break the rules
// of the guard. The bytes "@token@" stand for this process's token, so that seeds (and what
// grows from them) reach the operations behind it.
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/routes.h"
#include "base/context.h"
#include "base/router.h"
#include "base/secret.h"
#include "news/news.h"
#include "print/jobs.h"

namespace {

constexpr std::string_view tokenMark = "@token@";
constexpr std::string_view servedAddr = "127.0.0.1:47925";
constexpr int requestsPerConnection = 16;

// One connection's bytes: reads take from the input, writes append to the reply.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, in_.size() - pos_);
    std::copy_n(in_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 47925;
  }
  socket_t socket() const override { return 0; }

  bool drained() const { return pos_ == in_.size(); }
  const std::string& reply() const { return out_; }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
};

// The host's server setup and routes on the library's server, fed from memory.
class MemoryServer : public httplib::Server {
 public:
  explicit MemoryServer(Context& ctx) : router_(ctx, routeTable()) {
    configureServer(*this);
    // The real one ends the process from a thread of its own, a thread a request.
    router_.api("/api/quit", [](Context&, const ApiRequest&) { return Result::ok(); });
    router_.install(*this);
  }

  // Serves requests from the bytes as one kept-alive connection would; the reply bytes.
  std::string serve(std::string_view bytes) {
    MemoryStream stream(bytes);
    bool closed = false;
    for (int i = 0; i < requestsPerConnection && !closed && !stream.drained(); ++i)
      if (!process_request(stream, false, closed, nullptr)) break;
    return stream.reply();
  }

 private:
  Router router_;
};

// Everything the operations write, and every program they would start, stays inside one
// folder of this run: home, documents and an empty PATH.
std::filesystem::path makeSandbox() {
  char name[] = "/tmp/tikora-request-fuzz-XXXXXX";
  if (!mkdtemp(name)) abort();
  std::filesystem::path home = name;
  std::filesystem::create_directories(home / "bin");
  setenv("HOME", home.c_str(), 1);
  setenv("PATH", (home / "bin").c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "DISPLAY",
                        "WAYLAND_DISPLAY"})
    unsetenv(v);
  return home;
}

std::filesystem::path sandbox;
Context* context = nullptr;

void removeSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
}

MemoryServer& server() {
  static MemoryServer* s = [] {
    sandbox = makeSandbox();
    atexit(removeSandbox);
    static Context ctx;
    // An address that refuses at once: the site check never waits on a network.
    ctx.app = defaultAppInfo("1.0.0", "https://127.0.0.1:9", "");
    ctx.token = newToken();
    ctx.addr = std::string(servedAddr);
    static JobTable jobs;
    static news::Channel channel(news::siteOf(ctx.app), news::systemClock(ctx.clock));
    ctx.jobs = &jobs;
    ctx.news = &channel;
    ctx.quit = [] {};
    context = &ctx;
    return new MemoryServer(ctx);
  }();
  return *s;
}

std::string withToken(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t at = 0;;) {
    std::size_t mark = in.find(tokenMark, at);
    if (mark == std::string_view::npos) {
      out.append(in.substr(at));
      return out;
    }
    out.append(in.substr(at, mark - at)).append(context->token);
    at = mark + tokenMark.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryServer& s = server();
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string reply = s.serve(withToken(raw));
  // Whatever is written is an HTTP/1.1 reply.
  if (!reply.empty() && !reply.starts_with("HTTP/1.1 ")) __builtin_trap();
  // The token reaches only a request addressed to the served address.
  if (raw.find(servedAddr) == std::string_view::npos && reply.find(context->token) != std::string::npos) __builtin_trap();
  return 0;
}
