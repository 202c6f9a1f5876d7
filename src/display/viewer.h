// The image viewer's sub-modes (cross-hair readout, zoom, crop), the
// magnifier, and the overlay primitives that draw and erase a cross-hair or
// a box without disturbing the image (also used by the focus screen).
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

// Screen position of an image pixel (relative to the window's first row and column).
int image_to_screen_x(double x);
int image_to_screen_y(double y);

// The cross-hair: save-and-draw, and restore.
void draw_cursor(int x, int y);
void erase_cursor();
// The box outline: the first call saves what is under it and draws, the
// next restores. A box stays drawn until toggled again.
void toggle_box(int left, int top, int right, int bottom, bool corner_marks, bool centre_cross);
bool box_drawn();
// Forgets drawn overlays without restoring (the screen was redrawn).
void forget_overlays();

// The readout panel at the left of a framed screen: a label and its value
// on text row `row`; clear_side_panel blanks rows first..last.
constexpr int kSidePanelLeft = 1;
constexpr int kSidePanelRight = 118;
int side_panel_y(int row);
void side_panel_text(int row, const std::string& label, const std::string& value);
void side_panel_value(int row, int label_chars, const std::string& value);
void clear_side_panel(int first, int last, int right = kSidePanelRight);

// Digits three times the font's size, for numbers read from a distance.
void draw_large_text(int x, int y, const std::string& text, int colour);

// The sub-modes of the image display.
void start_xhairs();
bool xhairs_step();
void start_zoom();
bool zoom_step();
void start_crop();
bool crop_step();
// The magnifier around the cross-hair.
void show_inset(bool force);
// "Replace unsaved data (Y/N)?_" on the graphics screen; true for yes.
bool confirm_replace();

// The readouts of the cross-hair, as numbers (the panel shows them).
struct XHairReadout {
  uint16_t value = 0;
  int64_t box_sum = 0;
  int box_area = 0;
  double noise = 0;
  double mag = 99.0, dif_mag = 99.0;
  double seeing_x = 0, seeing_y = 0;
};
// Measures the box of `size` centred on (x, y) of the current image.
XHairReadout measure_xhair(int x, int y, int size, int64_t background_sum);
// Sum of the box of `size` centred on (x, y), edge pixels repeated.
int64_t box_sum(int x, int y, int size);
// The instrumental magnitude of a net count (99 when there is nothing).
double magnitude_of(double net, double response_factor, double aperture, double e_gain, int32_t exposure);
// Seeing widths (pixels) of the star in the box centred on (x, y).
void seeing_widths(int x, int y, int size, double& wx, double& wy);
// The centroid of the pixels above the mean of a window (x, y relative to
// its first column and row); false when nothing stands out.
bool window_centroid(const uint16_t* pixels, int width, int height, double& x, double& y);
// Separation text: arcseconds, arcminutes or degrees.
std::string separation_text(double arcsec);

}  // namespace tarvek
