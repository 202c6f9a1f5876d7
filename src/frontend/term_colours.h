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
// The ANSI colour number (0..7, +8 bright) of a PC colour number.
int pc_to_ansi(int pc_colour);

}  // namespace frontend
