// The text screen as the toolkit sees it: colour roles of the three schemes,
// writing at 1-based (column, row) positions, the window stack and word
// wrapping. Everything the user sees in text mode is drawn through here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"  // format()

namespace tarvek {

// Text colour numbers (0..15) of each role of a colour scheme.
struct ColourScheme {
  uint8_t screen_bg, screen_fg;
  uint8_t status_fg;
  uint8_t box_bg, box_fg;
  uint8_t field_bg, field_fg;
  uint8_t bar_bg, bar_fg, bar_hot;
  uint8_t pull_bg, pull_fg, pull_hot;
  uint8_t button_fg, button_bg, button_hi_fg;
  uint8_t progress;
};

// Scheme 0 colour, 1 monochrome, 2 red (the Video_color setting).
const ColourScheme& colour_scheme(int index);
// The scheme in force; select_colour_scheme keeps an index within 0..2.
const ColourScheme& colours();
int colour_scheme_index();
void select_colour_scheme(int index);

constexpr uint8_t make_attr(int bg, int fg) { return static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F)); }

// Attributes of the roles in the current scheme.
uint8_t screen_attr();
uint8_t status_attr();
uint8_t box_attr();
uint8_t box_hot_attr();
uint8_t field_attr();
uint8_t bar_attr();
uint8_t bar_hot_attr();
uint8_t pull_attr();
uint8_t pull_hot_attr();
uint8_t button_attr(bool highlighted);
uint8_t progress_attr();
uint8_t shadow_attr();

// Code-page-437 characters of frames and marks.
namespace glyph {
constexpr uint8_t kDoubleTopLeft = 201, kDoubleTopRight = 187, kDoubleBottomLeft = 200, kDoubleBottomRight = 188;
constexpr uint8_t kDoubleVertical = 186, kDoubleHorizontal = 205, kDoubleJoinLeft = 204, kDoubleJoinRight = 185;
constexpr uint8_t kSingleTopLeft = 218, kSingleTopRight = 191, kSingleBottomLeft = 192, kSingleBottomRight = 217;
constexpr uint8_t kSingleVertical = 179, kSingleHorizontal = 196, kSingleJoinLeft = 195, kSingleJoinRight = 180;
constexpr uint8_t kFormSeparatorLeft = 199, kFormSeparatorRight = 182;
constexpr uint8_t kFullBlock = 219, kUpperHalfBlock = 223;
constexpr uint8_t kUpTriangle = 30, kDownTriangle = 31;
// Marks where a text is cut to fit its place: it goes on to the left or right.
constexpr uint8_t kCutLeft = 174, kCutRight = 175;  // '«', '»'
}  // namespace glyph

// Writing at 1-based positions (column 1..80, row 1..25), clipped at the edges.
// Writes text from (col, row); a bell character (7) in it rings the bell
// (ui_beep) and takes no cell, as the console does.
void put_text(int col, int row, const std::string& text, uint8_t attr);
void put_glyph(int col, int row, uint8_t ch, uint8_t attr);
void fill_cells(int col1, int row1, int col2, int row2, uint8_t ch, uint8_t attr);
// Writes text centred on a band of columns starting at col.
void put_centred(int col, int width, int row, const std::string& text, uint8_t attr);
// Writes text whose letter at index hot is drawn in hot_attr (no letter when hot < 0).
void put_hot_text(int col, int row, const std::string& text, int hot, uint8_t attr, uint8_t hot_attr);
// The text of row (1..25), columns col1..col2, as code-page-437 bytes.
std::string screen_text(int row, int col1 = 1, int col2 = 80);
// A text made to fit width cells: when more than blanks must go, it is cut and
// its last cell becomes '»' (glyph::kCutRight); a shorter text is unchanged.
std::string fit_text(const std::string& text, int width);


struct Rect {
  int left = 1, top = 1, right = 80, bottom = 25;  // inclusive
};

enum class FrameStyle { Double, Single };

// Draws a frame with an optional title " %s " at left + 2 and clears the inside.
void draw_frame(const Rect& r, FrameStyle style, const std::string& title, uint8_t attr);

// Window stack. A window saves the cells it covers (its rectangle plus the
// shadow cells on the right and bottom) and restores them when closed.
// Returns the window's id.
int open_window(const Rect& r, bool save, const std::string& title, bool shadow, uint8_t attr);
int open_window(const Rect& r, bool save, const std::string& title, bool shadow);
int open_pane(const Rect& r, bool save, const std::string& title, bool shadow, uint8_t attr);
// Restores the most recent window and pops it.
void close_window();
// Restores and removes the window with the given id, wherever it is on the stack.
void close_window_id(int id);
int window_depth();
void clear_window_stack();  // forgets every saved rectangle (screen redrawn)

// Text wrapping: at most 300 characters; each part up to "\n" is a line when it
// fits, else it breaks at the last blank within the width (hard at the width
// when there is none).
std::vector<std::string> wrap_text(const std::string& text, int width);
// Writes the wrapped lines from (col, row) downwards; returns the rows used.
// Bell characters ring the bell as in put_text and take no room.
int put_wrapped(int col, int row, const std::string& text, int width, uint8_t attr);

// The bell (character 7): a short tone when the annunciator is on.
void ui_beep();

}  // namespace tarvek
