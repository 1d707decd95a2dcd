#include "news/news_api.h"

#include "app/router.h"
#include "app/storage.h"
#include "news/news.h"

namespace {

// Ids this long or longer are not kept, so the preferences file stays small.
constexpr std::size_t seenIdLimit = 80;

}  // namespace

void addNewsRoutes(Router& router) { addNewsRoutes(router, news::siteChannel()); }

void addNewsRoutes(Router& router, news::Channel& channel) {
  router.api("/api/news", [&channel](const ApiRequest&) {
    news::News n = channel.fetchNews();  // takes and releases the news lock
    std::map<std::string, bool> seen;
    {
      std::lock_guard lock(prefsMu);
      seen = loadPrefs().seen;
    }
    std::erase_if(n.ads, [&](const news::Ad& a) {
      auto it = seen.find(a.id);
      return it != seen.end() && it->second;
    });
    return Result::of(news::toJSON(n));
  });

  router.api("/api/adseen", [](const ApiRequest& req) {
    auto body = decodeBody(req);
    if (!body) return Result::fail(std::string(badInput));
    json::Record r(*body);
    std::string id;
    if (!r.valid() || !r.text("id", id)) return Result::fail(std::string(badInput));

    std::lock_guard lock(prefsMu);
    Prefs p = loadPrefs();
    if (!id.empty() && id.size() < seenIdLimit) p.seen[id] = true;
    // Written back even when nothing changed.
    if (FileError err = savePrefs(p.accepted, p.seen)) return Result::fail(*err);
    return Result::ok();
  });
}
