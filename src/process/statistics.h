// Statistics of the current image, computed on demand and kept until the
// pixels change: histogram, extremes, percentile levels, mean and noise.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/image_header.h"

namespace tarvek {

constexpr int kHistogramBins = 4096;  // bin k holds the values 16k .. 16k+15

struct ImageStatistics {
  bool histogram_valid = false;
  bool noise_valid = false;
  std::array<uint32_t, kHistogramBins> histogram{};
  uint16_t max_value = 0;
  int max_column = 0;  // 1-based
  int max_row = 0;     // 1-based
  uint16_t min_value = 0;
  uint32_t total_pixels = 0;
  uint16_t level_1 = 0, level_20 = 0, level_50 = 0, level_96 = 0, level_99 = 0, level_99_9 = 0, level_99_99 = 0;
  double mean = 0;
  double sigma = 0;
};
const ImageStatistics& image_statistics();

void invalidate_statistics();
// Histogram part when stale, then the levels; with show, the histogram screen.
const ImageStatistics& compute_statistics(bool show);
struct Noise {
  double mean = 0;
  double sigma = 0;
};
Noise measure_noise();

// The text of the histogram screen (rows 1.. of the screen), for the current statistics.
std::string histogram_text(const ImageStatistics& s);

// The image information screen ("Parameters...").
std::string information_text(const std::string& name, const ImageHeader& h, bool show_format);
void show_information(const std::string& name, const ImageHeader& h, bool show_format);

// True when the current image may be processed; a colour image is refused
// (with a message when announce).
bool refuse_colour_image(bool announce);

// The descriptive parameters "Edit Parameters..." edits, in the form's units.
struct ImageParameters {
  double exposure_seconds = 0;
  double focal_length = 0;  // inches
  double aperture = 0;      // square inches
  std::string filter;
  double response_factor = 0;
  std::string observer;
  std::string note;
};
ImageParameters image_parameters(const ImageHeader& h);
// Takes accepted values into the header and marks the image modified.
void apply_image_parameters(const ImageParameters& p);

}  // namespace tarvek
