// The program's identity with the embedded texts and images, then start-up.
#include "app/appinfo.h"
#include "app/startup.h"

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
  installAppInfo(defaultAppInfo(TIKORA_VERSION, TIKORA_SITE_URL, TIKORA_SITE_CA));
  run();
  return 0;
}
