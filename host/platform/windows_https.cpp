// PLACEHOLDER, replaced whole by the WinHTTP implementation: only enough for the build to link.
#include "platform/platform.h"

namespace platform {

HttpsReply httpsGet(std::string_view, const std::vector<std::pair<std::string, std::string>>&,
                    std::chrono::milliseconds, std::size_t, std::string_view) {
  HttpsReply r;
  r.error = "not available";
  return r;
}

}  // namespace platform
