// Stands in for the browser: records how it was started and then behaves as far as the host can
// tell like a real window. An application window (--app=) loads its address once; a headless
// print run (--print-to-pdf=) loads the address it was given last and writes what it got behind
// a PDF header and before its end marker, so the host finds a finished file where it asked for one.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

#include "record.h"

namespace {

struct Fetched {
  int status = 0;  // 0: no reply
  std::string body;
  std::string error;
};

bool startsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// GET of a plain http://host[:port]/path address, the way a window loads its page.
Fetched fetch(const std::string& url) {
  Fetched f;
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) {
    f.error = "not an http address";
    return f;
  }
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  size_t colon = authority.rfind(':');
  std::string host = authority.substr(0, colon);
  std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    f.error = "WSAStartup failed";
    return f;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    f.error = "unknown host";
    return f;
  }
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  DWORD limit = 15000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  if (s == INVALID_SOCKET || connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    f.error = "connect failed: " + std::to_string(WSAGetLastError());
    freeaddrinfo(found);
    if (s != INVALID_SOCKET) closesocket(s);
    return f;
  }
  freeaddrinfo(found);
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string reply;
  char buf[65536];
  for (;;) {
    int n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  closesocket(s);
  size_t space = reply.find(' ');
  size_t end = reply.find("\r\n\r\n");
  if (reply.rfind("HTTP/", 0) != 0 || space == std::string::npos || end == std::string::npos) {
    f.error = "no HTTP reply";
    return f;
  }
  f.status = std::atoi(reply.c_str() + space + 1);
  f.body = reply.substr(end + 4);
  return f;
}

}  // namespace

int wmain() {
  std::vector<std::wstring> args = standin::arguments();
  std::wstring address, pdf;
  for (size_t i = 1; i < args.size(); ++i) {
    if (startsWith(args[i], L"--app=")) address = args[i].substr(6);
    if (startsWith(args[i], L"--print-to-pdf=")) pdf = args[i].substr(15);
  }
  if (!pdf.empty() && args.size() > 1) address = args.back();

  std::vector<std::pair<std::string, std::string>> extra;
  if (!address.empty()) {
    Fetched f = fetch(standin::utf8(address));
    extra.emplace_back("status", std::to_string(f.status));
    extra.emplace_back("bytes", std::to_string(f.body.size()));
    if (!f.error.empty()) extra.emplace_back("error", standin::quoted(f.error));
    if (!pdf.empty() && f.status == 200) {
      bool ok = standin::writeFile(pdf, "%PDF-1.4\n% printed by the browser stand-in\n" + f.body + "\n%%EOF\n");
      extra.emplace_back("wrote", ok ? "true" : "false");
    }
  }
  standin::record(extra);
  return 0;
}
