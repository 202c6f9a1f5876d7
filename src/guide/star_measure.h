// Measuring a star in a small area of an image: the brightest pixel, the
// threshold and background from a box around it, and the centroid of what
// rises above the threshold. Guiding, calibration, Track and Accumulate and
// the image viewer all measure stars this way.
#pragma once
#include <cstdint>
#include <functional>

namespace tarvek {

// Where measure_star reads its pixels: count pixels of an image row from a
// column into out.
using PixelRowReader = std::function<void(int row, int column, int count, uint16_t* out)>;

struct StarMeasure {
  // Parameters. With search_height and search_width both 0 the background
  // and threshold of the last measurement are reused and the centroid box
  // lies at (top, left).
  int top = 0, left = 0;
  int search_height = 0, search_width = 0;
  int box_height = 11, box_width = 11;
  double e_gain = 1.0;  // electrons per count of the image
  // Results.
  uint16_t peak = 0;
  int peak_column = 0, peak_row = 0;  // relative to the search area
  uint32_t mean = 0;
  uint16_t threshold = 0;
  uint16_t background = 0;
  uint32_t total = 0;
  uint32_t x_sum = 0, y_sum = 0;
  double x = 0.0, y = 0.0;  // image coordinates
};

// The noise allowance above the box mean, in electrons.
inline constexpr double kThresholdElectrons = 38.0;

void measure_star(StarMeasure& m, bool peak_only, const PixelRowReader& read);
// The same over one block of the image buffer.
void measure_star(StarMeasure& m, bool peak_only, int block);

}  // namespace tarvek
