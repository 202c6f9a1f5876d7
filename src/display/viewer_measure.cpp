// What the cross-hair measures: box sums, noise, magnitudes, seeing widths,
// centroids and separations, on the current image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "display/viewer.h"

namespace tarvek {

namespace {

// Measures the current image around a point for the cross-hair: box sums and noise, instrumental
// magnitudes from the image header, seeing widths at half the peak, centroids and separation text.
// Each box is read row by row through get_pixels with coordinates clamped to the image, so boxes
// at an edge repeat edge pixels rather than shrinking. measure_xhair gathers the pieces into one
// XHairReadout and converts the seeing widths with the header's pixel sizes and focal length.
constexpr double kMagnitudeStep = 0.4;
constexpr double kSeeingPeakMargin = 5.0;
constexpr double kMaxWidthPixels = 9.9;
constexpr double kMaxSeeing = 99.9;
constexpr double kMaxShown = 999.99;
constexpr char kDegreeSign = static_cast<char>(0xF8);

// The pixels of the box centred on (x, y); coordinates outside the image
// repeat its edge pixels.
std::vector<uint16_t> box_pixels(int x, int y, int size) {
  const MemBlock& b = current_image_block();
  const int block = image_buffer().current_block;
  std::vector<uint16_t> out(static_cast<size_t>(size) * size);
  std::vector<uint16_t> row(static_cast<size_t>(std::max<int>(b.width, 1)));
  const int half = size / 2;
  for (int r = 0; r < size; ++r) {
    // Rows and columns are clamped separately: a box of size 5 at column 0 uses column 0 three
    // times.
    const int yy = std::clamp(y - half + r, 0, std::max(b.lines - 1, 0));
    get_pixels(block, yy, 0, b.width, row.data());
    for (int c = 0; c < size; ++c) out[static_cast<size_t>(r) * size + c] = row[std::clamp(x - half + c, 0, b.width - 1)];
  }
  return out;
}

uint16_t pixel_at(int x, int y) {
  const MemBlock& b = current_image_block();
  uint16_t v = 0;
  get_pixels(image_buffer().current_block, std::clamp(y, 0, b.lines - 1), std::clamp(x, 0, b.width - 1), 1, &v);
  return v;
}

// Half-width crossing walking from the peak in one direction.
double crossing(int px, int py, int dx, int dy, double half, int steps) {
  double previous = pixel_at(px, py);
  for (int s = 1; s <= steps; ++s) {
    const double v = pixel_at(px + dx * s, py + dy * s);
    // Linear interpolation between the last sample above half and the first at or below it:
    // previous 200, v 100 and half 150 at step 3 give 2.5; no crossing within steps returns steps.
    if (v <= half) return (s - 1) + (previous - half) / (previous - v);
    previous = v;
  }
  return steps;
}

}  // namespace

int64_t box_sum(int x, int y, int size) {
  int64_t sum = 0;
  for (uint16_t v : box_pixels(x, y, size)) sum += v;
  return sum;
}

double magnitude_of(double net, double response_factor, double aperture, double e_gain, int32_t exposure) {
  // A non-positive count, gain or exposure gives 99; otherwise a larger net count gives a smaller
  // magnitude.
  if (net <= 0 || e_gain <= 0 || exposure <= 0) return 99.0;
  const double k = response_factor * 1000.0 * aperture / e_gain;
  return std::log10(exposure * k / (net * 100.0)) / kMagnitudeStep;
}

void seeing_widths(int x, int y, int size, double& wx, double& wy) {
  wx = wy = 0;
  const std::vector<uint16_t> box = box_pixels(x, y, size);
  const int half_size = size / 2;
  int best = 0;
  // Brightest pixel, the first in row order on ties.
  for (int i = 1; i < static_cast<int>(box.size()); ++i)
    if (box[i] > box[best]) best = i;
  const int px = x - half_size + best % size, py = y - half_size + best / size;
  const double peak = box[best];
  // The edge of a box of the same size around the peak is its background.
  const std::vector<uint16_t> around = box_pixels(px, py, size);
  double edge = 0;
  int n = 0;
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      if (r == 0 || c == 0 || r == size - 1 || c == size - 1) {
        edge += around[static_cast<size_t>(r) * size + c];
        ++n;
      }
  const double background = n > 0 ? edge / n : 0;
  // No width when the peak stands no more than kSeeingPeakMargin above the background.
  if (peak <= background + kSeeingPeakMargin) return;
  const double half = (background + peak + 1) / 2;
  // Each side walks at most size/2 pixels, so an 11-pixel box caps each sum at 10 before the
  // kMaxWidthPixels limit.
  wx = std::min(crossing(px, py, 1, 0, half, half_size) + crossing(px, py, -1, 0, half, half_size), kMaxWidthPixels);
  wy = std::min(crossing(px, py, 0, 1, half, half_size) + crossing(px, py, 0, -1, half, half_size), kMaxWidthPixels);
}

XHairReadout measure_xhair(int x, int y, int size, int64_t background_sum) {
  XHairReadout r;
  const std::vector<uint16_t> box = box_pixels(x, y, size);
  r.value = pixel_at(x, y);
  r.box_area = size * size;
  for (uint16_t v : box) r.box_sum += v;
  const double mean = static_cast<double>(r.box_sum) / r.box_area;
  double sq = 0;
  for (uint16_t v : box) sq += (v - mean) * (v - mean);
  // Population standard deviation of the box.
  r.noise = std::sqrt(sq / r.box_area);
  const ImageHeader& h = image_header();
  // Without a background sum the net is the raw box sum.
  const double net = static_cast<double>(r.box_sum - background_sum);
  const double scale_x = h.focal_length > 0 ? h.x_pixel_size / (h.focal_length * 25.4 * 4.848137e-06) : 0;
  const double scale_y = h.focal_length > 0 ? h.y_pixel_size / (h.focal_length * 25.4 * 4.848137e-06) : 0;
  r.mag = magnitude_of(net, h.response_factor, h.aperture, h.e_gain, h.exposure);
  // Net count per square arcsecond of the box; 0 when either scale is 0, which makes dif_mag 99.
  const double per_arcsec2 = scale_x > 0 && scale_y > 0 ? net / (r.box_area * scale_x * scale_y) : 0;
  r.dif_mag = net <= 0 ? 99.0 : magnitude_of(per_arcsec2, h.response_factor, h.aperture, h.e_gain, h.exposure);
  seeing_widths(x, y, size, r.seeing_x, r.seeing_y);
  r.seeing_x = std::min(r.seeing_x * scale_x, kMaxSeeing);
  r.seeing_y = std::min(r.seeing_y * scale_y, kMaxSeeing);
  return r;
}

std::string separation_text(double arcsec) {
  char b[32];
  // For example 1500 arcseconds exceeds 999.99 and prints as 25.00 in arcminutes.
  if (arcsec <= kMaxShown) {
    std::snprintf(b, sizeof b, "%#6.2f^s", arcsec);
  } else if (arcsec / 60.0 < kMaxShown) {
    std::snprintf(b, sizeof b, "%#6.2f^m", arcsec / 60.0);
  } else {
    std::snprintf(b, sizeof b, "%#6.2f%c", arcsec / 3600.0, kDegreeSign);
  }
  return b;
}

bool window_centroid(const uint16_t* pixels, int width, int height, double& x, double& y) {
  const int n = width * height;
  if (n <= 0) return false;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += pixels[i];
  mean /= n;
  double sum = 0, sx = 0, sy = 0;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // Only pixels above the mean weigh in: a row 0, 0, 30 has mean 10 and centroid x 2; a flat
      // window returns false.
      const double v = pixels[r * width + c] - mean;
      if (v <= 0) continue;
      sum += v;
      sx += v * c;
      sy += v * r;
    }
  if (sum <= 0) return false;
  x = sx / sum;
  y = sy / sum;
  return true;
}

}  // namespace tarvek
