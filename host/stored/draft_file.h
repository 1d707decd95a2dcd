#pragma once
// draft.json: the page's unsaved work, stored as the page sent it.
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"

struct Context;
struct AppInfo;

std::string draftPath(const AppInfo& app);
// The stored draft's JSON text, or nothing.
std::optional<std::string> readDraft(const AppInfo& app);
FileError storeDraft(Context& ctx, std::string_view doc);
