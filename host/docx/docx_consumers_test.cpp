// Real readers of the documents: LibreOffice lays them out as PDF, python-docx reads their parts.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "docx/docx.h"
#include "support/api_server.h"
#include "support/docx_fixtures.h"
#include "support/temp_dir.h"

namespace {

// Used both to build the documents and to search the PDF pages, so the two cannot drift apart.
const std::string credit = "נוצר בטיקורה";

DocRun text(std::string t, std::string color = "", std::int64_t size = 0, bool b = false) {
  DocRun r;
  r.text = std::move(t);
  r.color = std::move(color);
  r.size = size;
  r.b = b;
  return r;
}
DocBlock para(std::string kind, std::vector<DocRun> runs) {
  DocBlock p;
  p.t = std::move(kind);
  p.runs = std::move(runs);
  return p;
}
DocCell cell(std::string t, std::string shade = "") {
  // The braces nest one run in one paragraph in the cell's list of paragraphs.
  return DocCell{{{text(std::move(t))}}, std::move(shade)};
}

// Headings, coloured and sized runs with line breaks, a page break, a dashed table with a header
// row, widths and shading, a PNG and a JPEG.
std::vector<DocBlock> richSample() {
  // The order and number of blocks are relied on below: the Python test expects the page break at
  // index 4, and the PDF test expects the second h2 to open page 2.
  std::vector<DocBlock> blocks;
  blocks.push_back(para("h1", {text("מערך שיעור")}));
  blocks.push_back(para("p", {text("פתיחה ", "C0392B", 14, true), text("שורה ראשונה\nשורה שנייה")}));
  blocks.push_back(para("h2", {text("תמונות")}));
  DocRun png, jpg;
  png.img = dataAddress("png", pngPicture(32, 16));
  png.w = 120;
  png.h = 60;
  // No width or height is set, so both stay 0 and the size is left to the builder; the Python test
  // expects 80 by 80 pt.
  jpg.img = dataAddress("jpeg", jpegPicture());
  blocks.push_back(para("p", {png, text(" "), jpg}));
  blocks.push_back(para("break", {}));
  blocks.push_back(para("h2", {text("טבלה")}));
  DocBlock table;
  table.t = "table";
  table.head = true;
  table.border = "dashed";
  // Two widths for three columns, so the case of a column without a width is covered as well.
  table.widths = {50, 25};
  table.height = 14;
  table.rows = {{cell("שם", "DDDDDD"), cell("כיתה", "DDDDDD"), cell("ציון", "DDDDDD")}};
  // Sixty rows make the table run past one page. The mark goes from 61 to 99 and falls back to 60
  // at i = 40, so the last row has 60 + 60 % 40 = 80, the value the Python test reads.
  for (int i = 1; i <= 60; ++i)
    table.rows.push_back({cell("תלמיד " + std::to_string(i)), cell("ז"), cell(std::to_string(60 + i % 40))});
  blocks.push_back(table);
  blocks.push_back(para("p", {text("סיום")}));
  return blocks;
}

std::string writeDoc(const TempDir& dir, const std::string& name, const std::vector<DocBlock>& blocks) {
  DocxBytes d = makeDocx("מסמך", credit, blocks, creatorOf(defaultAppInfo("1.0.0", "", "").Title));
  // An ASSERT cannot be used in a function that returns a value, so after a failed build the test
  // goes on with an empty file and the reader fails on it too.
  EXPECT_EQ(d.error, "");
  std::string path = dir.file(name);
  writeFile(path, d.bytes);
  return path;
}

// The offset of 6 steps over the label, and atoi skips the spaces after it. Output without the
// label gives 0, which is below the minimum in both cases.
int pageCount(const std::string& info) {
  auto at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

}  // namespace

TEST(DocxConsumers, LibreOfficeLaysTheDocumentsOutOnA4WithTheCreditOnEveryPage) {
  TempDir dir;
  std::string rich = writeDoc(dir, "rich.docx", richSample());
  std::string empty = writeDoc(dir, "empty.docx", {});
  // The home and the LibreOffice profile both lie in the temporary folder, so the run neither
  // changes the user's own profile nor clashes with an instance that has it open. Both documents
  // are converted in one start because starting is slow.
  auto conv = runTool("cd " + shellQuote(dir.path()) + " && HOME=" + shellQuote(dir.path()) +
                      " soffice -env:UserInstallation=file://" + dir.path() +
                      "/profile --headless --norestore --convert-to pdf --outdir " + shellQuote(dir.path()) +
                      " rich.docx empty.docx");
  ASSERT_EQ(conv.status, 0) << conv.output;

  // The page count of the rich document is a range, since fonts and row heights differ between
  // machines: one page before the break and at least two after it. A document with no blocks must
  // still give one page, for the footer to stand on.
  struct Case {
    std::string pdf;
    int minPages, maxPages;
    std::vector<std::string> words;
  } cases[] = {
      {dir.file("rich.pdf"),
       3,
       6,
       {"מערך", "שיעור", "פתיחה", "ראשונה", "שנייה", "תמונות", "טבלה", "כיתה", "סיום"}},
      {dir.file("empty.pdf"), 1, 1, {}},
  };
  for (const auto& c : cases) {
    auto info = runTool("pdfinfo " + shellQuote(c.pdf));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
    int pages = pageCount(info.output);
    EXPECT_GE(pages, c.minPages) << c.pdf;
    EXPECT_LE(pages, c.maxPages) << c.pdf;
    std::string all = runTool("pdftotext " + shellQuote(c.pdf) + " -").output;
    // Single words are searched for, so the result does not hang on how pdftotext orders or breaks
    // a right-to-left line.
    for (const auto& w : c.words) EXPECT_NE(all.find(w), std::string::npos) << w << " in\n" << all;
    // Each page is extracted alone; in the text of the whole file, one page with the credit would
    // hide another without it.
    for (int p = 1; p <= pages; ++p) {
      std::string n = std::to_string(p);
      auto page = runTool("pdftotext -f " + n + " -l " + n + " " + shellQuote(c.pdf) + " -");
      EXPECT_NE(page.output.find(credit), std::string::npos) << c.pdf << " page " << n << ":\n" << page.output;
    }
  }
  // Both pictures are drawn.
  auto images = runTool("pdfimages -list " + shellQuote(dir.file("rich.pdf")));
  // pdfimages prints two heading lines and then a line for each image, so two pictures give four
  // line ends.
  EXPECT_EQ(std::count(images.output.begin(), images.output.end(), '\n'), 2 + 2) << images.output;
  // The page break holds: the table starts on a page of its own.
  auto second = runTool("pdftotext -f 2 -l 2 " + shellQuote(dir.file("rich.pdf")) + " -").output;
  EXPECT_NE(second.find("טבלה"), std::string::npos) << second;
  // The pictures' heading stands before the break, so finding it here would mean that the break
  // had no effect.
  EXPECT_EQ(second.find("תמונות"), std::string::npos) << second;
}

TEST(DocxConsumers, PythonDocxSeesParagraphsCellsAndPictures) {
  TempDir dir;
  std::string path = writeDoc(dir, "rich.docx", richSample());
  // The script prints one JSON object, so the checks stay on this side. Page breaks are looked up
  // in the XML of each paragraph because the text python-docx gives for them depends on its
  // version.
  const std::string script = R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
t = d.tables[0]
print(json.dumps({
  "paras": [p.text for p in d.paragraphs],
  "page_breaks": [i for i, p in enumerate(d.paragraphs) if p._p.xpath('.//w:br[@w:type="page"]')],
  "styles": [p.style.name for p in d.paragraphs],
  "rows": len(t.rows),
  "head": [c.text for c in t.rows[0].cells],
  "last": [c.text for c in t.rows[-1].cells],
  "pictures": len(d.inline_shapes),
  "sizes": [[s.width.pt, s.height.pt] for s in d.inline_shapes],
  "section": [d.sections[0].page_width.twips, d.sections[0].page_height.twips],
  "footer": [p.text for p in d.sections[0].footer.paragraphs],
  "title": d.core_properties.title,
}, ensure_ascii=False))
)";
  writeFile(dir.file("read.py"), script);
  // The full path picks the system's interpreter, whatever other python3 comes first in PATH.
  auto run = runTool("/usr/bin/python3 " + shellQuote(dir.file("read.py")) + " " + shellQuote(path));
  ASSERT_EQ(run.status, 0) << run.output;
  auto v = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_TRUE(v.is_object()) << run.output;
  // The pictures' paragraph holds the space between them. The page break has a paragraph of its
  // own; python-docx before 1.0 (Debian 12) reads it as a line break, later ones (Debian 13) as nothing.
  EXPECT_EQ(v["page_breaks"], nlohmann::json::parse("[4]"));
  auto paras = v["paras"];
  ASSERT_EQ(paras.size(), 8u) << paras;
  EXPECT_TRUE(paras[4] == "\n" || paras[4] == "") << paras[4];
  // Set to one form so that the comparison of the whole list below holds for either version.
  paras[4] = "";
  // Seven entries come from the blocks that are not tables. The empty one at index 6 has no block
  // of its own: it stands between the table and the closing paragraph.
  EXPECT_EQ(paras, nlohmann::json::parse(R"(["מערך שיעור", "פתיחה שורה ראשונה\nשורה שנייה", "תמונות",
      " ", "", "טבלה", "", "סיום"])"));
  EXPECT_EQ(v["styles"][0], "Heading 1");
  EXPECT_EQ(v["styles"][2], "Heading 2");
  // The header row and the sixty rows of the loop.
  EXPECT_EQ(v["rows"], 61);
  EXPECT_EQ(v["head"], nlohmann::json::parse(R"(["שם", "כיתה", "ציון"])"));
  EXPECT_EQ(v["last"], nlohmann::json::parse(R"(["תלמיד 60", "ז", "80"])"));
  EXPECT_EQ(v["pictures"], 2);
  // The first pair shows that w and h of a run are points: 120 and 60 come back unchanged.
  EXPECT_EQ(v["sizes"], nlohmann::json::parse("[[120.0, 60.0], [80.0, 80.0]]"));
  EXPECT_EQ(v["section"], nlohmann::json::parse("[11906, 16838]"));
  EXPECT_EQ(v["footer"], nlohmann::json::parse(R"(["נוצר בטיקורה"])"));
  EXPECT_EQ(v["title"], "מסמך");
}
