/*
 * Draws a 10 x 16 arrow pointer pixel by pixel on the graphics screen and saves the pixels it
 * covers so that erase_soft_pointer can put them back. One shared Saved record holds whether an
 * arrow is up, its corner and the saved background. Drawing first erases any arrow already up, so
 * there is at most one on screen. Drawing does nothing while graphics is inactive.
 */
#include "ui/soft_pointer.h"

#include <algorithm>
#include <cstdint>

#include "pc/graphics.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

constexpr int kWidth = 10;
constexpr int kHeight = 16;
// Column col tests bit 1 << (14 - col): column 0 reads 0x4000 and column 9 reads 0x0020, so bit 15
// and bits 4..0 of the masks are never read.
constexpr int kFirstBit = 14;  // bits 14 down to 5 are the ten columns
constexpr int kNarrowScreen = 639;

// A set screen-mask bit keeps the background; otherwise a set cursor-mask bit
// draws the highest colour, else colour 0. The hot spot is the top-left corner.
constexpr uint16_t kScreenMask[kHeight] = {0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF, 0x807F, 0x803F,
                                           0x801F, 0x800F, 0x80FF, 0x887F, 0x987F, 0xFC3F, 0xFC3F, 0xFE3F};
constexpr uint16_t kCursorMask[kHeight] = {0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00, 0x3F00, 0x3F80,
                                           0x3FC0, 0x3E00, 0x3600, 0x2300, 0x0300, 0x0180, 0x0180, 0x0000};

struct Saved {
  bool drawn = false;
  int x = 0, y = 0;
  g::SavedImage under;
};
// A function-local static, so the record exists on first use and is shared by both entry points.
Saved& saved() {
  static Saved s;
  return s;
}

}  // namespace

void draw_soft_pointer(int x, int y) {
  if (!g::active()) return;
  Saved& s = saved();
  // The old arrow must go first, or the background saved below would contain it.
  if (s.drawn) erase_soft_pointer();
  const int max_x = g::max_x(), max_y = g::max_y();
  // When the screen is narrower than 639 pixels, x is halved: with max_x 319, x 400 becomes 200.
  if (max_x + 1 < kNarrowScreen) x /= 2;
  x = std::clamp(x, 0, max_x);
  y = std::clamp(y, 0, max_y);
  // The box is cut at the screen edge. With max_x 639 and x 635, right is 639 and only 5 columns
  // are saved and drawn.
  const int right = std::min(x + kWidth - 1, max_x);
  const int bottom = std::min(y + kHeight - 1, max_y);
  // Saved before any pixel is written, so the restore gets the true background.
  s.under = g::get_image(x, y, right, bottom);
  s.x = x;
  s.y = y;
  s.drawn = true;
  const int top_colour = g::max_color();
  for (int row = 0; y + row <= bottom; ++row)
    for (int col = 0; x + col <= right; ++col) {
      const uint16_t bit = static_cast<uint16_t>(1u << (kFirstBit - col));
      if (kScreenMask[row] & bit) continue;
      g::put_pixel(x + col, y + row, (kCursorMask[row] & bit) ? top_colour : 0);
    }
}

void erase_soft_pointer() {
  Saved& s = saved();
  if (!s.drawn) return;
  s.drawn = false;
  // The flag is cleared even when graphics is inactive or nothing was saved; the image is then
  // dropped without being put back.
  if (g::active() && s.under.width > 0) g::put_image(s.x, s.y, s.under);
  s.under = {};
}

}  // namespace tarvek
