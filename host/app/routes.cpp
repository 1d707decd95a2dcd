#include "app/routes.h"

#include "app/router.h"
#include "app/state_api.h"
#include "docx/docx_api.h"
#include "exports/exports_api.h"
#include "news/news_api.h"
#include "print/pdf.h"
#include "print/print_api.h"

void addRoutes(Router& router) {
  addStateRoutes(router);
  addNewsRoutes(router);
  addDocxRoutes(router);
  addExportRoutes(router);
  addPrintRoutes(router);
  addPdfRoutes(router);
}
