// A build for another maker's site names that site everywhere: in the served page (the
// signature link, the about box's site button, the print pages' credit line) and in what the
// host opens itself, and the default site nowhere.
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/host_process.h"
#include "support/wait.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SiteAddress, AnotherSitesBuildServesThatSiteAndNeverTheDefault) {
  const std::string site = TIKORA_OTHER_SITE;
  const std::string host = site.substr(8, site.find('/', 8) - 8);
  HostProcess p(TIKORA_OTHER_SITE_PROGRAM);
  p.start();
  ASSERT_TRUE(waitForPort(47925, 10000));
  httplib::Client c("127.0.0.1", 47925);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  const std::string& text = page->body;

  EXPECT_EQ(text.find("tikora.example"), std::string::npos) << "the default site is still named";
  // The signature's link and the site button's address: the home page, the address and a "/".
  EXPECT_NE(text.find("<a href=\"" + site + "/\""), std::string::npos) << "signature link";
  EXPECT_NE(text.find("var SITE = '" + site + "/';"), std::string::npos) << "site button";
  // The credit line names the bare host: no scheme, no path.
  EXPECT_NE(text.find("var SITE = '" + host + "';"), std::string::npos) << "credit line";
  EXPECT_EQ(count(text, host), count(text, site) + 1) << "the host named once on its own";

  // The host's own way to the site agrees with the pages.
  auto go = c.Get("/gosite");
  ASSERT_TRUE(go);
  std::vector<std::vector<std::string>> opened;
  ASSERT_TRUE(waitUntil([&] { return !(opened = p.calls("xdg-open")).empty(); }, 5000));
  EXPECT_EQ(opened.front(), std::vector<std::string>{site + "/"});
}
