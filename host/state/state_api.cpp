/*
 * Loads and stores the user's preferences, draft, data and backups, and opens web links. Documents
 * pass through as raw text, and a body that cannot be decoded is refused before anything is
 * written. The data document has a revision: readState sends it as a tag, and storeData refuses a
 * write based on another one. prefsLock covers reading and rewriting the preferences, dataLock a
 * data save together with its backup.
 */
#include "state/state_api.h"

#include <httplib.h>

#include "base/context.h"
#include "base/desktop.h"
#include "base/folders.h"
#include "base/patterns.h"
#include "json/text.h"
#include "stored/backup_files.h"
#include "stored/data_file.h"
#include "stored/draft_file.h"
#include "stored/prefs_file.h"

namespace {

const std::string notFound = "לא נמצא";
const std::string badLink = "קישור לא תקין";
const std::string changedElsewhere = "המידע השתנה בחלון אחר. החלון עודכן, נסו שוב.";

// The revision a write was based on, from If-Match ("rev", W/"rev" or rev); none when absent
// or "*", so a writer that sends none stores as it always did.
std::optional<std::string> basedOn(const ApiRequest& req) {
  if (!req.http) return std::nullopt;
  std::string tag = req.http->get_header_value("If-Match");
  if (tag.starts_with("W/")) tag.erase(0, 2);
  // W/"ab" has become "ab" by now and ends as ab; a bare ab stays as it is.
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  if (tag.empty() || tag == "*") return std::nullopt;
  return tag;
}

}  // namespace

Result readState(Context& ctx, const ApiRequest&) {
  Prefs prefs;
  {
    std::lock_guard lock(ctx.prefsLock);
    prefs = loadPrefs(ctx);
  }
  // Stored documents go into the reply as they stand, byte for byte.
  std::string draft = readDraft(ctx.app).value_or("null");
  std::string data = readData(ctx.app).value_or("null");
  // Taken from the very text that is sent, so tag and data agree even when a save comes in
  // between. With no document that text is null, the same as a stored null.
  std::string revision = revisionOf(data);
  const AppInfo& app = ctx.app;
  std::string out;
  out.reserve(draft.size() + data.size() + 256);
  out += "{\"prefs\":" + encodePrefs(prefs, false);
  out += ",\"draft\":" + draft;
  out += ",\"data\":" + data;
  out += ",\"folder\":" + json::quoted(app.Folder);
  out += ",\"version\":" + json::quoted(app.Version);
  out += ",\"docs\":" + json::quoted(outputDir(app)) + "}";
  return Result::raw(std::move(out)).tagged(std::move(revision));
}

Result acceptTerms(Context& ctx, const ApiRequest&) {
  std::lock_guard lock(ctx.prefsLock);
  Prefs prefs = loadPrefs(ctx);
  // The ids already seen are written back unchanged; the lock keeps another change from slipping
  // in between load and save.
  if (FileError err = savePrefs(ctx, true, prefs.seen)) return Result::fail(*err);
  return Result::ok();
}

Result saveDraft(Context& ctx, const ApiRequest& req) {
  auto value = decodeRaw(req);
  if (!value) return Result::fail(std::string(badInput));
  if (FileError err = storeDraft(ctx, *value)) return Result::fail(*err);
  return Result::ok();
}

Result storeData(Context& ctx, const ApiRequest& req) {
  auto value = decodeRaw(req);
  if (!value) return Result::fail(std::string(badInput));
  std::lock_guard lock(ctx.dataLock);
  DataSave saved;
  FileError err = saveData(ctx, *value, &saved, basedOn(req));
  // Tested before the error. The tag is the revision in place, which the caller needs for its next
  // try.
  if (saved.stale) return Result::conflict(changedElsewhere).tagged(std::move(saved.revision));
  // A document in place is backed up even when its folder could not be flushed afterwards.
  if (saved.replaced) backupData(ctx, *value);
  if (err) return Result::fail(std::string(saveFailedText));
  return Result::ok().tagged(std::move(saved.revision));
}

Result listBackupDays(Context& ctx, const ApiRequest&) {
  nlohmann::json list = nlohmann::json::array();
  for (const Backup& b : listBackups(ctx.app)) list.push_back({{"day", b.day}, {"size", b.size}});
  return Result::of(list);
}

Result readBackup(Context& ctx, const ApiRequest& req) {
  auto body = decodeBody(req);
  if (!body) return Result::fail(notFound);
  json::Record r(*body);
  std::string day;
  // The day becomes part of a file path, so its pattern is checked before the path is built.
  if (!r.valid() || !r.text("Day", day) || !dayPattern(day)) return Result::fail(notFound);
  auto doc = readStored(backupPath(ctx.app, day));
  if (!doc) return Result::fail(notFound);
  return Result::raw(std::move(*doc));
}

Result openLink(Context&, const ApiRequest& req) {
  auto body = decodeBody(req);
  if (!body) return Result::fail(std::string(badInput));
  json::Record r(*body);
  std::string url;
  if (!r.valid() || !r.text("URL", url)) return Result::fail(std::string(badInput));
  if (!url.starts_with("https://")) return Result::fail(badLink);
  openBrowser(url);
  return Result::ok();
}

