// Adds the certificates of a PEM file to the trusted root store, as an administrator does on a
// school's computers for a local certificate authority; the tests trust their own throw-away
// authority this way inside the Wine prefix.
//   trust-ca.exe file.pem
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The file's contents; false when it cannot be opened.
bool readFile(const wchar_t* path, std::string& out) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  out.assign(1 << 20, '\0');
  DWORD n = 0;
  ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
  CloseHandle(h);
  out.resize(n);
  return true;
}

// The DER form of each certificate block of a PEM text.
std::vector<std::string> certificates(const std::string& pem) {
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  std::vector<std::string> found;
  for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    std::string block = pem.substr(at, stop + end.size() - at);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
      continue;
    std::string der(size, '\0');
    if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                             reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
      found.push_back(std::move(der));
  }
  return found;
}

// Adds every certificate to the Root store of one location; false unless all went in.
bool addToRoot(DWORD location, const char* name, const std::vector<std::string>& ders) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, L"Root");
  if (!store) {
    std::fprintf(stderr, "trust-ca: no %s root store (%lu)\n", name, GetLastError());
    return false;
  }
  bool all = true;
  for (const std::string& der : ders) {
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      std::fprintf(stderr, "trust-ca: a certificate did not go into the %s root store (%lu)\n", name,
                   GetLastError());
      all = false;
    }
  }
  CertCloseStore(store, 0);
  return all;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust-ca file.pem\n");
    return 2;
  }
  std::string pem;
  if (!readFile(argv[1], pem)) {
    std::fprintf(stderr, "trust-ca: cannot open the file\n");
    return 1;
  }
  std::vector<std::string> ders = certificates(pem);
  if (ders.empty()) {
    std::fprintf(stderr, "trust-ca: no certificate in the file\n");
    return 1;
  }
  // The machine's store is where an administrator puts an authority, and Windows reads it for
  // every user. Wine 10 builds the machine's roots from the host's certificates alone and never
  // reads what is added there, but it does read the user's own Root store, which Windows also
  // trusts; into both, so either system trusts the authority. The user's goes first: Wine's
  // user Root store takes a certificate already in the machine's registry for one it holds,
  // and would keep none of its own.
  bool user = addToRoot(CERT_SYSTEM_STORE_CURRENT_USER, "user's", ders);
  bool machine = addToRoot(CERT_SYSTEM_STORE_LOCAL_MACHINE, "machine's", ders);
  return machine && user ? 0 : 1;
}
