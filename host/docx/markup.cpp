/*
 * Appends WordprocessingML to one string, from tables and paragraphs down to runs, pictures and
 * escaped text. paraXMLKeep calls runXML for each run, and runXML hands picture runs to picXML;
 * tableXML reaches the same path through its cells. The caller's PicList is shared along the way
 * and its length numbers the next picture, so one list must serve the whole document. A
 * DocTooLarge exception leaves the string and the list partly filled.
 */
#include "docx/markup.h"

#include <algorithm>

#include "base/patterns.h"
#include "text/base64.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Products of request integers can leave the 64-bit range; they are written exactly.
void appendNum(std::string& out, __int128 v) {
  // A 128-bit value needs at most 39 digits and a sign, so 48 bytes suffice. The digits are
  // written from the end backwards.
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  bool neg = v < 0;
  // Negating after the cast to unsigned is defined even for the lowest value, whose positive
  // counterpart does not fit the signed type.
  unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  // The body runs before the test, so zero is written as "0" and not as nothing.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u);
  if (neg) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

// Widening v before the multiplication matters: the product of two 64-bit numbers fits in 128 bits
// but not in 64.
void appendScaled(std::string& out, std::int64_t v, std::int64_t factor) {
  appendNum(out, static_cast<__int128>(v) * factor);
}

}  // namespace

void checkMarkup(const std::string& out) {
  // Exactly maxMarkup bytes still pass.
  if (out.size() > maxMarkup) throw DocTooLarge();
}

// Plain bytes are copied in spans, just before a replacement and at the end. For "a&b" the '&'
// first flushes "a", then adds &amp; and moves plain to 2; the last flush copies "b". Tab and line
// ends become character references because a parser would otherwise normalise carriage returns,
// and all three in attributes.
void xmlText(std::string& out, std::string_view s) {
  std::size_t plain = 0;  // start of the bytes not yet copied
  auto flush = [&](std::size_t i) { out.append(s.substr(plain, i - plain)); };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::string_view put;
    std::size_t len = 1;
    if (c < 0x80) {
      switch (c) {
        case '&': put = "&amp;"; break;
        case '<': put = "&lt;"; break;
        case '>': put = "&gt;"; break;
        case '"': put = "&#34;"; break;
        case '\'': put = "&#39;"; break;
        case '\t': put = "&#x9;"; break;
        case '\n': put = "&#xA;"; break;
        case '\r': put = "&#xD;"; break;
        default:
          if (c < 0x20) put = replacement;
      }
    } else {
      // A length of 0 means no valid sequence starts here. Only one byte is then replaced and
      // skipped, so the truncated "\xE2\x82" gives two U+FFFD. The length of 3 is tested before
      // the two following bytes are read.
      len = text::utf8Length(s, i);
      // U+FFFE and U+FFFF are valid UTF-8 but not XML characters.
      if (len == 0 || (len == 3 && c == 0xEF && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF'))) {
        put = replacement;
        len = len ? len : 1;
      }
    }
    if (!put.empty()) {
      flush(i);
      out += put;
      plain = i + len;
    }
    i += len;
  }
  flush(s.size());
}

std::string xmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  xmlText(out, s);
  return out;
}

void picXML(std::string& out, const DocRun& run, PicList& pics) {
  auto m = imagePattern(run.img);
  if (!m) return;
  // Both refusals come before the push, so a picture that fails leaves no gap in the numbering.
  auto bytes = text::base64Decode(m->data);
  if (!bytes || bytes->empty()) return;
  std::string ext = m->kind == "jpeg" ? "jpg" : "png";
  pics.push_back(DocPic{ext, std::move(*bytes)});
  std::string n = std::to_string(pics.size());

  // Sizes are in points. A bad width becomes 80, and a bad height takes the width just chosen: 600
  // by 0 gives 80 by 80, and 200 by 0 gives 200 by 200.
  std::int64_t width = run.w >= 1 && run.w <= 500 ? run.w : 80;
  std::int64_t height = run.h >= 1 && run.h <= 700 ? run.h : width;
  // DrawingML measures in EMU, 12700 to the point, so 10 points are 127000.
  std::string cx = std::to_string(width * 12700), cy = std::to_string(height * 12700);
  std::string extent = "cx=\"" + cx + "\" cy=\"" + cy + "\"";

  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent ";
  out += extent;
  out += "/><wp:docPr id=\"" + n + "\" name=\"Picture " + n + "\"/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr id=\"" + n + "\" name=\"pic" + n + "." + ext + "\"/><pic:cNvPicPr/></pic:nvPicPr>";
  // The package's relationships part must list this same img number, or the reference leads
  // nowhere.
  out += "<pic:blipFill><a:blip r:embed=\"img" + n + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + extent + "/></a:xfrm>";
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  out += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

void runXML(std::string& out, const DocRun& run, std::int64_t defaultSize, PicList& pics) {
  // A run with an img is a picture even when that picture is refused; its text is then not written
  // either.
  if (!run.img.empty()) {
    picXML(out, run, pics);
    return;
  }
  out += "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.b) out += "<w:b/><w:bCs/>";
  // The colour goes into the attribute unescaped, which relies on the pattern letting through
  // nothing but hex digits. A colour that does not match is left out.
  if (colorPattern(run.color)) {
    out += "<w:color w:val=\"";
    out += run.color;
    out += "\"/>";
  }
  std::int64_t size = run.size >= 1 && run.size <= 96 ? run.size : defaultSize;
  out += "<w:sz w:val=\"";
  appendScaled(out, size, 2);
  out += "\"/><w:szCs w:val=\"";
  appendScaled(out, size, 2);
  out += "\"/><w:rtl/></w:rPr>";
  std::string_view text = run.text;
  // The text is split at line feeds, since w:t does not break lines itself. The loop body runs at
  // least once, so empty text still gives one empty w:t, and "\n" gives two with a break between
  // them.
  for (bool first = true;; first = false) {
    std::size_t lf = text.find('\n');
    if (!first) out += "<w:br/>";
    out += "<w:t xml:space=\"preserve\">";
    xmlText(out, text.substr(0, lf));
    out += "</w:t>";
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  out += "</w:r>";
}

void paraXMLKeep(std::string& out, const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
                 std::int64_t defaultSize, std::int64_t spaceAfter, bool keep, PicList& pics) {
  out += "<w:p><w:pPr>";
  if (!style.empty()) {
    out += "<w:pStyle w:val=\"";
    xmlText(out, style);
    out += "\"/>";
  }
  if (keep) out += "<w:keepNext/>";
  out += "<w:bidi/><w:spacing w:before=\"0\" w:after=\"";
  // Spacing is in twentieths of a point, so 6 becomes 120; negative values pass through.
  appendScaled(out, spaceAfter, 20);
  out += "\"/>";
  if (align == "center") out += "<w:jc w:val=\"center\"/>";
  out += "</w:pPr>";
  for (const DocRun& r : runs) {
    runXML(out, r, defaultSize, pics);
    // Checking after each run stops a long paragraph early and not only at its end.
    checkMarkup(out);
  }
  out += "</w:p>";
  checkMarkup(out);
}

void paraXML(std::string& out, const std::vector<DocRun>& runs, std::string_view style, std::string_view align,
             std::int64_t defaultSize, std::int64_t spaceAfter, PicList& pics) {
  paraXMLKeep(out, runs, style, align, defaultSize, spaceAfter, false, pics);
}

void tableXML(std::string& out, const DocBlock& b, PicList& pics) {
  std::size_t cols = 0;
  for (const auto& row : b.rows) cols = std::max(cols, row.size());
  // Past this line there is at least one row, so the division below is defined. Dividing also
  // avoids an overflowing product: with 3 rows the limit is 50000 / 3 = 16666 columns.
  if (cols == 0) return;
  // Every row is padded to the widest: a single wide row makes every other row that wide.
  if (cols > maxTableCells / b.rows.size()) throw DocTooLarge();

  std::vector<std::string> widths(cols);
  // Widths are shares of 10200, so one percent is 102: widths 50 and 25 in a table of three
  // columns give 5100, 2550 and the equal share 3400. The share is cut to a whole number, 1457 for
  // seven columns.
  const std::string share = std::to_string(10200 / cols);
  for (std::size_t i = 0; i < cols; ++i) {
    if (i < b.widths.size() && b.widths[i] > 0) appendScaled(widths[i], b.widths[i], 102);
    else widths[i] = share;
  }
  const std::string_view style = b.border == "dashed" ? "dashed" : "single";
  const std::string_view align = b.center ? "center" : "";

  // Property elements follow the schema's sequence, which Word insists on.
  out += "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>";
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += side;
    out += " w:val=\"";
    out += style;
    out += "\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>";
  }
  out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/>"
         "<w:left w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/>"
         "<w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
  for (const auto& w : widths) out += "<w:gridCol w:w=\"" + w + "\"/>";
  out += "</w:tblGrid>";

  // Missing cells refer to this one empty cell, so padding a short row copies nothing.
  static const DocCell emptyCell;
  static const std::vector<DocRun> noRuns;
  for (std::size_t j = 0; j < b.rows.size(); ++j) {
    const auto& row = b.rows[j];
    // The last row is left out, or the table would be tied to the paragraph that follows it.
    bool keep = b.keep && j + 1 < b.rows.size();
    out += "<w:tr><w:trPr><w:cantSplit/>";
    if (j == 0 && b.head) out += "<w:tblHeader/>";
    if (b.height > 0) {
      out += "<w:trHeight w:val=\"";
      appendScaled(out, b.height, 20);
      out += "\" w:hRule=\"atLeast\"/>";
    }
    out += "</w:trPr>";
    for (std::size_t k = 0; k < cols; ++k) {
      const DocCell& cell = k < row.size() ? row[k] : emptyCell;
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + widths[k] + "\" w:type=\"dxa\"/>";
      if (colorPattern(cell.shade)) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + cell.shade + "\"/>";
      if (b.center) out += "<w:vAlign w:val=\"center\"/>";
      out += "</w:tcPr>";
      // A table cell must contain a paragraph, so a cell without any gets an empty one.
      if (cell.paras.empty()) paraXMLKeep(out, noRuns, "", align, 11, 2, keep, pics);
      for (const auto& para : cell.paras) paraXMLKeep(out, para, "", align, 11, 2, keep, pics);
      out += "</w:tc>";
      checkMarkup(out);
    }
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  // This paragraph keeps two tables in a row apart, as Word joins tables that touch. Its 4 points
  // are written as 80.
  paraXML(out, noRuns, "", "", 6, 4, pics);
}
