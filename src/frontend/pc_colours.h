// The sixteen colours of the PC's text attributes as 0xAARRGGBB, in attribute
// order (black, blue, green, cyan, red, magenta, brown, light grey, then the
// bright eight).
#pragma once
#include <cstdint>

namespace frontend {

constexpr uint32_t kPcColours[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

constexpr uint8_t attr_foreground(uint8_t attr) { return attr & 0x0F; }
constexpr uint8_t attr_background(uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool attr_blink(uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace frontend
