// The sub-modes of the image display: the cross-hair readout with its
// magnifier, the zoom box and the crop box; and the graphics-mode question
// before unsaved data is replaced.
#include "display/viewer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "camera/camera_info.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "process/zoom_crop.h"
#include "ui/mouse.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Runs three sub-modes of the image display, each a start call that sets shared state and panel
// labels, then repeated step calls returning true when the sub-mode ends. The cross-hair keeps its
// position, reference, optional second point and background in g_x, shows cheap readouts on every
// move and measure_xhair results once input pauses, and keeps a magnified inset beside the panel.
// Zoom and crop share the box in g_box, written back to settings after each move, and pass it to
// the zoom or crop routine on Z, R or C. confirm_replace asks yes or no over the graphics screen.
constexpr int kBellHz = 800, kBellMs = 120;
constexpr int kSmallStep = 5, kBigStep = 15;
constexpr int kSlowReadoutTicks = 5;
constexpr int kLargestBox = 31, kSmallestBox = 3;
constexpr double kTenthMagnitude = 1.096478, kHundredthMagnitude = 1.009638;
constexpr int kSmallestCrop = 20;
constexpr int kInsetSide = 40, kSmallInsetSide = 20;
constexpr double kArcsecPerMmInch = 25.4 * 4.848137e-06;

// Rows of the cross-hair panel (text lines) and the width of their labels.
constexpr int kPixRow = 4, kValueRow = 6, kAvgRow = 7, kNoiseRow = 8, kMagRow = 10, kDifMagRow = 11,
              kSeeRow = 12, kSepRow = 14, kAngleRow = 15, kBoxRow = 17;
constexpr int kCropHotRow = 4, kCropLeftRow = 5, kCropTopRow = 6, kCropWidthRow = 7, kCropHeightRow = 8;
constexpr int kCropPanelRight = 111;

// Short tone for any key a sub-mode does not use.
void beep() { pc::speaker().tone(kBellHz, kBellMs); }

// Formats one double with a printf pattern; the 48-byte buffer truncates longer output.
std::string fmt(const char* f, double v) {
  char b[48];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The window of the image on screen, in image pixels.
int window_col0() { return current_window().col0; }
int window_row0() { return current_window().row0; }
int window_w() { return current_window().width; }
int window_h() { return current_window().height; }

// Converts an image column to a screen x by first making it relative to the window's first column;
// screen_y does the same for rows.
int screen_x(int image_x) { return image_to_screen_x(image_x - window_col0()); }
int screen_y(int image_y) { return image_to_screen_y(image_y - window_row0()); }

// Movement shared by the three sub-modes: true when the code moved (x, y)
// (or moved it to the mouse); dx, dy tell by how much.
bool movement(uint16_t code, int& x, int& y) {
  int dx = 0, dy = 0;
  const MemBlock& b = current_image_block();
  // A mouse press or drag places the point at the clicked pixel outright, ignoring its old value;
  // zoom and crop rely on this to centre a box on the click.
  if (code == gkey::kPress || code == gkey::kDrag) {
    x = window_col0() + mouse_state().click_img_x;
    y = window_row0() + mouse_state().click_img_y;
    return true;
  }
  // A release moves nothing, so callers can tell it apart from a move.
  if (code == gkey::kRelease) return false;
  // Upper-case I, M, J and K step kBigStep pixels up, down, left and right; the character is not
  // upper-cased here.
  if (code >= gkey::kChar && code < gkey::kPress) {
    switch (static_cast<char>(code - gkey::kChar)) {
      case 'I': dy = -kBigStep; break;
      case 'M': dy = kBigStep; break;
      case 'J': dx = -kBigStep; break;
      case 'K': dx = kBigStep; break;
      default: break;
    }
  }
  // Any other code goes to pointer_step with a large step from large_step (shaped by the
  // Cursor_acc setting and the image size) and a small step of kSmallStep; when it returns false
  // the point is left unchanged.
  if (dx == 0 && dy == 0 &&
      !pointer_step(code, large_step(settings().Cursor_acc != 0, b.lines, b.width), kSmallStep, dx, dy)) {
    return false;
  }
  x += dx;
  y += dy;
  return true;
}

// Esc, or Q in either case, ends a sub-mode.
bool leave_code(uint16_t code) {
  if (code == gkey::kEscCode) return true;
  if (code < gkey::kChar || code >= gkey::kPress) return false;
  const char c = static_cast<char>(std::toupper(code - gkey::kChar));
  return c == 'Q';
}

// Upper-cased character of a key code, or 0 for mouse and other non-character codes, so a switch
// on it never matches those.
char upper(uint16_t code) {
  return code >= gkey::kChar && code < gkey::kPress ? static_cast<char>(std::toupper(code - gkey::kChar)) : 0;
}

// ---- cross-hair ----

struct XHairState {
  // Cross-hair position in image pixels.
  int x = 0, y = 0;
  // Reference point for separation and angle; fractional when set from a centroid.
  double ref_x = 0, ref_y = 0;
  // When set, separation is measured to second_x, second_y instead of to the cross-hair.
  bool second = false;
  double second_x = 0, second_y = 0;
  // Background box position and sum; bg_sum is subtracted from the box sum before magnitudes, so
  // it must stay measured at the current Cross_size.
  bool background = false;
  int bg_x = 0, bg_y = 0;
  int64_t bg_sum = 0;
  // Factors from image pixels to the arcseconds separation_text takes; 0 when the header gives no
  // usable focal length, which makes every separation read 0.
  double scale_x = 0, scale_y = 0;
  // Set on each move so the slow readouts run once after input pauses.
  bool moved = false;
  uint32_t moved_tick = 0;
  // First image column and row of the inset's last window; -1 forces a full redraw.
  int inset_x = -1, inset_y = -1;
  // Inset row of the last row tick, repainted later to erase it.
  int marker_row = 0;
};
XHairState g_x;

void clamp_cross() {
  // Keeps the cross-hair on the visible window, not just on the image.
  g_x.x = std::clamp(g_x.x, window_col0(), window_col0() + window_w() - 1);
  g_x.y = std::clamp(g_x.y, window_row0(), window_row0() + window_h() - 1);
}

void fast_readouts() {
  const int size = settings().Cross_size;
  // Background 0 here: only the value and box sum are used, the rest waits for slow_readouts.
  const XHairReadout r = measure_xhair(g_x.x, g_x.y, size, 0);
  char b[48];
  // Position shown 1-based.
  std::snprintf(b, sizeof b, "%4d, %4d", g_x.x + 1, g_x.y + 1);
  side_panel_value(kPixRow, 4, b);
  std::snprintf(b, sizeof b, "%5u", static_cast<unsigned>(r.value));
  side_panel_value(kValueRow, 7, b);
  // Mean of the box rounded to tenths in integers: an 11x11 box summing 1234 gives (12340 + 60) /
  // 121 = 102, printed as 10.2.
  const long tenths = static_cast<long>((r.box_sum * 10 + r.box_area / 2) / r.box_area);
  std::snprintf(b, sizeof b, "%5ld.%1ld", tenths / 10, tenths % 10);
  side_panel_value(kAvgRow, 7, b);
  // Blanks the slow readouts so stale values never sit beside a new position.
  for (int row : {kNoiseRow, kMagRow, kDifMagRow, kSeeRow, kSepRow, kAngleRow}) side_panel_value(row, 7, "");
}

void slow_readouts() {
  const int size = settings().Cross_size;
  // Measured against the background box sum when B has set one, else against the raw box sum.
  const XHairReadout r = measure_xhair(g_x.x, g_x.y, size, g_x.background ? g_x.bg_sum : 0);
  side_panel_value(kNoiseRow, 7, fmt("%#7.1lf", r.noise));
  side_panel_value(kMagRow, 7, fmt("%#5.2f", r.mag));
  side_panel_value(kDifMagRow, 7, fmt("%#5.2f", r.dif_mag));
  char b[48];
  std::snprintf(b, sizeof b, "%#4.1lfx%4.1lf", r.seeing_x, r.seeing_y);
  side_panel_value(kSeeRow, 5, b);
  // Separation and angle run from the reference point to the second point if P set one, otherwise
  // to the cross-hair.
  const double to_x = g_x.second ? g_x.second_x : g_x.x, to_y = g_x.second ? g_x.second_y : g_x.y;
  // Pixel offsets are scaled per axis before distance and angle, as the two axes can have
  // different pixel sizes.
  const double dx = (to_x - g_x.ref_x) * g_x.scale_x, dy = (to_y - g_x.ref_y) * g_x.scale_y;
  side_panel_value(kSepRow, 6, separation_text(std::sqrt(dx * dx + dy * dy)));
  side_panel_value(kAngleRow, 6, fmt("%#6.2f", vector_angle(dx, dy)));
}

void draw_box_size() {
  char b[16];
  std::snprintf(b, sizeof b, "%2dx%2d", settings().Cross_size, settings().Cross_size);
  side_panel_value(kBoxRow, 9, b);
}

void after_move() {
  // Every move stores the position in settings so the next start_xhairs resumes there, then
  // redraws cursor, fast readouts and inset and restarts the pause timer.
  clamp_cross();
  settings().Cross_x = static_cast<int16_t>(g_x.x);
  settings().Cross_y = static_cast<int16_t>(g_x.y);
  erase_cursor();
  draw_cursor(screen_x(g_x.x), screen_y(g_x.y));
  fast_readouts();
  show_inset(false);
  g_x.moved = true;
  g_x.moved_tick = read_ticks();
}

// The centroid of the star in the box at the cross-hair, as measured in the
// box with its mean as background.
bool box_centroid(double& cx, double& cy) {
  const int size = settings().Cross_size;
  const MemBlock& b = current_image_block();
  const int half = size / 2;
  // The box is shifted, not shrunk, to stay inside the image: a cross-hair at column 2 with size
  // 11 reads columns 0 to 10.
  const int left = std::clamp(g_x.x - half, 0, std::max(b.width - size, 0));
  const int top = std::clamp(g_x.y - half, 0, std::max(b.lines - size, 0));
  // An image smaller than the box is read whole on that axis.
  const int w = std::min(size, static_cast<int>(b.width)), h = std::min(size, static_cast<int>(b.lines));
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) get_pixels(image_buffer().current_block, top + r, left, w, px.data() + r * w);
  double x = 0, y = 0;
  // Fails when no pixel exceeds the box mean; callers then leave their points as they were.
  if (!window_centroid(px.data(), w, h, x, y)) return false;
  // The centroid is relative to the box; adding its corner makes it an image coordinate.
  cx = left + x;
  cy = top + y;
  return true;
}

// ---- the inset ----

int inset_side() {
  const AdapterClass c = graphics_state().adapter;
  // The low-resolution adapter classes get the smaller inset.
  return c == AdapterClass::Cga || c == AdapterClass::Mcga ? kSmallInsetSide : kInsetSide;
}

// Screen placement of the inset and the screen pixels drawn per image pixel.
struct InsetGeometry {
  int left, top, side, zoom_x, zoom_y;
};
InsetGeometry inset_geometry() {
  const GraphicsState& gs = graphics_state();
  const int side = inset_side();
  // Pixels are drawn 2 wide and normally 2 tall; on CGA with rows already halved by the view they
  // are 1 tall.
  const int zy = gs.adapter == AdapterClass::Cga && current_view().reduce_y == 2 ? 1 : 2;
  const int w = side * 2, h = side * zy;
  // Placed left of the side panel with a 6-pixel gap, its bottom 3 pixels below the third text
  // line: side 40 and zoom 2 make an 80x80 square ending at panel_top + 3*(line_height+1) + 3.
  return {gs.panel_left - w - 6, gs.panel_top + 3 * (gs.line_height + 1) - h + 3, side, 2, zy};
}

int level_of(uint16_t v) {
  const ContrastState& c = contrast_state();
  const DisplayView& view = current_view();
  // A range below 1 becomes 1 so the division below is defined.
  const int32_t range = std::max<int32_t>(c.eff_range, 1);
  // Linear map of eff_back..eff_back+eff_range onto 0..max_level, clamped: back 100, range 400,
  // max_level 15 and v 300 give 200*15/400 = 7.
  int level = v <= c.eff_back ? 0 : static_cast<int>(std::min<int64_t>(int64_t{v - c.eff_back} * view.max_level / range, view.max_level));
  if (c.negative) level = view.max_level - level;
  // A dithered view has more levels than colours: the inset shows each
  // level's colour.
  const int colours = graphics_state().max_colour;
  // For example max_level 15 with 3 colours (15 is within 4*3+3) turns level 7 into 7*3/15 = 1.
  if (view.max_level > colours && colours > 0 && view.max_level <= 4 * colours + 3) level = level * colours / view.max_level;
  return level;
}

void erase_inset() {
  const InsetGeometry g = inset_geometry();
  hide_pointer();
  g::set_fill_style(0, 0);
  g::bar(g.left, g.top, g.left + g.side * g.zoom_x - 1, g.top + g.side * g.zoom_y - 1);
  show_pointer();
  // Marks the inset as undrawn so the next show_inset repaints it whole.
  g_x.inset_x = g_x.inset_y = -1;
}

// ---- zoom and crop ----

struct BoxState {
  // Box in image pixels: left and top are its first pixel, w and h its size.
  int left = 0, top = 0, w = 0, h = 0;
  int handle = 0;  // crop: 0 Center, 1 Lower, 2 Upper
  int drag = 0;    // crop mouse drag: 0 none, 1 centre, 2 upper corner, 3 lower corner
};
BoxState g_box;

void draw_box(bool marks) {
  // Right and bottom are one screen pixel before the position after the box, so the outline covers
  // exactly w by h image pixels at any view scale.
  toggle_box(screen_x(g_box.left), screen_y(g_box.top), screen_x(g_box.left + g_box.w) - 1,
             screen_y(g_box.top + g_box.h) - 1, marks, false);
}

void fit_box() {
  // Shrinks the box to the window first so the clamps below have a valid range, then slides it
  // inside.
  g_box.w = std::min(g_box.w, window_w());
  g_box.h = std::min(g_box.h, window_h());
  g_box.left = std::clamp(g_box.left, window_col0(), window_col0() + window_w() - g_box.w);
  g_box.top = std::clamp(g_box.top, window_row0(), window_row0() + window_h() - g_box.h);
}

const char* handle_name(int h) { return h == 1 ? "Lower " : h == 2 ? "Upper " : "Center"; }

void crop_panel() {
  char b[16];
  side_panel_value(kCropHotRow, 7, handle_name(g_box.handle));
  // Left and top shown 1-based, width and height as they are.
  std::snprintf(b, sizeof b, "%4d", g_box.left + 1);
  side_panel_value(kCropLeftRow, 7, b);
  std::snprintf(b, sizeof b, "%4d", g_box.top + 1);
  side_panel_value(kCropTopRow, 7, b);
  std::snprintf(b, sizeof b, "%4d", g_box.w);
  side_panel_value(kCropWidthRow, 7, b);
  std::snprintf(b, sizeof b, "%4d", g_box.h);
  side_panel_value(kCropHeightRow, 7, b);
}

void end_submode_panel(int last_row, int right) {
  // Restores whatever the cursor and any box outline covered, then blanks panel rows 0 to last_row
  // out to column right.
  erase_cursor();
  if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
  clear_side_panel(0, last_row, right);
}

}  // namespace

// ---- cross-hair ----

void start_xhairs() {
  Settings& s = settings();
  const ImageHeader& h = image_header();
  // Resets all cross-hair state, dropping any reference, second point and background from a
  // previous run.
  g_x = XHairState{};
  g_x.x = s.Cross_x;
  g_x.y = s.Cross_y;
  // A saved position outside the current window falls back to the window's centre.
  if (g_x.x < window_col0() || g_x.x >= window_col0() + window_w() || g_x.y < window_row0() ||
      g_x.y >= window_row0() + window_h()) {
    g_x.x = window_col0() + window_w() / 2;
    g_x.y = window_row0() + window_h() / 2;
  }
  // The box size must be odd within 3..31 so it centres on a pixel; anything else becomes 11.
  if (s.Cross_size < kSmallestBox || s.Cross_size > kLargestBox || s.Cross_size % 2 == 0) s.Cross_size = 11;
  const double denominator = h.focal_length * kArcsecPerMmInch;
  // Scales stay 0 when the focal length gives no positive denominator.
  g_x.scale_x = denominator > 0 ? h.x_pixel_size / denominator : 0;
  g_x.scale_y = denominator > 0 ? h.y_pixel_size / denominator : 0;
  // The reference starts at the cross-hair, so separation reads 0 until it moves.
  g_x.ref_x = g_x.x;
  g_x.ref_y = g_x.y;
  side_panel_text(kPixRow, "Pix:", "");
  side_panel_text(kValueRow, "Value :", "");
  side_panel_text(kAvgRow, "AvgVal:", "");
  side_panel_text(kNoiseRow, "Noise :", "");
  side_panel_text(kMagRow, "Mag.  :", "");
  side_panel_text(kDifMagRow, "DifMag:", "");
  side_panel_text(kSeeRow, "See.:", "");
  side_panel_text(kSepRow, "Sep. :", "");
  side_panel_text(kAngleRow, "Angle:", "");
  side_panel_text(kBoxRow, "Boxsize: ", "");
  draw_box_size();
  // after_move draws the cursor, readouts and inset; the forced show_inset then repaints the inset
  // whole.
  after_move();
  show_inset(true);
}

bool xhairs_step() {
  Settings& s = settings();
  const uint16_t code = menu_step(true);
  // No input: once the cross-hair has rested more than kSlowReadoutTicks ticks, the costlier
  // measurements run once, then the loop idles.
  if (code == gkey::kNone) {
    if (g_x.moved && read_ticks() - g_x.moved_tick > kSlowReadoutTicks) {
      g_x.moved = false;
      slow_readouts();
    }
    pc::idle();
    return false;
  }
  if (leave_code(code)) {
    // Leaving removes the inset and clears panel rows through the box size row.
    erase_inset();
    end_submode_panel(kBoxRow, kSidePanelRight);
    return true;
  }
  if (movement(code, g_x.x, g_x.y)) {
    after_move();
    return false;
  }
  // Enter and a mouse release do nothing and do not beep.
  if (code == gkey::kRelease || code == gkey::of_char('\r')) return false;
  double cx = 0, cy = 0;
  switch (upper(code)) {
    // S sets the reference at the cross-hair; C and P instead use the centroid of the box there,
    // as reference or second point, and change nothing when box_centroid fails.
    case 'S':
      g_x.ref_x = g_x.x;
      g_x.ref_y = g_x.y;
      g_x.second = false;
      break;
    case 'C':
      if (box_centroid(cx, cy)) {
        g_x.ref_x = cx;
        g_x.ref_y = cy;
        g_x.second = false;
      }
      break;
    case 'P':
      if (box_centroid(cx, cy)) {
        g_x.second = true;
        g_x.second_x = cx;
        g_x.second_y = cy;
      }
      break;
    case 'B':
      // B keeps the box under the cross-hair as background for the magnitudes.
      g_x.background = true;
      g_x.bg_x = g_x.x;
      g_x.bg_y = g_x.y;
      g_x.bg_sum = box_sum(g_x.x, g_x.y, s.Cross_size);
      break;
    case 'T':
      // T steps the box size by 2 and wraps past 31 to 3; the background sum is re-measured at its
      // own place so both sums cover the same area.
      s.Cross_size = static_cast<int16_t>(s.Cross_size + 2 > kLargestBox ? kSmallestBox : s.Cross_size + 2);
      if (g_x.background) g_x.bg_sum = box_sum(g_x.bg_x, g_x.bg_y, s.Cross_size);
      draw_box_size();
      fast_readouts();
      break;
    // These four keys scale the header's response_factor up or down by fixed ratios; magnitude_of
    // takes its logarithm, so each key shifts every magnitude by a constant amount.
    case '=': image_header().response_factor = static_cast<float>(image_header().response_factor * kTenthMagnitude); break;
    case '-': image_header().response_factor = static_cast<float>(image_header().response_factor / kTenthMagnitude); break;
    case '+':
      image_header().response_factor = static_cast<float>(image_header().response_factor * kHundredthMagnitude);
      break;
    case '_':
      image_header().response_factor = static_cast<float>(image_header().response_factor / kHundredthMagnitude);
      break;
    // Unknown keys beep and skip the readout refresh.
    default: beep(); return false;
  }
  // Every handled command refreshes the slow readouts at once.
  slow_readouts();
  return false;
}

void show_inset(bool force) {
  const InsetGeometry geo = inset_geometry();
  const MemBlock& b = current_image_block();
  // Images smaller than the inset shrink it to their own size.
  const int side = std::min({geo.side, static_cast<int>(b.width), static_cast<int>(b.lines)});
  // Window of pixels around the cross-hair, slid to stay inside the image.
  const int x0 = std::clamp(g_x.x - side / 2, 0, b.width - side);
  const int y0 = std::clamp(g_x.y - side / 2, 0, b.lines - side);
  // Redrawn whole when asked or when its window moved; the marker moves every time.
  const bool moved = force || x0 != g_x.inset_x || y0 != g_x.inset_y;
  g_x.inset_x = x0;
  g_x.inset_y = y0;
  hide_pointer();
  // Whole image rows are read, then only columns x0 to x0+side-1 are drawn.
  std::vector<uint16_t> row(static_cast<size_t>(b.width));
  for (int r = 0; r < side; ++r) {
    // Without a full redraw only rows 0 to 2 (under the column ticks), the old tick row and the
    // new cross-hair row are repainted, which erases the previous ticks.
    if (!moved && r > 2 && r != g_x.marker_row && r != g_x.y - y0) continue;
    get_pixels(image_buffer().current_block, y0 + r, 0, b.width, row.data());
    for (int c = 0; c < side; ++c) {
      // Each image pixel becomes a zoom_x by zoom_y bar in its display level.
      g::set_fill_style(1, level_of(row[x0 + c]));
      const int px = geo.left + c * geo.zoom_x, py = geo.top + r * geo.zoom_y;
      g::bar(px, py, px + geo.zoom_x - 1, py + geo.zoom_y - 1);
    }
  }
  // The row marker: a pair of lines at the cross-hair's column, one at its row.
  const int top = graphics_state().max_colour;
  // Top colour, or two below it while a stretch is active.
  g::set_color(contrast_state().stretch_active ? top - 2 : top);
  const int mx = geo.left + (g_x.x - x0) * geo.zoom_x, my = geo.top + (g_x.y - y0) * geo.zoom_y;
  // Two short ticks bracket the cross-hair's column at the top edge; a third marks its row at the
  // left edge.
  g::line(mx - 1, geo.top, mx - 1, geo.top + 2);
  g::line(mx + geo.zoom_x, geo.top, mx + geo.zoom_x, geo.top + 2);
  g::line(geo.left, my, geo.left + 2, my);
  g_x.marker_row = g_x.y - y0;
  show_pointer();
}

// ---- zoom ----

void start_zoom() {
  const Settings& s = settings();
  const CameraModel& m = current_model();
  const MemBlock& b = current_image_block();
  // The box is a quarter of the camera's first mode plus one pixel, or of the image when the model
  // has no modes: 768x512 gives 193x129.
  const int full_w = !m.modes.empty() ? m.modes[0].image_width : b.width;
  const int full_h = !m.modes.empty() ? m.modes[0].image_height : b.lines;
  g_box = BoxState{};
  g_box.w = full_w / 4 + 1;
  g_box.h = full_h / 4 + 1;
  // Last zoom position from settings, then fitted into the window.
  g_box.left = s.Zoom_x;
  g_box.top = s.Zoom_y;
  fit_box();
  draw_box(false);
}

bool zoom_step() {
  Settings& s = settings();
  const uint16_t code = menu_step(true);
  if (code == gkey::kNone) {
    pc::idle();
    return false;
  }
  if (leave_code(code)) {
    if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
    return true;
  }
  int x = g_box.left, y = g_box.top;
  // A mouse press or drag centres the box on the clicked pixel.
  if (code == gkey::kPress || code == gkey::kDrag) {
    movement(code, x, y);
    x -= g_box.w / 2;
    y -= g_box.h / 2;
  } else if (!movement(code, x, y)) {
    const char c = upper(code);
    // Z zooms by interpolation, R by replicating pixels; the box is erased first, the image is
    // redrawn only if the zoom reports success, and the sub-mode ends either way.
    if (c == 'Z' || c == 'R') {
      if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
      const bool done = c == 'Z' ? zoom_interpolated(g_box.left, g_box.top, g_box.w, g_box.h)
                                 : zoom_replicated(g_box.left, g_box.top, g_box.w, g_box.h);
      if (done) redraw_image_display();
      draw_mode_label();
      return true;
    }
    // A release arrives here because movement returns false for it; only other unknown codes beep.
    if (code != gkey::kRelease) beep();
    return false;
  }
  // The old outline goes before the box moves, since toggling restores the pixels saved at the old
  // place.
  if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
  g_box.left = x;
  g_box.top = y;
  fit_box();
  // Stored after fitting, so settings hold the fitted position.
  s.Zoom_x = static_cast<int16_t>(g_box.left);
  s.Zoom_y = static_cast<int16_t>(g_box.top);
  draw_box(false);
  return false;
}

// ---- crop ----

void start_crop() {
  const Settings& s = settings();
  g_box = BoxState{};
  // A saved size wider or taller than the window becomes half the window; either side is then
  // raised to at least kSmallestCrop.
  g_box.w = s.Crop_w > window_w() ? window_w() / 2 : s.Crop_w;
  g_box.h = s.Crop_h > window_h() ? window_h() / 2 : s.Crop_h;
  g_box.w = std::max(g_box.w, kSmallestCrop);
  g_box.h = std::max(g_box.h, kSmallestCrop);
  g_box.left = s.Crop_x;
  g_box.top = s.Crop_y;
  fit_box();
  draw_box(true);
  side_panel_text(kCropHotRow, "Hot   :", "");
  side_panel_text(kCropLeftRow, "Left  :", "");
  side_panel_text(kCropTopRow, "Top   :", "");
  side_panel_text(kCropWidthRow, "Width :", "");
  side_panel_text(kCropHeightRow, "Height:", "");
  crop_panel();
}

namespace {

// Moves the crop box's handle to (x, y) in image pixels.
void crop_to(int handle, int x, int y) {
  // Right and bottom are one past the box; the upper handle keeps them fixed.
  const int right = g_box.left + g_box.w, bottom = g_box.top + g_box.h;
  const int img_r = window_col0() + window_w(), img_b = window_row0() + window_h();
  switch (handle) {
    // Centre handle: moves the whole box, kept inside the window.
    case 0:
      g_box.left = x;
      g_box.top = y;
      fit_box();
      break;
    case 1:  // lower-right corner
      // Lower handle: x, y become the box's last pixel; left 100 and x 149 give width 50, never
      // below kSmallestCrop or past the window's right edge.
      g_box.w = std::clamp(x - g_box.left + 1, kSmallestCrop, img_r - g_box.left);
      g_box.h = std::clamp(y - g_box.top + 1, kSmallestCrop, img_b - g_box.top);
      break;
    case 2:  // upper-left corner
      // Upper handle: this corner moves while the opposite one stays, leaving at least
      // kSmallestCrop pixels each way.
      g_box.left = std::clamp(x, window_col0(), right - kSmallestCrop);
      g_box.top = std::clamp(y, window_row0(), bottom - kSmallestCrop);
      g_box.w = right - g_box.left;
      g_box.h = bottom - g_box.top;
      break;
    default: break;
  }
}

}  // namespace

bool crop_step() {
  Settings& s = settings();
  const uint16_t code = menu_step(true);
  if (code == gkey::kNone) {
    pc::idle();
    return false;
  }
  if (leave_code(code)) {
    end_submode_panel(kCropHeightRow, kCropPanelRight);
    return true;
  }
  const char c = upper(code);
  // C removes the overlays before cropping; crop gets bottom and right one past the box, and the
  // sub-mode ends whether or not it succeeds.
  if (c == 'C') {
    end_submode_panel(kCropHeightRow, kCropPanelRight);
    if (crop(g_box.top, g_box.left, g_box.top + g_box.h, g_box.left + g_box.w)) redraw_image_display();
    draw_mode_label();
    return true;
  }
  if (c == 'T') {
    // T cycles the keyboard handle through Center, Lower and Upper.
    g_box.handle = (g_box.handle + 1) % 3;
    crop_panel();
    return false;
  }
  int x = 0, y = 0;
  int handle = g_box.handle;
  // Mouse: a release ends any drag; a press picks what to drag and a drag keeps that choice.
  if (code == gkey::kPress || code == gkey::kDrag || code == gkey::kRelease) {
    if (code == gkey::kRelease) {
      g_box.drag = 0;
      return false;
    }
    movement(code, x, y);
    if (code == gkey::kPress) {
      // Near a corner mark: drag that corner; elsewhere: centre the box there.
      const DisplayView& v = current_view();
      // Slack around a corner in image pixels, scaled by the view's reduction over its expansion
      // and at least 2: reduce 2 and expand 1 give 20.
      const int slack = std::max(10 * v.reduce_x / std::max(v.expand_x, 1), 2);
      // Within slack of the box's first pixel sets drag 3, of its last pixel drag 2, anywhere else
      // drag 1.
      if (std::abs(x - g_box.left) <= slack && std::abs(y - g_box.top) <= slack) g_box.drag = 3;
      else if (std::abs(x - (g_box.left + g_box.w - 1)) <= slack && std::abs(y - (g_box.top + g_box.h - 1)) <= slack)
        g_box.drag = 2;
      else g_box.drag = 1;
    }
    // Drag 3 moves the upper-left corner, drag 2 the lower-right, drag 1 centres the box on the
    // pointer.
    handle = g_box.drag == 3 ? 2 : g_box.drag == 2 ? 1 : 0;
    if (handle == 0) {
      x -= g_box.w / 2;
      y -= g_box.h / 2;
    }
  } else {
    // Keys move the current handle's pixel: the last pixel for Lower, the first for Center and
    // Upper.
    x = handle == 1 ? g_box.left + g_box.w - 1 : g_box.left;
    y = handle == 1 ? g_box.top + g_box.h - 1 : g_box.top;
    if (!movement(code, x, y)) {
      // Enter is ignored without a beep.
      if (code != gkey::of_char('\r')) beep();
      return false;
    }
  }
  // The outline is removed before the box changes; the new box is saved to settings, redrawn with
  // its corner marks and shown in the panel.
  if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
  crop_to(handle, x, y);
  s.Crop_x = static_cast<int16_t>(g_box.left);
  s.Crop_y = static_cast<int16_t>(g_box.top);
  s.Crop_w = static_cast<int16_t>(g_box.w);
  s.Crop_h = static_cast<int16_t>(g_box.h);
  draw_box(true);
  crop_panel();
  return false;
}

bool confirm_replace() {
  // Box 30 digit widths wide and two text lines tall.
  const int w = 30 * g::text_width("0"), h = 2 * graphics_state().line_height;
  // Centred across the screen and, vertically, within its upper half.
  const int x1 = (g::max_x() + 1 - w) / 2, y1 = ((g::max_y() + 1) / 2 - h) / 2;
  hide_pointer();
  // The screen under the box is saved so it can be put back after the answer.
  g::SavedImage under = g::get_image(x1, y1, x1 + w, y1 + h);
  g::set_fill_style(0, 0);
  g::bar(x1, y1, x1 + w, y1 + h);
  g::set_color(graphics_state().max_colour);
  g::rectangle(x1, y1, x1 + w, y1 + h);
  g::out_text_xy(x1 + 4, y1 + h / 4, "Replace unsaved data (Y/N)?_");
  show_pointer();
  pc::Keyboard& kb = pc::keyboard();
  while (!kb.key_available()) pc::idle();
  const uint16_t key = kb.read_key();
  const char ch = static_cast<char>(key & 0xFF);
  hide_pointer();
  g::put_image(x1, y1, under);
  show_pointer();
  // Y or y is yes; any other key is no.
  return ch == 'Y' || ch == 'y';
}

}  // namespace tarvek
