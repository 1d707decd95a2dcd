// The preferences file: acceptance of the terms and the dismissed announcements.
#include "app/prefs.h"

#include "app/storage.h"
#include "json/raw.h"
#include "json/record.h"
#include "platform/platform.h"

std::mutex prefsMu;

namespace {
std::string prefsPath() { return platform::joinPath(configDir(), "prefs.json"); }
}  // namespace

std::string encodePrefs(const Prefs& prefs, bool indented) {
  json::Value v = json::Value::object();
  v["accepted"] = prefs.accepted;
  if (!prefs.seen.empty()) {
    json::Value seen = json::Value::object();
    for (const auto& [id, dismissed] : prefs.seen) seen[id] = dismissed;  // the map's order: ids ascending
    v["seen"] = std::move(seen);
  }
  return v.dump(indented ? 1 : -1, ' ', false, json::Value::error_handler_t::replace);
}

Prefs loadPrefs() {
  Prefs prefs;
  auto text = readStored(prefsPath());
  if (!text) return prefs;
  auto v = json::parseScanned(*text);
  if (!v || !v->is_object()) return prefs;
  json::Record r(*v);
  // A member of the wrong type is skipped, the rest still read.
  bool accepted = false;
  if (r.boolean("accepted", accepted)) prefs.accepted = accepted;
  if (const json::Value* seen = r.find("seen"); seen && seen->is_object())
    for (const auto& [id, dismissed] : seen->items())
      if (dismissed.is_boolean()) prefs.seen[id] = dismissed.get<bool>();
  return prefs;
}

FileError savePrefs(bool accepted, const std::map<std::string, bool>& seen) {
  return writeFileSafe(prefsPath(), encodePrefs(Prefs{accepted, seen}, true));
}
