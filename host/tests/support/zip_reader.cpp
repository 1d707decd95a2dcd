/*
 * Checks and unpacks a ZIP held in memory, starting from its end: the end record, helped by the
 * ZIP64 records when needed, locates the central directory, whose records are then walked in step
 * with the local entries. The layout must be gapless, with entries from byte 0, the directory
 * right behind the last one and the end records after it. The first mismatch drops the items read
 * so far and returns only an error text.
 */
#include "support/zip_reader.h"

#include <zlib.h>

namespace {

// A read that does not fit sets bad, returns zero or an empty view and leaves the position alone,
// so a caller can read a run of fields and test once at the end.
struct Cursor {
  std::string_view s;
  std::size_t at = 0;
  bool bad = false;
  std::uint64_t le(int n) {
    if (at + n > s.size()) {
      bad = true;
      return 0;
    }
    std::uint64_t v = 0;
    // ZIP numbers are little-endian, so the loop starts at the highest byte: 50 4b 05 06 becomes
    // 0x06054b50.
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    at += n;
    return v;
  }
  std::string_view take(std::size_t n) {
    if (at + n > s.size()) {
      bad = true;
      return {};
    }
    auto v = s.substr(at, n);
    at += n;
    return v;
  }
};

bool inflateRaw(std::string_view in, std::size_t size, std::string& out) {
  z_stream zs{};
  // Negative window bits mean a raw deflate stream without the zlib header and trailer, which is
  // how ZIP stores it.
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out.assign(size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(size);
  int rc = inflate(&zs, Z_FINISH);
  // The output buffer has exactly the declared size, so the stream must end just as both input and
  // output run out; one that is longer or shorter fails.
  bool ok = rc == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 0;
  inflateEnd(&zs);
  return ok;
}

}  // namespace

ZipRead readZip(std::string_view a) {
  ZipRead r;
  auto fail = [&](std::string why) {
    r.items.clear();
    r.error = std::move(why);
    return r;
  };
  if (a.size() < 22) return fail("too short");
  // 22 bytes is an end record without a comment, so an archive with a comment is refused.
  Cursor end{a, a.size() - 22};
  if (end.le(4) != 0x06054b50) return fail("no end record at the very end");
  std::uint64_t disk = end.le(2), dirDisk = end.le(2), onDisk = end.le(2), count = end.le(2);
  std::uint64_t dirSize = end.le(4), dirStart = end.le(4);
  if (disk || dirDisk || onDisk != count || end.le(2) != 0) return fail("odd end record");
  std::size_t dirEnd = a.size() - 22;
  // A full 16-bit count sends the reader to the ZIP64 record for the real one.
  if (count == 0xFFFF) {
    if (a.size() < 22 + 20 + 56) return fail("no ZIP64 locator");
    Cursor loc{a, a.size() - 22 - 20};
    if (loc.le(4) != 0x07064b50 || loc.le(4) != 0) return fail("bad ZIP64 locator");
    std::uint64_t rec = loc.le(8);
    if (loc.le(4) != 1 || rec != a.size() - 22 - 20 - 56) return fail("bad ZIP64 locator");
    Cursor z{a, rec};
    // The size field leaves out the signature and itself, 12 bytes, so a 56-byte record says 44.
    if (z.le(4) != 0x06064b50 || z.le(8) != 44) return fail("bad ZIP64 end record");
    z.le(2), z.le(2);
    if (z.le(4) || z.le(4)) return fail("bad ZIP64 end record");
    std::uint64_t n1 = z.le(8);
    count = z.le(8);
    dirSize = z.le(8);
    dirStart = z.le(8);
    // A count below 0xFFFF would have fitted the plain end record, so finding one here is an
    // error.
    if (n1 != count || count < 0xFFFF) return fail("bad ZIP64 counts");
    dirEnd = rec;
  }
  if (dirStart + dirSize != dirEnd) return fail("central directory not right before the end");

  Cursor dir{a, dirStart};
  std::size_t nextLocal = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (dir.le(4) != 0x02014b50) return fail("bad central record");
    dir.le(2);
    std::uint64_t needed = dir.le(2), flags = dir.le(2), method = dir.le(2), time = dir.le(2), date = dir.le(2);
    std::uint64_t crc = dir.le(4), packed = dir.le(4), size = dir.le(4);
    std::uint64_t nameLen = dir.le(2), extra = dir.le(2), comment = dir.le(2);
    dir.le(2), dir.le(2), dir.le(4);
    std::uint64_t offset = dir.le(4);
    std::string name(dir.take(nameLen));
    dir.take(extra), dir.take(comment);
    if (dir.bad) return fail("central directory cut");
    if (offset != nextLocal) return fail("entry " + name + " not where the previous one ended");

    Cursor loc{a, offset};
    if (loc.le(4) != 0x04034b50) return fail("bad local header for " + name);
    bool same = loc.le(2) == needed && loc.le(2) == flags && loc.le(2) == method && loc.le(2) == time &&
                loc.le(2) == date && loc.le(4) == crc && loc.le(4) == packed && loc.le(4) == size;
    // The comparison above stops at the first difference and leaves the cursor inside the header;
    // what is read after that has no meaning, but same is already false and the entry fails.
    std::uint64_t lname = loc.le(2), lextra = loc.le(2);
    same = same && loc.take(lname) == name;
    loc.take(lextra);
    std::string_view body = loc.take(packed);
    if (loc.bad || !same) return fail("local header of " + name + " differs from its central record");
    nextLocal = loc.at;

    ZipItem item{name, {}, static_cast<std::uint16_t>(method), static_cast<std::uint16_t>(time),
                 static_cast<std::uint16_t>(date), static_cast<std::uint16_t>(flags)};
    if (method == 8) {
      if (!inflateRaw(body, size, item.data)) return fail("entry " + name + " does not inflate to its size");
    } else if (method == 0 && packed == size) {
      item.data = std::string(body);
    } else {
      return fail("entry " + name + " has an unknown method");
    }
    uLong sum = crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()));
    if (sum != crc) return fail("entry " + name + " fails its checksum");
    r.items.push_back(std::move(item));
  }
  if (dir.at != dirEnd) return fail("central directory has trailing bytes");
  if (nextLocal != dirStart) return fail("bytes between the entries and the central directory");
  return r;
}
