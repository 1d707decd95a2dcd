/*
 * Turns the preferences into JSON and back. Saving encodes a complete new document from its
 * arguments and replaces the file, so a caller changing one member has to load first and pass the
 * other along. Loading falls back to default values wherever the file gives nothing usable.
 */
#include "stored/prefs_file.h"

#include "base/context.h"
#include "base/folders.h"
#include "json/raw.h"
#include "json/record.h"
#include "json/text.h"
#include "platform/platform.h"

std::string prefsPath(const AppInfo& app) { return platform::joinPath(configDir(app), "prefs.json"); }

std::string encodePrefs(const Prefs& prefs, bool indented) {
  json::Value v = json::Value::object();
  v["accepted"] = prefs.accepted;
  if (!prefs.seen.empty()) {
    json::Value seen = json::Value::object();
    for (const auto& [id, dismissed] : prefs.seen) seen[id] = dismissed;  // the map's order: ids ascending
    v["seen"] = std::move(seen);
  }
  return json::text(v, indented ? 1 : -1);
}

Prefs loadPrefs(const Context& ctx) {
  Prefs prefs;
  auto text = readStored(prefsPath(ctx.app));
  if (!text) return prefs;
  auto v = json::parseScanned(*text);
  if (!v || !v->is_object()) return prefs;
  // Names match whatever their letter case: {"ACCEPTED":true} sets accepted.
  json::Record r(*v);
  // A member of the wrong type is skipped, the rest still read.
  bool accepted = false;
  if (r.boolean("accepted", accepted)) prefs.accepted = accepted;
  // Anything but an object leaves the map empty, and inside it only booleans are taken, so
  // {"a":true,"b":"no"} yields just a.
  if (const json::Value* seen = r.find("seen"); seen && seen->is_object())
    for (const auto& [id, dismissed] : seen->items())
      if (dismissed.is_boolean()) prefs.seen[id] = dismissed.get<bool>();
  return prefs;
}

FileError savePrefs(Context& ctx, bool accepted, const std::map<std::string, bool>& seen) {
  return writeFileSafe(*ctx.files, prefsPath(ctx.app), encodePrefs(Prefs{accepted, seen}, true));
}
