#pragma once
// /api/docx: a Word document from a JSON description, written into the documents folder.
#include "app/api.h"

class Router;

inline constexpr std::string_view docxFailed = "שמירת קובץ ה-Word לא הצליחה";

Result docxOperation(const ApiRequest& req);
void addDocxRoutes(Router& router);
