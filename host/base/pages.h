#pragma once
// Page assembly: one HTML text from a template, the shared texts and this process's values.
#include <cstddef>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/appinfo.h"

// "data:" + mime + ";base64," + the standard base64 of the bytes.
std::string dataURI(std::string_view mime, std::string_view bytes);

// Makes JSON text safe inside an inline script: "<", U+2028 and U+2029 become \u escapes.
std::string scriptSafe(std::string_view text);

// Fills every placeholder of a page template. Data inserted in the last pass is never expanded.
// The token's placeholder gets the given token; pages that call no API operation get none, and
// it becomes empty text wherever it stands.
std::string fillPage(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts, std::string_view token = {});

// A filled page kept as its pieces: runs of the compiled-in texts, which live as long as the
// program, and the few values made for it, which it holds. The main page is a third of a
// megabyte; kept this way it costs no memory of its own and is written out without a copy.
// Moving keeps every piece valid; copying is not allowed.
class PageText {
 public:
  PageText() = default;
  PageText(PageText&&) = default;
  PageText& operator=(PageText&&) = default;
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  std::size_t size() const { return size_; }
  const std::vector<std::string_view>& pieces() const { return pieces_; }
  std::string joined() const;
  // The bytes from `offset` up to the end of the piece that holds it; empty past the end.
  std::string_view runAt(std::size_t offset) const;

 private:
  friend PageText fillPageText(const AppInfo&, std::string_view, const std::optional<std::string>&,
                               const std::optional<std::vector<std::string>>&, std::string_view);
  std::vector<std::string_view> pieces_;
  std::vector<std::size_t> starts_;         // where each piece starts in the page
  std::forward_list<std::string> values_;  // the made values some pieces are views of
  std::size_t size_ = 0;
};

// fillPage's page as pieces. A placeholder is found only within one text, never across the
// edge of a text put in by an earlier pass.
PageText fillPageText(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                      const std::optional<std::vector<std::string>>& parts, std::string_view token = {});
