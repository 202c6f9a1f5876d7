// Host pointer positions in the mouse driver's coordinates. In text mode the
// driver counts 8 units a cell; in graphics it counts pixels, except that the
// 320-pixel-wide modes keep the 640-unit horizontal range (x is doubled).
#pragma once

namespace frontend {

constexpr int kCellUnits = 8;
// The driver's text pointer: the cell under it shows with both colours
// inverted (attribute XOR 77h, the usual text pointer mask).
constexpr unsigned char kTextPointerXor = 0x77;
constexpr int kDriverWidth = 640;

constexpr int driver_x_of_pixel(int px, int screen_width) {
  return screen_width > 0 && screen_width < kDriverWidth ? px * (kDriverWidth / screen_width) : px;
}
constexpr int pixel_x_of_driver(int x, int screen_width) {
  return screen_width > 0 && screen_width < kDriverWidth ? x / (kDriverWidth / screen_width) : x;
}
constexpr int driver_units_of_cell(int cell) { return cell * kCellUnits; }

}  // namespace frontend
