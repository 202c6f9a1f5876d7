/*
 * Checks display mode on a fake machine: mirroring the image in memory, the framed screen with its
 * frame, panel and menu bar, the display keys, photo mode's stretch arrows, the focus note, one
 * turn of the mode loop and the panel text. Every test starts from a 50 x 40 image whose pixel (x,
 * y) holds 100x + y, so any value read back names the column and row it came from. open() sets the
 * card and photo mode, detects the adapter and shows the current image, and insists the program
 * ends up in Display mode. TearDown puts the mode back to Menu before the base fixture closes
 * graphics and frees the image.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "program/entry.h"
#include "core/program.h"
#include "display_fixture.h"
#include "display/viewer.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "process/flip.h"
#include "menu/commands.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

class DisplayModeTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    make_image(50, 40, [](int x, int y) { return static_cast<uint16_t>(100 * x + y); });
    // The history starts as "0". The flip test still expects exactly "LM" after two flips.
    std::strcpy(image_header().history, "0");
  }
  void TearDown() override {
    // program_mode is shared state. Tests that end in Display or XHairs mode would otherwise pass
    // that mode on to the next test.
    program_mode() = ProgramMode::Menu;
    DisplayTest::TearDown();
  }
  // Reads a single value from the primary block; get_pixels takes the row before the column.
  uint16_t pixel(int x, int y) {
    uint16_t v = 0;
    get_pixels(kPrimaryBlock, y, x, 1, &v);
    return v;
  }
  void open(int card, bool photo) {
    settings().Video_card = static_cast<int16_t>(card);
    settings().Photo_mode = photo ? 1 : 0;
    ASSERT_TRUE(detect_adapter());
    ASSERT_TRUE(display_current_image());
    ASSERT_EQ(program_mode(), ProgramMode::Display);
  }
};

// Worked values: after the horizontal flip, (0, 3) holds what was at (49, 3), 100 x 49 + 3. After
// the vertical flip, (0, 0) holds the original (49, 39), 4939.
TEST_F(DisplayModeTest, FlipsMirrorTheImageAndRecordHistory) {
  ASSERT_TRUE(flip_horizontal());
  EXPECT_EQ(pixel(0, 3), 100 * 49 + 3);
  EXPECT_EQ(pixel(49, 3), 3);
  ASSERT_TRUE(flip_vertical());
  EXPECT_EQ(pixel(0, 0), 100 * 49 + 39);
  EXPECT_EQ(pixel(0, 39), 100 * 49);
  EXPECT_STREQ(image_header().history, "LM");
  EXPECT_EQ(image_state().image_modified, 1);
  // An odd height keeps its middle row.
  make_image(2, 3, [](int x, int y) { return static_cast<uint16_t>(10 * y + x); });
  // With values 10y + x, the middle row (y = 1) keeps 11 at column 1. Row 0 takes the old row 2,
  // so it reads 21.
  ASSERT_TRUE(flip_vertical());
  EXPECT_EQ(pixel(1, 1), 11);
  EXPECT_EQ(pixel(1, 0), 21);
}

TEST_F(DisplayModeTest, FramedDisplayDrawsImageFramePanelAndMenu) {
  open(4, false);
  const DisplayView& v = current_view();
  EXPECT_EQ(v.expand_x, 2);  // 50 x 40 fits twice into the box
  const int top = pc::graphics::max_color();
  // The frame lies one pixel outside the view on each side, drawn in the adapter's highest colour.
  EXPECT_EQ(pc::video().pixel_colour(v.left - 1, v.top - 1), top);
  EXPECT_EQ(pc::video().pixel_colour(v.left + v.width, v.top + v.height), top);
  // The panel outline and the menu bar's outline.
  EXPECT_EQ(pc::video().pixel_colour(graphics_state().panel_left - 1, graphics_state().panel_top - 1), top);
  // (4, 10) is the menu bar's top-left corner; the bar's x and y are 4 and 10.
  EXPECT_EQ(pc::video().pixel_colour(4, 10), top);
  // Brightest column right, darkest left (auto contrast).
  EXPECT_GT(pc::video().pixel_colour(v.left + v.width - 2, v.top + 4), pc::video().pixel_colour(v.left + 2, v.top + 4));
}

// Each key is handled by one handle_display_keys call, which returns false while display mode goes
// on.
TEST_F(DisplayModeTest, MenuKeysFlipToggleAndLeave) {
  open(4, false);
  pc::keyboard().push(pc::key::from_char('h'));
  EXPECT_FALSE(handle_display_keys());
  // 'h' mirrors across, so (0, 0) now holds the old (49, 0). Uppercase 'V' then mirrors down,
  // which shows letters are taken in either case.
  EXPECT_EQ(pixel(0, 0), 100 * 49);
  pc::keyboard().push(pc::key::from_char('V'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(pixel(0, 0), 100 * 49 + 39);
  pc::keyboard().push(pc::key::from_char('s'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(settings().Smoothing, 1);
  EXPECT_TRUE(contrast_state().smooth);
  pc::keyboard().push(pc::key::from_char('n'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_TRUE(contrast_state().negative);
  pc::keyboard().push(pc::key::from_char('x'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(program_mode(), ProgramMode::XHairs);
  pc::keyboard().push(pc::key::from_char('q'));
  // 'q' ends the cross-hair step. The mode is then set back by hand so the display key tests can
  // go on.
  EXPECT_TRUE(xhairs_step());
  program_mode() = ProgramMode::Display;
  EXPECT_FALSE(handle_display_keys());              // no key: nothing
  pc::keyboard().push(pc::key::from_char('q'));
  EXPECT_TRUE(handle_display_keys());
  // Leaving with 'q' writes the background and range on screen back into the header.
  EXPECT_EQ(image_header().background, contrast_state().shown_back);
  EXPECT_EQ(image_header().range, contrast_state().shown_range);
}

TEST_F(DisplayModeTest, ColourImageRefusesSmoothing) {
  // A colour_kind of 1 is enough to make 's' leave Smoothing at 0.
  image_header().colour_kind = 1;
  open(4, false);
  pc::keyboard().push(pc::key::from_char('s'));
  EXPECT_FALSE(handle_display_keys());
  EXPECT_EQ(settings().Smoothing, 0);
}

TEST_F(DisplayModeTest, PhotoModeArrowsStretchAndEscLeaves) {
  // With the default video config, card 5 in photo mode comes up as VESA with stretch and auto
  // contrast both on.
  open(5, true);
  EXPECT_EQ(graphics_state().adapter, AdapterClass::Vesa);
  ASSERT_TRUE(contrast_state().stretch_active);
  ASSERT_TRUE(contrast_state().auto_contrast);
  pc::keyboard().push(pc::key::kUp);
  EXPECT_FALSE(handle_display_keys());
  // One Up press moves stretch_lo to 63 and turns auto contrast off.
  EXPECT_EQ(contrast_state().stretch_lo, 63);
  EXPECT_FALSE(contrast_state().auto_contrast);
  uint8_t rgb[3];
  pc::video().dac_read(64, 1, rgb);
  EXPECT_EQ(rgb[0], 1);  // the ramp moved down by one entry: (64 - 63) x 63 / 63
  pc::keyboard().push(pc::key::from_char('h'));  // letters do nothing in photo mode
  EXPECT_FALSE(handle_display_keys());
  // (0, 0) still holds its original value, 100 x 0 + 0, so 'h' did not flip the image.
  EXPECT_EQ(pixel(0, 0), 0);
  pc::keyboard().push(pc::key::kEsc);
  // Esc makes handle_display_keys return true. The switch back to Menu and graphics off is only
  // checked after close_graphics.
  EXPECT_TRUE(handle_display_keys());
  close_graphics();
  EXPECT_EQ(program_mode(), ProgramMode::Menu);
  EXPECT_FALSE(pc::video().graphics_active());
  EXPECT_FALSE(graphics_active());
}

TEST_F(DisplayModeTest, FocusNoteEndsAtTheRightEdge) {
  pc::graphics::close();
  std::strcpy(image_header().note, "M42");
  open(4, false);
  // "M42" is three 8-pixel characters. Columns 600 to 607 in rows 0 to 7 must stay blank, and some
  // pixel in 608 to 631 must be set.
  draw_focus_note();
  // "M42" is 24 pixels wide and ends at x = 632.
  bool any_left = false, any_inside = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 600; x < 608; ++x) any_left |= pc::video().pixel_colour(x, y) != 0;
    for (int x = 608; x < 632; ++x) any_inside |= pc::video().pixel_colour(x, y) != 0;
  }
  EXPECT_FALSE(any_left);
  EXPECT_TRUE(any_inside);
}

TEST_F(DisplayModeTest, DisplayImageCommandAndTheModeLoop) {
  settings().Video_card = 4;
  settings().Photo_mode = 0;
  ASSERT_TRUE(detect_adapter());
  register_drivers();
  // display_current_image is called straight, as the menu command would, with its result ignored.
  // The mode and the 640-pixel output are checked instead.
  display_current_image();
  EXPECT_EQ(program_mode(), ProgramMode::Display);
  EXPECT_TRUE(pc::video_output().graphics_active());
  EXPECT_EQ(pc::video_output().width(), 640);
  pc::keyboard().push(pc::key::kEsc);
  // A single loop turn with Esc queued is enough to return to Menu and leave graphics.
  mode_loop_turn();
  EXPECT_EQ(program_mode(), ProgramMode::Menu);
  EXPECT_FALSE(pc::video_output().graphics_active());
}

TEST_F(DisplayModeTest, PanelTextGoesRightOfTheLabelColumn) {
  enter(4, purpose::kTracking);
  ASSERT_TRUE(show_image(purpose::kTracking, 256));
  const GraphicsState& gs = graphics_state();
  draw_panel_text(3, "\xDB");  // a full block: its top-left pixel is set
  const int y = gs.panel_top + 1 + 3 * (gs.line_height + 1);
  // The text starts 64 pixels right of panel_left; column 63 stays background.
  EXPECT_EQ(pc::video().pixel_colour(gs.panel_left + 64, y), gs.max_colour);
  EXPECT_EQ(pc::video().pixel_colour(gs.panel_left + 63, y), 0);
  // A space drawn on the same line clears the block, so new panel text replaces the old one
  // instead of being drawn over it.
  draw_panel_text(3, " ");
  EXPECT_EQ(pc::video().pixel_colour(gs.panel_left + 64, y), 0);
}

TEST_F(DisplayModeTest, NoImageNoDisplay) {
  // With the image memory freed, display_current_image refuses and the program stays in Menu mode.
  free_image_memory();
  settings().Video_card = 4;
  ASSERT_TRUE(detect_adapter());
  EXPECT_FALSE(display_current_image());
  EXPECT_EQ(program_mode(), ProgramMode::Menu);
}

}  // namespace
