// The operations that load and store the classroom's state: preferences, draft, data document
// and its daily backups, and the web links the pages open.
#include "app/state_api.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <httplib.h>

#include "app/appinfo.h"
#include "app/patterns.h"
#include "app/router.h"
#include "app/storage.h"
#include "app/windows.h"
#include "platform/fs_path.h"
#include "platform/platform.h"

namespace {

const std::string saveFailed = "השמירה לא הצליחה";
const std::string notFound = "לא נמצא";
const std::string badLink = "קישור לא תקין";
const std::string changedElsewhere = "המידע השתנה בחלון אחר. החלון עודכן, נסו שוב.";

// Gives the text as a JSON string, quotes and escapes included. Invalid UTF-8 is replaced, where
// the default handler would throw.
std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string draftPath() { return platform::joinPath(configDir(), "draft.json"); }

// The revision a write was based on, from If-Match ("rev", W/"rev" or rev); none when absent
// or "*", so a writer that sends none stores as it always did.
std::optional<std::string> basedOn(const ApiRequest& req) {
  if (!req.http) return std::nullopt;
  std::string tag = req.http->get_header_value("If-Match");
  if (tag.starts_with("W/")) tag.erase(0, 2);
  // The size check keeps a lone quote from counting as both ends. W/"7" ends up as 7, while a bare
  // pair of quotes becomes empty and so counts as no revision.
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  if (tag.empty() || tag == "*") return std::nullopt;
  return tag;
}

Result readState(const ApiRequest&) {
  Prefs prefs;
  {
    // Held for this read alone, so acceptTerms need not wait while the documents below are loaded.
    std::lock_guard lock(prefsMu);
    prefs = loadPrefs();
  }
  // Stored documents go into the reply as they stand, byte for byte.
  std::string draft = readStored(draftPath()).value_or("null");
  std::string data = readStored(dataPath()).value_or("null");
  // Taken from the very string that goes into the reply, so tag and document agree even if
  // storeData writes in between. With nothing stored it is the revision of the text null.
  std::string revision = revisionOf(data);
  const AppInfo& app = appInfo();
  std::string out;
  out.reserve(draft.size() + data.size() + 256);
  out += "{\"prefs\":" + encodePrefs(prefs, false);
  out += ",\"draft\":" + draft;
  out += ",\"data\":" + data;
  out += ",\"folder\":" + quoted(app.Folder);
  out += ",\"version\":" + quoted(app.Version);
  out += ",\"docs\":" + quoted(outputDir()) + "}";
  return Result::raw(std::move(out)).tagged(std::move(revision));
}

Result acceptTerms(const ApiRequest&) {
  // One lock spans load and save: savePrefs writes the whole file, so a dismissal stored between
  // the two would be lost.
  std::lock_guard lock(prefsMu);
  Prefs prefs = loadPrefs();
  if (FileError err = savePrefs(true, prefs.seen)) return Result::fail(*err);
  return Result::ok();
}

Result storeDraft(const ApiRequest& req) {
  auto value = decodeRaw(req);
  if (!value) return Result::fail(std::string(badInput));
  if (FileError err = writeFileSafe(draftPath(), *value)) return Result::fail(*err);
  return Result::ok();
}

Result storeData(const ApiRequest& req) {
  auto value = decodeRaw(req);
  if (!value) return Result::fail(std::string(badInput));
  // Taken after decoding, so a bad body never waits for it, and held until the backup is done, so
  // that no other storeData comes between a document and its backup.
  std::lock_guard lock(dataMu);
  DataSave saved;
  FileError err = saveData(*value, &saved, basedOn(req));
  // Tested before err, so a stale write is answered as a conflict and reaches neither the backup
  // nor the general save error.
  if (saved.stale) return Result::conflict(changedElsewhere).tagged(std::move(saved.revision));
  // A document in place is backed up even when its folder could not be flushed afterwards.
  if (saved.replaced) backupData(*value);
  if (err) return Result::fail(saveFailed);
  return Result::ok().tagged(std::move(saved.revision));
}

Result listBackups(const ApiRequest&) {
  namespace fs = std::filesystem;
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // The error_code forms do not throw on file system errors: a folder that cannot be opened gives
  // an empty list, and an error midway ends the walk with the entries gathered so far.
  for (fs::directory_iterator it(platform::fsPath(backupDir()), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // Descending by name, which puts data-2024-05-02.json ahead of data-2024-05-01.json.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return platform::pathText(a.path().filename()) > platform::pathText(b.path().filename());
  });
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries) {
    std::string name = platform::pathText(e.path().filename());
    if (!name.starts_with("data-") || !name.ends_with(".json") || name.size() < 10) continue;
    std::error_code sizeErr;
    std::uintmax_t size = e.file_size(sizeErr);
    // Prefix and suffix take five characters each, so data-2024-05-01.json gives the day
    // 2024-05-01. A file whose size cannot be read is still listed, with size 0.
    list.push_back({{"day", name.substr(5, name.size() - 10)}, {"size", sizeErr ? 0 : size}});
  }
  return Result::of(list);
}

Result readBackup(const ApiRequest& req) {
  auto body = decodeBody(req);
  if (!body) return Result::fail(notFound);
  json::Record r(*body);
  std::string day;
  // The order matters: text fills day before dayPattern checks it, and only a day that passes is
  // made into a path by backupPath.
  if (!r.valid() || !r.text("Day", day) || !dayPattern(day)) return Result::fail(notFound);
  auto doc = readStored(backupPath(day));
  if (!doc) return Result::fail(notFound);
  return Result::raw(std::move(*doc));
}

Result openLink(const ApiRequest& req) {
  auto body = decodeBody(req);
  if (!body) return Result::fail(std::string(badInput));
  json::Record r(*body);
  std::string url;
  if (!r.valid() || !r.text("URL", url)) return Result::fail(std::string(badInput));
  if (!url.starts_with("https://")) return Result::fail(badLink);
  openBrowser(url);
  return Result::ok();
}

}  // namespace

// Call this before the server starts: the request handlers search the router's maps without a
// lock.
void addStateRoutes(Router& router) {
  router.api("/api/state", readState);
  router.api("/api/accept", acceptTerms);
  router.api("/api/draft", storeDraft);
  router.api("/api/data", storeData);
  router.api("/api/backups", listBackups);
  router.api("/api/backupread", readBackup);
  router.api("/api/link", openLink);
}
