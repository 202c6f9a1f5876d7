// Choosing terminal colours for the PC's: the nearest entry of the xterm
// 256-colour palette, or of the PC's own sixteen.
#pragma once
#include <cstdint>

namespace frontend {

// Index 16..255 of the xterm palette nearest to 0xRRGGBB (the fixed cube and
// grey ramp; 0..15 are left out because terminals theme them).
int xterm256_nearest(uint32_t rgb);
// The nearest of the sixteen PC colours (attribute numbering).
int pc16_nearest(uint32_t rgb);
// How a PC attribute shows on a terminal without colour: reverse video where
// the background is lit, bold for the bright colours, and a blank where the
// character would show in the colour of its background (the shadows).
struct MonoLook {
  bool reverse = false;
  bool bold = false;
  bool blank = false;
  bool operator==(const MonoLook&) const = default;
};
MonoLook monochrome_look(uint8_t attr);
// A shade character (space, light, medium, dark shade, full block) for the
// brightness of 0xRRGGBB, to draw pictures without colour.
char32_t shade_of(uint32_t rgb);

// The ANSI colour number (0..7, +8 bright) of a PC colour number.
int pc_to_ansi(int pc_colour);

}  // namespace frontend
