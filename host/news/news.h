#pragma once
// The version check and the announcements from the maker's site, kept for 30 minutes.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/appinfo.h"
#include "base/clock.h"
#include "json/record.h"

namespace news {

// One announcement as the host passes it on.
struct Ad {
  std::string id, title, text, link, label, until;
};

// The reply of /api/news.
struct News {
  std::string latest;  // the site's version; empty when the version document was not obtained
  std::string url;     // where to download it
  std::string notes;
  bool newer = false;
  std::vector<Ad> ads;
  bool error = false;  // the version document was not obtained
};

// Where the site is and what this program is.
struct Site {
  std::string base;      // https address, no trailing "/"
  std::string caBundle;  // trusted certificates; empty means the system's store
  std::string version;   // this program's own version
  std::string slug = "tikora-app";  // the program's folder on the site
};

struct Clock {
  std::function<std::chrono::steady_clock::time_point()> now;  // for the cache's age
  std::function<std::string()> today;                          // local date, yyyy-mm-dd
};
// The steady clock, and the local date of the wall clock.
Clock systemClock(WallClock wall = {});

inline constexpr std::chrono::seconds fetchLimit{8};
inline constexpr std::size_t bodyLimit = 1048576;
inline constexpr std::chrono::seconds cacheLife{1800};

// Fetches one JSON document into target; the error, or nothing.
std::optional<std::string> getJSON(std::string_view address, std::string_view caBundle, json::Value& target);

// The most characters of a site text passed on: enough for a sentence or two, never a wall.
inline constexpr std::size_t siteTextLimit = 300;

// The first `limit` characters of valid UTF-8 text, cut between characters.
std::string bounded(std::string_view s, std::size_t limit = siteTextLimit);

// Whether version text a is greater than b, by the first three numbers of each.
bool newerThan(std::string_view a, std::string_view b);

// A site announcement as passed on, its texts bounded; false when a member has the wrong type.
bool ad(const json::Value& central, Ad& out);

// A JSON number as id text: shortest round-trip digits, exponent form from 1e+06 up and below 1e-04.
std::string numberText(double v);

// The announcements of an announcements document, in the site's order, before the date and
// id rules are applied.
std::vector<Ad> readAds(const json::Value& doc);

class Channel {
 public:
  Channel(Site site, Clock clock);
  // The site's news, from the cache while it is fresh.
  News fetchNews();

 private:
  Site site_;
  Clock clock_;
  std::mutex mu_;  // the news lock: held across both requests, so one fetch serves all waiting callers
  bool filled_ = false;
  std::chrono::steady_clock::time_point filledAt_;
  News cache_;
};

// The site of the program's identity.
Site siteOf(const AppInfo& app);

json::Value toJSON(const News& n);

}  // namespace news
