// Graphics screens in terminal cells: the grid a mode takes, the program's
// text laid over the picture as characters where the picture still shows it,
// boxes as frames, and clicks on what the cells show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/graphics_cells.h"
#include "pc/graphics.h"
#include "pc/video.h"
#include "pc/video_output.h"
#include "support/program_state.h"

namespace {

namespace g = pc::graphics;
using frontend::CellGrid;
using frontend::GraphicsCells;

TEST(GraphicsGrid, GlyphGridFitToTheTerminal) {
  struct Case {
    int w, h, term_cols, term_rows, cols, rows;
  } cases[] = {
      {640, 480, 80, 25, 80, 25},    // 8 x 16 glyphs: 30 rows cut to 25
      {640, 480, 100, 40, 80, 30},   // the whole glyph grid, once
      {640, 480, 200, 60, 160, 60},  // twice each way
      {640, 350, 80, 25, 80, 25},    // 8 x 14 glyphs
      {640, 200, 80, 25, 80, 25},    // 8 x 8 glyphs
      {320, 200, 80, 25, 80, 25},    // 40 columns widened to the terminal
      {320, 200, 200, 25, 80, 25},   // but not beyond twice the other way
      {800, 600, 80, 25, 80, 25},
      {1280, 1024, 300, 100, 160, 64},
      {0, 0, 80, 25, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.term_cols) + "x" +
                 std::to_string(c.term_rows));
    const CellGrid grid = frontend::graphics_grid(c.w, c.h, c.term_cols, c.term_rows);
    EXPECT_EQ(grid.cols, c.cols);
    EXPECT_EQ(grid.rows, c.rows);
  }
}

class GraphicsCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::reset_program_state();
    pc::video().configure(pc::VideoConfig{});
  }
  void TearDown() override {
    g::close();
    pc::video().configure(pc::VideoConfig{});
  }
  void enter(int driver, int mode) { ASSERT_EQ(g::init(driver, mode, ""), 0); }
  // The screen as it is now, in the grid for a terminal of the size given.
  GraphicsCells cells(int term_cols, int term_rows) {
    const pc::VideoOutput& v = pc::video_output();
    std::vector<uint32_t> pixels;
    v.render_rgba(pixels);
    GraphicsCells c;
    c.build(pixels, v.width(), v.height(), frontend::graphics_grid(v.width(), v.height(), term_cols, term_rows),
            g::text_layer());
    return c;
  }
  static uint32_t rgb_at(int x, int y) {
    std::vector<uint32_t> pixels;
    pc::video_output().render_rgba(pixels);
    return pixels[static_cast<size_t>(y) * pc::video_output().width() + x] & 0xFFFFFF;
  }
};

// Where text is in a row: its column, -1 when absent.
int column_of(const GraphicsCells& c, int row, const std::string& text) {
  const std::string line = c.row_text(row);
  const size_t at = line.find(text);
  if (at == std::string::npos) return -1;
  // Every character before it is one cell (the lines here are ASCII up to it).
  return static_cast<int>(at);
}

TEST_F(GraphicsCellsTest, TextOnTheGlyphGridTakesItsOwnCells) {
  enter(g::driver::kEga, g::mode::kEgaHi);  // 640 x 350: 80 x 25 glyphs of 8 x 14
  g::set_fill_style(1, 1);
  g::bar(80, 70, 200, 83);
  g::set_color(14);
  g::out_text_xy(80, 73, "Peak:  4095");
  g::set_color(15);
  g::out_text_xy(8 * 60, 14 * 20, "Shown 1:1");
  const GraphicsCells c = cells(80, 25);
  EXPECT_EQ(column_of(c, 5, "Peak:  4095"), 10);
  EXPECT_EQ(column_of(c, 20, "Shown 1:1"), 60);
  // The colours the program chose: the text's and the bar's under it.
  const frontend::GraphicsCell& p = c.at(10, 5);
  EXPECT_TRUE(p.text);
  EXPECT_EQ(p.ch, U'P');
  EXPECT_EQ(p.fg, rgb_at(80 + 1, 73 + 1));  // a lit pixel of 'P'
  EXPECT_EQ(p.bg, rgb_at(80, 70));
  EXPECT_NE(p.fg, p.bg);
  // A blank of the text shows its ground.
  EXPECT_EQ(c.at(15, 5).ch, U' ');
  EXPECT_EQ(c.at(15, 5).bg, rgb_at(80, 70));
}

TEST_F(GraphicsCellsTest, CloseLinesKeepTheirOrderInRowsOfTheirOwn) {
  enter(g::driver::kVga, g::mode::kVgaHi);  // 640 x 480 in 25 rows: 19.2 pixels a row
  g::set_color(15);
  const char* lines[] = {"Frame: Full", "Update:Auto", "Peak:   812", "   X:   301", "   Y:   122"};
  for (int i = 0; i < 5; ++i) g::out_text_xy(1, 36 + 9 * i, lines[i]);
  g::out_text_xy(300, 40, "far right");  // a row of its own columns
  const GraphicsCells c = cells(80, 25);
  int row = -1;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(lines[i]);
    int found = -1;
    for (int r = 0; r < c.rows() && found < 0; ++r)
      if (column_of(c, r, lines[i]) == 0) found = r;
    ASSERT_GE(found, 0);
    EXPECT_GT(found, row);
    row = found;
  }
  EXPECT_EQ(column_of(c, 2, "far right"), 37);
}

TEST_F(GraphicsCellsTest, TextThePictureNoLongerShowsIsLeftToThePicture) {
  enter(g::driver::kVga, g::mode::kVgaHi);
  struct Case {
    const char* name;
    void (*after)();
    bool shown;
  } cases[] = {
      {"as drawn", [] {}, true},
      {"drawn over again in the ground's colour",
       [] {
         g::set_color(0);
         g::out_text_xy(200, 200, "Grab");
       },
       false},
      {"the image written over it",
       [] {
         for (int y = 200; y < 208; ++y)
           for (int x = 200; x < 232; ++x) g::put_pixel(x, y, (x * 7 + y * 3) % 16);
       },
       false},
      {"a few pixels of the pointer over it",
       [] {
         g::put_pixel(200, 201, 9);
         g::put_pixel(201, 202, 9);
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g::clear_device();
    g::set_color(15);
    g::out_text_xy(200, 200, "Grab");
    k.after();
    const GraphicsCells c = cells(80, 25);
    bool found = false;
    for (int r = 0; r < c.rows(); ++r) found |= column_of(c, r, "Grab") >= 0;
    EXPECT_EQ(found, k.shown);
  }
}

TEST_F(GraphicsCellsTest, BoxesBecomeFramesAndClicksReachWhatTheyShow) {
  enter(g::driver::kVga, g::mode::kVgaHi);
  // A menu bar and its open list, as the graphics menus draw them.
  g::set_fill_style(1, 3);
  g::bar(4, 10, 106, 24);
  g::set_color(15);
  g::rectangle(4, 10, 106, 24);
  g::out_text_xy(35, 13, "Focus");
  g::set_fill_style(1, 3);
  g::bar(4, 25, 106, 68);
  g::rectangle(4, 25, 106, 68);
  g::out_text_xy(10, 27, "Located");
  g::line(4, 42, 106, 42);
  g::set_fill_style(1, 12);
  g::bar(6, 47, 104, 56);  // the highlighted item
  g::set_color(0);
  g::out_text_xy(10, 48, "Full Frame");
  g::set_color(15);
  g::out_text_xy(10, 58, "Planet");
  g::set_color(9);
  g::out_text_xy(10, 58, "P");  // its hotkey in its own colour
  const GraphicsCells c = cells(80, 25);
  std::vector<std::string> rows;
  for (int r = 0; r < 9; ++r) rows.push_back(c.row_text(r).substr(0, 30));
  // The bar's frame, then the list's under it with the rule as a joint line.
  EXPECT_EQ(rows[0].find("┌"), 0u) << rows[0];
  EXPECT_NE(rows[1].find("│   Focus"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[2].find("└"), 0u) << rows[2];
  EXPECT_EQ(rows[3].find("┌"), 0u) << rows[3];
  EXPECT_NE(rows[4].find("│Located"), std::string::npos) << rows[4];
  EXPECT_EQ(rows[5].find("├─"), 0u) << rows[5];
  EXPECT_NE(rows[6].find("│Full Frame"), std::string::npos) << rows[6];
  EXPECT_NE(rows[7].find("│Planet"), std::string::npos) << rows[7];
  EXPECT_EQ(rows[8].find("└"), 0u) << rows[8];
  // The highlight is behind the whole item; the hotkey keeps its colour.
  EXPECT_EQ(c.at(1, 6).bg, rgb_at(50, 50));
  EXPECT_EQ(c.at(12, 6).bg, rgb_at(50, 50));
  EXPECT_EQ(c.at(1, 6).fg, rgb_at(0, 479));  // colour 0
  EXPECT_EQ(c.at(1, 7).fg, rgb_at(11, 59));  // a lit pixel of the hotkey 'P'
  EXPECT_NE(c.at(1, 7).fg, c.at(2, 7).fg);
  // Clicks: on the title inside the bar, on an item inside its line.
  struct Click {
    int col, row, x1, y1, x2, y2;
  } clicks[] = {{6, 1, 35, 13, 74, 20}, {3, 6, 6, 47, 104, 56}, {1, 7, 6, 57, 104, 66}, {0, 6, 4, 47, 4, 56}};
  for (const Click& k : clicks) {
    SCOPED_TRACE(std::to_string(k.col) + "," + std::to_string(k.row));
    int x = -1, y = -1;
    c.pixel_of(k.col, k.row, x, y);
    EXPECT_GE(x, k.x1);
    EXPECT_LE(x, k.x2);
    EXPECT_GE(y, k.y1);
    EXPECT_LE(y, k.y2);
  }
  // Elsewhere a click means the part of the picture under the cell.
  int x = 0, y = 0;
  c.pixel_of(40, 20, x, y);
  EXPECT_EQ(x, 324);
  EXPECT_EQ(y, 393);
}

TEST_F(GraphicsCellsTest, ThePictureKeepsItsStarsAndLosesTheTextsBlobs) {
  enter(g::driver::kVga, g::mode::kVgaHi);
  g::put_pixel(400, 300, 15);  // a star of one pixel
  g::set_color(15);
  g::out_text_xy(8, 464, "Taking Exposure");
  // Two lines in one row: the second moves down a row.
  g::out_text_xy(1, 36, "Frame: Full");
  g::out_text_xy(41, 45, "Update:Auto");
  const GraphicsCells c = cells(80, 25);
  // 640 x 480 in 80 x 25: the star's cell is column 50, row 15, lower half.
  const frontend::GraphicsCell& star = c.at(50, 15);
  EXPECT_FALSE(star.text);
  EXPECT_EQ(star.ch, U'\u2580');
  EXPECT_EQ(star.bg, rgb_at(400, 300));
  EXPECT_NE(star.fg, star.bg);
  EXPECT_EQ(column_of(c, 24, "Taking Exposure"), 1);
  EXPECT_EQ(column_of(c, 2, "Frame: Full"), 0);
  EXPECT_EQ(column_of(c, 3, "Update:Auto"), 5);
  // Where the moved line's glyphs were, the picture shows their ground, not a blob.
  const frontend::GraphicsCell& left = c.at(13, 2);
  EXPECT_FALSE(left.text);
  EXPECT_EQ(left.fg, 0u);
  EXPECT_EQ(left.bg, 0u);
}

TEST_F(GraphicsCellsTest, AoFiguresOnTheMcgaTextGridAndVerticalText) {
  const int vga256 = g::install_user_driver(g::kVga256Name);
  enter(vga256, 0);  // 320 x 200: 40 x 25 glyphs, shown in 80 columns
  g::set_color(15);
  g::out_text_xy(0, 0, "AO:Taking master dark...");
  g::out_text_xy(0, 19 * 8, "  Imaging time left:        ");
  g::out_text_xy(22 * 8, 19 * 8, "01:23 remaining");
  g::set_text_direction(g::TextDirection::Vertical);
  g::out_text_xy(300, 120, "Pixels");
  g::set_text_direction(g::TextDirection::Horizontal);
  const GraphicsCells c = cells(80, 25);
  EXPECT_EQ(c.cols(), 80);
  EXPECT_EQ(c.rows(), 25);
  EXPECT_EQ(column_of(c, 0, "AO:Taking master dark..."), 0);
  EXPECT_EQ(column_of(c, 19, "Imaging time left:"), 2);
  // The countdown is written over the blanks after the prompt: it follows
  // it in the next cells, as on the PC's own text grid.
  EXPECT_EQ(column_of(c, 19, "  Imaging time left:  01:23 remaining"), 0);
  g::out_text_xy(8, 24 * 8, "apart");
  g::out_text_xy(20 * 8, 24 * 8, "by ten glyphs");
  EXPECT_EQ(column_of(cells(80, 25), 24, "by ten glyphs"), 40);
  // Vertical text reads down its column from its first glyph.
  std::string down;
  int first = -1;
  for (int r = 0; r < c.rows(); ++r)
    if (c.at(75, r).text) {
      if (first < 0) first = r;
      down += static_cast<char>(c.at(75, r).ch);
    }
  EXPECT_EQ(down, "Pixels");
  EXPECT_GE(first, 0);
}

TEST_F(GraphicsCellsTest, EnlargedDigitsReadAsText) {
  enter(g::driver::kVga, g::mode::kVgaHi);
  g::set_fill_style(0, 0);
  g::bar(124, 2, 124 + 24 * 3 - 1, 2 + 23);
  g::set_fill_style(1, 15);
  const std::string digits = "812";
  for (size_t i = 0; i < digits.size(); ++i) {
    const uint8_t* rows = g::glyph(static_cast<uint8_t>(digits[i]));
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col)
        if (rows[r] & (0x80 >> col)) {
          const int px = 124 + static_cast<int>(i) * 24 + col * 3, py = 2 + r * 3;
          g::bar(px, py, px + 2, py + 2);
        }
  }
  const GraphicsCells c = cells(80, 25);
  EXPECT_EQ(column_of(c, 0, "812"), 15);
}

}  // namespace
