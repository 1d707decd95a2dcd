/*
 * Pins the strict decoding of a document request, from JSON text to DocxRequest. The text goes
 * through json::parse and then decodeDocxRequest, and the cases cover three outcomes: members
 * matched in any letter case, absent or null members left at zero, and an empty optional when one
 * member has the wrong type. The last case fixes the range of whole numbers to that of a signed
 * 64-bit integer.
 */
#include <gtest/gtest.h>

#include "docx/doc.h"

namespace {
// Text that is not JSON records a failure here, so for a body that parses, an empty optional can
// only come from decodeDocxRequest.
std::optional<DocxRequest> decode(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? decodeDocxRequest(*v) : std::nullopt;
}
}  // namespace

TEST(DocxModel, ReadsEveryMemberInAnyLetterCase) {
  // Unknown members sit at three depths (block, doc, request) and must not fail the decoding. The
  // width of -1 has to arrive unchanged: types are checked here, not ranges.
  auto r = decode(R"({"NAME":"דף","Doc":{"TiTle":"t","CREDIT":"c","blocks":[
      {"T":"p","Runs":[{"TEXT":"x","IMG":"i","W":1,"H":2,"B":true,"Color":"ABCDEF","SIZE":3}],
       "ALIGN":"center","Space":4,"KEEP":true},
      {"t":"table","ROWS":[[{"PARAS":[[{"text":"c"}]],"SHADE":"EEEEEE"}]],"HEAD":true,"WIDTHS":[50,-1],
       "HEIGHT":9,"BORDER":"dashed","CENTER":true,"extra":{"deep":[1]}}],"unknown":5},"other":null})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "דף");
  EXPECT_EQ(r->doc.title, "t");
  EXPECT_EQ(r->doc.credit, "c");
  ASSERT_EQ(r->doc.blocks.size(), 2u);
  const DocBlock& p = r->doc.blocks[0];
  EXPECT_EQ(p.t, "p");
  EXPECT_EQ(p.align, "center");
  EXPECT_EQ(p.space, 4);
  EXPECT_TRUE(p.keep);
  ASSERT_EQ(p.runs.size(), 1u);
  const DocRun& run = p.runs[0];
  EXPECT_EQ(run.text, "x");
  EXPECT_EQ(run.img, "i");
  EXPECT_EQ(run.w, 1);
  EXPECT_EQ(run.h, 2);
  EXPECT_TRUE(run.b);
  EXPECT_EQ(run.color, "ABCDEF");
  EXPECT_EQ(run.size, 3);
  const DocBlock& t = r->doc.blocks[1];
  EXPECT_TRUE(t.head);
  EXPECT_TRUE(t.center);
  EXPECT_EQ(t.height, 9);
  EXPECT_EQ(t.border, "dashed");
  EXPECT_EQ(t.widths, (std::vector<std::int64_t>{50, -1}));
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.rows[0].size(), 1u);
  EXPECT_EQ(t.rows[0][0].shade, "EEEEEE");
  ASSERT_EQ(t.rows[0][0].paras.size(), 1u);
  EXPECT_EQ(t.rows[0][0].paras[0][0].text, "c");
}

TEST(DocxModel, AbsentAndNullKeepTheZeroValue) {
  for (const char* body : {"{}", "null", R"({"name":null,"doc":null})",
                           R"({"doc":{"title":null,"blocks":[null,{"t":null,"runs":null,"rows":[null,[null]],
                               "widths":[null,5],"space":null,"keep":null}]}})"}) {
    auto r = decode(body);
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->name, "") << body;
    EXPECT_EQ(r->doc.title, "") << body;
  }
  // A null array element keeps its place as a zero value and is not dropped: rows [null,[null]]
  // gives an empty row and a row with one empty cell, and widths [null,5] gives {0, 5}, so the 5
  // still belongs to the second column.
  auto r = decode(R"({"doc":{"blocks":[null,{"rows":[null,[null]],"widths":[null,5]}]}})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->doc.blocks.size(), 2u);
  EXPECT_EQ(r->doc.blocks[0].t, "");
  const DocBlock& b = r->doc.blocks[1];
  ASSERT_EQ(b.rows.size(), 2u);
  EXPECT_TRUE(b.rows[0].empty());
  ASSERT_EQ(b.rows[1].size(), 1u);
  EXPECT_TRUE(b.rows[1][0].paras.empty());
  EXPECT_EQ(b.widths, (std::vector<std::int64_t>{0, 5}));
}

TEST(DocxModel, AMemberOfTheWrongTypeFailsTheWholeRequest) {
  // Whole numbers are told by their spelling, not their value: 12.0, 1e1 and -1.0 are refused
  // although they are whole, and 9223372036854775808 is one past INT64_MAX. Each body holds a
  // single fault, at depths from the root down to a run inside a cell.
  const char* bodies[] = {
      "[]",
      "5",
      "\"doc\"",
      R"({"name":5})",
      R"({"doc":[]})",
      R"({"doc":{"title":true}})",
      R"({"doc":{"blocks":{}}})",
      R"({"doc":{"blocks":["p"]}})",
      R"({"doc":{"blocks":[{"t":1}]}})",
      R"({"doc":{"blocks":[{"space":12.0}]}})",
      R"({"doc":{"blocks":[{"space":1e1}]}})",
      R"({"doc":{"blocks":[{"space":"6"}]}})",
      R"({"doc":{"blocks":[{"space":9223372036854775808}]}})",
      R"({"doc":{"blocks":[{"keep":1}]}})",
      R"({"doc":{"blocks":[{"runs":[{"size":1.5}]}]}})",
      R"({"doc":{"blocks":[{"runs":[{"b":"true"}]}]}})",
      R"({"doc":{"blocks":[{"runs":[[]]}]}})",
      R"({"doc":{"blocks":[{"rows":[{}]}]}})",
      R"({"doc":{"blocks":[{"rows":[[{"paras":[{}]}]]}]}})",
      R"({"doc":{"blocks":[{"rows":[[{"paras":[[{"w":"1"}]]}]]}]}})",
      R"({"doc":{"blocks":[{"rows":[[{"shade":0}]]}]}})",
      R"({"doc":{"blocks":[{"widths":[50.0]}]}})",
      R"({"doc":{"blocks":[{"widths":"50"}]}})",
      R"({"doc":{"blocks":[{"height":-1.0}]}})",
  };
  for (const char* body : bodies) EXPECT_FALSE(decode(body)) << body;
}

TEST(DocxModel, NegativeAndLargeWholeNumbersAreIntegers) {
  // Both ends of the range: 2^63-1 and -2^63. The digits of the second do not fit without their
  // sign, so it cannot be read as a positive number and then negated.
  auto r = decode(R"({"doc":{"blocks":[{"space":-3,"height":9223372036854775807,"widths":[-9223372036854775808]}]}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->doc.blocks[0].space, -3);
  EXPECT_EQ(r->doc.blocks[0].height, INT64_MAX);
  EXPECT_EQ(r->doc.blocks[0].widths[0], INT64_MIN);
}
