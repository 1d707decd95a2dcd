#pragma once
// /api/docx: a Word document from a JSON description, written into the documents folder.
#include "base/api.h"

inline constexpr std::string_view docxFailed = "שמירת קובץ ה-Word לא הצליחה";

Result docxOperation(Context& ctx, const ApiRequest& req);
