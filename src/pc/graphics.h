// The graphics library of the machine: adapter detection, mode set with result
// codes and message texts, drivers added by name, palettes, lines, rectangles,
// bars, 8 x 8 text, and save/restore of screen rectangles. Everything it draws
// goes into the emulated video memory of pc::video(); what it drew as text is
// also kept as text (pc/graphics_text.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/graphics_text.h"

namespace pc::graphics {

// Driver numbers of the built-in drivers; drivers added by name get numbers
// from kFirstUserDriver on, in the order they are installed.
namespace driver {
constexpr int kDetect = 0;
constexpr int kCga = 1;
constexpr int kEga = 3;
constexpr int kEga64 = 4;
constexpr int kEgaMono = 5;
constexpr int kVga = 9;
constexpr int kFirstUserDriver = 10;
}  // namespace driver

// Modes of the built-in drivers.
namespace mode {
constexpr int kCgaC0 = 0, kCgaC1 = 1, kCgaC2 = 2, kCgaC3 = 3;  // 320 x 200, 4 colours, palette n
constexpr int kCgaHi = 4;                                        // 640 x 200, 2 colours
constexpr int kEgaLo = 0, kEgaHi = 1;                            // 640 x 200 / 640 x 350
constexpr int kVgaLo = 0, kVgaMed = 1, kVgaHi = 2;               // 640 x 200 / 350 / 480
}  // namespace mode

// Result codes.
namespace result {
constexpr int kOk = 0;
constexpr int kNoInit = -1;
constexpr int kNotDetected = -2;
constexpr int kDriverNotFound = -3;
constexpr int kInvalidDriver = -4;
constexpr int kInvalidMode = -10;
constexpr int kError = -11;
}  // namespace result

// Names of the two 256-colour drivers and what their modes show.
constexpr const char* kVga256Name = "VGA256";    // mode 0: 320 x 200
constexpr const char* kSvga256Name = "Svga256";  // modes 0..4, 6 (see svga_mode_size)
// The VESA mode behind an "Svga256" mode, 0 when there is none.
uint16_t svga_vesa_mode(int svga_mode);

// Adds a driver by name; returns its driver number, or a negative result code.
int install_user_driver(const std::string& name);
// Asks the hardware which driver and mode suit it best.
void detect(int& driver, int& mode);
// Enters graphics mode (driver kDetect detects first). Returns the result code,
// also kept for last_result().
int init(int& driver, int& mode, const std::string& driver_path);
// The result code of the last operation; reading it resets it to kOk.
int last_result();
std::string error_message(int code);
// Leaves graphics mode for the text mode in force before init().
void close();
// Back to the text mode without shutting the library down.
void restore_crt_mode();
bool active();

int max_x();
int max_y();
int max_color();
int driver_number();
int mode_number();

// Whole palette: count EGA colour codes (16-colour modes); one entry: register
// index to colour code.
void set_all_palette(const uint8_t* codes, int count);
void set_palette(int index, int colour);

void set_color(int colour);
int color();
void set_background(int colour);
// Fill patterns: 0 empty (background colour), 1 solid.
void set_fill_style(int pattern, int colour);

// The viewport: drawing coordinates are relative to its corner; with clip set
// nothing is drawn outside it.
void set_viewport(int x1, int y1, int x2, int y2, bool clip);
void clear_viewport();
void clear_device();

void put_pixel(int x, int y, int colour);
int get_pixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void bar(int x1, int y1, int x2, int y2);

// 8 x 8 text in code page 437; horizontal and vertical writing.
enum class TextDirection { Horizontal, Vertical };
void set_text_direction(TextDirection d);
void out_text_xy(int x, int y, const std::string& text);
int text_width(const std::string& text);
int text_height(const std::string& text);

// Save and restore of an inclusive screen rectangle, with the text drawn in it.
struct SavedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> colours;
  TextLayer text;
};
SavedImage get_image(int x1, int y1, int x2, int y2);
void put_image(int x, int y, const SavedImage& image);

// The 8 x 8 glyph of a code-page-437 character (8 rows, bit 7 leftmost).
const uint8_t* glyph(uint8_t ch);

}  // namespace pc::graphics
