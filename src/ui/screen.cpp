/*
 * Draws on the text screen in 1-based columns and rows, converting to pc::text_screen's 0-based
 * cells. It keeps a stack of windows: each saves the cells it covers when opened and writes them
 * back when closed. Colour attributes come from one of three fixed schemes chosen by index. Text
 * output strips bell characters and rings them; frames are drawn and filled in single or double
 * lines with an optional shadow; wrap_text breaks messages at spaces for boxed display.
 */
#include "ui/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/settings.h"
#include "pc/speaker.h"
#include "pc/text_screen.h"

namespace tarvek {

namespace {

// Roles in the order of ColourScheme: screen bg/fg, status, box bg/fg,
// field bg/fg, bar bg/fg/hot, pull-down bg/fg/hot, button fg/bg/hi, progress.
constexpr ColourScheme kSchemes[3] = {
    {1, 15, 7, 7, 0, 0, 15, 7, 0, 4, 7, 0, 4, 15, 1, 7, 1},   // colour
    {0, 15, 7, 0, 7, 7, 0, 0, 7, 15, 0, 7, 15, 0, 7, 15, 7},  // monochrome
    {0, 12, 4, 0, 4, 4, 0, 0, 4, 7, 0, 4, 7, 7, 4, 0, 12},    // red
};

// Index into kSchemes; select_colour_scheme keeps it within 0..2.
int g_scheme = 0;

// cells is empty when the window was opened without saving, and closing such a window restores
// nothing.
struct SavedWindow {
  int id = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // 0-based inclusive area saved
  std::vector<pc::Cell> cells;
};
std::vector<SavedWindow> g_windows;
// Ids start at 1 and are never reused, so a stale id given to close_window_id matches nothing.
int g_next_window_id = 1;

// Texts are cut to this many characters before wrapping.
constexpr size_t kWrapLimit = 300;

void restore(const SavedWindow& w) {
  if (!w.cells.empty()) pc::text_screen().restore_rect(w.x1, w.y1, w.x2, w.y2, w.cells);
}

// In 0-based cells the frame spans left-1 to right-1, so x2 = right and y2 = bottom also take in
// the shadow: a frame from column 10 to 20 saves 0-based columns 9 to 20.
int push_window(const Rect& r, bool save, const std::string& title, bool shadow, uint8_t attr, FrameStyle style) {
  SavedWindow w;
  w.id = g_next_window_id++;
  w.x1 = r.left - 1;
  w.y1 = r.top - 1;
  w.x2 = r.right;  // one more column and row for the shadow
  w.y2 = r.bottom;
  if (save) w.cells = pc::text_screen().save_rect(w.x1, w.y1, w.x2, w.y2);
  g_windows.push_back(std::move(w));
  draw_frame(r, style, title, attr);
  // The shadow is a full-block column right of the frame, starting at its second row, plus an
  // upper-half-block row beneath it, shifted one column right.
  if (shadow) {
    uint8_t s = shadow_attr();
    for (int row = r.top + 1; row <= r.bottom; ++row) put_glyph(r.right + 1, row, glyph::kFullBlock, s);
    for (int col = r.left + 1; col <= r.right + 1; ++col) put_glyph(col, r.bottom + 1, glyph::kUpperHalfBlock, s);
  }
  return g_windows.back().id;
}

}  // namespace

const ColourScheme& colour_scheme(int index) { return kSchemes[std::clamp(index, 0, 2)]; }
const ColourScheme& colours() { return kSchemes[g_scheme]; }
int colour_scheme_index() { return g_scheme; }
void select_colour_scheme(int index) { g_scheme = std::clamp(index, 0, 2); }

uint8_t screen_attr() { return make_attr(colours().screen_bg, colours().screen_fg); }
uint8_t status_attr() { return make_attr(colours().screen_bg, colours().status_fg); }
uint8_t box_attr() { return make_attr(colours().box_bg, colours().box_fg); }
uint8_t box_hot_attr() { return make_attr(colours().box_bg, colours().pull_hot); }
uint8_t field_attr() { return make_attr(colours().field_bg, colours().field_fg); }
uint8_t bar_attr() { return make_attr(colours().bar_bg, colours().bar_fg); }
uint8_t bar_hot_attr() { return make_attr(colours().bar_bg, colours().bar_hot); }
uint8_t pull_attr() { return make_attr(colours().pull_bg, colours().pull_fg); }
uint8_t pull_hot_attr() { return make_attr(colours().pull_bg, colours().pull_hot); }
uint8_t button_attr(bool highlighted) {
  return make_attr(colours().button_bg, highlighted ? colours().button_hi_fg : colours().button_fg);
}
uint8_t progress_attr() { return make_attr(0, colours().progress); }
// The foreground is black on the screen background, so the shadow's block glyphs show as black
// cells.
uint8_t shadow_attr() { return make_attr(colours().screen_bg, 0); }

namespace {
constexpr char kBell = '\a';

// Text as the console writes it: the bell character (7) sounds the bell and
// takes no cell. Returns the text without its bells; rings them.
std::string without_bells(const std::string& text) {
  // Text without bells is returned unchanged. Otherwise one beep is rung per bell after stripping,
  // and ui_beep sounds only when the annunciator is on.
  if (text.find(kBell) == std::string::npos) return text;
  std::string out;
  int bells = 0;
  for (char c : text) {
    if (c == kBell) ++bells;
    else out += c;
  }
  for (int i = 0; i < bells; ++i) ui_beep();
  return out;
}
}  // namespace

void put_text(int col, int row, const std::string& text, uint8_t attr) {
  pc::text_screen().write(col - 1, row - 1, without_bells(text), attr);
}

void put_glyph(int col, int row, uint8_t ch, uint8_t attr) { pc::text_screen().put_char(col - 1, row - 1, ch, attr); }

void fill_cells(int col1, int row1, int col2, int row2, uint8_t ch, uint8_t attr) {
  // An empty or reversed area draws nothing.
  if (col2 < col1 || row2 < row1) return;
  pc::text_screen().fill(col1 - 1, row1 - 1, col2 - 1, row2 - 1, pc::Cell{ch, attr});
}

void put_centred(int col, int width, int row, const std::string& text, uint8_t attr) {
  int len = static_cast<int>(text.size());
  // Text wider than the field starts at col instead of to its left.
  put_text(col + std::max(0, (width - len) / 2), row, text, attr);
}

// hot is an offset into text, not a column; a negative or out-of-range value draws no highlight.
void put_hot_text(int col, int row, const std::string& text, int hot, uint8_t attr, uint8_t hot_attr) {
  put_text(col, row, text, attr);
  if (hot >= 0 && hot < static_cast<int>(text.size()))
    put_glyph(col + hot, row, static_cast<uint8_t>(text[static_cast<size_t>(hot)]), hot_attr);
}

// Reads back the characters of columns col1 to col2 of one row, ignoring their attributes.
std::string screen_text(int row, int col1, int col2) {
  std::string out;
  for (int c = col1; c <= col2; ++c) out += static_cast<char>(pc::text_screen().get(c - 1, row - 1).ch);
  return out;
}

// Cuts text to width, and marks the last kept cell with the cut glyph only when non-space text was
// dropped: "abc   " at width 3 stays "abc", while "abcdef" becomes "ab" plus the mark.
std::string fit_text(const std::string& text, int width) {
  if (width <= 0) return "";
  size_t w = static_cast<size_t>(width);
  if (text.size() <= w) return text;
  std::string out = text.substr(0, w);
  if (text.find_first_not_of(' ', w) != std::string::npos) out.back() = static_cast<char>(glyph::kCutRight);
  return out;
}

void draw_frame(const Rect& r, FrameStyle style, const std::string& title, uint8_t attr) {
  bool dbl = style == FrameStyle::Double;
  uint8_t h = dbl ? glyph::kDoubleHorizontal : glyph::kSingleHorizontal;
  uint8_t v = dbl ? glyph::kDoubleVertical : glyph::kSingleVertical;
  fill_cells(r.left + 1, r.top, r.right - 1, r.top, h, attr);
  fill_cells(r.left + 1, r.bottom, r.right - 1, r.bottom, h, attr);
  fill_cells(r.left, r.top + 1, r.left, r.bottom - 1, v, attr);
  fill_cells(r.right, r.top + 1, r.right, r.bottom - 1, v, attr);
  put_glyph(r.left, r.top, dbl ? glyph::kDoubleTopLeft : glyph::kSingleTopLeft, attr);
  put_glyph(r.right, r.top, dbl ? glyph::kDoubleTopRight : glyph::kSingleTopRight, attr);
  put_glyph(r.left, r.bottom, dbl ? glyph::kDoubleBottomLeft : glyph::kSingleBottomLeft, attr);
  put_glyph(r.right, r.bottom, dbl ? glyph::kDoubleBottomRight : glyph::kSingleBottomRight, attr);
  // The title sits two columns in, with a space on each side; the fill that follows covers only
  // the inner rows, so it leaves the title intact.
  if (!title.empty()) put_text(r.left + 2, r.top, " " + title + " ", attr);
  fill_cells(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, ' ', attr);
}

int open_window(const Rect& r, bool save, const std::string& title, bool shadow, uint8_t attr) {
  return push_window(r, save, title, shadow, attr, FrameStyle::Double);
}

int open_window(const Rect& r, bool save, const std::string& title, bool shadow) {
  return open_window(r, save, title, shadow, box_attr());
}

int open_pane(const Rect& r, bool save, const std::string& title, bool shadow, uint8_t attr) {
  return push_window(r, save, title, shadow, attr, FrameStyle::Single);
}

// Closes the most recently opened window; an empty stack is left alone.
void close_window() {
  if (g_windows.empty()) return;
  restore(g_windows.back());
  g_windows.pop_back();
}

// A window closed out of order writes its saved cells over any later window that overlaps it.
void close_window_id(int id) {
  auto it = std::find_if(g_windows.begin(), g_windows.end(), [id](const SavedWindow& w) { return w.id == id; });
  if (it == g_windows.end()) return;
  restore(*it);
  g_windows.erase(it);
}

int window_depth() { return static_cast<int>(g_windows.size()); }
// Drops every saved area without restoring it to the screen.
void clear_window_stack() { g_windows.clear(); }

// Each newline ends a line. A longer part breaks at the last space at or before index width, and
// that space is dropped; with no such space, or one only at index 0, the line is cut hard at
// width. For example, "aaa bbb" at width 5 gives "aaa" and "bbb", and a trailing newline adds no
// empty line.
std::vector<std::string> wrap_text(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string rest = text.substr(0, kWrapLimit);
  width = std::max(width, 1);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string part = rest.substr(0, nl);
    if (static_cast<int>(part.size()) <= width) {
      lines.push_back(part);
      if (nl == std::string::npos) break;
      rest.erase(0, nl + 1);
      continue;
    }
    size_t cut = rest.rfind(' ', static_cast<size_t>(width));
    if (cut == std::string::npos || cut == 0) {
      lines.push_back(rest.substr(0, static_cast<size_t>(width)));
      rest.erase(0, static_cast<size_t>(width));
    } else {
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut + 1);
    }
  }
  return lines;
}

int put_wrapped(int col, int row, const std::string& text, int width, uint8_t attr) {
  // Bells are removed before wrapping so they do not count toward line widths; the returned line
  // count lets callers place what follows.
  auto lines = wrap_text(without_bells(text), width);
  for (size_t i = 0; i < lines.size(); ++i) put_text(col, row + static_cast<int>(i), lines[i], attr);
  return static_cast<int>(lines.size());
}

void ui_beep() {
  if (annunciator_on()) pc::speaker().tone(750, 110);
}

}  // namespace tarvek
