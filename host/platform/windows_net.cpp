// PLACEHOLDER, replaced whole by the Winsock implementation: only enough for the build to link.
#include "platform/platform.h"

namespace platform {

void widenListenQueue(int) {}
void listenSocketOptions(int) {}
bool peerIsOwnUser(int) { return false; }
int acceptConnection(int) { return -3; }
void waitForInput(const std::vector<int>& socks, int, std::vector<char>& ready) { ready.assign(socks.size(), 0); }
long receiveNow(int, char*, std::size_t) { return -1; }
long receiveWithin(int, char*, std::size_t, int) { return -1; }
long sendWithin(int, const char*, std::size_t, int) { return -1; }
void endSending(int) {}
void closeSocket(int) {}
bool socketPair(int&, int&) { return false; }

}  // namespace platform
