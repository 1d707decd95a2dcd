// HTTPS GET on Windows through WinHTTP, with the system's TLS stack and certificate store.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string failure(const char* step) {
  return std::string(step) + " failed (WinHTTP error " + std::to_string(GetLastError()) + ")";
}

// The handles of one exchange. The exchange runs on a thread of its own, so that the caller can
// give up at the deadline whatever WinHTTP is waiting for; whoever is last closes them.
struct Exchange {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  HttpsReply reply;

  // Keeps a new handle for closing; false when the caller has given up (the handle is then
  // closed at once).
  bool keep(HINTERNET& slot, HINTERNET h) {
    DWORD error = GetLastError();  // for the report of a failed step
    std::lock_guard<std::mutex> lock(mu);
    slot = h;
    SetLastError(error);
    return h && !abandoned;
  }
  // Whether the caller still waits; checked before each call that may block.
  bool waited() {
    std::lock_guard<std::mutex> lock(mu);
    return !abandoned;
  }
  void closeHandles() {
    for (HINTERNET* h : {&request, &connection, &session}) {
      if (*h) WinHttpCloseHandle(*h);
      *h = nullptr;
    }
  }
  ~Exchange() { closeHandles(); }
};

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
}

// Every wait of the next step ends by the deadline at the latest.
bool limitTo(HINTERNET h, Clock::time_point deadline) {
  int ms = msLeft(deadline);
  return WinHttpSetTimeouts(h, ms, ms, ms, ms);
}

bool setOption(HINTERNET h, DWORD option, DWORD value) { return WinHttpSetOption(h, option, &value, sizeof value); }

// The certificates of a PEM file, in a store of their own; null when the file cannot be read
// or holds none.
HCERTSTORE authorities(std::string_view path) {
  std::wstring name = widePath(path);
  HANDLE f = name.empty() ? INVALID_HANDLE_VALUE
                          : CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return nullptr;
  std::string pem;
  char buf[8192];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0 && pem.size() < (1u << 24)) pem.append(buf, got);
  CloseHandle(f);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (!store) return nullptr;
  static constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  int count = 0;
  for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    std::size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    DWORD size = 0;
    const char* block = pem.data() + at;
    DWORD length = static_cast<DWORD>(stop + end.size() - at);
    if (!CryptStringToBinaryA(block, length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) continue;
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS, nullptr))
      ++count;
  }
  if (count == 0) {
    CertCloseStore(store, 0);
    return nullptr;
  }
  return store;
}

// Whether the server's certificate chains up to one of `roots` alone and names `host`.
bool trustedBy(HINTERNET request, HCERTSTORE roots, const std::wstring& host) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || !cert) return false;
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The layout of Windows 7, which first knew an exclusive root; later systems take it too.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  config.hExclusiveRoot = roots;
  HCERTCHAINENGINE engine = nullptr;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool ok = false;
  if (CertCreateCertificateChainEngine(&config, &engine)) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    // The server's own intermediates travel with its certificate.
    if (CertGetCertificateChain(engine, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain) && chain) {
      std::wstring name = host;
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      ssl.pwszServerName = name.data();
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      CERT_CHAIN_POLICY_STATUS status{};
      status.cbSize = sizeof status;
      ok = chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR &&
           CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) && status.dwError == 0;
      CertFreeCertificateChain(chain);
    }
    CertFreeCertificateChainEngine(engine);
  }
  CertFreeCertificateContext(cert);
  return ok;
}

void run(Exchange& x, const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
         Clock::time_point deadline, std::size_t maxBody, const std::string& caBundle) {
  HttpsReply& reply = x.reply;
  struct Roots {
    HCERTSTORE store = nullptr;
    ~Roots() {
      if (store) CertCloseStore(store, 0);
    }
  } roots;
  if (!caBundle.empty() && !(roots.store = authorities(caBundle))) {
    reply.error = "no certificates in " + caBundle;
    return;
  }
  std::wstring address = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (address.empty() || !WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts)) {
    reply.error = "not a valid address";
    return;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
    reply.error = "not an https address";
    return;
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  // The machine's configured proxy, as every WinHTTP program uses it; no automatic discovery.
  HINTERNET session = WinHttpOpen(L"Tikora", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!x.keep(x.session, session)) {
    reply.error = failure("opening a session");
    return;
  }
  setOption(session, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
  HINTERNET connection = limitTo(session, deadline) ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
  if (!x.keep(x.connection, connection)) {
    reply.error = failure("connecting");
    return;
  }
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!x.keep(x.request, request)) {
    reply.error = failure("opening the request");
    return;
  }
  // A redirect is a reply like any other; nothing is stored or sent on the user's behalf.
  // Certificate checks are WinHTTP's defaults, which are all on.
  setOption(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES);
  setOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
  // With authorities of its own, the chain is checked against them alone below, before any of
  // the reply is read; WinHTTP still checks the name and the dates.
  if (roots.store) setOption(request, WINHTTP_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_UNKNOWN_CA);

  std::wstring extra;
  for (const auto& [name, value] : headers) extra += widen(name) + L": " + widen(value) + L"\r\n";
  if (!x.waited() || !limitTo(request, deadline) ||
      !WinHttpSendRequest(request, extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                          static_cast<DWORD>(extra.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    reply.error = failure("sending the request");
    return;
  }
  if (roots.store && !trustedBy(request, roots.store, host)) {
    reply.error = "the certificate is not from the given authorities";
    return;
  }
  if (!x.waited() || !limitTo(request, deadline) || !WinHttpReceiveResponse(request, nullptr)) {
    reply.error = failure("receiving the reply");
    return;
  }
  DWORD status = 0, size = sizeof status;
  if (!x.waited() || !WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    reply.error = failure("reading the status");
    return;
  }
  if (status != 200) {  // the body of another status is not read
    reply.ok = true;
    reply.status = static_cast<int>(status);
    return;
  }
  // One byte past the limit tells a longer body from one that fits exactly.
  std::string body;
  char buf[16384];
  for (;;) {
    std::size_t want = std::min<std::size_t>(sizeof buf, maxBody - body.size() + 1);
    DWORD got = 0;
    if (!x.waited() || !limitTo(request, deadline) || !WinHttpReadData(request, buf, static_cast<DWORD>(want), &got)) {
      reply.error = failure("reading the body");
      return;
    }
    if (got == 0) break;
    body.append(buf, got);
    if (body.size() > maxBody) {
      body.resize(maxBody);
      reply.truncated = true;
      break;
    }
    if (Clock::now() >= deadline) {
      reply.error = "the time for the exchange is up";
      return;
    }
  }
  reply.ok = true;
  reply.status = 200;
  reply.body = std::move(body);
}

}  // namespace

// Without caBundle, WinHTTP trusts the authorities of the system's store. With it (a Windows
// path), they alone are trusted; the request itself, which carries nothing private, has then
// gone out before the chain is judged.
HttpsReply httpsGet(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                    std::chrono::milliseconds overall, std::size_t maxBody, std::string_view caBundle) {
  const auto deadline = Clock::now() + overall;
  auto x = std::make_shared<Exchange>();
  std::thread([x, address = std::string(url), headers, deadline, maxBody, ca = std::string(caBundle)] {
    run(*x, address, headers, deadline, maxBody, ca);
    std::lock_guard<std::mutex> lock(x->mu);
    x->done = true;
    x->closeHandles();
    x->cv.notify_all();
  }).detach();

  std::unique_lock<std::mutex> lock(x->mu);
  if (x->cv.wait_until(lock, deadline, [&] { return x->done; })) return std::move(x->reply);
  // Closing the request makes WinHTTP give up the wait in progress; the thread then ends on its
  // own, and the last owner of the exchange frees it.
  x->abandoned = true;
  if (x->request) WinHttpCloseHandle(std::exchange(x->request, nullptr));
  HttpsReply late;
  late.error = "the time for the exchange is up";
  return late;
}

}  // namespace platform
