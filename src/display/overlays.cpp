// Overlays drawn over an image: the cross-hair and box outlines (each saves
// what lies under it and puts it back), the readout panel at the left, and
// large digits.
#include <algorithm>
#include <vector>

#include "display/display.h"
#include "display/viewer.h"
#include "pc/graphics.h"
#include "ui/mouse.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Length in pixels of the bright ticks at the middle of each side of the cursor.
constexpr int kTickLength = 2;
constexpr int kMarkLength = 5;
constexpr int kMarkInset = 5;
// Each 8 x 8 glyph pixel becomes a 3 x 3 block, so large characters are 24 pixels square.
constexpr int kLargeScale = 3;

// The screen pixels under the cursor square, with its clamped top-left corner, so erase_cursor can
// put them back.
struct SavedCursor {
  bool drawn = false;
  int x = 0, y = 0;
  g::SavedImage under;
};
SavedCursor& cursor() {
  static SavedCursor c;
  return c;
}

struct Strip {
  int x = 0, y = 0;
  g::SavedImage under;
};
// One saved image per line the box draws, put back in reverse order by the next toggle_box.
struct SavedBox {
  bool drawn = false;
  std::vector<Strip> strips;
};
SavedBox& box() {
  static SavedBox b;
  return b;
}

int half_size() {
  const AdapterClass c = graphics_state().adapter;
  // Cursor half-width: 3 on CGA and MCGA, 4 otherwise, giving a 7 or 9 pixel square.
  return c == AdapterClass::Cga || c == AdapterClass::Mcga ? 3 : 4;
}

void save_strip(int x1, int y1, int x2, int y2) {
  // Corners are clamped so get_image reads only on-screen pixels; an inverted rectangle saves
  // nothing.
  x1 = std::clamp(x1, 0, g::max_x());
  x2 = std::clamp(x2, 0, g::max_x());
  y1 = std::clamp(y1, 0, g::max_y());
  y2 = std::clamp(y2, 0, g::max_y());
  if (x2 < x1 || y2 < y1) return;
  box().strips.push_back({x1, y1, g::get_image(x1, y1, x2, y2)});
}

}  // namespace

int image_to_screen_x(double x) {
  const DisplayView& v = current_view();
  // Scales by expand over reduce, truncates, then adds the view offset: x = 100 with reduce 2
  // gives left + 50.
  return static_cast<int>(x * v.expand_x / v.reduce_x) + v.left;
}

int image_to_screen_y(double y) {
  const DisplayView& v = current_view();
  return static_cast<int>(y * v.expand_y / v.reduce_y) + v.top;
}

void draw_cursor(int x, int y) {
  SavedCursor& c = cursor();
  // The old cursor is erased first so the saved background never holds an earlier cursor.
  if (c.drawn) erase_cursor();
  const int h = half_size();
  const int top = graphics_state().max_colour;
  // The mouse pointer is hidden so it is neither captured in the saved pixels nor drawn over.
  hide_pointer();
  c.x = std::clamp(x - h, 0, g::max_x());
  c.y = std::clamp(y - h, 0, g::max_y());
  c.under = g::get_image(c.x, c.y, std::min(x + h, g::max_x()), std::min(y + h, g::max_y()));
  c.drawn = true;
  // Black outer square (and a second at inset 2 when h > 3), then bright ticks and a bright square
  // at inset 1, so the cursor shows on dark and light images alike.
  g::set_color(0);
  g::rectangle(x - h, y - h, x + h, y + h);
  if (h > 3) g::rectangle(x - h + 2, y - h + 2, x + h - 2, y + h - 2);
  g::set_color(top);
  g::line(x, y - h, x, y - h + kTickLength - 1);
  g::line(x, y + h - kTickLength + 1, x, y + h);
  g::line(x - h, y, x - h + kTickLength - 1, y);
  g::line(x + h - kTickLength + 1, y, x + h, y);
  g::rectangle(x - h + 1, y - h + 1, x + h - 1, y + h - 1);
  show_pointer();
}

void erase_cursor() {
  SavedCursor& c = cursor();
  if (!c.drawn) return;
  hide_pointer();
  g::put_image(c.x, c.y, c.under);
  show_pointer();
  c.drawn = false;
  c.under = {};
}

void toggle_box(int left, int top, int right, int bottom, bool corner_marks, bool centre_cross) {
  SavedBox& b = box();
  hide_pointer();
  // A second call restores the saved strips and returns, whatever arguments it gets.
  if (b.drawn) {
    // Restored in reverse so that overlapping strips come back as they were.
    for (auto it = b.strips.rbegin(); it != b.strips.rend(); ++it) g::put_image(it->x, it->y, it->under);
    b.strips.clear();
    b.drawn = false;
    show_pointer();
    return;
  }
  // Strips are saved in the same shapes as the lines drawn below, before anything is drawn.
  save_strip(left, top, right, top);
  save_strip(left, bottom, right, bottom);
  save_strip(left, top, left, bottom);
  save_strip(right, top, right, bottom);
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  if (corner_marks) {
    save_strip(left + kMarkInset, top + kMarkInset, left + kMarkInset + kMarkLength, top + kMarkInset);
    save_strip(left + kMarkInset, top + kMarkInset, left + kMarkInset, top + kMarkInset + kMarkLength);
    save_strip(right - kMarkInset - kMarkLength, bottom - kMarkInset, right - kMarkInset, bottom - kMarkInset);
    save_strip(right - kMarkInset, bottom - kMarkInset - kMarkLength, right - kMarkInset, bottom - kMarkInset);
  }
  if (centre_cross) {
    save_strip(cx - 2, cy, cx + 2, cy);
    save_strip(cx, cy - 2, cx, cy + 2);
  }
  b.drawn = true;
  g::set_color(graphics_state().max_colour);
  g::rectangle(left, top, right, bottom);
  if (corner_marks) {
    g::line(left + kMarkInset, top + kMarkInset, left + kMarkInset + kMarkLength, top + kMarkInset);
    g::line(left + kMarkInset, top + kMarkInset, left + kMarkInset, top + kMarkInset + kMarkLength);
    g::line(right - kMarkInset - kMarkLength, bottom - kMarkInset, right - kMarkInset, bottom - kMarkInset);
    g::line(right - kMarkInset, bottom - kMarkInset - kMarkLength, right - kMarkInset, bottom - kMarkInset);
  }
  if (centre_cross) {
    g::line(cx - 2, cy, cx + 2, cy);
    g::line(cx, cy - 2, cx, cy + 2);
  }
  show_pointer();
}

bool box_drawn() { return box().drawn; }

// Drops the saved pixels without restoring them; drawn becomes false, so the next toggle_box draws
// instead of pasting old pixels.
void forget_overlays() {
  cursor() = SavedCursor{};
  box() = SavedBox{};
}

// Panel rows are one pixel taller than a text line.
int side_panel_y(int row) { return row * (graphics_state().line_height + 1); }

void clear_side_panel(int first, int last, int right) {
  hide_pointer();
  g::set_fill_style(0, 0);
  g::set_background(0);
  g::bar(kSidePanelLeft, side_panel_y(first), right, side_panel_y(last + 1) - 1);
  show_pointer();
}

void side_panel_text(int row, const std::string& label, const std::string& value) {
  clear_side_panel(row, row);
  hide_pointer();
  g::set_color(graphics_state().max_colour);
  g::out_text_xy(kSidePanelLeft, side_panel_y(row), label + value);
  show_pointer();
}

void side_panel_value(int row, int label_chars, const std::string& value) {
  // The value starts label_chars widths of "0" right of the panel edge, and only its part of the
  // row is cleared up to kSidePanelRight.
  const int x = kSidePanelLeft + label_chars * g::text_width("0");
  hide_pointer();
  g::set_fill_style(0, 0);
  g::bar(x, side_panel_y(row), kSidePanelRight, side_panel_y(row + 1) - 1);
  g::set_color(graphics_state().max_colour);
  g::out_text_xy(x, side_panel_y(row), value);
  show_pointer();
}

void draw_large_text(int x, int y, const std::string& text, int colour) {
  hide_pointer();
  const int cw = 8 * kLargeScale;
  g::set_fill_style(0, 0);
  // Clears the whole text area first: 24 pixels per character and 24 pixels high.
  g::bar(x, y, x + cw * static_cast<int>(text.size()) - 1, y + cw - 1);
  g::set_fill_style(1, colour);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* rows = g::glyph(static_cast<uint8_t>(text[i]));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (rows[r] & (0x80 >> c)) {
          const int px = x + static_cast<int>(i) * cw + c * kLargeScale, py = y + r * kLargeScale;
          g::bar(px, py, px + kLargeScale - 1, py + kLargeScale - 1);
        }
  }
  show_pointer();
}

}  // namespace tarvek
