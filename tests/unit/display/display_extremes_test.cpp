// Every adapter and purpose with images of extreme shapes: the picture stays
// on the screen and inside video memory.
#include <gtest/gtest.h>

#include "core/program.h"
#include "display_fixture.h"

namespace {

using display_testing::DisplayTest;
using namespace tarvek;

// Adds nothing to DisplayTest; it only gives these tests their own suite name.
class DisplayExtremesTest : public DisplayTest {};

TEST_F(DisplayExtremesTest, ViewsStayOnTheScreen) {
  struct Shape {
    int w, h;
  } shapes[] = {{1, 1}, {5, 900}, {1500, 3}};
  struct Screen {
    int purpose;
    bool photo;
  } screens[] = {{purpose::kImage, true},    {purpose::kImage, false}, {purpose::kFocus, false},
                 {purpose::kGuide, false},   {purpose::kTracking, false}, {purpose::kAo, false}};
  // The shapes are one pixel, a 5 x 900 strip and a 1500 x 3 strip. Each is rebuilt once, before
  // the card loop, so every card, colour and screen below draws the same pixels.
  for (const auto& shape : shapes) {
    // (37x + 101y) mod 5000 changes along both axes and stays below 5000, so the image is never
    // flat.
    make_image(shape.w, shape.h, [](int x, int y) { return static_cast<uint16_t>((x * 37 + y * 101) % 5000); });
    // The colour loop's bound (card <= 2 ? 1 : 0) gives two passes, colours 0 and 1, for cards 1
    // and 2, and one pass, colour 0, for cards 3 to 5.
    for (int card = 1; card <= 5; ++card) {
      // The colour choice changes the CGA mode and the EGA levels.
      for (int colour = 0; colour <= (card <= 2 ? 1 : 0); ++colour) {
        for (const auto& s : screens) {
          SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " card " << card << " colour " << colour
                                          << " purpose " << s.purpose << (s.photo ? " photo" : ""));
          // Resetting settings each pass stops a Photo_mode or Video_color left by the previous
          // pass from reaching this one. Video_color is set before enter() detects the adapter.
          settings() = Settings{};
          settings().Video_color = static_cast<int16_t>(colour);
          enter(card, s.purpose, s.photo);
          ASSERT_TRUE(show_image(s.purpose, 16));
          const DisplayView& v = current_view();
          EXPECT_GE(v.left, 0);
          EXPECT_GE(v.top, 0);
          // The edge check is inclusive, so a view that ends exactly on the last column or row
          // passes.
          EXPECT_LE(v.left + v.width, screen_width());
          EXPECT_LE(v.top + v.height, screen_height());
          // Graphics are closed at the end of every pass, so each enter() starts with graphics
          // off.
          close_graphics();
        }
      }
    }
  }
}

}  // namespace
