#pragma once
// A ZIP archive writer: every entry compressed with Deflate, no modification time (DOS time
// and date zero), entries in the order given.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZipEntry {
  std::string name;        // path inside the archive
  std::string_view body;   // content; must outlive the call
  // The body is compressed already (a PNG or JPEG): its Deflate stream holds it in stored
  // blocks, as searching it for repeats costs time and gains nothing.
  bool packed = false;
};

// Appends the whole archive to out; an error text when it cannot be built.
std::optional<std::string> writeZip(const std::vector<ZipEntry>& entries, std::string& out);
