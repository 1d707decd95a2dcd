#pragma once
// The Word package: a right-to-left Hebrew document on A4 with a credit line in the footer.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "docx/doc.h"
#include "docx/markup.h"

struct DocxBytes {
  std::string bytes;
  std::string error;  // empty on success
};

// The document's author line for a program of this title.
std::string creatorOf(std::string_view programTitle);
// Builds the whole package in memory. One document is built at a time, so pictures are
// numbered from 1 in every document.
DocxBytes makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                   std::string_view creator);
// The same with a given creation time.
DocxBytes makeDocx(std::string_view title, std::string_view credit, const std::vector<DocBlock>& blocks,
                   std::string_view creator, std::chrono::system_clock::time_point now);

// The relationship entries of the collected pictures, one per line.
std::string picRels(const PicList& pics);
// The time in UTC as 2006-01-02T15:04:05Z.
std::string utcStamp(std::chrono::system_clock::time_point t);
