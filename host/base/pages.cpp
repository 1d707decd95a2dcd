#include "base/pages.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/embedded.h"
#include "json/text.h"
#include "text/base64.h"

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// One left-to-right pass: each placeholder is replaced where it starts, and replaced text is
// never scanned again by the same pass. Every placeholder starts with "__".
std::string replacePass(std::string_view text, const Pairs& pairs) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = text.find("__", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    bool replaced = false;
    for (const auto& [name, value] : pairs) {
      if (text.substr(at, name.size()) == name) {
        out.append(value);
        i = at + name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += '_';
      i = at + 1;
    }
  }
  if (i < text.size()) out.append(text.substr(i));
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

std::string fillPage(const AppInfo& app, std::string_view page, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts, std::string_view token) {
  std::string partsJSON = "null";
  if (parts) {
    partsJSON = json::text(nlohmann::json(*parts));
  }
  std::string text = replacePass(page, {{"__BASEHTML__", embedded::baseHtml},
                                        {"__BASECSS__", embedded::baseCss},
                                        {"__BASEJS__", embedded::baseJs},
                                        {"__CORE__", app.CoreScript},
                                        {"__XLSX__", embedded::xlsxScript}});
  text = replacePass(text, {{"__SIG__", embedded::sigHtml}});
  const std::string emblem = dataURI("image/png", app.Emblem);
  const std::string logo = dataURI("image/png", app.Logo);
  const std::string safeData = scriptSafe(data ? std::string_view(*data) : std::string_view("null"));
  const std::string safeParts = scriptSafe(partsJSON);
  return replacePass(text, {{"__TOKEN__", token},
                            {"__EMBLEM__", emblem},
                            {"__LOGO__", logo},
                            {"__TITLE__", app.Title},
                            {"__VERSION__", app.Version},
                            {"__APPID__", app.ID},
                            {"__DATA__", safeData},
                            {"__PARTS__", safeParts}});
}
