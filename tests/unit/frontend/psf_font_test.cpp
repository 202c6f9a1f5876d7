#include "frontend/psf_font.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

namespace frontend {
namespace {

constexpr int kHeight = 4;

// A PSF1 font of 256 glyphs whose glyph g has every row equal to g; with a
// Unicode table when the map is given (glyph -> code point).
std::vector<uint8_t> make_font(const std::vector<std::pair<int, char32_t>>& table) {
  std::vector<uint8_t> f = {0x36, 0x04, static_cast<uint8_t>(table.empty() ? 0 : 2), kHeight};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < kHeight; ++r) f.push_back(static_cast<uint8_t>(g));
  if (!table.empty()) {
    for (int g = 0; g < 256; ++g) {
      for (const auto& [glyph, u] : table)
        if (glyph == g) {
          f.push_back(static_cast<uint8_t>(u & 0xFF));
          f.push_back(static_cast<uint8_t>(u >> 8));
        }
      f.push_back(0xFF);
      f.push_back(0xFF);
    }
  }
  return f;
}

uint8_t glyph_of(const PsfFont& font, uint8_t ch) {
  uint8_t bits = 0;
  EXPECT_TRUE(font.row_bits(ch, 0, bits));
  return bits;
}

TEST(PsfFontTest, WithoutTableGlyphsStandForTheirOwnBytes) {
  PsfFont font;
  std::string error;
  ASSERT_TRUE(parse_psf1(make_font({}), font, error)) << error;
  EXPECT_EQ(font.height, kHeight);
  EXPECT_EQ(glyph_of(font, 0x41), 0x41);
  EXPECT_EQ(glyph_of(font, 0xC9), 0xC9);
}

TEST(PsfFontTest, TheUnicodeTablePlacesGlyphsInCodePageOrder) {
  // The double-line corner (page byte 0xC9) and 'A' sit in other slots.
  PsfFont font;
  std::string error;
  ASSERT_TRUE(parse_psf1(make_font({{7, U'╔'}, {200, U'A'}, {66, U'B'}}), font, error)) << error;
  EXPECT_EQ(glyph_of(font, 0xC9), 7);
  EXPECT_EQ(glyph_of(font, 'A'), 200);
  EXPECT_EQ(glyph_of(font, 'B'), 66);
  EXPECT_EQ(glyph_of(font, 'C'), 'C');  // not in the table: its own slot
}

TEST(PsfFontTest, DamagedFontsAreRejected) {
  PsfFont font;
  std::string error;
  std::vector<uint8_t> short_font = make_font({});
  short_font.resize(100);
  EXPECT_FALSE(parse_psf1(short_font, font, error));
  std::vector<uint8_t> wrong_magic = make_font({});
  wrong_magic[0] = 0x72;
  EXPECT_FALSE(parse_psf1(wrong_magic, font, error));
  EXPECT_FALSE(parse_psf1({}, font, error));
}

TEST(PsfFontTest, LoadsCompressedFiles) {
  std::string path = (std::filesystem::temp_directory_path() / ("psf_test_" + std::to_string(getpid()) + ".psf.gz")).string();
  std::vector<uint8_t> data = make_font({{3, U'A'}});
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  gzclose(f);
  PsfFont font;
  std::string error;
  EXPECT_TRUE(load_psf(path, font, error)) << error;
  EXPECT_EQ(glyph_of(font, 'A'), 3);
  std::filesystem::remove(path);
  EXPECT_FALSE(load_psf(path, font, error));
  EXPECT_NE(error.find(path), std::string::npos);
}

TEST(PsfFontTest, TheInstalledPcFontHasTheBoxCharacters) {
  if (!std::filesystem::exists(kDefaultFontPath)) GTEST_SKIP() << "console-data not installed";
  PsfFont font;
  std::string error;
  ASSERT_TRUE(load_psf(kDefaultFontPath, font, error)) << error;
  EXPECT_EQ(font.height, 16);
  // Character 205 (double horizontal line) has two full rows; a blank has none.
  int full_rows = 0;
  for (int r = 0; r < 16; ++r) full_rows += font.glyphs[205][r] == 0xFF;
  EXPECT_EQ(full_rows, 2);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(font.glyphs[' '][r], 0);
  // Character 219 is the full block.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(font.glyphs[219][r], 0xFF);
}

}  // namespace
}  // namespace frontend
