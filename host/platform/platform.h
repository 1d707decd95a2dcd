#pragma once
// Everything the host needs from the operating system. Only the platform files include OS headers.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Fills buf with n bytes from the system's cryptographic random source.
bool randomBytes(void* buf, std::size_t n);

// The value of an environment variable; empty when unset.
std::string env(const char* name);

std::string homeDir();
std::string tempDir();
// The user's roaming configuration folder (not joined with the program's id).
std::string configBase();
// The user's folder for local, non-roaming data (not joined with the program's id).
std::string cacheBase();
// The user's Documents folder, honouring a folder the user has moved.
std::string documentsDir();
// Joins two path pieces with the platform's separator.
std::string joinPath(std::string_view a, std::string_view b);
// The folder part of a path (its root stays a root); empty when the path has no separator.
std::string parentDir(std::string_view path);

// Full path of the first Chromium-family browser found, or empty.
std::string browserPath();
// Extra switches the browser needs in this process's situation (Chromium refuses to run as root
// without turning its sandbox off).
std::vector<std::string> browserExtraSwitches();
// Whether a running browser holds that profile folder (its profile lock names a live process);
// true when that cannot be told.
bool browserHoldsProfile(const std::string& dir);

// Starts a program detached from this process (own session, standard streams on the null device),
// without waiting for it. argv[0] is looked up on PATH when it holds no separator. Never uses a shell.
bool spawnDetached(const std::vector<std::string>& argv);
// Starts a program as spawnDetached does and watches it for watchMs: false when it could not start
// or ended with a failure within that time (a browser that cannot run here ends at once).
bool spawnAndWatch(const std::vector<std::string>& argv, int watchMs);
// openWithDefault, watched the same way; false when the opener failed.
bool openWithDefaultWatched(std::string_view target, int watchMs);
// Starts a program and waits for it; returns its exit status, or -1 when it could not start
// or did not end within timeoutMs (it is then killed).
int runAndWait(const std::vector<std::string>& argv, int timeoutMs);
// Whether an executable of that name is on PATH.
bool onPath(std::string_view name);

// Opens an address, file or folder with the user's default handler for it.
void openWithDefault(std::string_view target);
// Shows a file selected in the user's file manager.
void selectInFolder(std::string_view path);
// A blocking message with a caption, read right to left.
void messageBox(std::string_view caption, std::string_view text);

// Keeps the memory allocator from holding freed memory in a pool per worker thread, so that
// large requests on many threads do not add up.
void limitMemoryPools();

// Lets a bound listening socket queue as many connections as the system allows.
void widenListenQueue(int sock);

// Socket options for the listening socket: address reuse for lingering connections only; never
// a second listener on the same port.
void listenSocketOptions(int sock);

// Connections of the local server. Sockets are the system's descriptors; accepted ones are
// non-blocking and never inherited by child programs.
// Whether the program at the other end of an accepted loopback connection runs as this
// process's user (or as the superuser, who can read this process's memory anyway); false when
// that cannot be told.
bool peerIsOwnUser(int sock);
// Whether the program listening for connections to 127.0.0.1:port runs as this process's user
// (or as the superuser); false when nothing listens there or that cannot be told.
bool listenerIsOwnUser(int port);
// Takes one waiting connection off a listening socket without waiting: its descriptor, -1 when
// none waits, -2 when no descriptor is left for it now, -3 when the listener itself failed.
int acceptConnection(int listener);
// Waits at most timeoutMs until one of socks has input (or has ended or failed); ready[i]
// tells which. A negative descriptor is skipped.
void waitForInput(const std::vector<int>& socks, int timeoutMs, std::vector<char>& ready);
// Reads what has arrived without waiting: the count, 0 when the peer has ended, -1 on failure,
// -2 when nothing is there yet.
long receiveNow(int sock, char* buf, std::size_t n);
// Reads, waiting at most timeoutMs for the first byte: the count, 0 when the peer has ended,
// -1 on failure or when the time is up.
long receiveWithin(int sock, char* buf, std::size_t n, int timeoutMs);
// Writes some of the bytes, waiting at most timeoutMs for room: the count written, or -1.
long sendWithin(int sock, const char* buf, std::size_t n, int timeoutMs);
// Ends this side's sending; the peer then reads the end of the stream.
void endSending(int sock);
void closeSocket(int sock);
// A pair of connected local sockets, for waking a thread that waits for input.
bool socketPair(int& a, int& b);

// The outcome of one HTTPS GET. `ok` means a reply arrived (any status); otherwise `error` says
// why. The body is read only for status 200, at most maxBody bytes of it (`truncated` when the
// server sent more).
struct HttpsReply {
  bool ok = false;
  int status = 0;
  std::string body;
  bool truncated = false;
  std::string error;
};
// GET of an https address, certificate and host name always verified, redirects not followed.
// `overall` bounds the whole exchange (connecting, sending, headers and body). caBundle names a
// file of trusted certificates; empty means the system's store.
HttpsReply httpsGet(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                    std::chrono::milliseconds overall, std::size_t maxBody, std::string_view caBundle);

// A run bounded by a deadline (the headless printer's): a program in a session of its own,
// standard streams on the null device. `exited` is an end with status 0; `failed` any other end
// before the deadline (a status, a signal).
enum class RunEnd { exited, failed, deadline, notStarted };
// Starts argv (argv[0] a full path) and waits for it. When it has not ended by the deadline, it
// and every process of its group are killed; after a normal end, stragglers of its group too.
RunEnd runWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);
// Switches a headless browser needs in this process's situation (as root, no sandbox).
std::vector<std::string> headlessSwitches();

}  // namespace platform
