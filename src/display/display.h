// The image display: adapter classes and graphics mode, the mapping of 16-bit
// pixels to display levels, the palettes, the layout of the image on each
// adapter, and the line writers that put each line of levels into video memory.
#pragma once
#include "core/palette.h"
#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

// What a screen shows the image for.
namespace purpose {
constexpr int kImage = 0;     // image display, slide shows, geometric transforms
constexpr int kFocus = 1;     // focus and grab screens
constexpr int kGuide = 2;     // tracking and Track and Accumulate
constexpr int kTracking = 6;  // tracking screens that draw their own overlays
constexpr int kAo = 7;        // adaptive-optics screen
constexpr int kEyepiece = 9;  // eyepiece screen
}  // namespace purpose

enum class AdapterClass : int16_t { None = 0, Cga = 1, Ega = 2, Mcga = 3, Vga = 4, Vesa = 5 };

struct GraphicsState {
  int driver = 0;
  int mode = 0;
  AdapterClass adapter = AdapterClass::None;
  AdapterClass saved_adapter = AdapterClass::None;
  bool graphics_on = false;
  bool detect_failed = false;
  int last_result = 0;
  uint16_t vesa_mode = 0;
  int svga_mode = 0;
  int granularity_kb = 64;
  int bank_step = 1;
  int bytes_per_line = 640;
  int max_colour = 15;
  int line_height = 8;
  int vga256_driver = -1;
  int svga256_driver = -1;
  bool photo_fit = false;
  int purpose = 0;
  // Panel geometry of the current layout.
  int panel_left = 0;
  int panel_top = 0;
  int panel_width = 192;
};
GraphicsState& graphics_state();

struct ContrastState {
  int32_t shown_back = 0, shown_range = 0;
  int32_t back = 0, range = 0;
  int32_t eff_back = 0, eff_range = 0;
  bool auto_contrast = false;
  bool smooth = false;
  bool negative = false;
  bool use_standard_palette = true;
  double aspect = 1.0;
  bool rgb_to_grey = false;
  bool stretch_active = false;
  int stretch_lo = 64;
  int stretch_hi = 127;
};
ContrastState& contrast_state();

struct DisplayView {
  int top = 0, left = 0;
  int width = 0, height = 0;
  int expand_x = 1, expand_y = 1;
  int reduce_x = 1, reduce_y = 1;
  int max_level = 250;
  int32_t scale = 65536;
};
DisplayView& display_view(int index);
int& current_view_index();
inline DisplayView& current_view() { return display_view(current_view_index()); }

struct SourceWindow {
  int row0 = 0, col0 = 0;
  int width = 0, height = 0;
  int buffer = 1;
  bool mark_rows = false;
};
SourceWindow& source_window(int index);
int& current_window_index();
inline SourceWindow& current_window() { return source_window(current_window_index()); }

// The line buffer: image values in, display levels out (level in the low byte).
std::vector<uint16_t>& line_buffer();

// Colour tables loaded from a colour table file, by adapter class (count 0:
// none). EGA tables hold EGA colour codes in the first byte of each entry.
struct ColourTable {
  int count = 0;
  uint8_t rgb[256][3] = {};
};
struct ColourTables {
  ColourTable ega, mcga, vga, xvga;
};
ColourTables& colour_tables();

// The own palette of an RGB image (colour kind 2): its pixel values are
// indexes into it. The image loader fills it; grey holds each entry's grey
// equivalent, used where the image is shown without its palette.
struct RgbPalette {
  bool present = false;
  uint8_t rgb[256][3] = {};
  uint8_t grey[256] = {};
};
RgbPalette& image_rgb_palette();
// True when the image display shows the RGB image with its own palette.
bool showing_own_palette();
void set_photo_palette();
void adjust_photo_gain(uint16_t key);

// Start-up and mode.
void register_drivers();
bool detect_adapter();
bool probe_vesa(int width, int height);
bool init_graphics(int purpose);
void close_graphics();
bool graphics_active();
void graphics_error(int code);
void clear_display_state();
// Screen size of the current mode.
int screen_width();
int screen_height();

// Layout and line writers.
void layout_view(int purpose);
void clip_window(int purpose);
void put_line(int row, int count);
// The palette buffer's write to the hardware.
void write_dac(int count);

// Mapping.
bool show_image(int purpose, int min_range);
bool prepare_view(int purpose);
void auto_contrast(int min_range);
void compute_scale();
// Builds display row `row`; returns the display row produced (negative when
// none) and sets count to its number of levels.
int build_line(int row, int& count);
// False when Esc stopped the drawing.
bool draw_all_lines();
void build_negative_table();

// Palettes.
void set_grey_palette(int count);
void set_stretch_palette(int count, int lo, int hi);
void adjust_stretch(uint16_t key, bool refresh_label);
void load_palette(int purpose);
// Highest level of the built-in EGA palette of the Video_color choice.
int ega_max_level();
// The colour table of the current class when the image display uses one, else nullptr.
const ColourTable* colour_table_in_use(int purpose);

// Panel, frame and the plain menu bar.
void draw_label_panel();
void draw_contrast_label();
void draw_mode_label();
void draw_panel_text(int row, const std::string& text);
void draw_image_frame(bool blink, bool titled);
void erase_image_frame();

// The full-screen histogram graph ("Histogram" command): waits for a key or
// a click, then leaves graphics. percentile_range spans P1..P99, else 0..65535.
void show_histogram(bool percentile_range);
// The graph alone, on the graphics screen that is up.
void draw_histogram(bool percentile_range);
// Its geometry and column sums, for a screen of the given size.
struct HistogramGraph {
  int bins_per_column = 1;
  int first_bin = 0;
  int columns = 0;
  int32_t span = 0;
  int plot_width = 0, plot_height = 0;
  double full_scale = 1;
  int divisions = 10, long_every = 5, label_every = 1;
  int origin_x = 0, base_y = 0;
  int axis_colour = 0, bar_colour = 0;
  std::vector<uint32_t> sums;
};
HistogramGraph histogram_graph(bool percentile_range, int screen_w, int screen_h);
// The enlarged track box of the tracking screens, at the current view's corner.
void show_enlarged_box();

// Enters graphics and shows the current image for the image display,
// switching the program to its Display mode. False when graphics could not
// be entered or there is no image.
bool display_current_image();
// Redraws the image display after a change of its settings or of the image.
bool redraw_image_display();

// The "Display" menu bar of the image display.
void show_display_menu();

// One step of the image display's keys: true when the user left the display.
bool handle_display_keys();
// The note line at the top of a graphics screen: the focus screen's note
// while focusing (focus_note), else the image's note.
void draw_focus_note(const std::string* focus_note = nullptr);

}  // namespace tarvek
