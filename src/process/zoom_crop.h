// The viewer's operations that change the image's size: crop to a box, and
// the 4 x enlargement of a region by interpolation or by replication.
#pragma once

namespace tarvek {

// Keeps rows r0 .. r1 - 1 and columns c0 .. c1 - 1. False when the image
// could not be read, written or resized.
bool crop(int r0, int c0, int r1, int c1);
// Enlarges the region of w columns and h rows at (left, top) four times:
// 4 (w - 1) columns by 4 (h - 1) rows. False (and the bell) when the
// buffer cannot hold the result.
bool zoom_interpolated(int left, int top, int w, int h);
bool zoom_replicated(int left, int top, int w, int h);

}  // namespace tarvek
