#include "news/news_api.h"

#include "base/context.h"
#include "news/news.h"
#include "stored/prefs_file.h"

namespace {

// Ids this long or longer are not kept, so the preferences file stays small.
constexpr std::size_t seenIdLimit = 80;

}  // namespace

Result newsOperation(Context& ctx, const ApiRequest&) {
  news::News n = ctx.news->fetchNews();  // takes and releases the news lock
  std::map<std::string, bool> seen;
  {
    std::lock_guard lock(ctx.prefsLock);
    seen = loadPrefs(ctx).seen;
  }
  std::erase_if(n.ads, [&](const news::Ad& a) {
    auto it = seen.find(a.id);
    return it != seen.end() && it->second;
  });
  return Result::of(news::toJSON(n));
}

Result adSeenOperation(Context& ctx, const ApiRequest& req) {
  auto body = decodeBody(req);
  if (!body) return Result::fail(std::string(badInput));
  json::Record r(*body);
  std::string id;
  if (!r.valid() || !r.text("id", id)) return Result::fail(std::string(badInput));

  std::lock_guard lock(ctx.prefsLock);
  Prefs p = loadPrefs(ctx);
  if (!id.empty() && id.size() < seenIdLimit) p.seen[id] = true;
  // Written back even when nothing changed.
  if (FileError err = savePrefs(ctx, p.accepted, p.seen)) return Result::fail(*err);
  return Result::ok();
}
