// The 6-bit RGB palette the display writes to the DAC. An RGB image brings
// its own palette, which a load puts here for the display to show.
#pragma once
#include <cstdint>

namespace tarvek {

constexpr int kPaletteEntries = 256;
uint8_t* palette_buffer();  // kPaletteEntries × red, green, blue, each 0..63

}  // namespace tarvek
