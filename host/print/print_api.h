#pragma once
// /api/print and the print page /kit.
#include <string_view>

#include "base/api.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

inline constexpr std::string_view kitGone = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";

// The body of /api/print and /api/pdf: the data kept as raw text, the parts as a list, and for
// /api/pdf the file name.
struct JobRequest {
  std::string name;
  std::optional<std::string> data;
  std::optional<std::vector<std::string>> parts;
};
enum class JobName { ignored, read };
// Nothing when the body is not a JSON object of those members with the right types.
std::optional<JobRequest> decodeJobRequest(const ApiRequest& req, JobName name);

Result printOperation(Context& ctx, const ApiRequest& req);
// The print page of the job named by the query's first job value, or 404.
void kitPage(Context& ctx, const httplib::Request& req, httplib::Response& res);
