// The two mirror operations of the image viewer.
#pragma once

namespace tarvek {

// Mirrors every row of the current image left to right. False when the image
// could not be read or written.
bool flip_horizontal();
// Swaps row k with row height - 1 - k.
bool flip_vertical();

}  // namespace tarvek
