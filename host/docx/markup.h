#pragma once
// WordprocessingML for the body and footer: paragraphs, runs, pictures and tables, all right to
// left with Arial for every script. Each function appends to `out`, so a whole document grows in
// one buffer.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "docx/doc.h"

// What a small request may ask for: the cells of one table once every row is padded to the
// widest, and the bytes of markup one document holds. Writing beyond either throws DocTooLarge.
inline constexpr std::size_t maxTableCells = 50000;
inline constexpr std::size_t maxMarkup = std::size_t{32} << 20;
struct DocTooLarge : std::length_error {
  DocTooLarge() : std::length_error("document too large") {}
};
// Throws DocTooLarge when out has grown beyond maxMarkup.
void checkMarkup(const std::string& out);

// One picture collected while the body is written; its number is its place in the list from 1.
struct DocPic {
  std::string ext;   // "png" or "jpg"
  std::string data;  // the picture's bytes
};
using PicList = std::vector<DocPic>;

// Escapes text for XML content; characters outside the XML range and bytes that are not valid
// UTF-8 become U+FFFD.
void xmlText(std::string& out, std::string_view s);
std::string xmlText(std::string_view s);

// One picture, or nothing when its data address is not accepted (and then it takes no number).
void picXML(std::string& out, const DocRun& run, PicList& pics);
// One run of text with its own size (defaultSize when the run's is out of range), or a picture.
void runXML(std::string& out, const DocRun& run, std::int64_t defaultSize, PicList& pics);
// One paragraph; spaceAfter in points, keep ties it to the next paragraph's page.
void paraXMLKeep(std::string& out, const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
                 std::int64_t defaultSize, std::int64_t spaceAfter, bool keep, PicList& pics);
void paraXML(std::string& out, const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
             std::int64_t defaultSize, std::int64_t spaceAfter, PicList& pics);
// One table and the small paragraph after it; nothing for a table without cells.
void tableXML(std::string& out, const DocBlock& block, PicList& pics);
