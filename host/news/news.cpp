/*
 * Asks a site for a version document and an announcements document and makes one News record of
 * them, kept for cacheLife. Channel::fetchNews drives the work under its mutex: getJSON fetches
 * each document, readVersion and newerThan judge the first, readAds and ad decode the second.
 * fetchNews itself then applies the date, id and link rules. The cached record, its time and the
 * filled flag are used under that mutex alone, while the free functions keep no state between
 * calls.
 */
#include "news/news.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/clock.h"
#include "json/raw.h"
#include "json/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace news {

namespace {

// spaceAt answers the byte length of the space at that end, 0 when there is none, so a multi-byte
// space such as U+00A0 is removed whole.
std::string trimSpace(std::string_view s) {
  while (std::size_t n = text::spaceAt(s, false)) s.remove_prefix(n);
  while (std::size_t n = text::spaceAt(s, true)) s.remove_suffix(n);
  return std::string(s);
}

// The text form of an announcement id; false for a number JSON cannot carry.
bool idText(const json::Value& v, std::string& out) {
  if (v.is_string()) out = trimSpace(v.get<std::string>());
  else if (v.is_boolean()) out = v.get<bool>() ? "true" : "false";
  else if (v.is_number()) {
    // Integers pass through double as well, so 7 and 7.0 give the same id.
    double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = numberText(d);
  } else {
    out = trimSpace(json::text(v));
  }
  return true;
}

// May leave the outputs partly filled on false, so the caller must not use them then. The url
// stays uncut, since a shortened address would lead elsewhere.
bool readVersion(const json::Value& doc, std::string& version, std::string& url, std::string& notes) {
  json::Record r(doc);
  if (!r.valid() || !r.text("version", version) || !r.text("url", url) || !r.text("notes", notes)) return false;
  version = bounded(version);
  notes = bounded(notes);
  return true;
}

}  // namespace

std::string bounded(std::string_view s, std::size_t limit) {
  std::size_t at = 0;
  // Counts characters but advances by bytes. The minimum step of 1 keeps the loop moving where
  // utf8Length gives 0, and the min below covers a length that runs past the end.
  for (std::size_t chars = 0; at < s.size() && chars < limit; ++chars) at += std::max<std::size_t>(1, text::utf8Length(s, at));
  return std::string(s.substr(0, std::min(at, s.size())));
}

Clock systemClock(WallClock wall) {
  return Clock{[] { return std::chrono::steady_clock::now(); }, [wall = std::move(wall)] { return localDay(wall); }};
}

// A returned value means failure, the reverse of a bool result. target is assigned only after the
// transport, the status and the JSON have all passed, so a failed call leaves it as it was.
std::optional<std::string> getJSON(std::string_view address, std::string_view caBundle, json::Value& target) {
  auto reply = platform::httpsGet(address, {{"Cache-Control", "no-cache"}},
                                  std::chrono::duration_cast<std::chrono::milliseconds>(fetchLimit), bodyLimit,
                                  caBundle);
  if (!reply.ok) return reply.error.empty() ? std::string("request failed") : reply.error;
  if (reply.status != 200) return "status " + std::to_string(reply.status);
  // A body cut at the limit is decoded as it stands, and so fails as incomplete JSON.
  auto raw = json::firstValue(reply.body);
  if (!raw) return std::string("not JSON");
  auto v = json::parseScanned(*raw);
  if (!v) return std::string("not JSON");
  target = std::move(*v);
  return std::nullopt;
}

// The first differing piece decides. A missing piece counts as 0, so "1.1" is read as 1, 1, 0 and
// beats "1.0.0", while "1.0" equals it.
bool newerThan(std::string_view a, std::string_view b) {
  // The number that atoi reads from the piece at position i (0 when there is none).
  auto piece = [](std::string_view s, int i) {
    for (; i > 0; --i) {
      auto dot = s.find('.');
      if (dot == std::string_view::npos) return 0LL;
      s.remove_prefix(dot + 1);
    }
    long long n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') break;
      // A piece below 10^12 takes one more digit, so n stays below 10^13; later digits are passed
      // over.
      if (n < 1000000000000LL) n = n * 10 + (c - '0');  // huge pieces saturate instead of overflowing
    }
    return n;
  };
  for (int i = 0; i < 3; ++i) {
    long long x = piece(a, i), y = piece(b, i);
    if (x != y) return x > y;
  }
  return false;
}

// Needs a finite value, which idText checks first: "inf" has no exponent to find. For -2500000 the
// scientific form gives the sign, digits "25" and exponent 6, which are put together again as
// -2.5e+06.
std::string numberText(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // e.g. -1.25e+07
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view ex = sci.substr(e + 1);
  // from_chars accepts a minus sign but no plus, hence the skipped character.
  std::from_chars(ex.data() + (ex.front() == '+' ? 1 : 0), ex.data() + ex.size(), exp);

  if (exp < -4 || exp >= 6) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    int mag = exp < 0 ? -exp : exp;
    out += exp < 0 ? "e-" : "e+";
    if (mag < 10) out += '0';
    out += std::to_string(mag);
  } else if (exp < 0) {
    // For 0.00012 the digits are "12" and exp is -4, so three zeros go between the point and the
    // digits.
    out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  } else {
    auto whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      // For 123456.5 the digits are "1234565" and exp is 5, so the point goes after six of them.
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return out;
}

bool ad(const json::Value& central, Ad& out) {
  json::Record r(central);
  if (!r.valid()) return false;
  Ad a;
  std::string body, text, linkText, label;
  if (const json::Value* id = r.find("id")) {
    if (!idText(*id, a.id)) return false;
  }
  if (!r.text("title", a.title) || !r.text("body", body) || !r.text("text", text) || !r.text("link", a.link) ||
      !r.text("linkText", linkText) || !r.text("label", label) || !r.text("until", a.until)) {
    return false;
  }
  a.title = bounded(a.title);
  a.text = bounded(body.empty() ? text : body);
  a.label = bounded(linkText.empty() ? label : linkText);
  out = std::move(a);
  return true;
}

// One undecodable item discards the whole list, including the items before it. An absent or empty
// list also falls through to the single form, where a document without known members yields an
// empty announcement that fetchNews drops.
std::vector<Ad> readAds(const json::Value& doc) {
  // First as an object holding a list of announcements.
  std::vector<Ad> list;
  bool listed = false;
  json::Record r(doc);
  if (r.valid()) {
    const json::Value* ads = r.find("ads");
    if (!ads) {
      listed = true;
    } else if (ads->is_array()) {
      listed = true;
      for (const auto& item : *ads) {
        Ad a;
        if (!ad(item, a)) {
          listed = false;
          break;
        }
        list.push_back(std::move(a));
      }
    }
  }
  if (listed && !list.empty()) return list;
  // Otherwise the document itself may be one announcement.
  Ad single;
  if (ad(doc, single)) return {single};
  return {};
}

Channel::Channel(Site site, Clock clock) : site_(std::move(site)), clock_(std::move(clock)) {}

News Channel::fetchNews() {
  std::lock_guard lock(mu_);
  // Taken before the requests, so the cache's age counts from the start of the check and includes
  // the time spent waiting for the site.
  auto now = clock_.now();
  if (filled_ && now - filledAt_ < cacheLife) return cache_;

  News n;
  const std::string folder = site_.base + "/apps/" + site_.slug;
  const std::string home = site_.base + "/";
  json::Value doc;
  std::string version, url, notes;
  if (getJSON(folder + "/version.json", site_.caBundle, doc) || !readVersion(doc, version, url, notes)) {
    n.error = true;
  } else {
    n.latest = version;
    n.notes = notes;
    n.url = url.starts_with("https://") ? url : home;
    n.newer = newerThan(version, site_.version);
  }

  // The announcements are asked for even when the version check failed.
  json::Value adsDoc;
  if (!getJSON(folder + "/ads.json", site_.caBundle, adsDoc)) {
    const std::string today = clock_.today();
    for (Ad& a : readAds(adsDoc)) {
      if (a.title.empty() && a.text.empty()) continue;
      // Plain text order: a date in another form is compared all the same.
      if (!a.until.empty() && a.until < today) continue;
      // The made-up id, such as "T|B", is the same at each fetch while the texts stay the same, so
      // an announcement closed by the user stays closed.
      if (a.id.empty()) a.id = a.title + "|" + a.text;
      if (!a.link.empty() && !a.link.starts_with("https://")) a.link.clear();
      n.ads.push_back(std::move(a));
    }
  }

  // Failures are kept too, so a site that is down is asked again only after the cache's life.
  cache_ = n;
  filledAt_ = now;
  filled_ = true;
  return n;
}

Site siteOf(const AppInfo& app) { return Site{app.Site, app.SiteCA, app.Version, app.Slug}; }

json::Value toJSON(const News& n) {
  json::Value out = json::Value::object();
  out["latest"] = n.latest;
  out["url"] = n.url;
  if (!n.notes.empty()) out["notes"] = n.notes;
  out["newer"] = n.newer;
  json::Value ads = json::Value::array();
  for (const Ad& a : n.ads) {
    json::Value j = json::Value::object();
    j["id"] = a.id;
    if (!a.title.empty()) j["title"] = a.title;
    j["text"] = a.text;
    if (!a.link.empty()) j["link"] = a.link;
    if (!a.label.empty()) j["label"] = a.label;
    if (!a.until.empty()) j["until"] = a.until;
    ads.push_back(std::move(j));
  }
  out["ads"] = std::move(ads);
  if (n.error) out["error"] = true;
  return out;
}

}  // namespace news
