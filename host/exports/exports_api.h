#pragma once
// /api/csv, /api/backupfile and /api/folder: the user's material written into the documents
// folder and shown.
#include <string_view>

#include "app/api.h"

class Router;

inline constexpr std::string_view saveFailed = "השמירה לא הצליחה";

Result csvOperation(const ApiRequest& req);
Result backupFileOperation(const ApiRequest& req);
Result folderOperation(const ApiRequest& req);
void addExportRoutes(Router& router);
