/*
 * Builds whole documents in memory, reads the resulting zip back, and compares its parts with the
 * XML they should hold. Each test describes content as blocks of runs, passes them to build, and
 * then looks at the returned Package: entry names for order, parts for content, raw bytes for
 * outside tools. Many checks are on exact text, so a change to the writer's markup has to be made
 * here too. Two tests check that picture numbering carries nothing over from one build to another,
 * whether the builds run in turn or at the same time.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "docx/docx.h"
#include "support/api_server.h"
#include "support/docx_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

namespace {

// The line feed belongs to the constant: the fixed parts must start with exactly this text, and
// the search for further line feeds in document.xml starts right after it.
const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string nsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// names keeps the entries in archive order, which the map cannot do because it sorts its keys. A
// repeated entry would also show in names, while the map folds it into one.
struct Package {
  std::vector<std::string> names;
  std::map<std::string, std::string> parts;
  std::string bytes;
};

// Without a time the shorter call is made, and makeDocx supplies the moment itself. The error
// checks are EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns a Package; after a failure the test goes on with whatever could be read.
Package build(const std::vector<DocBlock>& blocks, std::string title = "כותרת", std::string credit = "קרדיט",
              std::optional<std::chrono::system_clock::time_point> at = std::nullopt) {
  // The creator is derived from the default title, so the comparison of core.xml further down
  // covers creatorOf as well.
  const std::string creator = creatorOf(defaultAppInfo("1.0.0", "", "").Title);
  DocxBytes d = at ? makeDocx(title, credit, blocks, creator, *at) : makeDocx(title, credit, blocks, creator);
  EXPECT_EQ(d.error, "");
  ZipRead r = readZip(d.bytes);
  EXPECT_EQ(r.error, "");
  Package p;
  p.bytes = d.bytes;
  for (auto& item : r.items) {
    p.names.push_back(item.name);
    p.parts[item.name] = item.data;
  }
  return p;
}

DocRun text(std::string t) {
  DocRun r;
  r.text = std::move(t);
  return r;
}
DocRun pic(std::string img) {
  DocRun r;
  r.img = std::move(img);
  return r;
}
// Fields not set here keep their defaults, so a test sets only what it is about, such as space or
// keep.
DocBlock block(std::string t, std::vector<DocRun> runs = {}) {
  DocBlock b;
  b.t = std::move(t);
  b.runs = std::move(runs);
  return b;
}
// The body of document.xml without the section properties.
std::string body(const Package& p) {
  // at works on a const map, where [] does not, and throws when the part is absent.
  const std::string& d = p.parts.at("word/document.xml");
  // The 8 is the length of <w:body>, so the result begins with the first block's markup and is
  // empty for a document without blocks.
  auto from = d.find("<w:body>") + 8;
  return d.substr(from, d.find("<w:sectPr>") - from);
}

// A document without pictures holds exactly these entries in this order, and pictures come after
// them. The tests compare whole vectors, so a changed order fails just as a lost part does.
const std::vector<std::string> fixedNames = {
    "[Content_Types].xml", "_rels/.rels",      "word/_rels/document.xml.rels", "word/document.xml",
    "word/styles.xml",     "word/footer1.xml", "docProps/core.xml"};

}  // namespace

TEST(DocxPackage, EntriesPicturesAndRelationships) {
  // Three pictures are offered and the GIF between the other two is refused. It takes no number,
  // so the JPEG in the next block becomes picture 2, which also shows that numbering runs on
  // across blocks.
  const std::string png = pngPicture(8, 8), jpg = jpegPicture();
  Package p = build({block("p", {pic(dataAddress("png", png)), pic("data:image/gif;base64,R0lGODdh"), text("t")}),
                     block("h1", {pic(dataAddress("jpeg", jpg))})});
  auto want = fixedNames;
  want.push_back("word/media/pic1.png");
  want.push_back("word/media/pic2.jpg");
  EXPECT_EQ(p.names, want);
  EXPECT_EQ(p.parts["word/media/pic1.png"], png);
  EXPECT_EQ(p.parts["word/media/pic2.jpg"], jpg);
  // The ids tie the parts together: img1 here is the name that r:embed uses in the body, and its
  // target is the media entry with the same number.
  EXPECT_EQ(p.parts["word/_rels/document.xml.rels"],
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                   "<Relationship Id=\"rStyles\" Type=\"" + nsR + "/styles\" Target=\"styles.xml\"/>\n"
                   "<Relationship Id=\"rFoot\" Type=\"" + nsR + "/footer\" Target=\"footer1.xml\"/>\n"
                   "<Relationship Id=\"img1\" Type=\"" + nsR + "/image\" Target=\"media/pic1.png\"/>\n"
                   "<Relationship Id=\"img2\" Type=\"" + nsR + "/image\" Target=\"media/pic2.jpg\"/>\n"
                   "</Relationships>");
  const std::string doc = body(p);
  EXPECT_NE(doc.find("r:embed=\"img1\""), std::string::npos);
  EXPECT_NE(doc.find("r:embed=\"img2\""), std::string::npos);
  EXPECT_EQ(doc.find("img3"), std::string::npos);
}

TEST(DocxPackage, NumberingStartsAgainInEveryDocument) {
  const std::string img = dataAddress("png", pngPicture(4, 4));
  // This result is not kept. The build uses up the numbers 1 to 3, so a counter that outlived the
  // call would make the next document start at img4.
  build({block("p", {pic(img), pic(img), pic(img)})});
  Package second = build({block("p", {pic(img)})});
  auto want = fixedNames;
  want.push_back("word/media/pic1.png");
  EXPECT_EQ(second.names, want);
  EXPECT_NE(second.parts["word/_rels/document.xml.rels"].find("Id=\"img1\""), std::string::npos);
  EXPECT_EQ(second.parts["word/_rels/document.xml.rels"].find("img2"), std::string::npos);
}

TEST(DocxPackage, BuildsAtTheSameMomentKeepTheirOwnPictures) {
  const std::string img = dataAddress("png", pngPicture(4, 4));
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts, so no element moves, and each
  // thread writes only its own. i is captured by value because the loop goes on changing it.
  std::vector<Package> built(6);
  for (std::size_t i = 0; i < built.size(); ++i)
    threads.emplace_back([&, i] { built[i] = build({block("p", std::vector<DocRun>(i + 1, pic(img)))}); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < built.size(); ++i) {
    // Build i holds i + 1 pictures: for i = 5 that is 7 fixed entries and 6 pictures, 13 names.
    // The differing counts would reveal a picture that landed in another thread's document.
    EXPECT_EQ(built[i].names.size(), fixedNames.size() + i + 1);
    EXPECT_NE(built[i].parts["word/_rels/document.xml.rels"].find("img" + std::to_string(i + 1)), std::string::npos);
  }
}

TEST(DocxPackage, EveryPartIsWellFormedAndTheArchivePassesUnzip) {
  DocBlock table = block("table");
  // The rows differ in length, so the first one is padded to two cells, and the second has cells
  // without any paragraph.
  table.rows = {{DocCell{{{text("<תא>")}}, "EEEEEE"}}, {DocCell{}, DocCell{}}};
  table.head = true;
  // The control character and the byte that is not UTF-8 would each stop an XML parser if they
  // were copied as they are; the same goes for the ampersand and the angle brackets in the texts
  // and the title.
  Package p = build({block("h1", {text("a & b")}), block("p", {text("\x01 \xff")}), block("break"), table,
                     block("p", {pic(dataAddress("png", pngPicture(4, 4)))})},
                    "\"<&>'", "&");
  TempDir dir;
  writeFile(dir.file("d.docx"), p.bytes);
  // With -t unzip reads every entry and compares checksums without writing files.
  auto test = runTool("unzip -t " + shellQuote(dir.file("d.docx")));
  EXPECT_EQ(test.status, 0) << test.output;
  auto unpacked = runTool("unzip -q " + shellQuote(dir.file("d.docx")) + " -d " + shellQuote(dir.file("x")));
  // The lint loop reads the unpacked files, so there is no point in going on without them.
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  for (const auto& name : fixedNames) {
    // Without a schema xmllint checks well-formedness only; the names and order of elements are
    // covered by the text comparisons in other tests.
    auto lint = runTool("xmllint --noout " + shellQuote(dir.file("x/" + name)));
    EXPECT_EQ(lint.status, 0) << name << ": " << lint.output;
    EXPECT_EQ(p.parts[name].substr(0, head.size()), head) << name;
  }
  // The document is one line after the declaration.
  EXPECT_EQ(p.parts["word/document.xml"].find('\n', head.size()), std::string::npos);
}

TEST(DocxPackage, AnEmptyDocumentHoldsOnlyTheSectionAndTheFooter) {
  Package p = build({}, "", "זכויות");
  EXPECT_EQ(p.names, fixedNames);
  // With no blocks, the section properties are all that the body holds. rFoot is the id under
  // which the relationships part lists footer1.xml.
  EXPECT_EQ(p.parts["word/document.xml"],
            head +
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"" +
                nsR +
                "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>"
                "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" "
                "w:h=\"16838\"/><w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" "
                "w:header=\"400\" w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>");
  // w:sz counts half-points, so 18 makes the footer's text 9 points high.
  EXPECT_EQ(p.parts["word/footer1.xml"],
            head +
                "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:pPr><w:bidi/>"
                "<w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
                "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:color w:val=\"7A7A86\"/>"
                "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/><w:rtl/></w:rPr><w:t xml:space=\"preserve\">זכויות</w:t>"
                "</w:r></w:p></w:ftr>");
}

TEST(DocxPackage, BlocksByKind) {
  // A space of 3 points becomes 60 twentieths of a point, while a p block that leaves space unset
  // gets 120, which is 6 points.
  DocBlock spaced = block("p", {text("x")});
  spaced.space = 3;
  DocBlock kept = block("p");
  kept.keep = true;
  kept.align = "center";
  // Kinds are matched exactly: h3, a capital P and an empty kind write nothing even with text
  // inside, and neither does a table without rows.
  struct Case {
    std::string label;
    DocBlock b;
    std::string body;
  } cases[] = {
      {"p, space 0", block("p"), "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"},
      {"p, keep", kept,
       "<w:p><w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/><w:jc w:val=\"center\"/>"
       "</w:pPr></w:p>"},
      {"h1", block("h1"),
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"160\"/></w:pPr></w:p>"},
      {"h2", block("h2"),
       "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"},
      {"break", block("break"), "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>"},
      {"h3", block("h3", {text("x")}), ""},
      {"P", block("P", {text("x")}), ""},
      {"no kind", block("", {text("x")}), ""},
      {"empty table", block("table"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(body(build({c.b})), c.body) << c.label;

  std::string s = body(build({spaced}));
  EXPECT_NE(s.find("w:after=\"60\""), std::string::npos);
  // Sizes are in half-points: a run without its own size gets 12 points in a p block, 22 in h1 and
  // 15 in h2.
  EXPECT_NE(s.find("<w:sz w:val=\"24\"/>"), std::string::npos);
  EXPECT_NE(body(build({block("h1", {text("x")})})).find("<w:sz w:val=\"44\"/>"), std::string::npos);
  EXPECT_NE(body(build({block("h2", {text("x")})})).find("<w:sz w:val=\"30\"/>"), std::string::npos);
  // Blocks keep their order.
  std::string order = body(build({block("h2", {text("1")}), block("x"), block("p", {text("2")})}));
  // The block of kind x between the two writes nothing and does not end the walk over the blocks.
  EXPECT_LT(order.find(">1<"), order.find(">2<"));
}

TEST(DocxPackage, CorePropertiesAndTheTimestamp) {
  using namespace std::chrono;
  // A leap day with 999 milliseconds on top: the stamp must still end in :09, because the fraction
  // is dropped and not rounded up to :10.
  auto at = sys_days{year{2024} / February / 29} + hours{23} + minutes{5} + seconds{9} + milliseconds{999};
  Package p = build({}, "a <b> & \"c\"", "", at);
  EXPECT_EQ(p.parts["docProps/core.xml"],
            head +
                "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<dc:title>a &lt;b&gt; &amp; &#34;c&#34;</dc:title><dc:creator>טיקורה · זורבק</dc:creator>\n"
                "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-02-29T23:05:09Z</dcterms:created>"
                "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-02-29T23:05:09Z</dcterms:modified>\n"
                "</cp:coreProperties>");

  // The last case lies 3599.5 seconds before 1970. Cutting towards zero would give 23:00:01;
  // rounding down gives the expected 23:00:00.
  struct Case {
    system_clock::time_point t;
    std::string stamp;
  } cases[] = {
      {sys_days{year{1970} / January / 1}, "1970-01-01T00:00:00Z"},
      {sys_days{year{2025} / December / 31} + hours{23} + minutes{59} + seconds{59}, "2025-12-31T23:59:59Z"},
      {sys_days{year{1969} / December / 31} + hours{23} + milliseconds{500}, "1969-12-31T23:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utcStamp(c.t), c.stamp);
}

TEST(DocxPackage, TheRealClockGivesEqualTimesInUtc) {
  // The lower bound is cut to whole seconds, the precision of a stamp, so a build within the same
  // second does not count as earlier.
  auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Package p = build({});
  auto after = std::chrono::system_clock::now();
  const std::string& core = p.parts["docProps/core.xml"];
  // Finds the opening tag with its attribute, steps past the first '>' after it, and takes the
  // text up to the next '<'.
  auto stampOf = [&](const std::string& tag) {
    auto from = core.find("<" + tag + " xsi:type=\"dcterms:W3CDTF\">");
    from = core.find('>', from) + 1;
    return core.substr(from, core.find('<', from) - from);
  };
  std::string created = stampOf("dcterms:created"), modified = stampOf("dcterms:modified");
  EXPECT_EQ(created, modified);
  // Stamps of one fixed form order like the times they write.
  EXPECT_GE(created, utcStamp(before));
  EXPECT_LE(created, utcStamp(after));
  // Twenty is the length of a stamp such as 2024-02-29T23:05:09Z. Stopping here also keeps back
  // from being called on an empty string.
  ASSERT_EQ(created.size(), 20u);
  EXPECT_EQ(created.back(), 'Z');
}

TEST(DocxPackage, FixedParts) {
  Package p = build({});
  const std::string& types = p.parts["[Content_Types].xml"];
  // The line feeds around an entry are part of the search, so each entry must fill a line by
  // itself, while the order of the entries is left open.
  for (const char* line :
       {"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n",
        "\n<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n",
        "\n<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n",
        "\n<Default Extension=\"png\" ContentType=\"image/png\"/>\n",
        "\n<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n",
        "\n<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n",
        "\n<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n",
        "\n<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n",
        "\n<Override PartName=\"/docProps/core.xml\" ContentType=\"application/"
        "vnd.openxmlformats-package.core-properties+xml\"/>\n"})
    EXPECT_NE(types.find(line), std::string::npos) << line;
  EXPECT_EQ(p.parts["_rels/.rels"],
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                   "<Relationship Id=\"rId1\" Type=\"" + nsR + "/officeDocument\" Target=\"word/document.xml\"/>\n"
                   "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                   "metadata/core-properties\" Target=\"docProps/core.xml\"/>\n</Relationships>");
  const std::string& styles = p.parts["word/styles.xml"];
  // The 44 and 30 half-points of the heading styles equal the sizes written directly on h1 and h2
  // runs, and the style ids are those that heading paragraphs name in w:pStyle. A change on one
  // side needs the same change on the other.
  for (const char* part :
       {"<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
        "<w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/>",
        "<w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>",
        "\n<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>",
        "\n<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/>",
        "\n<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
        "<w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
        "<w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/>"})
    EXPECT_NE(styles.find(part), std::string::npos) << part;
}
