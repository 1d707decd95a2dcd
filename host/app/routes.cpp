#include "app/routes.h"

#include "app/router.h"

void addRoutes(Router&) {}
