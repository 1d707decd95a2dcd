/*
 * Decodes a JSON request into a document tree by descending through blocks, rows, cells,
 * paragraphs and runs. Each level has a small reader that fills its struct in place and returns
 * false on the first field that does not fit. That false travels up through every list to the
 * entry point, which then returns no request at all.
 */
#include "docx/doc.h"

#include <string_view>

namespace {

using json::readInteger;
using json::Record;
using json::Value;

// Reads a JSON array into out with readOne per element; null is the empty list.
template <typename T, typename ReadOne>
bool readList(const Value* v, std::vector<T>& out, ReadOne readOne) {
  if (!v || v->is_null()) return true;
  if (!v->is_array()) return false;
  // Sizes the list first so that elements are filled in place. After a failure it is left partly
  // filled, and the caller must drop it.
  out.resize(v->size());
  for (std::size_t i = 0; i < v->size(); ++i)
    if (!readOne((*v)[i], out[i])) return false;
  return true;
}

bool readRun(const Value& v, DocRun& r) {
  Record rec(v);
  return rec.valid() && rec.text("text", r.text) && rec.text("img", r.img) && rec.integer("w", r.w) &&
         rec.integer("h", r.h) && rec.boolean("b", r.b) && rec.text("color", r.color) &&
         rec.integer("size", r.size);
}

// Gives a list the signature of an element reader, so lists can nest: a cell's paragraphs are
// lists of runs, and a null paragraph is an empty one.
bool readRuns(const Value& v, std::vector<DocRun>& out) { return readList(&v, out, readRun); }

bool readCell(const Value& v, DocCell& c) {
  Record rec(v);
  return rec.valid() && readList(rec.find("paras"), c.paras, readRuns) && rec.text("shade", c.shade);
}

bool readRow(const Value& v, std::vector<DocCell>& out) { return readList(&v, out, readCell); }

bool readBlock(const Value& v, DocBlock& b) {
  Record rec(v);
  return rec.valid() && rec.text("t", b.t) && readList(rec.find("runs"), b.runs, readRun) &&
         rec.text("align", b.align) && rec.integer("space", b.space) && rec.boolean("keep", b.keep) &&
         readList(rec.find("rows"), b.rows, readRow) && rec.boolean("head", b.head) &&
         readList(rec.find("widths"), b.widths, readInteger) && rec.integer("height", b.height) &&
         rec.text("border", b.border) && rec.boolean("center", b.center);
}

bool readDoc(const Value& v, Doc& d) {
  Record rec(v);
  return rec.valid() && rec.text("title", d.title) && rec.text("credit", d.credit) &&
         readList(rec.find("blocks"), d.blocks, readBlock);
}

}  // namespace

std::optional<DocxRequest> decodeDocxRequest(const json::Value& v) {
  Record rec(v);
  DocxRequest req;
  if (!rec.valid() || !rec.text("name", req.name)) return std::nullopt;
  // A request without a document keeps the default one; a document that is present must decode in
  // full.
  if (const Value* doc = rec.find("doc"); doc && !readDoc(*doc, req.doc)) return std::nullopt;
  return req;
}
