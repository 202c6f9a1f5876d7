// Byte layouts of the FITS, TIFF, Bitmap and ASCII exports. When the
// environment names a folder in TARVEK_EXPORT_DIR, each written file is also
// kept there with the expected pixels beside it (NAME.expect, row 0 first:
// 16-bit values little-endian, or the scaled bytes of an 8-bit export), for
// the independent readers of
// tests/scripts/files_exports.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/exports.h"
#include "files/native_file.h"
#include "unit/files/files_fixture.h"

namespace {

using testing_support::FilesTest;
using tarvek::SaveType;

// Sets the emulated clock before every test so the DATE card written by the FITS export is fixed
// and can be compared byte for byte.
class Exports : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    clock_.set(pc::Date{2024, 3, 9}, 21, 5, 7);
  }
  void make_sample(int height, int width) {
    make_image(height, width, [](int r, int c) {
      // Row 0 starts with 0, 65535 and 32768 so the 16-bit FITS test sees both extremes and the
      // midpoint. Every other pixel follows the formula, e.g. (0, 3) = 3 * 131 = 393 = 0x0189,
      // which the TIFF test reads back.
      if (r == 0 && c < 3) return c == 0 ? 0 : c == 1 ? 65535 : 32768;
      return (r * 257 + c * 131 + r * c) % 65536;
    });
    // Fills the header so the exporters have values for their cards. EXPSTATE, for one, is written
    // from 0x1A5 as the hex text '1A5'.
    auto& h = tarvek::image_header();
    h.camera = 6;
    h.exposure = 1234;
    h.number_exposures = 3;
    h.each_exposure = 411;
    h.x_pixel_size = 0.009;
    h.y_pixel_size = 0.012;
    h.readout_mode = 1;
    h.exposure_state = 0x1A5;
    h.temperature = -15.25;
    h.response_factor = 2.5f;
    h.e_gain = 2.3;
    h.focal_length = 80.0f;
    h.aperture = 12.5f;
    h.pedestal = 100;
    h.track_time = 250;
    h.sat_level = 60000;
    tarvek::set_text(h.filter, "Red");
    tarvek::set_text(h.history, "ABD");
    tarvek::set_text(h.iso_date, "2024-03-08");
    tarvek::set_text(h.time, "22:01:02");
    tarvek::set_text(h.observer, "Ann O'Neil");
    tarvek::set_text(h.note, "Orion nebula");
  }
  // Saves and returns the file's bytes; keeps a copy for the outside readers.
  std::vector<uint8_t> save(const std::string& name, SaveType type, bool eight_bit = false) {
    // Only the non-ASCII types are sent an Enter, which accepts their option dialog with its
    // preset values.
    if (type != SaveType::Ascii) press_enter();  // the option dialog as preset
    EXPECT_TRUE(tarvek::save_image(name, type, false, false, false));
    auto bytes = read_host(name);
    if (const char* keep = std::getenv("TARVEK_EXPORT_DIR")) {
      std::filesystem::copy_file(host(name), std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
      auto px = image_pixels();
      std::ofstream out(std::filesystem::path(keep) / (name + ".expect"), std::ios::binary);
      const auto& o = tarvek::export_options();
      // The .expect file is always little-endian, whatever byte order the export itself uses, so
      // an outside reader compares decoded values and not raw bytes.
      for (uint16_t v : px) {
        // Uses the same back and range that the export options hold, so the expected bytes match
        // what the exporter was given.
        if (eight_bit) out.put(static_cast<char>(tarvek::scale_to_byte(v, o.back, o.range)));
        else out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
      }
    }
    return bytes;
  }
  // A FITS header is a run of 80-character cards, so card i starts at byte 80 * i.
  static std::string card(const std::vector<uint8_t>& f, int i) {
    return std::string(reinterpret_cast<const char*>(f.data()) + 80 * i, 80);
  }
  // Searches the first 72 cards, two 2880-byte records of 36 cards each, and returns -1 when no
  // card starts with the keyword.
  static int find_card(const std::vector<uint8_t>& f, const std::string& keyword) {
    for (int i = 0; i < 72; ++i)
      if (card(f, i).compare(0, keyword.size(), keyword) == 0) return i;
    return -1;
  }
};

TEST_F(Exports, Fits16BitSizeCardsAndPixels) {
  make_sample(100, 100);
  tarvek::settings().Fits_bits = 1;
  auto f = save("F16.FIT", SaveType::Fits);
  // 100 * 100 pixels * 2 bytes = 20000 bytes, and 20000 / 2880 is about 6.9, so 7 records. END at
  // card 37 is past the 36 cards of one record, so the header takes two.
  ASSERT_EQ(f.size(), 2u * 2880 + 7 * 2880) << "two header records, 20000 data bytes in 7 records";
  EXPECT_EQ(card(f, 0), "SIMPLE  =                    T /" + std::string(48, ' '));
  EXPECT_EQ(card(f, 1).substr(0, 30), "BITPIX  =                   16");
  EXPECT_EQ(find_card(f, "BZERO   ="), 13);
  EXPECT_EQ(find_card(f, "END     "), 37);
  EXPECT_EQ(card(f, 38), std::string(80, ' '));
  for (size_t i = 0; i < 2 * 2880; ++i) ASSERT_TRUE(f[i] >= 32 && f[i] <= 126) << i;
  const size_t data = 2 * 2880;
  // 16-bit FITS stores signed big-endian values with BZERO 32768. Pixel 0 becomes -32768 (0x8000),
  // 65535 becomes 32767 (0x7FFF) and 32768 becomes 0.
  EXPECT_EQ(f[data], 0x80);  // 0
  EXPECT_EQ(f[data + 1], 0x00);
  EXPECT_EQ(f[data + 2], 0x7F);  // 65535
  EXPECT_EQ(f[data + 3], 0xFF);
  EXPECT_EQ(f[data + 4], 0x00);  // 32768
  EXPECT_EQ(f[data + 5], 0x00);
  // The bytes after the 20000 data bytes pad the last record and must be zero.
  for (size_t i = data + 20000; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ(card(f, find_card(f, "DATE    =")).substr(0, 22), "DATE    = '2024-03-09'");
  EXPECT_EQ(card(f, find_card(f, "EXPSTATE=")).substr(0, 20), "EXPSTATE= '1A5     '");
  EXPECT_EQ(card(f, find_card(f, "INSTRUME=")).substr(0, 32), "INSTRUME= 'VARN QM-4'          /");
  EXPECT_EQ(card(f, find_card(f, "ORIGIN  =")).substr(0, 37), "ORIGIN  = 'DOS TARVEK Version 3.97' /");
}

// 40 * 72 one-byte pixels are exactly 2880 bytes, one data record. END at card 35 fits in one
// 36-card record, and 8-bit data needs no BZERO.
TEST_F(Exports, Fits8BitIsOneHeaderAndOneDataRecord) {
  make_sample(40, 72);
  tarvek::settings().Fits_bits = 0;
  tarvek::set_display_window(100, 1000);
  // Replaces the pixels but keeps the header set by make_sample. Pixel (0, 2) is (0 * 72 + 2) * 20
  // = 40.
  make_image(40, 72, [](int r, int c) { return r == 0 && c == 0 ? 600 : r == 0 && c == 1 ? 1200 : (r * 72 + c) * 20; });
  auto f = save("F8.FIT", SaveType::Fits, true);
  ASSERT_EQ(f.size(), 2u * 2880);
  EXPECT_EQ(find_card(f, "END     "), 35);
  EXPECT_EQ(find_card(f, "BZERO"), -1);
  // (600 - 100) * 256 / 1000 = 128. 1200 is past 100 + 1000 and clamps to 255.
  EXPECT_EQ(f[2880], 128) << "600 in the window 100 + 1000";
  EXPECT_EQ(f[2881], 255);
  EXPECT_EQ(f[2882], 0) << "40 is below the background";
  // An 8-bit save stores the display window it used in the header's background and range.
  EXPECT_EQ(tarvek::image_header().background, 100) << "the accepted window is the header's";
  EXPECT_EQ(tarvek::image_header().range, 1000);
}

// OBJECT is card 5 and OBSERVER card 12. Text is upper-cased and padded to at least 8 characters
// inside the quotes. The slash sits at column 32 unless the string runs past it: 'M42     ' ends
// at column 20, but a 20-character string ends its quote at column 32 and the slash follows one
// space later.
TEST_F(Exports, FitsStringRule) {
  make_sample(2, 2);
  struct Case {
    std::string object;
    std::string expected;
  } cases[] = {
      {"m42", "OBJECT  = 'M42     '           /"},
      {"abcdefgh", "OBJECT  = 'ABCDEFGH'           /"},
      {"twenty characters xx", "OBJECT  = 'TWENTY CHARACTERS XX' /"},
  };
  for (const auto& c : cases) {
    tarvek::export_options().object = c.object;
    std::string cards = tarvek::fits_header_cards(16);
    std::string object_card = cards.substr(80 * 5, 80);
    EXPECT_EQ(object_card.substr(0, c.expected.size()), c.expected);
    // Nothing but blanks may follow the slash, so the last non-blank character must be the slash
    // itself.
    EXPECT_EQ(object_card.find_last_not_of(' ') + 1, c.expected.size());
  }
  // A quote in a text is doubled, as FITS strings require.
  tarvek::export_options().observer = "Ann O'Neil";
  std::string cards = tarvek::fits_header_cards(16);
  EXPECT_EQ(cards.substr(80 * 12, 32), "OBSERVER= 'ANN O''NEIL'        /");
  // The card string is padded to whole 2880-byte records.
  EXPECT_EQ(cards.size() % 2880, 0u);
}

// 375 columns * 2 bytes = 750 bytes a row. At 16 rows a strip that is 12000 bytes. 241 rows need
// 16 strips, and the last holds the one leftover row. Entries of the 19-entry IFD start at 10 + 12
// * i: tag at +0, count at +4, value at +8. The strip offset table is at 512, the byte count table
// at 1536, and the pixels start at 2560.
TEST_F(Exports, TiffStripsAndByteOrder) {
  make_sample(241, 375);
  tarvek::settings().Tiff_bits = 1;
  for (int order : {0, 1}) {
    tarvek::settings().Tiff_order = static_cast<int16_t>(order);
    tarvek::settings().Num_strips = 0;
    auto f = save(order ? "MM16.TIF" : "II16.TIF", SaveType::Tiff);
    const bool big = order == 1;
    // The readers decode in the file's own order: MM is big-endian, II is little-endian.
    auto u16 = [&](size_t at) { return big ? (f[at] << 8) | f[at + 1] : f[at] | (f[at + 1] << 8); };
    auto u32 = [&](size_t at) {
      return big ? (uint32_t(u16(at)) << 16) | u16(at + 2) : uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16);
    };
    EXPECT_EQ(f[0], big ? 'M' : 'I');
    EXPECT_EQ(u16(2), 42);
    EXPECT_EQ(u32(4), 8u);
    EXPECT_EQ(u16(8), 19);
    ASSERT_EQ(f.size(), 2560u + 375 * 241 * 2);
    // RowsPerStrip (entry 12) 16, 16 strips, the last of 750 bytes.
    EXPECT_EQ(u16(10 + 12 * 11), 278);
    EXPECT_EQ(u32(10 + 12 * 11 + 8), 16u);
    EXPECT_EQ(u32(10 + 12 * 9 + 4), 16u) << "StripOffsets count";
    EXPECT_EQ(u32(512), 2560u);
    EXPECT_EQ(u32(512 + 4 * 15), 2560u + 15 * 12000);
    EXPECT_EQ(u32(1536), 12000u);
    EXPECT_EQ(u32(1536 + 4 * 15), 750u);
    // Pixel (0, 3) = 393 = 0x0189.
    EXPECT_EQ(f[2560 + 6], big ? 0x01 : 0x89);
    EXPECT_EQ(f[2560 + 7], big ? 0x89 : 0x01);
  }
}

// 3000 x 600 at 2 rows a strip would need 300 strips; the strip tables hold
// 256, so the strips grow to 3 rows (200 strips) and every row is written.
TEST_F(Exports, TiffKeepsEveryRowWithinTheStripLimitAndSingleStrip) {
  make_sample(600, 3000);
  tarvek::settings().Tiff_bits = 1;
  tarvek::settings().Tiff_order = 0;
  tarvek::settings().Num_strips = 0;
  auto f = save("WIDE.TIF", SaveType::Tiff);
  // Little-endian, since Tiff_order is 0.
  auto u32 = [&](size_t at) { return uint32_t(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (f[at + 3] << 24)); };
  EXPECT_EQ(u32(10 + 12 * 2 + 8), 600u) << "ImageLength";
  EXPECT_EQ(u32(10 + 12 * 11 + 8), 3u) << "RowsPerStrip";
  const uint32_t strips = u32(10 + 12 * 9 + 4);
  EXPECT_EQ(strips, 200u);
  EXPECT_LE(strips, 256u);
  ASSERT_EQ(f.size(), 2560u + 3000 * 600 * 2);
  // The strips follow each other and cover the data exactly.
  uint64_t next = 2560;
  for (uint32_t i = 0; i < strips; ++i) {
    EXPECT_EQ(u32(512 + 4 * i), next) << i;
    next += u32(1536 + 4 * i);
  }
  EXPECT_EQ(next, f.size());
  // The last image row is in the file.
  std::vector<uint16_t> last(3000);
  tarvek::read_image_row(599, last.data());
  // Row 599 starts 599 full rows of 6000 bytes after the data start. Every 97th column is checked
  // against the image.
  const size_t at = 2560 + size_t(599) * 3000 * 2;
  for (int c = 0; c < 3000; c += 97) ASSERT_EQ(f[at + 2 * c] | (f[at + 2 * c + 1] << 8), last[c]) << c;

  // Rows wider than a strip's budget (one row a strip): the strip tables
  // never overflow, whatever the height.
  for (int rows : {256, 257, 512, 513, 1000}) {
    make_sample(rows, 6001);
    f = save("TALL.TIF", SaveType::Tiff);
    EXPECT_EQ(u32(10 + 12 * 2 + 8), uint32_t(rows)) << rows;
    // 6001 columns * 2 bytes exceeds the strip budget, so there is one row per strip until the
    // strips would pass 256. For 257 rows: ceil(257 / 256) = 2 rows a strip, 129 strips. For 1000
    // rows: 4 rows a strip, 250 strips.
    const uint32_t per_strip = (rows + 255) / 256;
    EXPECT_EQ(u32(10 + 12 * 11 + 8), per_strip) << rows;
    EXPECT_EQ(u32(10 + 12 * 9 + 4), (rows + per_strip - 1) / per_strip) << rows;
    EXPECT_LE(u32(10 + 12 * 9 + 4), 256u) << rows;
    EXPECT_EQ(f.size(), 2560u + rows * 6001u * 2) << rows;
  }

  make_sample(30, 50);
  tarvek::settings().Num_strips = 1;
  tarvek::settings().Tiff_bits = 0;
  f = save("SINGLE8.TIF", SaveType::Tiff, true);
  // 4294967295 is 2^32 - 1, the largest 32-bit value, so the one strip covers every row.
  EXPECT_EQ(u32(10 + 12 * 11 + 8), 4294967295u);
  EXPECT_EQ(u32(10 + 12 * 12 + 8), 1500u) << "StripByteCounts";
  // With a single strip its offset is held inline in entry 9's value field. 30 * 50 one-byte
  // pixels = 1500 bytes.
  EXPECT_EQ(u32(10 + 12 * 9 + 8), 2560u);
  EXPECT_EQ(f.size(), 2560u + 1500);
}

// 1078 = 14 + 40 header bytes + 256 palette entries * 4. Rows of 375 bytes are padded to 376, a
// multiple of 4.
TEST_F(Exports, BitmapRowsBottomUpWithPadding) {
  make_sample(20, 375);
  tarvek::set_display_window(0, 65535);
  auto f = save("B.BMP", SaveType::Bitmap, true);
  ASSERT_EQ(f.size(), 1078u + 20 * 376);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(f[2] | (f[3] << 8) | (f[4] << 16), 1078 + 20 * 376);
  // Palette entry 200 is gray 200, with a zero reserved byte.
  EXPECT_EQ(f[54 + 4 * 200], 200);
  EXPECT_EQ(f[54 + 4 * 200 + 3], 0);
  std::vector<uint16_t> last(375);
  tarvek::read_image_row(19, last.data());
  // Rows are stored bottom-up, so the first stored row is image row 19. Byte 375 of it is padding.
  for (int c = 0; c < 375; ++c) ASSERT_EQ(f[1078 + c], tarvek::scale_to_byte(last[c], 0, 65535)) << c;
  EXPECT_EQ(f[1078 + 375], 0);
}

// Values are tab-separated, and each row ends in CR LF.
TEST_F(Exports, AsciiTable) {
  make_image(2, 3, [](int r, int c) { return r == 1 && c == 2 ? 65535 : r * 10 + c; });
  auto f = save("A.TXT", SaveType::Ascii);
  EXPECT_EQ(std::string(f.begin(), f.end()), "0\t1\t2\r\n10\t11\t65535\r\n");
}

TEST_F(Exports, ScaleToByte) {
  struct Case {
    uint16_t p;
    int32_t back, range;
    uint8_t v;
  } cases[] = {{600, 100, 1000, 128}, {1200, 100, 1000, 255}, {100, 100, 1000, 0}, {1099, 100, 1000, 255},
               {101, 100, 1000, 0},   {0, 0, 16, 0},          {15, 0, 16, 240},    {65535, 0, 65535, 255}};
  // These cases agree with (p - back) * 256 / range, truncated and clamped to 0..255. For example,
  // 15 in 0 + 16 gives 15 * 256 / 16 = 240.
  for (const auto& c : cases) EXPECT_EQ(tarvek::scale_to_byte(c.p, c.back, c.range), c.v) << c.p;
}

}  // namespace

namespace {

TEST_F(Exports, CancelledOptionDialogSavesNothing) {
  make_sample(4, 4);
  for (SaveType type : {SaveType::Fits, SaveType::Tiff, SaveType::Bitmap}) {
    EXPECT_FALSE(tarvek::save_image("X.OUT", type, false, false, true));  // Esc: nobody answers
    EXPECT_FALSE(std::filesystem::exists(host("X.OUT")));
  }
  // Cancelling an export raises no alert, and no file is created for any of the three types.
  EXPECT_TRUE(alerts_.empty()) << "a cancel is no failure";
  // A silent save skips the dialog and uses the last accepted values.
  EXPECT_TRUE(tarvek::save_image("X.OUT", SaveType::Fits, false, true, false));
}

}  // namespace
