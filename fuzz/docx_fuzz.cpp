// Word documents from arbitrary request bodies: whatever decodes gives a sound archive with the
// fixed entries, one media entry per picture relationship, and well-formed XML in every part.
// The raw input is also escaped on its own: xmlText must turn any bytes into XML character data.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <libxml/parser.h>

#include "base/api.h"
#include "base/appinfo.h"
#include "docx/docx.h"
#include "support/zip_reader.h"

namespace {

void quiet(void*, const char*, ...) {}
void quietStructured(void*, xmlErrorPtr) {}

bool wellFormed(std::string_view xml) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return false;
  // XML_PARSE_HUGE lifts the parser's built-in size limits, so a large but valid part is not taken
  // for a malformed one.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  // An undeclared namespace prefix clears only nsWellFormed, so both flags are needed.
  bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return ok;
}

std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  // Moving on by one byte counts overlapping matches too: "aa" is found twice in "aaa".
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The order is part of the check: entries are compared by index, and items 2 and 3 are later read
// as the relationships and the document body.
const char* const fixedNames[] = {"[Content_Types].xml", "_rels/.rels",      "word/_rels/document.xml.rels",
                                  "word/document.xml",   "word/styles.xml", "word/footer1.xml",
                                  "docProps/core.xml"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  // A handler that does nothing, since a null one would bring back libxml2's own printing to
  // stderr.
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, quietStructured);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Done before decoding, so that input which is no valid request still exercises the escaping.
  if (!wellFormed("<a>" + xmlText(input) + "</a>")) __builtin_trap();

  ApiRequest req;
  req.method = "POST";
  req.body = input;
  auto body = decodeBody(req);
  if (!body) return 0;
  auto request = decodeDocxRequest(*body);
  if (!request) return 0;

  // A constant time in place of the present one keeps a run repeatable from its input alone.
  DocxBytes built = makeDocx(request->doc.title, request->doc.credit, request->doc.blocks,
                             creatorOf("טיקורה"), std::chrono::system_clock::time_point{});
  // Refusing a document beyond the bounds is the one failure a build may have.
  if (built.error == DocTooLarge().what()) return 0;
  if (!built.error.empty()) __builtin_trap();
  ZipRead zip = readZip(built.bytes);
  if (!zip.error.empty()) __builtin_trap();

  std::size_t fixed = std::size(fixedNames);
  if (zip.items.size() < fixed) __builtin_trap();
  for (std::size_t i = 0; i < fixed; ++i) {
    // Method 8 is deflate; the zip time and date fields must both be zero.
    if (zip.items[i].name != fixedNames[i] || zip.items[i].method != 8 || zip.items[i].time || zip.items[i].date)
      __builtin_trap();
    if (!wellFormed(zip.items[i].data)) __builtin_trap();
  }
  const std::string& rels = zip.items[2].data;
  // Whatever follows the fixed entries must be a picture: 9 entries leave 2, pic1 at index 7 and
  // pic2 at index 8.
  std::size_t pictures = zip.items.size() - fixed;
  if (count(rels, "Id=\"img") != pictures) __builtin_trap();
  if (count(zip.items[3].data, "<w:drawing>") != pictures) __builtin_trap();
  for (std::size_t n = 1; n <= pictures; ++n) {
    const std::string& name = zip.items[fixed + n - 1].name;
    std::string stem = "word/media/pic" + std::to_string(n) + ".";
    if (name != stem + "png" && name != stem + "jpg") __builtin_trap();
    if (zip.items[fixed + n - 1].data.empty()) __builtin_trap();
    // The closing quote keeps img1 from matching img10. As the count of ids equals the pictures,
    // finding each number also rules out duplicates and gaps.
    if (rels.find("Id=\"img" + std::to_string(n) + "\"") == std::string::npos) __builtin_trap();
  }
  return 0;
}
