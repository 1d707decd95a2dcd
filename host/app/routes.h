#pragma once
// Every path the host answers, in one table.
#include <vector>

#include "base/router.h"

// The table for a context; the main page is assembled once, here, from the context's identity
// and token.
std::vector<Route> routeTable(Context& ctx);
