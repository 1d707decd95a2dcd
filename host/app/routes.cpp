#include "app/routes.h"

#include "app/router.h"
#include "app/state_api.h"
#include "docx/docx_api.h"
#include "news/news_api.h"

void addRoutes(Router& router) {
  addStateRoutes(router);
  addNewsRoutes(router);
  addDocxRoutes(router);
}
