#pragma once
// /api/csv, /api/backupfile and /api/folder: the user's material written into the documents
// folder and shown.
#include <string_view>

#include "base/api.h"

Result csvOperation(Context& ctx, const ApiRequest& req);
Result backupFileOperation(Context& ctx, const ApiRequest& req);
Result folderOperation(Context& ctx, const ApiRequest& req);
