/*
 * Reads and writes the draft at one fixed path, sharing the checked read and the whole-file
 * replacement with the other stored documents.
 */
#include "stored/draft_file.h"

#include "base/context.h"
#include "base/folders.h"
#include "platform/platform.h"

std::string draftPath(const AppInfo& app) { return platform::joinPath(configDir(app), "draft.json"); }

std::optional<std::string> readDraft(const AppInfo& app) { return readStored(draftPath(app)); }

FileError storeDraft(Context& ctx, std::string_view doc) { return writeFileSafe(*ctx.files, draftPath(ctx.app), doc); }
