/*
 * Holds the palette as one static 768-byte array, three bytes per entry.
 */
#include "core/palette.h"

namespace tarvek {

uint8_t* palette_buffer() {
  static uint8_t buffer[kPaletteEntries * 3];
  return buffer;
}

}  // namespace tarvek
