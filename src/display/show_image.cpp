// The image screen: the whole display of the current image for a purpose,
// with its frame, label panel and menu bar.
#include <cstdio>
#include <string>

#include "core/image_buffer.h"
#include "core/program.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "ui/menu.h"
#include "ui/mouse.h"
#include "core/settings.h"
#include "pc/clock.h"
#include "pc/graphics.h"

namespace tarvek {

namespace g = pc::graphics;

namespace {

// Widths and offsets in pixels from the panel's left edge.
constexpr int kContrastLabelWidth = 104;
constexpr int kModeLabelStart = 106;
constexpr int kModeLabelEnd = 185;
// The title is drawn this far above the frame, and only when the view starts lower than that.
constexpr int kTitleGap = 11;
constexpr int kFrameBlinkMs = 30;
// Panel rows 3 and 4 start right of an 8-character label column.
constexpr int kPanelTextColumn = 8 * 8;

int line_step() { return graphics_state().line_height + 1; }

void clear_box(int x1, int y1, int x2, int y2) {
  g::set_fill_style(0, 0);
  g::set_background(0);
  g::bar(x1, y1, x2, y2);
}

void panel_line(int x, int line, const std::string& text) {
  g::set_color(graphics_state().max_colour);
  // Lines begin one pixel below the panel top and are line_step apart.
  g::out_text_xy(x, graphics_state().panel_top + 1 + line * line_step(), text);
}

}  // namespace

void draw_contrast_label() {
  const GraphicsState& gs = graphics_state();
  const ContrastState& c = contrast_state();
  hide_pointer();
  clear_box(gs.panel_left, gs.panel_top, gs.panel_left + kContrastLabelWidth - 1, gs.panel_top + 3 * line_step() - 1);
  char back[32], range[32];
  // Shows shown_back and shown_range, which adjust_stretch makes differ from back and range while
  // stretching.
  std::snprintf(back, sizeof back, "Back :%5ld", static_cast<long>(c.shown_back));
  std::snprintf(range, sizeof range, "Range:%5ld", static_cast<long>(c.shown_range));
  panel_line(gs.panel_left + 2, 0, c.auto_contrast ? "AutoContrast" : "Contrast");
  panel_line(gs.panel_left + 2, 1, back);
  panel_line(gs.panel_left + 2, 2, range);
  show_pointer();
}

void draw_mode_label() {
  const GraphicsState& gs = graphics_state();
  const ContrastState& c = contrast_state();
  const DisplayView& v = current_view();
  hide_pointer();
  clear_box(gs.panel_left + kModeLabelStart, gs.panel_top, gs.panel_left + kModeLabelEnd,
            gs.panel_top + 3 * line_step() - 1);
  char scale[32];
  // Expansion takes precedence over reduction in the label.
  if (v.expand_x > 1 || v.expand_y > 1)
    std::snprintf(scale, sizeof scale, "Dither %dx%d", v.expand_x, v.expand_y);
  else if (v.reduce_x == 1 && v.reduce_y == 1)
    std::snprintf(scale, sizeof scale, "Shown 1:1");
  else
    std::snprintf(scale, sizeof scale, "Reduce %dx%d", v.reduce_x, v.reduce_y);
  const int x = gs.panel_left + kModeLabelStart;
  panel_line(x, 0, c.smooth ? "Smoothed" : "Unsmoothed");
  panel_line(x, 1, c.negative ? "Negative" : "Positive");
  panel_line(x, 2, scale);
  show_pointer();
}

void draw_label_panel() {
  const GraphicsState& gs = graphics_state();
  hide_pointer();
  // The frame lies one pixel outside the panel on every side and is three text lines tall.
  const int x1 = gs.panel_left - 1, y1 = gs.panel_top - 1;
  const int x2 = gs.panel_left + gs.panel_width, y2 = gs.panel_top + 3 * line_step();
  clear_box(x1, y1, x2, y2);
  g::set_color(gs.max_colour);
  g::rectangle(x1, y1, x2, y2);
  show_pointer();
  draw_contrast_label();
  draw_mode_label();
}

void draw_panel_text(int row, const std::string& text) {
  const GraphicsState& gs = graphics_state();
  const int x = gs.panel_left + kPanelTextColumn;
  const int line = row;  // rows 0 to 2 are the contrast and mode labels
  hide_pointer();
  clear_box(x, gs.panel_top + 1 + line * line_step(), gs.panel_left + gs.panel_width - 1,
            gs.panel_top + (line + 1) * line_step());
  panel_line(x, line, text);
  show_pointer();
}

void draw_image_frame(bool blink, bool titled) {
  const DisplayView& v = current_view();
  const GraphicsState& gs = graphics_state();
  hide_pointer();
  // Drawing the frame black and waiting 30 ms before drawing it bright makes it flash.
  if (blink) {
    g::set_color(0);
    g::rectangle(v.left - 1, v.top - 1, v.left + v.width, v.top + v.height);
    pc::clock().sleep_ms(kFrameBlinkMs);
  }
  g::set_color(gs.max_colour);
  g::rectangle(v.left - 1, v.top - 1, v.left + v.width, v.top + v.height);
  if (titled && v.top > kTitleGap) {
    const std::string& name = image_state().image_name;
    g::out_text_xy(v.left + (v.width - g::text_width(name)) / 2, v.top - kTitleGap, name);
  }
  show_pointer();
}

void erase_image_frame() {
  const DisplayView& v = current_view();
  hide_pointer();
  g::set_color(0);
  g::rectangle(v.left - 1, v.top - 1, v.left + v.width, v.top + v.height);
  // The title band is cleared across the whole screen width, since the title's width is not
  // stored.
  if (v.top > kTitleGap) clear_box(0, v.top - kTitleGap, g::max_x(), v.top - kTitleGap + graphics_state().line_height - 1);
  show_pointer();
}

void show_display_menu() { show_menu(menu_kind::kDisplay); }

bool show_image(int purpose_code, int min_range) {
  const MemBlock& image = current_image_block();
  SourceWindow& w = current_window();
  // The window starts as the whole current image; clip_window then narrows it for the purpose.
  w = SourceWindow{};
  w.buffer = image_buffer().current_block;
  w.width = image.width;
  w.height = image.lines;
  clip_window(purpose_code);
  if (!prepare_view(purpose_code)) return false;
  if (contrast_state().auto_contrast) {
    auto_contrast(min_range);
    // prepare_view computed the scale from the stored contrast, so it is computed again after
    // auto_contrast.
    compute_scale();
  }
  hide_pointer();
  // Photo mode shows only the pixels, with no frame, panel or menu.
  if (purpose_code == purpose::kImage && settings().Photo_mode) {
    draw_all_lines();
    show_pointer();
    return true;
  }
  draw_image_frame(false, purpose_code == purpose::kImage);
  draw_label_panel();
  draw_all_lines();
  if (purpose_code == purpose::kImage) show_display_menu();
  show_pointer();
  return true;
}

bool redraw_image_display() {
  if (!init_graphics(purpose::kImage)) return false;
  // 16 is the smallest range auto_contrast may choose here.
  return show_image(purpose::kImage, 16);
}

bool display_current_image() {
  const MemBlock& image = current_image_block();
  // An empty block or one with no width or lines is refused before the screen changes.
  if (image.width <= 0 || image.lines <= 0 || image.kind == BlockKind::Empty) return false;
  if (!init_graphics(purpose::kImage)) return false;
  // The mode changes only once graphics started.
  program_mode() = ProgramMode::Display;
  return show_image(purpose::kImage, 16);
}

}  // namespace tarvek
