/*
 * Builds archives with writeZip and reads them back through readZip, and in two tests also through
 * the unzip tool, so a mistake that writer and test reader share can still show. The cases cover
 * content and order, entry counts around the 16-bit limit of the end record, a refused name, and
 * damage that the reader has to report.
 */
#include <gtest/gtest.h>

#include "docx/zip.h"
#include "support/docx_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

namespace {

// The fixed starting number gives the same bytes on every run. Each byte is the top eight bits of
// a product that wraps at 32 bits, which leaves Deflate hardly any repeats to use.
std::string noise(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace

TEST(DocxZip, EntriesComeBackInOrderDeflatedWithoutTimes) {
  // The entries hold only views of their bodies, so these strings have to be named and outlive the
  // writeZip call.
  const std::string big = noise(3 << 20), text(200000, 'a'), hebrew = "שלום\n";
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml", hebrew}, {"empty", ""}, {"word/media/pic1.png", big, true}, {"a/b/c.txt", text}};
  std::string archive = "prefix";  // writing appends; offsets count from where the archive starts
  ASSERT_EQ(writeZip(entries, archive), std::nullopt);
  ASSERT_EQ(archive.substr(0, 6), "prefix");
  ZipRead r = readZip(std::string_view(archive).substr(6));
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.items.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(r.items[i].name, entries[i].name);
    EXPECT_EQ(r.items[i].data, entries[i].body) << entries[i].name;
    EXPECT_EQ(r.items[i].method, 8) << entries[i].name;
    EXPECT_EQ(r.items[i].time, 0) << entries[i].name;
    EXPECT_EQ(r.items[i].date, 0) << entries[i].name;
    EXPECT_EQ(r.items[i].flags, 0) << entries[i].name;
  }
  // Text shrinks; a packed body stays as it is, in stored blocks of a few bytes' overhead each.
  EXPECT_LT(archive.size(), big.size() + text.size() / 10);
  EXPECT_GT(archive.size(), big.size());

  TempDir dir;
  writeFile(dir.file("a.zip"), archive.substr(6));
  auto test = runTool("unzip -t " + shellQuote(dir.file("a.zip")));
  EXPECT_EQ(test.status, 0) << test.output;
  auto list = runTool("unzip -Z1 " + shellQuote(dir.file("a.zip")));
  EXPECT_EQ(list.output, "[Content_Types].xml\nempty\nword/media/pic1.png\na/b/c.txt\n");
}

TEST(DocxZip, MoreEntriesThanTheEndRecordCounts) {
  std::vector<ZipEntry> entries;
  // Past 65535 the 16-bit count fields hold 0xFFFF, and the real number is found only in the ZIP64
  // end record.
  const std::size_t n = 70000;
  for (std::size_t i = 0; i < n; ++i) entries.push_back({"f" + std::to_string(i), "x"});
  std::string archive;
  ASSERT_EQ(writeZip(entries, archive), std::nullopt);
  ZipRead r = readZip(archive);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.items.size(), n);
  EXPECT_EQ(r.items[n - 1].name, "f69999");

  TempDir dir;
  writeFile(dir.file("many.zip"), archive);
  auto list = runTool("unzip -Z1 " + shellQuote(dir.file("many.zip")) + " | wc -l");
  EXPECT_EQ(list.output, "70000\n");
}

TEST(DocxZip, EdgeCounts) {
  // With no entries the archive is the 22-byte end record alone. 0xFFFE is the last count written
  // without a ZIP64 record, and 0xFFFF is the first with one.
  for (std::size_t n : {std::size_t(0), std::size_t(0xFFFE), std::size_t(0xFFFF)}) {
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < n; ++i) entries.push_back({"e" + std::to_string(i), ""});
    std::string archive;
    ASSERT_EQ(writeZip(entries, archive), std::nullopt);
    ZipRead r = readZip(archive);
    EXPECT_EQ(r.error, "") << n;
    EXPECT_EQ(r.items.size(), n);
  }
}

TEST(DocxZip, NamelessEntriesAreRefused) {
  std::string archive;
  EXPECT_NE(writeZip({{"", "x"}}, archive), std::nullopt);
}

TEST(DocxZip, TheReaderCatchesDamage) {
  std::string archive;
  ASSERT_EQ(writeZip({{"a.txt", "hello hello hello"}, {"b.txt", "world"}}, archive), std::nullopt);
  ASSERT_EQ(readZip(archive).error, "");
  // The first local header has its checksum at offset 14. Its 30 bytes and the five of "a.txt" put
  // the compressed data at 35, so 36 is the second data byte.
  struct Case {
    std::string label;
    std::string bytes;
  } cases[] = {
      {"cut", archive.substr(0, archive.size() - 1)},
      {"trailing byte", archive + "x"},
      {"flipped data byte", [&] { auto s = archive; s[36] ^= 1; return s; }()},
      {"flipped checksum", [&] { auto s = archive; s[14] ^= 1; return s; }()},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_NE(readZip(c.bytes).error, "") << c.label;
}
