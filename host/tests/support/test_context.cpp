/*
 * Fills a Context for tests; its jobs and news pointers refer to members of TestContext itself.
 */
#include "support/test_context.h"

#include "base/secret.h"

TestContext::TestContext() {
  app = defaultAppInfo("1.0.0", "https://tikora.example", "");
  token = newToken();
  channel = std::make_unique<news::Channel>(news::siteOf(app), news::systemClock(clock));
  jobs = &jobTable;
  news = channel.get();
  quit = [] {};
}
