/*
 * Loads a PSF1 console font, gzip-compressed or plain, into a table of 256 glyphs indexed by
 * code-page-437 byte. load_psf reads the whole file through zlib and hands the bytes to
 * parse_psf1. parse_psf1 checks the header and, when the font has a Unicode table, gives each byte
 * the glyph that the table assigns to its Unicode character. row_bits then reads one row of a
 * stored glyph.
 */
#include "frontend/psf_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "pc/cp437.h"

namespace frontend {

namespace {
constexpr uint8_t kPsf1Magic0 = 0x36;
constexpr uint8_t kPsf1Magic1 = 0x04;
constexpr uint8_t kMode512 = 0x01;  // 512 glyphs instead of 256
constexpr uint8_t kModeHasTab = 0x02;
constexpr uint8_t kModeSeq = 0x04;  // the table holds sequences too
constexpr uint16_t kTabSeqStart = 0xFFFE;
constexpr uint16_t kTabEnd = 0xFFFF;
constexpr size_t kHeaderSize = 4;
}  // namespace

// Returns false for a row outside the glyph and leaves bits untouched.
bool PsfFont::row_bits(uint8_t ch, int row, uint8_t& bits) const {
  const auto& g = glyphs[ch];
  if (row < 0 || row >= static_cast<int>(g.size())) return false;
  bits = g[row];
  return true;
}

bool parse_psf1(const std::vector<uint8_t>& data, PsfFont& font, std::string& error) {
  if (data.size() < kHeaderSize || data[0] != kPsf1Magic0 || data[1] != kPsf1Magic1) {
    error = "not a PSF1 font";
    return false;
  }
  uint8_t mode = data[2];
  int height = data[3];
  size_t count = (mode & kMode512) ? 512 : 256;
  // The glyph bitmaps must follow the 4-byte header in full: 256 glyphs of 16 rows need 4 + 4096 =
  // 4100 bytes.
  if (height == 0 || data.size() < kHeaderSize + count * height) {
    error = "PSF1 font is cut short";
    return false;
  }
  auto glyph = [&](size_t index) {
    const uint8_t* p = data.data() + kHeaderSize + index * height;
    return std::vector<uint8_t>(p, p + height);
  };

  // Unicode character -> glyph index, from the table when the font has one.
  std::map<char32_t, size_t> by_unicode;
  if (mode & (kModeHasTab | kModeSeq)) {
    size_t pos = kHeaderSize + count * height;
    // The table holds, for each glyph, a run of little-endian 16-bit entries ending in 0xFFFF.
    // Entries after 0xFFFE belong to sequences and are skipped, and emplace keeps the first glyph
    // when a character is listed twice.
    for (size_t g = 0; g < count && pos + 1 < data.size(); ++g) {
      bool in_sequence = false;
      while (pos + 1 < data.size()) {
        uint16_t u = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        if (u == kTabEnd) break;
        if (u == kTabSeqStart) in_sequence = true;
        else if (!in_sequence) by_unicode.emplace(u, g);
      }
    }
  }

  font.height = height;
  for (int c = 0; c < 256; ++c) {
    size_t index = static_cast<size_t>(c);
    // Without a table, each byte keeps the glyph at its own index.
    if (!by_unicode.empty()) {
      auto it = by_unicode.find(pc::cp437_to_unicode(static_cast<uint8_t>(c)));
      // Byte 0 shows as a blank; a character the table lacks keeps its own slot.
      if (it != by_unicode.end()) index = it->second;
    }
    font.glyphs[c] = glyph(index);
  }
  return true;
}

bool load_psf(const std::string& path, PsfFont& font, std::string& error) {
  gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!f) {
    error = path + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t buf[8192];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  // gzread returns 0 at the end of the data and -1 on an error, so any other final value means the
  // read failed.
  bool read_ok = n == 0;
  gzclose(f);
  if (!read_ok) {
    error = path + ": damaged compressed data";
    return false;
  }
  if (!parse_psf1(data, font, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace frontend
