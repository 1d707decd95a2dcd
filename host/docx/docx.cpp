/*
 * Builds a Word package in memory: XML parts are put together as strings and stored with the
 * pictures as entries of one zip. makeDocx takes the lock and turns exceptions into an error text,
 * while build writes the body block by block. The paragraph and table writers share one picture
 * list, which later supplies both the relationship entries and the media files, so the body has to
 * be written before either of those. Part names, style ids and relationship ids are fixed strings
 * that refer to each other across the parts, so a change to one must be made in its counterparts
 * too.
 */
#include "docx/docx.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "docx/zip.h"

namespace {

// One document is built at a time.
std::mutex docMu;

constexpr std::string_view xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view nsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Besides being the r: namespace, this is the prefix of the relationship types: /officeDocument,
// /styles, /footer and /image are appended to it.
constexpr std::string_view nsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view nsWP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view relNS = "http://schemas.openxmlformats.org/package/2006/relationships";

// Joins the pieces as they are, with no escaping. Text that comes from a request takes another
// way, as the title does in coreProps.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// A reader finds the type of a part by an Override for its exact name, or else by its extension.
// Pictures have no Override, so a picture extension other than png or jpg would need a Default of
// its own here. The Override names are the entry names in build with a leading slash.
std::string contentTypes() {
  constexpr std::string_view wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  return cat({xmlHead, "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n",
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n",
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n",
              "<Default Extension=\"png\" ContentType=\"image/png\"/>\n",
              "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n",
              "<Override PartName=\"/word/document.xml\" ContentType=\"", wml, "document.main+xml\"/>\n",
              "<Override PartName=\"/word/styles.xml\" ContentType=\"", wml, "styles+xml\"/>\n",
              "<Override PartName=\"/word/footer1.xml\" ContentType=\"", wml, "footer+xml\"/>\n",
              "<Override PartName=\"/docProps/core.xml\" "
              "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n",
              "</Types>"});
}

// A reader starts from these relationships to find the main document, so the targets must equal
// the entry names in build.
std::string packageRels() {
  return cat({xmlHead, "<Relationships xmlns=\"", relNS, "\">\n", "<Relationship Id=\"rId1\" Type=\"", nsR,
              "/officeDocument\" Target=\"word/document.xml\"/>\n",
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
              "metadata/core-properties\" Target=\"docProps/core.xml\"/>\n",
              "</Relationships>"});
}

// Targets are relative to the word folder, so styles.xml means word/styles.xml. The id rFoot is
// the one the section properties in build refer to. Must be called once the body is complete,
// because a picture added later would have no relationship.
std::string documentRels(const PicList& pics) {
  return cat({xmlHead, "<Relationships xmlns=\"", relNS, "\">\n", "<Relationship Id=\"rStyles\" Type=\"", nsR,
              "/styles\" Target=\"styles.xml\"/>\n", "<Relationship Id=\"rFoot\" Type=\"", nsR,
              "/footer\" Target=\"footer1.xml\"/>\n", picRels(pics), "</Relationships>"});
}

// Font sizes are in half-points: 24 is 12 pt, 44 is 22 pt and 30 is 15 pt, the same 12, 22 and 15
// that build passes for p, h1 and h2. Spacing is in twentieths of a point, so 120 is 6 pt, and a
// line of 276 is 276/240 = 1.15 lines. The bCs and szCs elements matter for Hebrew: Word takes the
// weight and size of complex scripts from them, not from b and sz.
std::string styles() {
  return cat({xmlHead, "<w:styles xmlns:w=\"", nsW, "\">\n",
              "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
              "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/></w:rPr>"
              "</w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" "
              "w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>\n",
              "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
              "<w:pPr><w:bidi/></w:pPr></w:style>\n",
              "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
              "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
              "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/>"
              "</w:rPr></w:style>\n",
              "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
              "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
              "<w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
              "<w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr></w:style>\n",
              "</w:styles>"});
}

std::string coreProps(std::string_view title, std::string_view creator, std::string_view stamp) {
  std::string s = cat({xmlHead,
                       "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                       "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<dc:title>"});
  // Title and creator can hold characters with a meaning in XML, so they go through xmlText. The
  // stamp is joined directly because utcStamp yields only digits, dashes, colons, T and Z.
  xmlText(s, title);
  s += "</dc:title><dc:creator>";
  xmlText(s, creator);
  s += cat({"</dc:creator>\n<dcterms:created xsi:type=\"dcterms:W3CDTF\">", stamp,
            "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">", stamp,
            "</dcterms:modified>\n</cp:coreProperties>"});
  return s;
}

DocxBytes build(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                std::string_view creator, std::chrono::system_clock::time_point now) {
  PicList pics;
  std::string doc = cat({xmlHead, "<w:document xmlns:w=\"", nsW, "\" xmlns:r=\"", nsR, "\" xmlns:wp=\"", nsWP,
                         "\"><w:body>"});
  // A block whose t is none of the five kinds, such as the empty one left by a null element, adds
  // nothing and is not an error.
  for (const DocBlock& b : blocks) {
    // An absent space is decoded as 0, so 0 stands for the default of 6; an explicit 0 gives 6 as
    // well, and a negative value is passed on as it is.
    if (b.t == "p") paraXMLKeep(doc, b.runs, "", b.align, 12, b.space == 0 ? 6 : b.space, b.keep, pics);
    else if (b.t == "h1") paraXML(doc, b.runs, "Heading1", b.align, 22, 8, pics);
    else if (b.t == "h2") paraXML(doc, b.runs, "Heading2", b.align, 15, 6, pics);
    else if (b.t == "break") doc += "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    else if (b.t == "table") tableXML(doc, b, pics);
    // Called after each block and not once at the end, so the growing text is looked at before
    // more is added to it.
    checkMarkup(doc);
  }
  // Measures are in twentieths of a point: 11906 by 16838 is 210 by 297 mm, and a margin of 850 is
  // 42.5 pt, about 15 mm. The format wants the section properties as the last child of the body,
  // so blocks cannot be added after this.
  doc += "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
         "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";

  // The run carries no img, so the footer adds nothing to pics. A picture here would need a
  // relationships part for the footer, and the package holds one only for the document.
  DocRun creditRun;
  creditRun.text = std::string(credit);
  creditRun.color = "7A7A86";
  creditRun.size = 9;
  std::string footer = cat({xmlHead, "<w:ftr xmlns:w=\"", nsW, "\">"});
  paraXML(footer, {creditRun}, "", "center", 9, 0, pics);
  footer += "</w:ftr>";

  const std::string stamp = utcStamp(now);
  const std::string types = contentTypes(), rels = packageRels(), docRels = documentRels(pics),
                    styleXML = styles(), core = coreProps(title, creator, stamp);
  // The API tests read entries by position: 3 is the document, 5 the footer and 7 the first
  // picture. A new part in the middle would shift them.
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml", types}, {"_rels/.rels", rels},     {"word/_rels/document.xml.rels", docRels},
      {"word/document.xml", doc},     {"word/styles.xml", styleXML}, {"word/footer1.xml", footer},
      {"docProps/core.xml", core},
  };
  // The number and extension must agree with picRels, which points at the same file names.
  for (std::size_t i = 0; i < pics.size(); ++i)
    entries.push_back({"word/media/pic" + std::to_string(i + 1) + "." + pics[i].ext, pics[i].data, true});

  DocxBytes out;
  // Bytes left from a failed write are dropped, so a result never carries both an error and part
  // of a package.
  if (auto err = writeZip(entries, out.bytes)) {
    out.bytes.clear();
    out.error = *err;
  }
  return out;
}

}  // namespace

std::string picRels(const PicList& pics) {
  std::string s;
  // Counts from 1: a first picture with the extension png gives the id img1 and the target
  // media/pic1.png.
  for (std::size_t i = 0; i < pics.size(); ++i) {
    std::string n = std::to_string(i + 1);
    s += cat({"<Relationship Id=\"img", n, "\" Type=\"", nsR, "/image\" Target=\"media/pic", n, ".", pics[i].ext,
              "\"/>\n"});
  }
  return s;
}

std::string utcStamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor rounds towards the past where a plain cast rounds towards zero: half a second before
  // 1970 becomes 1969-12-31T23:59:59Z, not midnight of the next day. It also keeps secs - day
  // between 0 and 86399, as the clock fields need.
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::string creatorOf(std::string_view programTitle) { return std::string(programTitle) + " · זורבק"; }

DocxBytes makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                   std::string_view creator, std::chrono::system_clock::time_point now) {
  // Held for the whole build, so requests made together wait in turn and the markup of two
  // documents is not in memory at once.
  std::lock_guard lock(docMu);
  // The handler for DocTooLarge has to stay first: it passes on its own message, while the general
  // one below replaces whatever it catches with a fixed text.
  try {
    return build(title, credit, blocks, creator, now);
  } catch (const DocTooLarge& e) {
    return DocxBytes{{}, e.what()};
  } catch (const std::exception&) {
    // A description can ask for more markup than memory holds; that is a failed build.
    return DocxBytes{{}, "out of memory"};
  }
}

DocxBytes makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                   std::string_view creator) {
  // The clock is read before the lock is waited for, so the stamp is the time of the call and not
  // the time the build began.
  return makeDocx(title, credit, blocks, creator, std::chrono::system_clock::now());
}
