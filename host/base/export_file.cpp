/*
 * Turns the user's text into a file name and writes the bytes under the first free candidate.
 * writeExport cleans and shortens the name, then claimName hands each path to a callback whose
 * answer decides whether to stop, go on or give up.
 */
#include "base/export_file.h"

#include "base/context.h"
#include "base/file_names.h"
#include "platform/platform.h"

std::string fitName(std::string_view base, std::string_view tail) {
  // With nameTries at 10000 the number takes 3 + 5 = 8 bytes, so a ".xlsx" tail leaves 255 - 8 - 5
  // = 242 bytes for the base.
  const std::size_t counter = std::string(" ()").size() + std::to_string(nameTries).size();
  const std::size_t room = nameBytes > counter + tail.size() ? nameBytes - counter - tail.size() : 0;
  if (base.size() <= room) return std::string(base);
  std::size_t cut = room;
  // Never split a UTF-8 sequence: back up over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return std::string(base.substr(0, cut));
}

std::optional<std::string> claimName(const std::string& dir, std::string_view base, std::string_view ext,
                                     const TakeName& create) {
  for (int n = 1; n <= nameTries; ++n) {
    std::string name(base);
    if (n > 1) name += " (" + std::to_string(n) + ")";
    name += ext;
    const std::string path = platform::joinPath(dir, name);
    switch (create(path)) {
      case NewFile::written:
        return path;
      case NewFile::exists:
        // Continues the for loop, not the switch: the next number is tried.
        continue;
      case NewFile::failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> writeExport(Context& ctx, const std::string& dir, std::string_view name, std::string_view ext,
                                       std::string_view bytes) {
  const std::string base = fitName(safeName(name, ctx.app.Title), ext);
  return claimName(dir, base, ext, [&](const std::string& path) { return writeNewFile(*ctx.files, path, bytes); });
}
