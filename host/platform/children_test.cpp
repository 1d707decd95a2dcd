// Children started by the host inherit the three standard streams and nothing else.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "support/api_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

const std::string onlyStandardStreams = "0 /dev/null\n1 /dev/null\n2 /dev/null\n";

// The stand-in child under the names the host starts, first on PATH; it writes its list to list().
class Children : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"xdg-open", "lister"})
      std::filesystem::create_symlink(TIKORA_FD_LISTER, dir.file(name));
    setenv("PATH", (dir.path() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("FD_LIST_OUT", list().c_str(), 1);
  }
  std::string list() const { return dir.file("fds"); }
  std::string waitForList() {
    waitUntil([&] { return fileExists(list()); }, 10000);
    std::string got = readFile(list());
    std::filesystem::remove(list());
    return got;
  }
  TempDir dir;
};

}  // namespace

TEST_F(Children, InheritNoDescriptorOfTheHost) {
  // Descriptors opened without close-on-exec, as libraries do.
  int file = open("/etc/hostname", O_RDONLY);
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(file, 3);
  ASSERT_GE(sock, 3);
  ASSERT_TRUE(platform::spawnDetached({"lister"}));
  EXPECT_EQ(waitForList(), onlyStandardStreams);
  EXPECT_EQ(platform::runAndWait({"lister"}, 10000), 0);
  EXPECT_EQ(waitForList(), onlyStandardStreams);
  close(file);
  close(sock);
}

TEST_F(Children, ALinkOpenedForARequestDoesNotHoldItsSocket) {
  ApiServer server;
  auto r = server.client().Post("/api/link", server.auth(), "{\"url\":\"https://example.org/\"}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  EXPECT_EQ(waitForList(), onlyStandardStreams);
}
