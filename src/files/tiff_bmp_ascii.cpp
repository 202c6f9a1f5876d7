// TIFF, Windows bitmap and ASCII table exports of the current image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/image_buffer.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_hooks.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/clock.h"

namespace tarvek {

namespace {

// The fixed layout of the TIFF header block.
constexpr size_t kTiffHeaderBytes = 512;
// Pixel data follows both tables, so it starts at 512 + 2048 = 2560 even when a single strip
// leaves the tables zero.
constexpr size_t kTiffStripTables = 2048;  // offsets at 512, counts at 1536
constexpr uint32_t kTiffDataOffset = 2560;
constexpr uint32_t kStripOffsetsTable = 512;
constexpr uint32_t kStripCountsTable = 1536;
constexpr int kMaxStrips = 256;
// Fixed slots for the two resolution fractions and the text fields, above the directory's end at
// 10 + 19 × 12 + 4 = 242; each text slot ends where the next begins, and that next offset is the
// limit given to put_text.
constexpr uint32_t kXResolutionAt = 256, kYResolutionAt = 264, kArtistAt = 272, kSoftwareAt = 296, kMakeAt = 320,
                   kModelAt = 344, kDateTimeAt = 368, kDescriptionAt = 392;
// The description's terminating zero falls at 511 at the latest, inside the 512-byte header.
constexpr size_t kDescriptionEnd = 511;
constexpr int kArtistMax = 23;

enum TiffType : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

class TiffBlock {
 public:
  TiffBlock(size_t size, bool big_endian) : bytes_(size, 0), big_(big_endian) {}
  void put16(size_t at, uint16_t v) {
    bytes_[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    bytes_[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(v);
  }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + (big_ ? i : 3 - i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  // Text with its terminating zero, cut to end before limit.
  uint32_t put_text(size_t at, const std::string& s, size_t limit) {
    // The terminating zero is the byte already zero in the fresh block; the returned count,
    // characters plus one, is the entry's count, so an empty string gives 1.
    size_t n = std::min(s.size(), limit - at - 1);
    std::memcpy(&bytes_[at], s.data(), n);
    return static_cast<uint32_t>(n + 1);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool big_;
};

struct TiffLayout {
  uint32_t bytes_per_pixel = 2;
  uint32_t rows_per_strip = 1;  // P
  uint32_t strip_bytes = 0;     // Z
  uint32_t strip_count = 1;     // Q
  uint32_t rows = 0;            // H: every row of the image
  uint64_t total_bytes = 0;     // T
  bool single = false;
};

// Rows per strip as the strip budget allows, but never so few that more than
// 256 strips (the room of the strip tables) would be needed: a tall image gets
// larger strips rather than losing its lower rows.
TiffLayout tiff_layout(int width, int height, int bits, bool single) {
  TiffLayout l;
  l.bytes_per_pixel = bits == 8 ? 1 : 2;
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const uint32_t strip_budget = bits == 8 ? 8000 : 12000;
  // A row wider than the strip budget still needs one row per strip.
  l.rows_per_strip = std::max<uint32_t>(1, std::min(strip_budget / (l.bytes_per_pixel * w), h));
  // Example: 16-bit, width 2000, height 1000: the budget gives 12000 / 4000 = 3 rows, but 256
  // strips of 3 rows hold only 768 rows, so ceil(1000 / 256) = 4 rows per strip and 250 strips.
  l.rows_per_strip = std::max<uint32_t>(l.rows_per_strip, (h + kMaxStrips - 1) / kMaxStrips);
  l.strip_bytes = l.bytes_per_pixel * w * l.rows_per_strip;
  l.total_bytes = static_cast<uint64_t>(w) * h * l.bytes_per_pixel;
  // Rounded up: width 765, height 510, 16-bit gives 7 rows per strip, strips of 10710 bytes and
  // 780300 bytes in all, so 73 strips.
  l.strip_count = static_cast<uint32_t>((l.total_bytes + l.strip_bytes - 1) / l.strip_bytes);
  l.rows = h;
  l.single = single || l.strip_count == 1;
  return l;
}

// The TIFF DateTime form YYYY:MM:DD HH:MM:SS; the modulos keep every field at its width, so the
// text is always 19 characters and fits its 24-byte slot.
std::string two_digits_date_time() {
  pc::Date d = pc::clock().date();
  pc::TimeOfDay t = pc::clock().time_of_day();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", d.year % 10000, d.month % 100, d.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

// Writes rows 0..rows-1 as bytes made by convert (row pixels -> bytes); false on a failed write.
template <typename Convert>
bool write_rows(OutputFile& out, int first, int step, int rows, size_t row_bytes, FileProgress& progress,
                Convert&& convert) {
  const ImageHeader& h = image_header();
  // bytes is zero-filled once and convert writes only pixel bytes, so any padding beyond them
  // stays zero in every row.
  std::vector<uint16_t> row(static_cast<size_t>(h.width));
  std::vector<uint8_t> bytes(row_bytes, 0);
  // r moves from first by step, so step -1 writes bottom to top, while i counts the rows done for
  // the progress.
  for (int i = 0, r = first; i < rows; ++i, r += step) {
    if (!read_image_row(r, row.data())) return false;
    convert(row, bytes);
    if (!out.write(bytes.data(), bytes.size())) return false;
    progress.step(i + 1);
  }
  return true;
}

}  // namespace

// Writes the 2560-byte header block, then the rows top to bottom; returns true when a write or a
// row read fails and false once the whole file is written.
bool write_tiff(OutputFile& out, bool announce) {
  const ImageHeader& h = image_header();
  const ExportOptions& o = export_options();
  const int bits = tiff_bits();
  const bool big = tiff_big_endian();
  const TiffLayout l = tiff_layout(h.width, h.height, bits, tiff_single_strip());

  TiffBlock b(kTiffHeaderBytes + kTiffStripTables, big);
  b.bytes()[0] = b.bytes()[1] = big ? 'M' : 'I';
  b.put16(2, 42);
  b.put32(4, 8);
  // The 19 entries below keep ascending tag order, as TIFF requires, and their number must match
  // this count.
  constexpr uint16_t kEntries = 19;
  b.put16(8, kEntries);
  size_t at = 10;
  auto entry = [&](uint16_t tag, TiffType type, uint32_t count, uint32_t value) {
    b.put16(at, tag);
    b.put16(at + 2, type);
    b.put32(at + 4, count);
    if (type == kShort) b.put16(at + 8, static_cast<uint16_t>(value));
    else b.put32(at + 8, value);
    at += 12;
  };
  // A text of up to 3 characters fits in the entry itself, where readers look for it.
  auto text_entry = [&](uint16_t tag, uint32_t offset, uint32_t count) {
    entry(tag, kAscii, count, offset);
    if (count <= 4) {
      // at has moved past the entry just written, so at - 4 is its value field, and the
      // zero-padded text replaces the offset there. An empty observer gives count 1 and four
      // zeros; "VARN" plus its zero is 5 bytes and keeps its offset.
      for (uint32_t i = 0; i < 4; ++i) b.bytes()[at - 4 + i] = i < count ? b.bytes()[offset + i] : 0;
    }
  };
  std::string model = std::string(camera_written_name(h.camera)) + " Imager";
  uint32_t artist_count = b.put_text(kArtistAt, o.observer.substr(0, kArtistMax), kSoftwareAt);
  uint32_t software_count = b.put_text(kSoftwareAt, "TARVEK Software", kMakeAt);
  uint32_t make_count = b.put_text(kMakeAt, "VARN", kModelAt);
  uint32_t model_count = b.put_text(kModelAt, model, kDateTimeAt);
  uint32_t date_count = b.put_text(kDateTimeAt, two_digits_date_time(), kDescriptionAt);
  uint32_t description_count = b.put_text(kDescriptionAt, o.comment, kDescriptionEnd + 1);
  const double d = h.camera == 2 ? 2.64 : h.camera == 4 ? 5.56 : 2.13;
  auto resolution = [](double dd, double size) {
    double v = size > 0 ? dd / size : 0;
    return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
  };
  // Each rational is the numerator d / pixel size, 0 for a non-positive size and clamped to the
  // uint32 range, over the denominator 4.
  b.put32(kXResolutionAt, resolution(d, h.x_pixel_size));
  b.put32(kXResolutionAt + 4, 4);
  b.put32(kYResolutionAt, resolution(d, h.y_pixel_size));
  b.put32(kYResolutionAt + 4, 4);

  const uint32_t total = static_cast<uint32_t>(l.total_bytes);
  entry(254, kLong, 1, 0);
  entry(256, kLong, 1, static_cast<uint32_t>(h.width));
  entry(257, kLong, 1, l.rows);
  entry(258, kShort, 1, static_cast<uint32_t>(bits));
  entry(259, kShort, 1, 1);
  entry(262, kShort, 1, 1);
  text_entry(270, kDescriptionAt, description_count);
  text_entry(271, kMakeAt, make_count);
  text_entry(272, kModelAt, model_count);
  // With one strip the entry holds the data offset itself; otherwise its count is the strip count
  // and its value points at the offsets table.
  entry(273, kLong, l.single ? 1 : l.strip_count, l.single ? kTiffDataOffset : kStripOffsetsTable);
  entry(277, kShort, 1, 1);
  // 4294967295 is TIFF's value for all rows in one strip; it is written only when a single strip
  // was requested, not when the layout merely came to one strip.
  entry(278, kLong, 1, tiff_single_strip() ? 4294967295u : l.rows_per_strip);
  entry(279, kLong, l.single ? 1 : l.strip_count, l.single ? total : kStripCountsTable);
  entry(282, kRational, 1, kXResolutionAt);
  entry(283, kRational, 1, kYResolutionAt);
  entry(296, kShort, 1, 2);
  text_entry(305, kSoftwareAt, software_count);
  text_entry(306, kDateTimeAt, date_count);
  text_entry(315, kArtistAt, artist_count);
  b.put32(at, 0);  // no further directory
  if (!l.single) {
    for (uint32_t i = 0; i < l.strip_count; ++i) {
      b.put32(kStripOffsetsTable + 4 * i, kTiffDataOffset + i * l.strip_bytes);
      // The last strip takes the remainder, e.g. 780300 - 72 × 10710 = 9180 bytes.
      uint32_t count = i + 1 < l.strip_count ? l.strip_bytes : total - (l.strip_count - 1) * l.strip_bytes;
      b.put32(kStripCountsTable + 4 * i, count);
    }
  }
  if (!out.write(b.bytes().data(), b.bytes().size())) return true;
  const size_t row_bytes = static_cast<size_t>(h.width) * l.bytes_per_pixel;
  FileProgress progress(announce, "Saving TIFF file...", static_cast<long>(l.rows));
  return !write_rows(out, 0, 1, static_cast<int>(l.rows), row_bytes, progress,
                     [&](const std::vector<uint16_t>& row, std::vector<uint8_t>& bytes) {
                       for (size_t i = 0; i < row.size(); ++i) {
                         if (bits == 8) {
                           bytes[i] = scale_to_byte(row[i], o.back, o.range);
                         } else {
                           bytes[2 * i + (big ? 0 : 1)] = static_cast<uint8_t>(row[i] >> 8);
                           bytes[2 * i + (big ? 1 : 0)] = static_cast<uint8_t>(row[i]);
                         }
                       }
                     });
}

// Writes an 8-bit grey bitmap: a 14-byte file header, a 40-byte info header and a 256-entry
// palette make the 1078 bytes before the pixels. Returns true on failure, false when all rows were
// written.
bool write_bitmap(OutputFile& out, bool announce) {
  const ImageHeader& h = image_header();
  const ExportOptions& o = export_options();
  constexpr uint32_t kDataOffset = 1078;
  constexpr uint32_t kPixelsPerMetre = 3790;
  // Rows are padded to a multiple of 4 bytes, e.g. width 765 gives 768.
  const uint32_t stride = (static_cast<uint32_t>(h.width) + 3) & ~3u;
  const uint32_t image_bytes = static_cast<uint32_t>(h.height) * stride;
  std::vector<uint8_t> head(kDataOffset, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    head[at] = static_cast<uint8_t>(v);
    head[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  head[0] = 'B';
  head[1] = 'M';
  put32(2, kDataOffset + image_bytes);
  put32(10, kDataOffset);
  // Info header size 40, then the width and a positive height, which stores rows bottom-up and is
  // why writing starts at the last row; one plane, 8 bits, compression left 0.
  put32(14, 40);
  put32(18, static_cast<uint32_t>(h.width));
  put32(22, static_cast<uint32_t>(h.height));
  put16(26, 1);
  put16(28, 8);
  put32(34, image_bytes);
  put32(38, kPixelsPerMetre);
  put32(42, kPixelsPerMetre);
  // Palette entries are blue, green, red and a zero byte, so entry i is grey level i.
  for (int i = 0; i < 256; ++i) head[54 + 4 * i] = head[55 + 4 * i] = head[56 + 4 * i] = static_cast<uint8_t>(i);
  if (!out.write(head.data(), head.size())) return true;
  FileProgress progress(announce, "Saving Bitmap file...", h.height);
  return !write_rows(out, h.height - 1, -1, h.height, stride, progress,
                     [&](const std::vector<uint16_t>& row, std::vector<uint8_t>& bytes) {
                       for (size_t i = 0; i < row.size(); ++i) bytes[i] = scale_to_byte(row[i], o.back, o.range);
                     });
}

// Writes every row as decimal pixel values separated by tabs and ended by carriage return and line
// feed; returns true when a read or write fails, false after the last row.
bool write_ascii(OutputFile& out, bool announce) {
  const ImageHeader& h = image_header();
  std::vector<uint16_t> row(static_cast<size_t>(h.width));
  std::string line;
  FileProgress progress(announce, "Saving image...", h.height);
  for (int r = 0; r < h.height; ++r) {
    if (!read_image_row(r, row.data())) return true;
    line.clear();
    char buf[16];
    for (size_t i = 0; i < row.size(); ++i) {
      // %1u adds no padding, so the values 12 and 345 give 12, a tab, 345, then carriage return
      // and line feed.
      std::snprintf(buf, sizeof buf, i + 1 < row.size() ? "%1u\t" : "%1u\r\n", static_cast<unsigned>(row[i]));
      line += buf;
    }
    if (!out.write_text(line)) return true;
    progress.step(r + 1);
  }
  return false;
}

}  // namespace tarvek
