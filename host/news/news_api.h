#pragma once
// The API operations of the site channel: /api/news and /api/adseen.
class Router;

namespace news {
class Channel;
}

// Registers the operations on the program's own channel.
void addNewsRoutes(Router& router);
// Registers them on a given channel.
void addNewsRoutes(Router& router, news::Channel& channel);
