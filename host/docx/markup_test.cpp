/*
 * Calls the markup functions directly and compares the strings they append, without building a
 * package. Small helpers make the runs and cells, call one function with a fresh string, and count
 * or cut pieces of the result. The PicList comes from the test, so several calls can share one
 * list and show how numbering continues, or that a refused picture leaves it unchanged. Tables of
 * cases hold the limits of each range, with expected values worked out by hand in half-points,
 * twentieths of a point or EMU.
 */
#include <gtest/gtest.h>

#include "docx/markup.h"

namespace {

const std::string fffd = "\xEF\xBF\xBD";
const std::string fonts = "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
// The markup never looks inside a picture: the PNG signature alone will do.
const std::string png = "data:image/png;base64,iVBORw0KGgo=";

DocRun textRun(std::string text) {
  DocRun r;
  r.text = std::move(text);
  return r;
}
// The text and bold flag are set although a picture run must ignore them: if either leaked into
// the output, the exact comparisons below would fail.
DocRun picRun(std::string img, std::int64_t w = 0, std::int64_t h = 0) {
  DocRun r;
  r.img = std::move(img);
  r.w = w;
  r.h = h;
  r.text = "never read";
  r.b = true;
  return r;
}

// The output starts empty on each call, but pics belongs to the caller, so a second call with the
// same list goes on with the next number.
std::string run(const DocRun& r, std::int64_t defaultSize, PicList& pics) {
  std::string out;
  runXML(out, r, defaultSize, pics);
  return out;
}
std::string table(const DocBlock& b, PicList& pics) {
  std::string out;
  tableXML(out, b, pics);
  return out;
}
// Counts matches that do not overlap, because the search resumes after the whole needle. The
// needle must not be empty, or the position would never advance.
std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}
// The pieces of a table between its row tags, one per row.
std::vector<std::string> rowsOf(const std::string& tbl) {
  std::vector<std::string> rows;
  // The closing '>' in the needle keeps <w:trPr> from being taken for a row. Each piece ends just
  // before </w:tr>, so whatever follows the table stays out.
  for (auto at = tbl.find("<w:tr>"); at != std::string::npos; at = tbl.find("<w:tr>", at + 1))
    rows.push_back(tbl.substr(at, tbl.find("</w:tr>", at) - at));
  return rows;
}
// Makes rows of the given lengths and puts the text x in every cell, so counting >x< tells real
// cells from the ones added as padding.
std::vector<std::vector<DocCell>> cells(std::initializer_list<std::size_t> rowSizes) {
  std::vector<std::vector<DocCell>> rows;
  for (std::size_t n : rowSizes) {
    rows.emplace_back(n);
    for (auto& c : rows.back()) c.paras = {{textRun("x")}};
  }
  return rows;
}
// The 80 is 4 points in twentieths. There is no run and no alignment, even when the table itself
// is centred.
const std::string afterTable = "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>";

}  // namespace

TEST(DocxMarkup, XmlTextEscapesByItsTable) {
  // Invalid input is replaced byte by byte: the three bytes of an encoded surrogate give three
  // U+FFFD, whereas the valid sequences for U+FFFE and U+FFFF give one each. The case with a NUL
  // passes its length, since a plain literal would end at the NUL.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"שלום world", "שלום world"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"\t\n\r", "&#x9;&#xA;&#xD;"},
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {"\x01\x08\x0B\x0C\x1F", fffd + fffd + fffd + fffd + fffd},
      {"\x7F\xC2\x85", "\x7F\xC2\x85"},                  // DEL and U+0085 are XML characters
      {"\xEF\xBF\xBD", fffd},                            // U+FFFD stays
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},         // U+FFFE, U+FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // outside the BMP
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},          // U+10FFFF
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                  // U+D7FF, just below the surrogates
      {"\xED\xA0\x80", fffd + fffd + fffd},              // an encoded surrogate is not UTF-8
      {"\x80x", fffd + "x"},                             // a lone continuation byte
      {"\xE2\x82", fffd + fffd},                         // cut short at the end
      {"\xE2\x82x", fffd + fffd + "x"},                  // cut short before a character
      {"\xC0\xAF\xE0\x80\xAF", fffd + fffd + fffd + fffd + fffd},  // overlong forms
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},   // above U+10FFFF
      {"\xF5\xFF", fffd + fffd},
      {"\xD7\xA9&", "\xD7\xA9&amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlText(c.in), c.out) << c.in;
}

TEST(DocxMarkup, RunSizeColourBoldAndText) {
  // Wraps one line's text as the writer does; a case with a line feed joins two of these with a
  // break.
  auto t = [](const std::string& piece) { return "<w:t xml:space=\"preserve\">" + piece + "</w:t>"; };
  // The accepted sizes are 1 to 96, so 0, 97 and -3 fall back to the default of 12 points passed
  // below, written as 24 half-points. A colour must be exactly six hex digits in either case;
  // otherwise no colour element appears. Only line feeds break a line, while a carriage return
  // stays in the text as a reference.
  struct Case {
    std::string label, text;
    bool b;
    std::string color;
    std::int64_t size;
    std::string props;  // between the fonts and the size
    int halfPoints;
    std::string content;
  } cases[] = {
      {"size 0", "a", false, "", 0, "", 24, t("a")},
      {"size 97", "a", false, "", 97, "", 24, t("a")},
      {"size -3", "a", false, "", -3, "", 24, t("a")},
      {"size 96", "a", false, "", 96, "", 192, t("a")},
      {"size 1", "a", false, "", 1, "", 2, t("a")},
      {"bold", "a", true, "", 0, "<w:b/><w:bCs/>", 24, t("a")},
      {"lower-case colour", "a", false, "7a7a86", 0, "<w:color w:val=\"7a7a86\"/>", 24, t("a")},
      {"bold and colour", "a", true, "ABCDEF", 0, "<w:b/><w:bCs/><w:color w:val=\"ABCDEF\"/>", 24, t("a")},
      {"number sign", "a", false, "#7A7A86", 0, "", 24, t("a")},
      {"colour name", "a", false, "red", 0, "", 24, t("a")},
      {"seven digits", "a", false, "7A7A861", 0, "", 24, t("a")},
      {"not hex", "a", false, "7A7A8G", 0, "", 24, t("a")},
      {"empty text", "", false, "", 0, "", 24, t("")},
      {"line feed", "א\nב", false, "", 0, "", 24, t("א") + "<w:br/>" + t("ב")},
      {"lone line feed", "\n", false, "", 0, "", 24, t("") + "<w:br/>" + t("")},
      {"carriage return", "a\r\nb\r", false, "", 0, "", 24, t("a&#xD;") + "<w:br/>" + t("b&#xD;")},
      {"escaped", "<&>", false, "", 0, "", 24, t("&lt;&amp;&gt;")},
  };
  for (const auto& c : cases) {
    DocRun r = textRun(c.text);
    r.b = c.b;
    r.color = c.color;
    r.size = c.size;
    std::string hp = std::to_string(c.halfPoints);
    PicList pics;
    // The whole run is compared, which also fixes the order of the properties: fonts, bold,
    // colour, sizes, direction.
    EXPECT_EQ(run(r, 12, pics), "<w:r><w:rPr>" + fonts + c.props + "<w:sz w:val=\"" + hp + "\"/><w:szCs w:val=\"" +
                                    hp + "\"/><w:rtl/></w:rPr>" + c.content + "</w:r>")
        << c.label;
    // A text run must not touch the picture list.
    EXPECT_TRUE(pics.empty()) << c.label;
  }
}

TEST(DocxMarkup, PictureMarkupNumbersAndKeepsTheBytes) {
  PicList pics;
  // At 12700 EMU to the point, 10 by 20 points become 127000 by 254000.
  std::string out = run(picRun(png, 10, 20), 12, pics);
  EXPECT_EQ(out,
            "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"127000\" cy=\"254000\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"pic1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"img1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
            "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"254000\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
            "</wp:inline></w:drawing></w:r>");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].ext, "png");
  // The list holds the decoded bytes, not the base64 text they came from.
  EXPECT_EQ(pics[0].data, std::string("\x89PNG\r\n\x1a\n", 8));

  // The same list is passed again, so this picture is number 2. The address says jpeg while the
  // stored extension is jpg, which the package uses for the entry's name.
  std::string second = run(picRun("data:image/jpeg;base64,/9j/4A=="), 12, pics);
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[1].ext, "jpg");
  EXPECT_EQ(pics[1].data, "\xFF\xD8\xFF\xE0");
  for (const char* part : {"<wp:docPr id=\"2\" name=\"Picture 2\"/>", "<pic:cNvPr id=\"2\" name=\"pic2.jpg\"/>",
                           "r:embed=\"img2\""})
    EXPECT_NE(second.find(part), std::string::npos) << part;
}

TEST(DocxMarkup, PictureSizesInPoints) {
  // Widths from 1 to 500 and heights from 1 to 700 are kept. In {1, 701} the height is too large
  // and takes the width, giving 1 by 1; in {501, 1} only the width falls back, giving 80 by 1; {0,
  // 50} gives 80 by 50.
  struct Case {
    std::int64_t w, h;
    long cx, cy;
  } cases[] = {
      {600, 0, 80, 80}, {200, 0, 200, 200}, {0, 50, 80, 50},  {500, 700, 500, 700},
      {1, 701, 1, 1},   {-3, -3, 80, 80},   {501, 1, 80, 1},
  };
  for (const auto& c : cases) {
    PicList pics;
    std::string out = run(picRun(png, c.w, c.h), 12, pics);
    std::string ext = "cx=\"" + std::to_string(c.cx * 12700) + "\" cy=\"" + std::to_string(c.cy * 12700) + "\"";
    // The size appears twice, in wp:extent and in a:ext, and both must agree.
    EXPECT_EQ(count(out, ext), 2u) << c.w << "x" << c.h << ": " << out;
  }
}

TEST(DocxMarkup, RejectedPicturesLeaveNothingAndTakeNoNumber) {
  // The addresses fail for different reasons: another picture type, broken or missing padding,
  // stray white space, an empty payload, a prefix in capitals, an extra parameter, or no data
  // address at all. Matching is strict, so jpg in place of jpeg is refused too.
  const std::string rejected[] = {
      "data:image/gif;base64,R0lGODlhAQABAAAAACw=",
      "data:image/png;base64,!!!!",
      "data:image/png;base64,iVBORw0KGgo",       // no padding
      "data:image/png;base64,iVBO\nRw0KGgo=",    // a line feed in the payload
      "data:image/png;base64,iVBORw0KGgo=\n",
      "data:image/png;base64,",
      "data:image/png;base64,====",
      "data:image/png;base64,iV=BORw0",           // padding inside
      "data:image/png;base64,iVBORw0KGgo= ",
      "DATA:image/png;base64,iVBORw0KGgo=",
      "data:image/jpg;base64,/9j/4A==",
      "data:image/png;charset=x;base64,iVBORw0KGgo=",
      "x",
  };
  // One list serves the whole loop, so a single wrongly accepted address would show up in the
  // check after it.
  PicList pics;
  for (const auto& img : rejected) {
    EXPECT_EQ(run(picRun(img), 12, pics), "") << img;
    std::string direct;
    // picXML is also called directly, so the refusal is shown to be its own and not something
    // runXML adds.
    picXML(direct, picRun(img), pics);
    EXPECT_EQ(direct, "") << img;
  }
  EXPECT_TRUE(pics.empty());
  run(picRun(png), 12, pics);
  ASSERT_EQ(pics.size(), 1u);  // the first accepted picture is still number 1
}

TEST(DocxMarkup, ParagraphProperties) {
  // The space is multiplied by 20, so 6 gives 120 and -2 gives -40. The two extreme values lead to
  // products beyond 64 bits, which must appear with all their digits. Only the exact word center
  // writes an alignment; CENTER and right are passed over without an error.
  struct Case {
    std::string style, align;
    std::int64_t space;
    bool keep;
    std::string props;
  } cases[] = {
      {"", "", 6, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>"},
      {"", "center", 3, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"60\"/><w:jc w:val=\"center\"/>"},
      {"", "CENTER", 0, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"0\"/>"},
      {"", "right", -2, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"-40\"/>"},
      {"Heading1", "center", 8, true,
       "<w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"160\"/>"
       "<w:jc w:val=\"center\"/>"},
      {"Heading2", "", 6, false, "<w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/>"},
      {"", "", INT64_MAX, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"184467440737095516140\"/>"},
      {"", "", INT64_MIN, false, "<w:bidi/><w:spacing w:before=\"0\" w:after=\"-184467440737095516160\"/>"},
  };
  for (const auto& c : cases) {
    PicList pics;
    std::string out;
    // With no runs the paragraph consists of its properties alone, so the comparison covers their
    // order too: style, keep, direction, spacing, alignment.
    paraXMLKeep(out, {}, c.style, c.align, 12, c.space, c.keep, pics);
    EXPECT_EQ(out, "<w:p><w:pPr>" + c.props + "</w:pPr></w:p>") << c.style << c.align << c.space;
  }
}

TEST(DocxMarkup, ParagraphRunsTakeItsDefaultSize) {
  PicList pics;
  DocRun sized = textRun("b");
  sized.size = 20;
  std::string out, plain;
  // Of the four runs, only the first takes the paragraph's 22 points, written as 44. The sized one
  // writes 40 for its own 20 points, the PNG carries no size, and the GIF leaves nothing behind.
  paraXML(out, {textRun("a"), picRun(png), sized, picRun("data:image/gif;base64,AAAA")}, "", "", 22, 8, pics);
  paraXML(plain, {textRun("a")}, "", "", 22, 8, pics);
  EXPECT_EQ(count(out, "<w:sz w:val=\"44\"/>"), 1u);
  EXPECT_EQ(count(out, "<w:sz w:val=\"40\"/>"), 1u);
  EXPECT_EQ(count(out, "<w:drawing>"), 1u);
  // paraXML has no keep argument and must behave as paraXMLKeep does with false.
  EXPECT_EQ(count(plain, "<w:keepNext/>"), 0u);
  EXPECT_EQ(pics.size(), 1u);
  // The runs follow the properties in their order.
  EXPECT_LT(out.find(">a<"), out.find("<w:drawing>"));
  // Each text occurs once between tags, so comparing positions is enough to show the order.
  EXPECT_LT(out.find("<w:drawing>"), out.find(">b<"));
}

TEST(DocxMarkup, TableColumnsFromTheWidestRow) {
  PicList pics;
  DocBlock b;
  // The widest row comes first and the others are shorter, so the number of columns cannot simply
  // come from the last row. Three columns share 10200, 3400 each.
  b.rows = cells({3, 1, 2});
  std::string out = table(b, pics);
  EXPECT_EQ(count(out, "<w:gridCol w:w=\"3400\"/>"), 3u);
  auto rows = rowsOf(out);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(count(row, "<w:tc>"), 3u);
    EXPECT_EQ(count(row, "<w:tcW w:w=\"3400\" w:type=\"dxa\"/>"), 3u);
    EXPECT_EQ(count(row, "<w:p>"), 3u);  // filled-up cells still hold one paragraph
    EXPECT_EQ(count(row, "<w:trPr><w:cantSplit/></w:trPr>"), 1u);
  }
  // The padding cells hold a paragraph but no text, so the second row shows x once and the third
  // twice.
  EXPECT_EQ(count(rows[1], ">x<"), 1u);
  EXPECT_EQ(count(rows[2], ">x<"), 2u);
  // The paragraph after the table closes the markup.
  EXPECT_EQ(out.substr(out.size() - afterTable.size()), afterTable);
  // The 8 is the length of </w:tbl>: the table's end tag must stand directly before the closing
  // paragraph.
  EXPECT_EQ(out.substr(0, out.size() - afterTable.size()).rfind("</w:tbl>"),
            out.size() - afterTable.size() - 8);
}

TEST(DocxMarkup, TableWidthsInPercent) {
  // One percent is 102, so 50 gives 5100. A width that is missing, zero or negative takes the
  // equal share, and one above 100 is not capped: 200 gives 20400. Widths beyond the number of
  // columns are ignored, and the share is cut to a whole number, as in 10200 / 7 = 1457.
  struct Case {
    std::vector<std::int64_t> widths;
    std::size_t cols;
    std::vector<std::string> want;
  } cases[] = {
      {{50, 25}, 3, {"5100", "2550", "3400"}},
      {{}, 3, {"3400", "3400", "3400"}},
      {{0, -5, 200}, 3, {"3400", "3400", "20400"}},
      {{10, 20, 30, 40}, 2, {"1020", "2040"}},
      {{}, 7, {"1457", "1457", "1457", "1457", "1457", "1457", "1457"}},
      {{INT64_MAX}, 1, {"940783947759187132314"}},
  };
  for (const auto& c : cases) {
    PicList pics;
    DocBlock b;
    b.rows = cells({c.cols});
    b.widths = c.widths;
    std::string out = table(b, pics);
    std::string grid, cellWidths;
    for (const auto& w : c.want) {
      grid += "<w:gridCol w:w=\"" + w + "\"/>";
      cellWidths += "<w:tcW w:w=\"" + w + "\" w:type=\"dxa\"/>";
    }
    EXPECT_NE(out.find("<w:tblGrid>" + grid + "</w:tblGrid>"), std::string::npos) << out;
    EXPECT_NE(out.find("<w:tblW w:w=\"10200\" w:type=\"dxa\"/>"), std::string::npos);
    // Gathers every cell width in order and compares them as one string, so an additional or
    // misplaced width fails as well as a wrong one. The + 2 takes in the closing "/>".
    std::string seen;
    for (auto at = out.find("<w:tcW"); at != std::string::npos; at = out.find("<w:tcW", at + 1))
      seen += out.substr(at, out.find("/>", at) + 2 - at);
    EXPECT_EQ(seen, cellWidths);
  }
}

TEST(DocxMarkup, TableProperties) {
  PicList pics;
  DocBlock b;
  b.rows = cells({1});
  std::string plain = table(b, pics);
  const std::string borders =
      "<w:tblBorders><w:top w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
      "<w:left w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
      "<w:right w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"
      "<w:insideV w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/></w:tblBorders>";
  // The 10 is the length of </w:tblPr>. Comparing from the start of the table up to there fixes
  // the sequence of the properties, not just their presence.
  EXPECT_EQ(plain.substr(0, plain.find("</w:tblPr>") + 10),
            "<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/>" + borders +
                "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/>"
                "<w:left w:w=\"100\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/>"
                "<w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>");
  // The cell's paragraph: size 11, 2 points after, right aligned.
  EXPECT_NE(plain.find("<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/></w:pPr><w:r>"),
            std::string::npos);
  // Cell text defaults to 11 points, hence 22 half-points.
  EXPECT_NE(plain.find("<w:sz w:val=\"22\"/>"), std::string::npos);

  // Only the exact word dashed changes the borders; other values, including a capitalised one,
  // give single. The six counted are the four outer sides and the two inner directions.
  struct Case {
    std::string border;
    std::size_t dashed;
  } borderCases[] = {{"dashed", 6}, {"Dashed", 0}, {"dotted", 0}, {"", 0}};
  for (const auto& c : borderCases) {
    DocBlock d = b;
    d.border = c.border;
    std::string out = table(d, pics);
    EXPECT_EQ(count(out, "w:val=\"dashed\""), c.dashed) << c.border;
    EXPECT_EQ(count(out, "w:val=\"single\""), 6 - c.dashed) << c.border;
  }
}

TEST(DocxMarkup, TableHeadKeepHeightCentreAndShade) {
  PicList pics;
  DocBlock b;
  b.rows = cells({2, 2, 2});
  b.head = true;
  b.keep = true;
  b.height = 15;
  b.center = true;
  b.rows[0][0].shade = "EEEEEE";
  // The number sign makes this colour invalid, so of the two shaded cells only the first gets a
  // w:shd.
  b.rows[0][1].shade = "#EEEEEE";
  // Row 1 now has three paragraphs in its two cells, which tells a keep set on each paragraph from
  // one set once per cell.
  b.rows[1][0].paras.push_back({textRun("second paragraph")});
  auto rows = rowsOf(table(b, pics));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(count(rows[0], "<w:tblHeader/>"), 1u);
  EXPECT_EQ(count(rows[1], "<w:tblHeader/>") + count(rows[2], "<w:tblHeader/>"), 0u);
  // keep applies to the rows before the last: two paragraphs here, three in the next row and none
  // in the final one.
  EXPECT_EQ(count(rows[0], "<w:keepNext/>"), 2u);
  EXPECT_EQ(count(rows[1], "<w:keepNext/>"), 3u);  // every paragraph of the row
  EXPECT_EQ(count(rows[2], "<w:keepNext/>"), 0u);
  for (const auto& row : rows) {
    // A height of 15 points is written as 300 twentieths.
    EXPECT_EQ(count(row, "<w:trHeight w:val=\"300\" w:hRule=\"atLeast\"/>"), 1u);
    EXPECT_EQ(count(row, "<w:vAlign w:val=\"center\"/>"), 2u);
    // Comparing with the number of paragraphs means that each one must be centred, the additional
    // one included.
    EXPECT_EQ(count(row, "<w:jc w:val=\"center\"/>"), count(row, "<w:p>"));
  }
  EXPECT_EQ(count(rows[0], "<w:tcPr><w:tcW w:w=\"5100\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
                           "w:fill=\"EEEEEE\"/><w:vAlign w:val=\"center\"/></w:tcPr>"),
            1u);
  EXPECT_EQ(count(rows[0], "<w:shd"), 1u);

  // Zero and negative heights both mean that no height is written.
  for (std::int64_t h : {0, -4}) {
    DocBlock low = b;
    low.height = h;
    EXPECT_EQ(table(low, pics).find("trHeight"), std::string::npos) << h;
  }
  DocBlock one = b;
  one.rows = cells({1});
  EXPECT_EQ(table(one, pics).find("<w:keepNext/>"), std::string::npos);  // the only row is the last
}

TEST(DocxMarkup, TableCellsWithoutParagraphs) {
  PicList pics;
  DocBlock b;
  b.rows = {std::vector<DocCell>(2)};
  // This cell has one paragraph without runs, while its neighbour has no paragraph at all. Both
  // must give the same single empty paragraph.
  b.rows[0][1].paras = {{}};
  b.center = true;
  // The end tag of the cell is part of the text, so the empty paragraph must be the last thing in
  // its cell.
  const std::string empty =
      "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr></w:p></w:tc>";
  EXPECT_EQ(count(table(b, pics), empty), 2u);
}

TEST(DocxMarkup, EmptyTablesWriteNothing) {
  PicList pics;
  // One table has no rows, the other two rows without cells. Neither may leave anything, not even
  // the paragraph that otherwise follows a table, and head makes no difference.
  for (auto rows : {std::vector<std::vector<DocCell>>{}, std::vector<std::vector<DocCell>>{{}, {}}}) {
    DocBlock b;
    b.rows = rows;
    b.head = true;
    EXPECT_EQ(table(b, pics), "");
  }
}

TEST(DocxMarkup, TablePicturesAreNumberedInRowOrder) {
  PicList pics;
  DocBlock b;
  // The second row is shorter, so its missing cell is padded without affecting the numbers.
  b.rows = {std::vector<DocCell>(2), std::vector<DocCell>(1)};
  b.rows[0][0].paras = {{picRun(png)}};
  b.rows[0][1].paras = {{picRun("data:image/jpeg;base64,/9j/4A==")}};
  b.rows[1][0].paras = {{picRun(png)}};
  std::string out = table(b, pics);
  // Stops here if the count is wrong, because the next check reads the second picture.
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_EQ(pics[1].ext, "jpg");
  // The numbers must rise through the cells of a row and then on to the next row, with the JPEG
  // second.
  EXPECT_LT(out.find("img1"), out.find("img2"));
  EXPECT_LT(out.find("img2"), out.find("img3"));
}
