// Pictures in the terminal: graphics screens drawn at their own resolution
// where the terminal can show images, as sixels (xterm with sixel, foot,
// WezTerm, mlterm) or through the kitty graphics protocol (kitty, WezTerm).
// Both travel in the terminal's own byte stream, so they work over ssh too.
// Which one a terminal takes is asked of the terminal itself at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/term_keys.h"

namespace frontend {

enum class TermGraphics { Auto, Sixel, Kitty, Cells };

// "sixel", "kitty", "cells" (and "auto"); false for anything else.
bool parse_term_graphics(const std::string& name, TermGraphics& out);

// What the terminal front end sends once at start: Alt keys as Esc-prefixed
// keys (xterm's meta-sends-escape, its old state saved), the questions whose
// answers choose the picture protocol (a kitty graphics query, the cell size
// in pixels) and last the primary device attributes, which every terminal
// answers, so that its answer ends the wait for the others.
std::string terminal_setup_sequence();
// Gives back what terminal_setup_sequence changed.
std::string terminal_restore_sequence();

// The largest sixel image sent to a terminal that does not give its limit:
// xterm's usual default.
constexpr int kSafeSixelSize = 1000;

// Reads the terminal's answers.
class GraphicsProbe {
 public:
  void on_event(const TermEvent& e);
  // The device attributes arrived: every answer that will come has come.
  bool done() const { return done_; }
  // The protocol the answers allow (Cells until done).
  TermGraphics best() const;
  // The cell size in pixels from the terminal's answer, 0 when unknown.
  int cell_width() const { return cell_w_; }
  int cell_height() const { return cell_h_; }
  // The largest sixel image the terminal draws, as it says (xterm), else
  // kSafeSixelSize.
  int sixel_max_width() const { return sixel_max_w_; }
  int sixel_max_height() const { return sixel_max_h_; }

 private:
  bool done_ = false;
  bool sixel_ = false;
  bool kitty_ = false;
  int cell_w_ = 0, cell_h_ = 0;
  int sixel_max_w_ = kSafeSixelSize, sixel_max_h_ = kSafeSixelSize;
};

// A picture of 0xAARRGGBB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The picture made to fit within max_w x max_h keeping its shape: enlarged by
// a whole factor when it fits at least twice, shrunk otherwise, where each new
// pixel shows the brightest of those it covers, so that a star of a pixel or
// two survives.
Picture fit_picture(const Picture& p, int max_w, int max_h);

// The picture as a sixel image (DCS … ST), colours as the terminal's palette
// registers; empty when it cannot be encoded.
std::string sixel_image(const Picture& p);

// The picture for the kitty graphics protocol as PNG, shown over cols x rows
// cells at the cursor, image number id (a later image with that number
// replaces it).
std::string kitty_image(const Picture& p, int cols, int rows, int id);
// Takes the kitty image with that number off the screen.
std::string kitty_delete(int id);

}  // namespace frontend
