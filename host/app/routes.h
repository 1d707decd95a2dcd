#pragma once
// Every path the host answers, in one table.
#include <vector>

#include "base/router.h"

// The table; each row reads the context it is called with. The main page is assembled once, at
// its first request, from the context's identity and token.
std::vector<Route> routeTable();
