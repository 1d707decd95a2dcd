// The composition of the host: the program's identity with the embedded texts and images, the
// one context every operation shares, then start-up with the one route table.
#include <cstdlib>

#include "app/routes.h"
#include "app/startup.h"
#include "base/context.h"
#include "base/secret.h"
#include "news/news.h"
#include "print/jobs.h"

#ifndef TIKORA_VERSION
#error "TIKORA_VERSION must be set by the build"
#endif
#ifndef TIKORA_SITE_URL
#error "TIKORA_SITE_URL must be set by the build"
#endif
#ifndef TIKORA_SITE_CA
#define TIKORA_SITE_CA ""
#endif

int main() {
  static Context ctx;  // outlives the detached threads that end the process
  ctx.app = defaultAppInfo(TIKORA_VERSION, TIKORA_SITE_URL, TIKORA_SITE_CA);
  ctx.token = newToken();
  static JobTable jobs;
  static news::Channel channel(news::siteOf(ctx.app), news::systemClock(ctx.clock));
  ctx.jobs = &jobs;
  ctx.news = &channel;
  ctx.quit = [] { std::_Exit(0); };
  static const Router router(ctx, routeTable());
  run(ctx, router);
  return 0;
}
