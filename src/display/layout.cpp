// Where the image, its frame and the label panel go on each adapter for each
// purpose, and how much of a large image a photo-mode screen shows.
#include <algorithm>
#include <cmath>

#include "core/image_buffer.h"
#include "display/display.h"
#include "core/settings.h"
#include "pc/graphics.h"

namespace tarvek {

namespace {

// Used both as the image box width and as the label panel width on narrow screens.
constexpr int kSmallPanel = 192;
constexpr int kWidePanel = 384;
// The highest level of a 256-colour class: the entries above it hold the
// overlay colours.
constexpr int kLevels256 = 250;
// Levels of a 2 x 2 dithered block: four patterns per colour.
constexpr int kDitherLevels = 4;

bool cga_two_colour() {
  const GraphicsState& gs = graphics_state();
  return gs.adapter == AdapterClass::Cga && gs.mode == pc::graphics::mode::kCgaHi;
}

// Gives the highest display level. Two-colour CGA returns 4, one per dither pattern 0..4;
// four-colour CGA returns 3. Other classes return their colour table's count - 1 when a table is
// in use.
int class_levels(int purpose_code) {
  const ColourTable* t = colour_table_in_use(purpose_code);
  switch (graphics_state().adapter) {
    case AdapterClass::Cga: return cga_two_colour() ? 4 : 3;
    case AdapterClass::Ega: return t ? t->count - 1 : ega_max_level();
    case AdapterClass::Vga: return t ? t->count - 1 : 15;
    default: return t ? t->count - 1 : kLevels256;
  }
}

void set_panel(int left, int top, int width) {
  GraphicsState& gs = graphics_state();
  gs.panel_left = left;
  gs.panel_top = top;
  gs.panel_width = width;
}

// Halves the picture (reduce factors doubled together) until it fits W x H.
void fit(DisplayView& v, const SourceWindow& w, int W, int H) {
  // Doubling both reduce factors keeps the aspect. A 768 x 512 window in 384 x 165 becomes reduce
  // 4 at 192 x 128. An empty window exits at once.
  while (v.expand_x * w.width / v.reduce_x > W || v.expand_y * w.height / v.reduce_y > H) {
    v.reduce_x *= 2;
    v.reduce_y *= 2;
  }
  v.width = v.expand_x * w.width / v.reduce_x;
  v.height = v.expand_y * w.height / v.reduce_y;
}

void expand_2x2(DisplayView& v) { v.expand_x = v.expand_y = 2; }

// Small screens (CGA 4-colour and MCGA geometry): framed or focus.
void layout_small(DisplayView& v, const SourceWindow& w, bool focus) {
  const int box_h = focus ? 160 : 165;
  fit(v, w, kSmallPanel, box_h);
  // A full-width image starts at x = 124, the panel's left. Narrower images are centred on x =
  // 220, the panel's centre.
  v.left = 316 - (v.width + kSmallPanel) / 2;
  v.top = (box_h - v.height) / 2 + (focus ? 10 : 3);
  set_panel(124, focus ? 172 : 171, kSmallPanel);
}

void layout_framed(int purpose_code, DisplayView& v, const SourceWindow& w, bool focus) {
  v.max_level = class_levels(purpose_code);
  switch (graphics_state().adapter) {
    case AdapterClass::Cga:
      if (cga_two_colour()) {
        expand_2x2(v);
        v.reduce_y = 2;
        fit(v, w, kWidePanel, 165);
        // The same rule on the wide panel: a full 384-wide image starts at 252, the panel's left,
        // and others are centred on 444.
        v.left = 636 - (v.width + kWidePanel) / 2;
        if (v.left & 1) ++v.left;
        v.top = (165 - v.height) / 2 + (focus ? 8 : 3);
        set_panel(252, focus ? 172 : 171, kWidePanel);
      } else {
        layout_small(v, w, focus);
      }
      break;
    case AdapterClass::Mcga: layout_small(v, w, focus); break;
    case AdapterClass::Ega: {
      const int box_h = focus ? 310 : 312;
      // Doubling is used only when the doubled window fits. max_level is then multiplied by 4 for
      // the 2 x 2 dither, so 15 becomes 60 and level 60 shows as colour 15.
      if (2 * w.width <= kWidePanel && 2 * w.height <= box_h) {
        expand_2x2(v);
        v.max_level *= kDitherLevels;
      }
      fit(v, w, kWidePanel, box_h);
      v.left = 636 - (v.width + kWidePanel) / 2;
      v.top = (box_h - v.height) / 2 + (focus ? 10 : 4);
      set_panel(252, focus ? 322 : 320, kWidePanel);
      break;
    }
    case AdapterClass::Vga:
    case AdapterClass::Vesa: {
      const bool vesa = graphics_state().adapter == AdapterClass::Vesa;
      if (w.width <= kSmallPanel && w.height <= 165) {
        expand_2x2(v);
        // VESA writes a byte per pixel without dither, so its level count is not multiplied.
        if (!vesa) v.max_level *= kDitherLevels;
      }
      fit(v, w, kWidePanel, 330);
      v.left = 636 - (v.width + kWidePanel) / 2;
      if (vesa) v.left &= ~1;
      v.top = (330 - v.height) / 2 + (focus ? 10 : 4);
      set_panel(252, focus ? 344 : 338, kWidePanel);
      break;
    }
    default: break;
  }
}

// panel_width is kept as it was. The panel is centred on a 320- or 640-pixel-wide screen.
void layout_tracking(DisplayView& v, const SourceWindow& w) {
  GraphicsState& gs = graphics_state();
  v.max_level = class_levels(purpose::kTracking);
  bool narrow = false;
  switch (gs.adapter) {
    case AdapterClass::Cga:
      if (cga_two_colour()) {
        expand_2x2(v);
        v.left = 180;
        gs.panel_top = 90;
      } else {
        v.left = 60;
        gs.panel_top = 90;
        narrow = true;
      }
      break;
    case AdapterClass::Mcga:
      v.left = 60;
      gs.panel_top = 90;
      narrow = true;
      break;
    default:
      v.left = 154;
      gs.panel_top = 154;
  }
  v.top = 10;
  // The track box is small; a larger frame is halved until it fits the screen
  // rather than being written past the screen's edge.
  fit(v, w, screen_width() - v.left, screen_height() - v.top);
  gs.panel_left = ((narrow ? 320 : 640) - gs.panel_width) / 2;
}

void layout_eyepiece(DisplayView& v, const SourceWindow& w) {
  const GraphicsState& gs = graphics_state();
  // With vesa_mode 0x103 the screen is taken as 800 x 600, otherwise as 640 x 480.
  const int sw = gs.vesa_mode == 0x103 ? 800 : 640;
  const int sh = gs.vesa_mode == 0x103 ? 600 : 480;
  // Ten rows at the bottom are kept for the panel, which starts 8 rows above the screen's end.
  const int box_w = sw, box_h = sh - 10;
  v.max_level = kLevels256;
  if (2 * w.width <= box_w && 2 * w.height <= box_h) expand_2x2(v);
  fit(v, w, box_w, box_h);
  v.left = ((box_w - v.width) / 2) & ~1;
  v.top = (box_h - v.height) / 2;
  set_panel((sw - 640) / 2, sh - 8, graphics_state().panel_width);
}

// Colour kind 2 always gets 1.0. Otherwise the aspect is cut so the widened image fits: limit 320,
// width 256 and aspect 1.5 would give 384, so 1.25 is used.
double photo_aspect(double limit_width, double width) {
  const double a = settings().Aspect_ratio;
  if (image_header().colour_kind == 2) return 1.0;
  return width * a > limit_width ? limit_width / width : a;
}

void layout_photo(DisplayView& v, const SourceWindow& w) {
  ContrastState& c = contrast_state();
  const GraphicsState& gs = graphics_state();
  v.max_level = class_levels(purpose::kImage);
  switch (gs.adapter) {
    case AdapterClass::Cga:
      if (cga_two_colour()) {
        expand_2x2(v);
        v.reduce_y = 2;
        c.aspect = photo_aspect(320, w.width);
        v.height = v.expand_y * w.height / v.reduce_y;
        v.width = static_cast<int>(v.expand_x * c.aspect * w.width / v.reduce_x);
        v.top = (200 - v.height) / 2;
        v.left = (640 - v.width) / 2;
        break;
      }
      [[fallthrough]];
    case AdapterClass::Mcga:
      c.aspect = photo_aspect(320, w.width);
      v.height = w.height;
      v.width = static_cast<int>(w.width * c.aspect);
      v.top = (200 - v.height) / 2;
      v.left = (320 - v.width) / 2;
      break;
    case AdapterClass::Ega:
      layout_framed(purpose::kImage, v, w, false);
      c.aspect = settings().Aspect_ratio;
      if (v.width * c.aspect > 640) c.aspect = 640.0 / v.width;
      v.width = static_cast<int>(v.width * c.aspect);
      v.top = (350 - v.height) / 2;
      v.left = (640 - v.width) / 2;
      break;
    case AdapterClass::Vga: {
      // Windows wider than 375 are halved. The aspect is then capped so the doubled width fits
      // 640: width 300 and aspect 1.2 would give 720, so about 1.067 is used and the picture is
      // about 640 wide.
      if (w.width > 375) v.reduce_x = v.reduce_y = 2;
      const double a = settings().Aspect_ratio;
      c.aspect = 2.0 * w.width * a / v.reduce_x > 640 ? 640.0 / (2.0 * w.width / v.reduce_x) : a;
      expand_2x2(v);
      v.max_level *= kDitherLevels;
      v.height = 2 * w.height / v.reduce_y;
      v.width = static_cast<int>((w.width / v.reduce_x) * c.aspect) * 2;
      v.top = (480 - v.height) / 2;
      v.left = (640 - v.width) / 2;
      break;
    }
    case AdapterClass::Vesa: {
      c.aspect = image_header().colour_kind == 2 ? 1.0 : settings().Aspect_ratio;
      const int sw = screen_width(), sh = screen_height();
      // Doubling is used only with photo_fit and only when the doubled window fits the screen.
      if (gs.photo_fit && 2 * w.width <= sw && 2 * w.height <= sh) expand_2x2(v);
      v.width = static_cast<int>(v.expand_x * c.aspect * w.width);
      v.height = v.expand_y * w.height;
      v.top = (sh - v.height) / 2;
      v.left = ((sw - v.width) / 2) & ~1;
      break;
    }
    default: break;
  }
}

// Takes `count` rows (or columns) from `first`, moved back so that they end
// inside the image.
void take_from(int& start, int& size, int count, int first, int image_size) {
  // Example: first 300, count 200, image 400 gives start min(300, 200) = 200. An image shorter
  // than count gives start 0, with size still count.
  start = std::max(0, std::min<int>(first, image_size - count));
  size = count;
}

}  // namespace

// The AO purpose borrows the small focus layout, then sets its own highest level.
void layout_view(int purpose_code) {
  DisplayView& v = current_view();
  const SourceWindow& w = current_window();
  const Settings& ds = settings();
  switch (purpose_code) {
    case purpose::kImage:
      if (ds.Photo_mode) {
        layout_photo(v, w);
        return;
      }
      layout_framed(purpose_code, v, w, false);
      return;
    case purpose::kGuide: layout_framed(purpose_code, v, w, false); return;
    case purpose::kFocus: layout_framed(purpose_code, v, w, true); return;
    case purpose::kTracking: layout_tracking(v, w); return;
    case purpose::kAo:
      layout_small(v, w, true);
      v.max_level = graphics_state().adapter == AdapterClass::Cga ? 3 : kLevels256;
      return;
    case purpose::kEyepiece: layout_eyepiece(v, w); return;
    default: return;
  }
}

void clip_window(int purpose_code) {
  SourceWindow& w = current_window();
  const Settings& ds = settings();
  const MemBlock& image = image_buffer().blocks[w.buffer];
  const int img_h = image.lines, img_w = image.width;
  auto rows_from_top = [&](int count) { take_from(w.row0, w.height, count, ds.Display_top, img_h); };
  auto cols_from_left = [&](int count) { take_from(w.col0, w.width, count, ds.Display_left, img_w); };
  const AdapterClass cls = graphics_state().adapter;
  if (purpose_code == purpose::kFocus) {
    // Only the heights are trimmed for focus, so windows just over the focus box fit it.
    if ((cls == AdapterClass::Cga || cls == AdapterClass::Mcga) && w.height >= 161 && w.height <= 165)
      w.height = 160;
    else if (cls == AdapterClass::Ega && w.height >= 156 && w.height <= 165)
      w.height = 155;
    return;
  }
  if (purpose_code == purpose::kEyepiece) {
    // Eyepiece windows of 480 or 240 rows lose 10 rows for the panel, then 2 more. The width
    // always loses 4.
    if (w.height == 480 || w.height == 240) w.height -= 10;
    w.width -= 4;
    w.height -= 2;
    return;
  }
  if (!ds.Photo_mode) {
    // Outside photo mode only this EGA case is clipped: the top 156 rows from Display_top are
    // kept.
    if (cls == AdapterClass::Ega && w.width <= 192 && w.height >= 157 && w.height <= 164) rows_from_top(156);
    return;
  }
  switch (cls) {
    case AdapterClass::Cga:
    case AdapterClass::Mcga:
      if (w.height > 200) rows_from_top(200);
      if (w.width > 320) cols_from_left(320);
      break;
    case AdapterClass::Vga:
      if (w.height > 240) rows_from_top(240);
      // Windows wider than 375 keep 320 columns; narrower ones are shown from column 0.
      if (w.width > 375)
        cols_from_left(320);
      else
        w.col0 = 0;
      break;
    case AdapterClass::Ega:
      if (w.width > 375) cols_from_left(320);
      break;
    case AdapterClass::Vesa: {
      const int sw = screen_width(), sh = screen_height();
      if (w.height > sh) rows_from_top(sh);
      const double a = ds.Aspect_ratio > 0 ? ds.Aspect_ratio : 1.0;
      // d becomes the largest column count with d * a at most the screen width. With 800 and
      // aspect 1.5, 533 * 1.5 = 799.5 fits and 534 does not. An aspect of zero or less counts as
      // 1.
      int d = static_cast<int>(std::floor(sw / a));
      while (d * a > sw) --d;
      while ((d + 1) * a <= sw) ++d;
      if (w.width > d) cols_from_left(d);
      break;
    }
    default: break;
  }
}

}  // namespace tarvek
