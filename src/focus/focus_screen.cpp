/*
 * Draws and updates the focus screen in graphics mode: a side panel of labels and peak readouts, a
 * large peak figure beside the menu bar, a status line at the bottom left, the planet window
 * outline and a centred pop-up box for keys and numbers. Two file-level values record what is on
 * screen: g_shown holds the image rectangle last drawn, so a frame of another size can be blanked
 * first, and g_planet_box says whether the planet outline is toggled on. Most drawing is bracketed
 * by hide_pointer/show_pointer and by hold_menu_list(true)/(false). The contrast box writes its
 * answers into the settings and copies them into the contrast state.
 */
#include "focus/focus_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "camera/exposure_request.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "display/viewer.h"
#include "focus/focus.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "ui/mouse.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

constexpr int kBellHz = 800, kBellMs = 120;
// Side panel rows (text lines).
constexpr int kFrameRow = 4, kUpdateRow = 5, kPeakRow = 7, kXRow = 8, kYRow = 9;
constexpr int kHandleRow = 11, kPlanetFirstRow = 12;
constexpr int kLabelChars = 7;
// The large peak readout, right of the menu bar.
constexpr int kLargePeakX = 124, kLargePeakY = 2;
// Width in characters blanked behind the large peak figure: 12 * 8 = 96 pixels, so x 124 to 220
// unless the image view starts sooner.
constexpr int kDigitsBoxChars = 12;
// The pop-up box is 30 characters wide, 240 pixels at the 8 pixels per character that open_box
// assumes.
constexpr int kBoxChars = 30;

// Screen rectangle of the image last drawn; a width of 0 means no image is recorded.
struct ShownArea {
  int left = 0, top = 0, width = 0, height = 0;
};
ShownArea g_shown;
bool g_planet_box = false;

// Out-of-range modes are clamped to the nearest name instead of indexing past the table: 7 shows
// "Spot", -1 shows "Full".
const char* frame_name(int mode) {
  static const char* const kNames[] = {"Full", "Planet", "Dim", "Spot"};
  return kNames[std::clamp(mode, 0, 3)];
}
const char* update_name(int mode) {
  static const char* const kNames[] = {"Auto", "Manual", "Turbo"};
  return kNames[std::clamp(mode, 0, 2)];
}
// The two shorter names are padded to six characters, the length of "Center".
const char* handle_name(PlanetHandle h) {
  switch (h) {
    case PlanetHandle::Lower: return "Lower ";
    case PlanetHandle::Upper: return "Upper ";
    default: return "Center";
  }
}

// Formats one integer into a 32-byte buffer; snprintf truncates anything longer.
std::string fmt(const char* f, int v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Top of the status line: one text line above the bottom edge.
int status_y() { return g::max_y() - graphics_state().line_height; }

void beep() { pc::speaker().tone(kBellHz, kBellMs); }

// The middle of the screen: a box of kBoxChars characters by two lines.
struct Box {
  int x1, y1, x2, y2;
  g::SavedImage under;
};
// Centres a box three line heights tall and saves the pixels beneath it; e.g. on a 640x480 screen
// with 16-pixel lines, w = 240, h = 48, x1 = (640 - 240) / 2 = 200, y1 = (480 - 48) / 2 = 216. The
// pointer stays hidden until close_box, so each open_box needs a matching close_box.
Box open_box() {
  const int w = kBoxChars * 8, h = 3 * graphics_state().line_height;
  Box b{};
  b.x1 = (g::max_x() + 1 - w) / 2;
  b.y1 = (g::max_y() + 1 - h) / 2;
  b.x2 = b.x1 + w;
  b.y2 = b.y1 + h;
  hide_pointer();
  b.under = g::get_image(b.x1, b.y1, b.x2, b.y2);
  return b;
}
// Blanks the whole box and redraws its border before writing, so each call replaces the previous
// text; the text sits one line height down and 4 pixels in.
void box_text(const Box& b, const std::string& text) {
  g::set_fill_style(0, 0);
  g::bar(b.x1, b.y1, b.x2, b.y2);
  g::set_color(graphics_state().max_colour);
  g::rectangle(b.x1, b.y1, b.x2, b.y2);
  g::out_text_xy(b.x1 + 4, b.y1 + graphics_state().line_height, text);
}
void close_box(const Box& b) {
  g::put_image(b.x1, b.y1, b.under);
  show_pointer();
}

// Blocks, calling pc::idle between polls, until a key arrives.
uint16_t wait_key() {
  pc::Keyboard& kb = pc::keyboard();
  while (!kb.key_available()) pc::idle();
  return kb.read_key();
}

// Up to five digits behind a prompt; the old value on Esc or nothing typed,
// the nearer limit outside lo..hi.
int32_t read_number(const Box& b, const std::string& prompt, int32_t old, int32_t lo, int32_t hi) {
  std::string digits;
  for (;;) {
    // The prompt is redrawn after every key, with "_" standing for the cursor.
    box_text(b, prompt + digits + "_");
    const uint16_t key = wait_key();
    // Only the low byte is used as the character; Enter, Tab, Esc and Backspace are compared as
    // full key codes.
    const char ch = static_cast<char>(key & 0xFF);
    if (key == pc::key::kEnter || key == pc::key::kTab || key == pc::key::kEsc) {
      if (key == pc::key::kEsc || digits.empty()) return old;
      // At most five digits, so stoi cannot overflow; clamping to lo = 16 turns "5" into 16, and
      // hi = 65535 turns "99999" into 65535.
      return std::clamp<int32_t>(std::stoi(digits), lo, hi);
    }
    if (key == pc::key::kBackspace) {
      if (!digits.empty()) digits.pop_back();
    } else if (std::isdigit(static_cast<unsigned char>(ch)) && digits.size() < 5) {
      digits += ch;
    } else {
      // A sixth digit or any other key only beeps.
      beep();
    }
  }
}

}  // namespace

// The text is also stored in the focus state so focus_show_frame can repaint it; the left half of
// the bottom line is blanked first so a shorter message leaves no tail of the old one.
void focus_status(const std::string& text) {
  FocusState& f = focus_state();
  f.status = text;
  hide_pointer();
  g::set_fill_style(0, 0);
  g::bar(0, status_y(), g::max_x() / 2, g::max_y());
  g::set_color(graphics_state().max_colour);
  g::out_text_xy(1, status_y(), text);
  show_pointer();
}

// draw_focus_note gets the address of a static string, which stays valid after this call returns;
// each call overwrites it, then the peak readout is redrawn.
void focus_note(const std::string& text) {
  static std::string note;
  note = text;
  hold_menu_list(true);
  draw_focus_note(&note);
  focus_draw_peak();
  hold_menu_list(false);
}

void focus_draw_labels() {
  const FocusState& f = focus_state();
  hold_menu_list(true);
  side_panel_text(kFrameRow, "Frame: ", frame_name(f.frame_mode));
  side_panel_text(kUpdateRow, "Update:", update_name(f.update_mode));
  side_panel_text(kPeakRow, "Peak: ", "");
  side_panel_text(kXRow, "   X: ", "");
  side_panel_text(kYRow, "   Y: ", "");
  // Rows 11 to 15 are cleared every time and refilled only in planet mode once placing has begun;
  // left and top are shown 1-based, width and height as they are.
  clear_side_panel(kHandleRow, kPlanetFirstRow + 3);
  if (f.frame_mode == focus_frame::kPlanet && f.frame_stage >= focus_stage::kPlacing) {
    side_panel_text(kHandleRow, "Hot   :", handle_name(f.handle));
    side_panel_text(kPlanetFirstRow, "Left  :", fmt("%4d", f.planet.left + 1));
    side_panel_text(kPlanetFirstRow + 1, "Top   :", fmt("%4d", f.planet.top + 1));
    side_panel_text(kPlanetFirstRow + 2, "Width :", fmt("%4d", f.planet.width));
    side_panel_text(kPlanetFirstRow + 3, "Height:", fmt("%4d", f.planet.height));
  }
  // The hold flag uses the row just above the handle row.
  if (f.star_hold) side_panel_text(kHandleRow - 1, "Hold  :", "On");
  else clear_side_panel(kHandleRow - 1, kHandleRow - 1);
  focus_draw_peak();
  hold_menu_list(false);
}

void focus_draw_peak() {
  const FocusState& f = focus_state();
  // Nothing is drawn until the focus step reaches 1; the peak position is shown 1-based.
  if (f.step < 1) return;
  side_panel_value(kPeakRow, 6, fmt("%5u", f.peak));
  side_panel_value(kXRow, 6, fmt("%5d", f.peak_x + 1));
  side_panel_value(kYRow, 6, fmt("%5d", f.peak_y + 1));
  hide_pointer();
  g::set_fill_style(0, 0);
  const int right = kLargePeakX + kDigitsBoxChars * 8;
  // The blanked strip stops 2 pixels short of the image view, so a view starting at x 200 limits
  // it to x 198 and the image is not erased.
  g::bar(kLargePeakX, kLargePeakY, std::min(right, current_view().left - 2), kLargePeakY + 24);
  show_pointer();
  draw_large_text(kLargePeakX, kLargePeakY, fmt("%u", f.peak), graphics_state().max_colour);
}

void focus_setup_screen() {
  hide_pointer();
  g::set_background(0);
  g::clear_device();
  forget_overlays();
  // The screen was just cleared, so both records are reset to match it.
  g_shown = {};
  g_planet_box = false;
  show_pointer();
  show_menu(menu_kind::kFocus);
  focus_draw_labels();
}

void focus_clear_image_area() {
  focus_erase_planet_box();
  if (g_shown.width <= 0) return;
  hide_pointer();
  g::set_fill_style(0, 0);
  // The blanked rectangle reaches one pixel above and left of the recorded area; g_shown is then
  // zeroed, so a second call only erases the planet box.
  g::bar(g_shown.left - 1, g_shown.top - 1, g_shown.left + g_shown.width, g_shown.top + g_shown.height);
  show_pointer();
  g_shown = {};
}

void focus_show_frame() {
  hold_menu_list(true);
  focus_erase_planet_box();
  const ShownArea before = g_shown;
  // Work out the new view without drawing, to blank a larger old one first.
  SourceWindow& w = current_window();
  const MemBlock& b = current_image_block();
  // Only a size change forces the blank; a frame of the same size is drawn straight over the old
  // one.
  if (before.width > 0 && (w.width != b.width || w.height != b.lines)) focus_clear_image_area();
  show_image(purpose::kFocus, 16);
  const DisplayView& v = current_view();
  g_shown = {v.left, v.top, v.width, v.height};
  redraw_menu_bar();
  focus_draw_labels();
  if (!focus_state().status.empty()) focus_status(focus_state().status);
  hold_menu_list(false);
}

bool focus_begin_progressive() {
  const MemBlock& b = current_image_block();
  const ReadoutWindow& rw = readout_window();
  // Split-row modes are put together only after the last row.
  if (b.width != rw.columns || b.lines != rw.rows) return false;
  hold_menu_list(true);
  focus_erase_planet_box();
  SourceWindow& w = current_window();
  const bool resized = g_shown.width > 0 && (w.width != b.width || w.height != b.lines);
  if (resized) focus_clear_image_area();
  // The source window is reset to cover the whole current block before clipping and laying out the
  // view; false when prepare_view fails.
  w = SourceWindow{};
  w.buffer = image_buffer().current_block;
  w.width = b.width;
  w.height = b.lines;
  clip_window(purpose::kFocus);
  const bool ok = prepare_view(purpose::kFocus);
  if (ok) compute_scale();
  hold_menu_list(false);
  return ok;
}

void focus_draw_progressive(int rows_read) {
  const DisplayView& v = current_view();
  const int group = std::max(v.reduce_y, 1);
  if (rows_read % group != 0) return;
  hold_menu_list(true);
  hide_pointer();
  int count = 0;
  const int d = build_line(rows_read / group - 1, count);
  // A negative result from build_line puts nothing.
  if (d >= 0) put_line(d, count);
  show_pointer();
  hold_menu_list(false);
}

void focus_draw_planet_box() {
  const FocusState& f = focus_state();
  // Drawn only while placing and only once; later calls do nothing until focus_erase_planet_box
  // clears the flag.
  if (g_planet_box || f.frame_stage != focus_stage::kPlacing) return;
  toggle_box(image_to_screen_x(f.planet.left), image_to_screen_y(f.planet.top),
             image_to_screen_x(f.planet.left + f.planet.width) - 1, image_to_screen_y(f.planet.top + f.planet.height) - 1,
             true, false);
  g_planet_box = true;
}

void focus_erase_planet_box() {
  if (!g_planet_box) return;
  // The outline is toggled off only if box_drawn reports one, but the flag is cleared either way.
  if (box_drawn()) toggle_box(0, 0, 0, 0, false, false);
  g_planet_box = false;
}

bool focus_contrast_box() {
  Settings& s = settings();
  const bool old_auto = s.Auto_contrast != 0;
  const int32_t old_back = s.Contrast_background, old_range = s.Contrast_range;
  Box b = open_box();
  box_text(b, "Contrast Auto/Manual (A/M)?_");
  const uint16_t key = wait_key();
  const char ch = static_cast<char>(key & 0xFF);
  // Esc at the first question returns false with the settings untouched.
  if (key == pc::key::kEsc) {
    close_box(b);
    return false;
  }
  if (ch == 'A' || ch == 'a') {
    s.Auto_contrast = 1;
  } else {
    s.Auto_contrast = 0;
    s.Contrast_background = read_number(b, "Enter Back:", old_back, 0, 65535);
    s.Contrast_range = read_number(b, "Enter Range:", old_range, 16, 65535);
  }
  close_box(b);
  // Changed is judged against the values saved before the box opened; in auto mode background and
  // range keep their old settings.
  const bool changed = (s.Auto_contrast != 0) != old_auto || s.Contrast_background != old_back ||
                       s.Contrast_range != old_range;
  if (changed) {
    ContrastState& c = contrast_state();
    c.auto_contrast = s.Auto_contrast != 0;
    // The requested, shown and effective values are all set to the same setting.
    c.back = c.shown_back = c.eff_back = s.Contrast_background;
    c.range = c.shown_range = c.eff_range = s.Contrast_range;
    draw_contrast_label();
  }
  return changed;
}

CameraError wheel_cover(bool uncover) {
  const CameraError e = filter_cover(uncover);
  // The wheel has told the user of its own failure; only the missing link
  // is left to the caller.
  return e == err::kNoError || e == err::kNeedsCamera ? e : err::kSilent;
}

CameraError focus_cover_prompt(bool uncover) {
  // A wheel or vane with a dark position stands in for the cover.
  if (filter_has_dark_position()) {
    focus_status(uncover ? "Reopening Filter Wheel" : "Setting Filter Wheel for Dark Frame");
    return wheel_cover(uncover);
  }
  focus_status(uncover ? "Uncover the Telescope and Hit any Key" : "Cover Scope and Hit Space (ESC skips)");
  beep();
  const uint16_t key = wait_key();
  // Only covering can be skipped: Esc returns kUserAbort without marking the telescope covered,
  // any other key counts as done, and when uncovering every key is accepted.
  if (!uncover && key == pc::key::kEsc) return err::kUserAbort;
  set_telescope_covered(!uncover);
  return err::kNoError;
}

}  // namespace tarvek
