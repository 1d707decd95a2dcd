#pragma once
// The API operations of the site channel: /api/news and /api/adseen.
#include "base/api.h"

// The site's news on the context's channel, without the announcements the user closed.
Result newsOperation(Context& ctx, const ApiRequest& req);
// Marks an announcement as closed.
Result adSeenOperation(Context& ctx, const ApiRequest& req);
