// One step of the image display's keys, and the note line of the focus screen.
#include <cctype>
#include <string>

#include "core/image_buffer.h"
#include "core/program.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "ui/mouse.h"
#include "core/settings.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/speaker.h"
#include "process/flip.h"
#include "process/statistics.h"

namespace tarvek {

namespace {

constexpr int kBellHz = 800;
constexpr int kBellMs = 120;
constexpr int kNarrowScreen = 639;
constexpr size_t kNarrowNoteChars = 40;
constexpr int kNarrowNoteEnd = 315;
constexpr int kWideNoteEnd = 632;

void ring_bell() { pc::speaker().tone(kBellHz, kBellMs); }

bool image_processable() { return refuse_colour_image(false); }

// The arrow keys stretch the palette ramp; the display then no longer
// follows automatic contrast.
void stretch_key(uint16_t key, bool refresh_label) {
  adjust_stretch(key, refresh_label);
  contrast_state().auto_contrast = false;
}

bool redraw_after(bool changed) {
  hide_pointer();
  bool ok = changed && redraw_image_display();
  show_pointer();
  return ok;
}

// A Display menu command (an upper-case letter). True asks to leave.
bool display_command(char c) {
  Settings& ds = settings();
  switch (c) {
    case 'Q': return true;
    case 'X':
    case 'Z':
    case 'R':
    case 'C':
      // The cross-hair, zoom and crop sub-modes come with the image viewer.
      ring_bell();
      return false;
    case 'S':
      if (!image_processable()) return false;
      ds.Smoothing = !ds.Smoothing;
      return !redraw_after(true);
    case 'N':
      if (!image_processable()) return false;
      ds.Negative = !ds.Negative;
      return !redraw_after(true);
    case 'H': redraw_after(flip_horizontal()); return false;
    case 'V': redraw_after(flip_vertical()); return false;
    default: return false;
  }
}

// Photo mode: Esc leaves, the arrow keys change the palette, a click leaves.
bool photo_key(uint16_t code) {
  if (code == gkey::kEscCode || code == gkey::kRelease) return true;
  if (code == gkey::kNone || code >= gkey::kChar) return false;
  const uint16_t key = static_cast<uint16_t>(code << 8);
  if (contrast_state().stretch_active)
    stretch_key(key, false);
  else if (showing_own_palette())
    adjust_photo_gain(key);
  return false;
}

// The framed display: the menu's letters, and the arrow keys on the palette.
bool menu_key(uint16_t code) {
  if (code == gkey::kEscCode) return true;
  if (code == gkey::kNone || code >= gkey::kPress) return false;
  if (code >= gkey::kChar) {
    const char ch = static_cast<char>(code - gkey::kChar);
    if (std::isalpha(static_cast<unsigned char>(ch)))
      return display_command(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    return false;
  }
  if (contrast_state().stretch_active) {
    hide_pointer();
    stretch_key(static_cast<uint16_t>(code << 8), true);
    show_pointer();
  }
  return false;
}

}  // namespace

bool handle_display_keys() {
  const uint16_t code = menu_step(true);
  if (code == gkey::kNone) {
    pc::idle();
    return false;
  }
  const bool leave = settings().Photo_mode ? photo_key(code) : menu_key(code);
  if (leave) {
    hide_menu();
    // The header keeps the contrast the image was last seen with.
    image_header().background = contrast_state().shown_back;
    image_header().range = contrast_state().shown_range;
  }
  return leave;
}

void draw_focus_note(const std::string* focus_note) {
  namespace g = pc::graphics;
  hide_pointer();
  const int width = g::max_x() + 1;
  g::set_fill_style(0, 0);
  g::bar(0, 0, width - 1, graphics_state().line_height - 1);
  std::string text;
  if (focus_note)
    text = *focus_note;
  else if (image_state().image_present)
    text = image_header().note;
  if (!text.empty()) {
    g::set_color(graphics_state().max_colour);
    if (width < kNarrowScreen) {
      if (text.size() > kNarrowNoteChars) text.resize(kNarrowNoteChars);
      int x = kNarrowNoteEnd - g::text_width(text);
      g::out_text_xy(x < 0 ? 0 : x, 0, text);
    } else {
      int x = kWideNoteEnd - g::text_width(text);
      g::out_text_xy(x < 0 ? 0 : x, 0, text);
    }
  }
  show_pointer();
}

}  // namespace tarvek
