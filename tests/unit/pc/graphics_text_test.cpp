// The text layer of the graphics library: what was drawn as text stays known
// until later drawing covers it, and comes back with a restored rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/video.h"
#include "support/program_state.h"

namespace {

namespace g = pc::graphics;

// VGA high-resolution graphics are opened on a fresh video configuration for each test, and are
// closed again so that no text layer leaks into the next test.
class GraphicsTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::reset_program_state();
    pc::video().configure(pc::VideoConfig{});
    int d = g::driver::kVga, m = g::mode::kVgaHi;
    ASSERT_EQ(g::init(d, m, ""), 0);
  }
  void TearDown() override {
    g::close();
    pc::video().configure(pc::VideoConfig{});
  }
};

// The runs as "x,y:text" for short comparisons.
std::vector<std::string> runs() {
  std::vector<std::string> out;
  for (const g::TextRun& r : g::text_layer().runs)
    out.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + ":" + r.text);
  return out;
}

using Runs = std::vector<std::string>;

TEST_F(GraphicsTextTest, TextIsKeptWithPlaceSizeAndColour) {
  g::set_color(14);
  g::out_text_xy(10, 20, "Peak:  4095");
  g::set_viewport(100, 200, 300, 300, true);
  g::set_color(3);
  g::out_text_xy(5, 6, "in view");
  g::set_text_direction(g::TextDirection::Vertical);
  g::out_text_xy(0, 60, "Up");
  g::set_text_direction(g::TextDirection::Horizontal);
  const g::TextLayer layer = g::text_layer();
  ASSERT_EQ(layer.runs.size(), 3u);
  // Fields are x, y, glyph width, glyph height, vertical flag, colour and text. The second run
  // lands at 105,206 because the viewport origin 100,200 is added to 5,6; the third lands at
  // 100,260.
  EXPECT_EQ(layer.runs[0], (g::TextRun{10, 20, 8, 8, false, 14, "Peak:  4095"}));
  EXPECT_EQ(layer.runs[1], (g::TextRun{105, 206, 8, 8, false, 3, "in view"}));
  EXPECT_EQ(layer.runs[2], (g::TextRun{100, 260, 8, 8, true, 3, "Up"}));
  // The second glyph of vertical text lies one glyph above the first.
  const g::GlyphBox up = g::glyph_box(layer.runs[2], 1);
  EXPECT_EQ(up.y2, 252);
  EXPECT_EQ(up.x1, 100);
}

TEST_F(GraphicsTextTest, GlyphsCutByTheViewportAreNotKept) {
  // The viewport spans x 100 to 139, so 40 pixels or five 8-pixel glyphs. "1" starts at -4 and is
  // cut. "2" to "5" fit from 104, and "6" would end at 143, past 139.
  g::set_viewport(100, 100, 139, 199, true);  // room for five glyphs
  g::out_text_xy(-4, 0, "1234567");
  g::set_viewport(0, 0, 639, 479, true);
  // "a" and "b" fill 620 to 635; "c" would run 636 to 643, past 639.
  g::out_text_xy(620, 0, "abcd");  // the screen ends after two and a half
  EXPECT_EQ(runs(), (Runs{"104,100:2345", "620,0:ab"}));
}

TEST_F(GraphicsTextTest, LaterDrawingCoversWhatLayUnder) {
  struct Case {
    const char* name;
    void (*draw)();
    Runs runs;
    size_t outlines;
  } cases[] = {
      {"nothing", [] {}, {"100,100:Grab complete", "100,140:Hit any key"}, 1},
      {"a bar over part of a line splits it",
       [] {
         g::set_fill_style(1, 2);
         // Glyphs of "Grab complete" sit every 8 pixels from 100, so "c" and "o" lie at 140 to
         // 155. The bar removes just those two glyphs and leaves "Grab " and "mplete" at 156.
         g::bar(140, 104, 155, 104);
       },
       {"100,100:Grab ", "156,100:mplete", "100,140:Hit any key"}, 1},
      {"a bar inside the outline leaves the outline",
       [] {
         g::set_fill_style(1, 2);
         // The bar covers all 88 pixels of "Hit any key" without touching the outline's edges at
         // 90, 300, 90 and 160.
         g::bar(100, 140, 299, 147);
       },
       {"100,100:Grab complete"}, 1},
      {"a bar across the outline's edge takes it",
       [] {
         g::set_fill_style(0, 0);
         // Even with fill colour 0, the bar crosses the outline's corner at 90,90, so the outline
         // is dropped while both lines of text stay.
         g::bar(85, 85, 95, 95);
       },
       {"100,100:Grab complete", "100,140:Hit any key"}, 0},
      {"text over text: the newer glyphs win",
       [] {
         g::set_color(6);
         // The new "H" covers the first glyph of the old run, which is cut to "it any key" at 108;
         // the newer run comes last.
         g::out_text_xy(100, 140, "H");
       },
       {"100,100:Grab complete", "108,140:it any key", "100,140:H"}, 1},
      {"a cleared screen forgets all", [] { g::clear_device(); }, {}, 0},
      {"a cleared viewport what lay in it",
       [] {
         // Clearing x 90 to 400 and y 130 to 150 takes the second line and the outline, whose
         // sides cross that band.
         g::set_viewport(90, 130, 400, 150, true);
         g::clear_viewport();
         g::set_viewport(0, 0, 639, 479, true);
       },
       {"100,100:Grab complete"}, 0},
      {"a restored rectangle what lay in it, not the outline around it",
       [] {
         // A blank 100 x 20 block put at 150,95 covers x 150 to 249. "o" at 148 to 155 overlaps
         // it, so "Grab c" remains. The block lies inside the outline without reaching its edges,
         // so the outline stays.
         g::SavedImage blank = g::get_image(0, 300, 99, 319);
         g::put_image(150, 95, blank);
       },
       {"100,100:Grab c", "100,140:Hit any key"}, 1},
      {"lines and pixels cover nothing",
       [] {
         g::line(90, 104, 300, 104);
         g::put_pixel(101, 101, 3);
       },
       {"100,100:Grab complete", "100,140:Hit any key"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same scene: one outline and two lines of text.
    g::clear_device();
    g::set_color(15);
    g::rectangle(90, 90, 300, 160);
    g::out_text_xy(100, 100, "Grab complete");
    g::out_text_xy(100, 140, "Hit any key");
    c.draw();
    EXPECT_EQ(runs(), c.runs);
    EXPECT_EQ(g::text_layer().outlines.size(), c.outlines);
  }
}

TEST_F(GraphicsTextTest, RestoredRectangleBringsItsTextBack) {
  g::set_color(15);
  g::out_text_xy(20, 30, "Frame: Full");
  g::rectangle(10, 25, 120, 45);
  // A list opens over it and closes again, as a pull-down menu does.
  g::SavedImage under = g::get_image(0, 20, 130, 50);
  g::set_fill_style(1, 4);
  g::bar(0, 20, 130, 50);
  g::out_text_xy(4, 22, "Full Frame");
  EXPECT_EQ(runs(), (Runs{"4,22:Full Frame"}));
  EXPECT_TRUE(g::text_layer().outlines.empty());
  g::put_image(0, 20, under);
  EXPECT_EQ(runs(), (Runs{"20,30:Frame: Full"}));
  ASSERT_EQ(g::text_layer().outlines.size(), 1u);
  EXPECT_EQ(g::text_layer().outlines[0], (g::Outline{10, 25, 120, 45, 15}));
  // Put back somewhere else, the text moves with it.
  g::put_image(300, 220, under);
  EXPECT_EQ(runs(), (Runs{"20,30:Frame: Full", "320,230:Frame: Full"}));
  // Text that only passed through the saved area comes back in part.
  g::clear_device();
  g::out_text_xy(0, 0, "abcdef");
  // Columns 16 to 31 hold exactly the glyphs "c" and "d" of "abcdef".
  g::SavedImage part = g::get_image(16, 0, 31, 7);
  g::clear_device();
  g::put_image(16, 0, part);
  EXPECT_EQ(runs(), (Runs{"16,0:cd"}));
}

TEST_F(GraphicsTextTest, RulesAndOutlinesAreKept) {
  g::set_color(15);
  // Reversed corners are stored with the smaller coordinates first: 4,10 to 50,40.
  g::rectangle(50, 40, 4, 10);  // corners in any order
  // A horizontal line is kept as a Rule of x1, x2, y and colour.
  g::line(4, 25, 50, 25);
  g::line(10, 12, 10, 30);  // not horizontal: no rule
  const g::TextLayer layer = g::text_layer();
  ASSERT_EQ(layer.outlines.size(), 1u);
  EXPECT_EQ(layer.outlines[0], (g::Outline{4, 10, 50, 40, 15}));
  ASSERT_EQ(layer.rules.size(), 1u);
  EXPECT_EQ(layer.rules[0], (g::Rule{4, 50, 25, 15}));
}

TEST_F(GraphicsTextTest, ModeChangesForgetEverything) {
  g::out_text_xy(0, 0, "text");
  g::close();
  EXPECT_TRUE(g::text_layer().empty());
  int d = g::driver::kVga, m = g::mode::kVgaHi;
  ASSERT_EQ(g::init(d, m, ""), 0);
  EXPECT_TRUE(g::text_layer().empty());
  g::out_text_xy(0, 0, "text");
  // The generation count must change when the layer is cleared, even though the runs it held are
  // gone.
  const uint64_t before = g::text_layer_generation();
  g::clear_device();
  EXPECT_NE(g::text_layer_generation(), before);
  EXPECT_TRUE(g::text_layer().empty());
}

// Enlarged digits drawn as squares of k x k, one for each lit pixel of the
// font, on a bar of whole glyph cells cleared first.
void draw_enlarged(int x, int y, const std::string& text, int k, int colour, int skip_dot = -1) {
  g::set_fill_style(0, 0);
  // The cleared bar spans whole glyph cells, 8k pixels per character and 8k rows.
  g::bar(x, y, x + 8 * k * static_cast<int>(text.size()) - 1, y + 8 * k - 1);
  g::set_fill_style(1, colour);
  int dot = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each glyph is eight row bytes, and bit 0x80 is the leftmost column.
    const uint8_t* rows = g::glyph(static_cast<uint8_t>(text[i]));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (rows[r] & (0x80 >> c)) {
          // Lit pixels are counted in drawing order. Leaving one square out makes the pattern
          // match no glyph, so no run may appear.
          if (dot++ == skip_dot) continue;
          const int px = x + static_cast<int>(i) * 8 * k + c * k, py = y + r * k;
          g::bar(px, py, px + k - 1, py + k - 1);
        }
  }
}

TEST_F(GraphicsTextTest, EnlargedGlyphsReadBackAsText) {
  struct Case {
    const char* name;
    std::string text;
    int scale;
    int skip_dot;
    std::vector<g::TextRun> expected;
  } cases[] = {
      {"three times", "40951", 3, -1, {g::TextRun{124, 2, 24, 24, false, 15, "40951"}}},
      {"twice", "Peak", 2, -1, {g::TextRun{124, 2, 16, 16, false, 15, "Peak"}}},
      {"a square missing is no text", "123", 3, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g::clear_device();
    draw_enlarged(124, 2, c.text, c.scale, 15, c.skip_dot);
    // The enlarged text must be known as soon as its last square is drawn, with glyph size 8k.
    EXPECT_EQ(g::text_layer().runs, c.expected);
    // Finished by the next drawing, it stays.
    g::set_color(15);
    // Drawing elsewhere afterwards must not drop the enlarged run; the new run is appended after
    // it.
    g::out_text_xy(0, 400, "x");
    std::vector<g::TextRun> after = c.expected;
    after.push_back({0, 400, 8, 8, false, 15, "x"});
    EXPECT_EQ(g::text_layer().runs, after);
  }
}

}  // namespace
