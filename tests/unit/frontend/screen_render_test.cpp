#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "frontend/pc_colours.h"
#include "frontend/screen_image.h"
#include "frontend/term_colours.h"
#include "frontend/text_render.h"

namespace frontend {
namespace {

TEST(CursorRowsTest, BiosShapesInACellOf16Lines) {
  struct Case {
    uint16_t shape;
    bool shown;
    int first, last;
  };
  const Case cases[] = {
      {0x0607, true, 12, 15},   // the usual underline, given for an 8-line cell
      {0x0007, true, 0, 15},    // full block
      {0x0E0F, true, 14, 15},   // already in 16-line terms
      {0x2607, false, 0, 0},    // hidden by bit 13
      {0x0706, false, 0, 0},    // start below end: no cursor
  };
  for (const auto& c : cases) {
    int first = -1, last = -1;
    EXPECT_EQ(cursor_rows(c.shape, 16, first, last), c.shown) << std::hex << c.shape;
    if (c.shown) {
      EXPECT_EQ(first, c.first) << std::hex << c.shape;
      EXPECT_EQ(last, c.last) << std::hex << c.shape;
    }
  }
}

PsfFont stripe_font() {
  PsfFont f;
  f.height = 2;
  for (auto& g : f.glyphs) g = {0xF0, 0x00};  // left half of the top row set
  return f;
}

TEST(TextRenderTest, ColoursBlinkAndCursor) {
  PsfFont font = stripe_font();
  TextFrame frame;
  frame.cells[0] = {'A', 0x1E};  // yellow on blue
  frame.cells[1] = {'B', 0xC7};  // blinking grey on red
  frame.cursor_x = 2;
  frame.cursor_y = 0;
  frame.cursor_shape = 0x0007;  // full block
  std::vector<uint32_t> px;
  render_text(frame, font, px);
  ASSERT_EQ(px.size(), static_cast<size_t>(640 * 50));
  EXPECT_EQ(px[0], kPcColours[14]);
  EXPECT_EQ(px[4], kPcColours[1]);
  EXPECT_EQ(px[640], kPcColours[1]);
  EXPECT_EQ(px[8], kPcColours[7]);   // blink phase on: text shows
  EXPECT_EQ(px[16 + 7], kPcColours[7]);  // cursor cell all foreground
  EXPECT_EQ(px[640 + 16 + 7], kPcColours[7]);
  frame.blink_visible = false;
  render_text(frame, font, px);
  EXPECT_EQ(px[8], kPcColours[4]);   // blink phase off: background only
  EXPECT_EQ(px[16 + 7], kPcColours[0]);  // and no cursor
  EXPECT_EQ(px[0], kPcColours[14]);  // steady text stays
  frame.pointer_col = 0;
  frame.pointer_row = 0;
  render_text(frame, font, px);
  EXPECT_EQ(px[0], kPcColours[9]);  // the mouse pointer inverts both colours of its cell
  EXPECT_EQ(px[4], kPcColours[6]);
}

TEST(TerminalColoursTest, PcColoursInTheXtermPalette) {
  EXPECT_EQ(xterm256_nearest(0x0000AA), 19);   // blue
  EXPECT_EQ(xterm256_nearest(0xFFFF55), 227);  // yellow
  EXPECT_EQ(xterm256_nearest(0x000000), 16);
  EXPECT_EQ(xterm256_nearest(0xFFFFFF), 231);
  EXPECT_EQ(xterm256_nearest(0xAAAAAA), 248);  // light grey: the grey ramp is nearer than the cube
  EXPECT_EQ(pc16_nearest(0xAB5601), 6);        // brown
  EXPECT_EQ(pc_to_ansi(1), 4);                 // PC blue is ANSI blue
  EXPECT_EQ(pc_to_ansi(12), 9);                // bright red
  EXPECT_EQ(pc_to_ansi(6), 3);
}

TEST(ScreenImageTest, TextDumpIs25Utf8Lines) {
  pc::TextScreen::Cells cells{};
  cells[0] = {0xC9, 7};
  cells[1] = {'A', 7};
  cells[79] = {0xBB, 7};
  std::string t = screen_text(cells);
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 25);
  EXPECT_EQ(t.substr(0, 4), "\xE2\x95\x94" "A");  // ╔A
  std::string first_line = t.substr(0, t.find('\n'));
  EXPECT_EQ(first_line.size(), 3u + 1u + 77u + 3u);
}

TEST(ScreenImageTest, PngHoldsThePicture) {
  std::string path = (std::filesystem::temp_directory_path() / ("png_test_" + std::to_string(getpid()) + ".png")).string();
  std::vector<uint32_t> px = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF123456};
  std::string error;
  ASSERT_TRUE(write_png(path, 3, 2, px, error)) << error;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6)), (std::vector<uint8_t>{0xFF, 0, 0, 0, 0xFF, 0}));
  EXPECT_EQ((std::vector<uint8_t>(rgb.end() - 3, rgb.end())), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
  std::filesystem::remove(path);
  EXPECT_FALSE(write_png(path, 3, 3, px, error));  // fewer pixels than the size says
}

// The quick PNG sent to terminals holds the same picture, whether it fits a
// palette (any PC screen) or not; libpng reads it back.
TEST(ScreenImageTest, QuickPngHoldsThePictureWithOrWithoutPalette) {
  struct Case {
    const char* name;
    int colours;
    png_byte colour_type;
  } cases[] = {{"two colours", 2, PNG_COLOR_TYPE_PALETTE},
               {"256 colours", 256, PNG_COLOR_TYPE_PALETTE},
               {"257 colours", 257, PNG_COLOR_TYPE_RGB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 40, h = 30;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = 0xFF000000u | static_cast<uint32_t>((i * 7) % static_cast<size_t>(c.colours)) * 0x010203u;
    std::string png;
    ASSERT_TRUE(encode_png_quick(w, h, px, png));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
    EXPECT_EQ(png[25], static_cast<char>(c.colour_type));  // the header's colour type byte
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    size_t wrong = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const uint32_t got = static_cast<uint32_t>(rgb[i * 3]) << 16 | static_cast<uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
      wrong += got != (px[i] & 0xFFFFFF);
    }
    EXPECT_EQ(wrong, 0u);
  }
  std::string png;
  EXPECT_FALSE(encode_png_quick(3, 3, std::vector<uint32_t>(8), png));  // fewer pixels than the size says
}

}  // namespace
}  // namespace frontend
