/*
 * Builds a page by running three replacement passes over a list of text views: the shared texts,
 * then the signature those may bring in, then the values of this process. Template text is passed
 * along as views, so the template and the app's script must outlive the PageText. Values made on
 * the way are stored in the PageText itself. The start offsets recorded at the end let runAt find
 * a piece by binary search.
 */
#include "base/pages.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/embedded.h"
#include "json/text.h"
#include "text/base64.h"

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// A piece of a page being filled: a run of a template, which later passes still fill, or a
// value put in by the last pass, which nothing fills again.
struct Piece {
  std::string_view text;
  bool fillable;
};

// One left-to-right pass over each fillable piece: each placeholder is replaced where it
// starts, and replaced text is never scanned again by the same pass. Every placeholder starts
// with "__". `valuesFillable` tells whether later passes fill the texts put in.
std::vector<Piece> replacePass(const std::vector<Piece>& in, const Pairs& pairs, bool valuesFillable) {
  std::vector<Piece> out;
  out.reserve(in.size() * 2);
  auto keep = [&](std::string_view text, bool fillable) {
    // Dropping empty texts keeps the start offsets strictly increasing, which runAt relies on to
    // return a non-empty run for each offset inside the page.
    if (!text.empty()) out.push_back({text, fillable});
  };
  for (const auto& piece : in) {
    if (!piece.fillable) {
      out.push_back(piece);
      continue;
    }
    std::string_view text = piece.text;
    std::size_t runStart = 0, i = 0;
    while (i < text.size()) {
      std::size_t at = text.find("__", i);
      if (at == std::string_view::npos) break;
      // Moving on by one, not two, finds a placeholder that begins at the second "_": in
      // "___TITLE___" the match is at 1, so one "_" stays before the title and one after it.
      i = at + 1;  // an unmatched "__": its first "_" stays in the run
      for (const auto& [name, value] : pairs) {
        if (text.substr(at, name.size()) == name) {
          keep(text.substr(runStart, at - runStart), true);
          keep(value, valuesFillable);
          i = runStart = at + name.size();
          break;
        }
      }
    }
    keep(text.substr(runStart), true);
  }
  return out;
}

}  // namespace

std::string dataURI(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + text::base64Encode(bytes);
}

std::string scriptSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      // In JSON a "<" can stand only inside a string, where the escape reads back as the same
      // character, so the data is unchanged while "</script>" can no longer close the element.
      out += "\\u003c";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

PageText fillPageText(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                      const std::optional<std::vector<std::string>>& parts, std::string_view token) {
  PageText out;
  // A forward_list never relocates its nodes, so views of earlier values stay valid as more are
  // added and when the PageText is moved. In a vector, growth would move short strings, whose
  // bytes lie inside the string object.
  auto hold = [&](std::string value) -> std::string_view {
    out.values_.push_front(std::move(value));
    return out.values_.front();
  };
  std::vector<Piece> pieces = replacePass({{page, true}},
                                          {{"__BASEHTML__", embedded::baseHtml},
                                           {"__BASECSS__", embedded::baseCss},
                                           {"__BASEJS__", embedded::baseJs},
                                           {"__CORE__", app.CoreScript},
                                           {"__XLSX__", embedded::xlsxScript}},
                                          true);
  // Needs a pass of its own: a pass never scans the texts it puts in, so a __SIG__ brought in by
  // the first pass is seen only here.
  pieces = replacePass(pieces, {{"__SIG__", embedded::sigHtml}}, true);
  // No list becomes null, while an empty list becomes [], so the script can tell the two apart.
  const std::string partsJSON = parts ? json::text(nlohmann::json(*parts)) : "null";
  pieces = replacePass(pieces,
                       {{"__TOKEN__", hold(std::string(token))},
                        {"__EMBLEM__", hold(dataURI("image/png", app.Emblem))},
                        {"__LOGO__", hold(dataURI("image/png", app.Logo))},
                        {"__TITLE__", hold(app.Title)},
                        {"__VERSION__", hold(app.Version)},
                        {"__APPID__", hold(app.ID)},
                        {"__DATA__", hold(scriptSafe(data ? std::string_view(*data) : std::string_view("null")))},
                        {"__PARTS__", hold(scriptSafe(partsJSON))}},
                       false);
  out.pieces_.reserve(pieces.size());
  out.starts_.reserve(pieces.size());
  for (const auto& p : pieces) {
    out.starts_.push_back(out.size_);
    out.pieces_.push_back(p.text);
    out.size_ += p.text.size();
  }
  return out;
}

std::string fillPage(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts, std::string_view token) {
  return fillPageText(app, page, data, parts, token).joined();
}

std::string PageText::joined() const {
  std::string out;
  out.reserve(size_);
  for (auto p : pieces_) out.append(p);
  return out;
}

std::string_view PageText::runAt(std::size_t offset) const {
  if (offset >= size_) return {};
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  // upper_bound gives the first piece that starts after the offset, so the one before it holds the
  // offset. With starts 0 and 3 and offset 4 it gives index 2, hence piece 1, read from its byte
  // 1. The first start is 0, so the subtraction can't go below zero.
  std::size_t i = static_cast<std::size_t>(after - starts_.begin()) - 1;
  return pieces_[i].substr(offset - starts_[i]);
}
