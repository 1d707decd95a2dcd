// When no window can be opened the program says so in a message box and ends, rather than
// serving a page nobody sees until its silence runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/browser_windows.h"
#include "support/host_process.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> programs;  // name, script; alone on PATH
  bool browserTried;
};

const char* failsAtOnce = "#!/bin/sh\necho \"$0 $*\" >> \"$0.calls\"\nexit 1\n";
// xdg-open's answer when it finds no handler.
const char* noHandler = "#!/bin/sh\necho \"$0 $*\" >> \"$0.calls\"\nexit 3\n";

TEST(WindowFailure, WithoutAWindowTheProgramSaysWhatToInstallAndEndsAtOnce) {
  const std::vector<Case> cases = {
      {"a browser that cannot start here", {{"chromium", failsAtOnce}, {"xdg-open", noHandler}}, true},
      {"no browser and no default handler", {{"xdg-open", noHandler}}, false},
  };
  for (const auto& c : cases) {
    HostProcess p;
    const std::string bin = p.home().file("only");
    for (const auto& [name, script] : c.programs) writeFile(bin + "/" + name, script, 0755);
    writeFile(bin + "/zenity", readFile(p.home().file("bin/xdg-open")), 0755);
    p.setEnv("PATH", bin);
    p.setEnv("DISPLAY", ":99");
    p.start();
    // Well inside the 45 seconds of silence after which it would end by itself.
    EXPECT_EQ(p.wait(15000), 1) << c.what;
    EXPECT_EQ(readFile(bin + "/chromium.calls").empty(), !c.browserTried) << c.what;
    EXPECT_FALSE(readFile(bin + "/xdg-open.calls").empty()) << c.what;
    auto boxes = recordedCalls(bin + "/zenity.calls");
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"--info", "--no-markup", "--title", "טיקורה", "--text",
                                                  std::string(windowFailedText)}))
        << c.what;
  }
}

}  // namespace
