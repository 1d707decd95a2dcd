#pragma once
// Pictures made at test time for the Word tests, and running the outside tools that read the
// documents (xmllint, unzip, LibreOffice, poppler, python-docx).
#include <string>
#include <string_view>

std::string base64Encode(std::string_view bytes);
// An RGB PNG of stripes.
std::string pngPicture(int width, int height);
// A 16 × 16 light-grey baseline JPEG.
std::string jpegPicture();
std::string dataAddress(std::string_view kind, std::string_view bytes);

struct ToolRun {
  int status = -1;     // exit status, -1 when it did not run or was killed
  std::string output;  // standard output and standard error together
};
// Runs a shell command line made by the test itself.
ToolRun runTool(const std::string& commandLine);
// The text quoted for a POSIX shell.
std::string shellQuote(std::string_view s);
