#pragma once
// The description of a Word document as a request carries it, and its strict decoding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

struct DocRun {
  std::string text;
  std::string img;  // a data address; when set the run is a picture
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool b = false;
  std::string color;
  std::int64_t size = 0;
};

struct DocCell {
  std::vector<std::vector<DocRun>> paras;
  std::string shade;
};

struct DocBlock {
  std::string t;  // "p", "h1", "h2", "break" or "table"
  std::vector<DocRun> runs;
  std::string align;
  std::int64_t space = 0;
  bool keep = false;
  std::vector<std::vector<DocCell>> rows;
  bool head = false;
  std::vector<std::int64_t> widths;
  std::int64_t height = 0;
  std::string border;
  bool center = false;
};

struct Doc {
  std::string title;
  std::string credit;
  std::vector<DocBlock> blocks;
};

struct DocxRequest {
  std::string name;
  Doc doc;
};

// Reads a request: keys in any letter case, unknown keys ignored, absent or null members keep
// their zero value. Empty optional when any member has the wrong JSON type.
std::optional<DocxRequest> decodeDocxRequest(const json::Value& v);
