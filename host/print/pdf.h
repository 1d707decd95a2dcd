#pragma once
// /api/pdf: a print page saved as a PDF file by a headless browser, without any window.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/api.h"
#include "base/atomic_file.h"

inline constexpr std::string_view pdfNoBrowser =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline constexpr std::string_view pdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
// A smaller file is no page at all.
inline constexpr std::size_t pdfMinBytes = 500;

// The file the browser writes before it is moved to the target.
std::string pdfTemp(const std::string& target);
// Creates, exclusively and empty, a free target name for base in dir and its temporary file
// beside it; the target's path, or nothing when no name could be claimed.
std::optional<std::string> claimPdf(StorageFiles& files, const std::string& dir, const std::string& base);

// Prints the page at address into target through its temporary file, both claimed by
// claimPdf. On success the temporary file has replaced the empty target; on failure it is
// gone and the error text is returned (the caller removes the target).
// The run ends at the context's deadline.
std::optional<std::string> printPDF(const Context& ctx, std::string_view address, const std::string& target);

Result pdfOperation(Context& ctx, const ApiRequest& req);
