/*
 * Checks the conversions between host pixels and mouse-driver X units in both directions. A
 * 320-wide mode doubles the pixel, so 319 becomes 638, while wider modes keep the pixel value. A
 * text cell is eight units, so cell 79 is 632.
 */
#include "frontend/mouse_coords.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

TEST(MouseCoordsTest, DriverUnitsOfHostPositions) {
  struct Case {
    int px, width, driver_x;
  };
  const Case cases[] = {
      {0, 320, 0}, {319, 320, 638}, {160, 320, 320},  // 320-wide modes keep the 640-unit range
      {639, 640, 639}, {1023, 1024, 1023}, {100, 800, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver_x_of_pixel(c.px, c.width), c.driver_x) << c.px << " of " << c.width;
    EXPECT_EQ(pixel_x_of_driver(c.driver_x, c.width), c.px) << c.px << " of " << c.width;
  }
  EXPECT_EQ(driver_units_of_cell(79), 632);
  EXPECT_EQ(driver_units_of_cell(24), 192);
}

}  // namespace
}  // namespace frontend
