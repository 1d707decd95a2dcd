#include "docx/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::uint32_t maxChunk = 1u << 30;  // zlib counts in unsigned int

void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

std::uint32_t crcOf(std::string_view body) {
  uLong crc = crc32(0, Z_NULL, 0);
  for (std::size_t at = 0; at < body.size(); at += maxChunk) {
    auto n = static_cast<uInt>(std::min<std::size_t>(maxChunk, body.size() - at));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data() + at), n);
  }
  return static_cast<std::uint32_t>(crc);
}

// One raw Deflate stream, reset between entries.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&zs_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Appends the compressed body to out.
  bool compress(std::string_view body, int level, std::string& out) {
    if (!ok_ || deflateReset(&zs_) != Z_OK || deflateParams(&zs_, level, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::size_t in = 0;
    char buf[1 << 16];
    for (;;) {
      if (zs_.avail_in == 0 && in < body.size()) {
        auto n = static_cast<uInt>(std::min<std::size_t>(maxChunk, body.size() - in));
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + in));
        zs_.avail_in = n;
        in += n;
      }
      int flush = in == body.size() ? Z_FINISH : Z_NO_FLUSH;
      zs_.next_out = reinterpret_cast<Bytef*>(buf);
      zs_.avail_out = sizeof buf;
      int rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      out.append(buf, sizeof buf - zs_.avail_out);
      if (rc == Z_STREAM_END) return true;
    }
  }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

struct Written {
  std::uint32_t crc;
  std::uint64_t packed, size, offset;
};

}  // namespace

std::optional<std::string> writeZip(const std::vector<ZipEntry>& entries, std::string& out) {
  constexpr std::uint64_t max32 = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t base = out.size();
  // Deflate at these levels hardly ever grows a body by more than a few bytes per block, so the
  // archive fits without the buffer growing (and copying) on the way.
  std::size_t estimate = 22;
  for (const ZipEntry& e : entries) estimate += e.body.size() + e.body.size() / 1000 + 2 * e.name.size() + 128;
  out.reserve(out.size() + estimate);
  Deflater deflater;
  std::vector<Written> written;
  written.reserve(entries.size());
  for (const ZipEntry& e : entries) {
    if (e.name.empty() || e.name.size() > 0xFFFF) return "bad entry name";
    Written w{crcOf(e.body), 0, e.body.size(), out.size() - base};
    const std::size_t header = out.size();
    put32(out, 0x04034b50);
    put16(out, 20);  // version needed: Deflate
    put16(out, 0);   // flags
    put16(out, 8);   // Deflate
    put16(out, 0);   // time
    put16(out, 0);   // date
    put32(out, w.crc);
    put32(out, 0);  // compressed size, filled in below
    put32(out, w.size);
    put16(out, e.name.size());
    put16(out, 0);
    out += e.name;
    const std::size_t data = out.size();
    // The markup is highly repetitive: the fastest level already shrinks it about 35 times.
    if (!deflater.compress(e.body, e.packed ? Z_NO_COMPRESSION : Z_BEST_SPEED, out)) return "deflate failed";
    w.packed = out.size() - data;
    // Sizes and offsets past 4 GiB would need ZIP64 entry records; no document comes near.
    if (w.packed > max32 || w.size > max32 || w.offset > max32) return "archive too large";
    std::string size;
    put32(size, w.packed);
    out.replace(header + 18, 4, size);
    written.push_back(w);
  }

  const std::uint64_t dirStart = out.size() - base;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Written& w = written[i];
    put32(out, 0x02014b50);
    put16(out, 20);  // made by
    put16(out, 20);  // needed
    put16(out, 0);
    put16(out, 8);
    put16(out, 0);
    put16(out, 0);
    put32(out, w.crc);
    put32(out, w.packed);
    put32(out, w.size);
    put16(out, entries[i].name.size());
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, w.offset);
    out += entries[i].name;
  }
  const std::uint64_t dirEnd = out.size() - base, dirSize = dirEnd - dirStart;
  if (dirStart > max32 || dirSize > max32) return "archive too large";

  const std::uint64_t count = entries.size();
  // More entries than the end record can count: the ZIP64 end record carries the count.
  if (count >= 0xFFFF) {
    put32(out, 0x06064b50);
    put64(out, 44);  // size of the rest of this record
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, dirSize);
    put64(out, dirStart);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, dirEnd);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, std::min<std::uint64_t>(count, 0xFFFF));
  put16(out, std::min<std::uint64_t>(count, 0xFFFF));
  put32(out, dirSize);
  put32(out, dirStart);
  put16(out, 0);
  return std::nullopt;
}
