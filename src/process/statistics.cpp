/*
 * Measures the current image and formats its information and histogram screens. One cached
 * ImageStatistics holds a histogram with one bin per 16 values, percentile levels, and the mean
 * and RMS, with separate validity flags for the histogram and the noise. Every public entry first
 * compares the image's data generation with the last one seen, dropping both flags when the pixels
 * changed. compute_statistics rebuilds the histogram only when stale but recomputes levels each
 * time. image_parameters and apply_image_parameters convert between the header and the editable
 * parameters; applying them marks the image modified.
 */
#include "process/statistics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/program.h"
#include "camera/camera_info.h"
#include "core/image_buffer.h"
#include "files/file_error.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "process/statistics_screen.h"

namespace tarvek {

namespace {
ImageStatistics g_stats;

// Pairs each cumulative fraction with the member that receives its level, so compute_levels fills
// all of them in one pass over the histogram.
struct LevelFraction {
  double fraction;
  uint16_t ImageStatistics::*level;
};
constexpr LevelFraction kLevels[] = {
    {0.01, &ImageStatistics::level_1},     {0.2, &ImageStatistics::level_20},
    {0.5, &ImageStatistics::level_50},     {0.96, &ImageStatistics::level_96},
    {0.99, &ImageStatistics::level_99},    {0.999, &ImageStatistics::level_99_9},
    {0.9999, &ImageStatistics::level_99_99},
};

// Visits every row of the current image.
template <typename F>
void for_each_row(F&& f) {
  const MemBlock& b = current_image_block();
  // Rows are copied one at a time into a reused buffer rather than read as one block.
  std::vector<uint16_t> row(b.width > 0 ? b.width : 0);
  for (int r = 0; r < b.lines; ++r) {
    read_image_row(r, row.data());
    f(r, row);
  }
}

uint32_t pixel_count() {
  const MemBlock& b = current_image_block();
  // An empty or unset block counts as 0 pixels.
  return b.lines > 0 && b.width > 0 ? static_cast<uint32_t>(b.lines) * static_cast<uint32_t>(b.width) : 0;
}

void compute_histogram() {
  ImageStatistics& s = g_stats;
  s.histogram.fill(0);
  s.min_value = 65535;
  s.max_value = 0;
  s.max_column = s.max_row = 0;
  bool first = true;
  for_each_row([&](int r, const std::vector<uint16_t>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
      uint16_t v = row[c];
      ++s.histogram[v / 16];
      if (v < s.min_value) s.min_value = v;
      // The first pixel always sets the maximum, and later only strictly greater ones do. The
      // 1-based column and row therefore mark the first occurrence in scan order. An image with no
      // pixels ends with minimum and maximum both 0.
      if (first || v > s.max_value) {
        s.max_value = v;
        s.max_column = static_cast<int>(c) + 1;
        s.max_row = r + 1;
        first = false;
      }
    }
  });
  if (first) s.min_value = 0;
  s.total_pixels = pixel_count();
  s.histogram_valid = true;
}

void compute_levels() {
  ImageStatistics& s = g_stats;
  uint64_t running = 0;
  size_t next = 0;
  for (int k = 0; k < kHistogramBins && next < std::size(kLevels); ++k) {
    running += s.histogram[k];
    // A level is the lower edge of the first bin where the running count exceeds that fraction of
    // all pixels. With 1,000,000 pixels, the 50% level is taken where the count first passes
    // 500,000; bin 40 gives 640. One bin can satisfy several fractions. Unreached levels keep
    // their earlier values.
    while (next < std::size(kLevels) &&
           running > static_cast<uint64_t>(static_cast<double>(s.total_pixels) * kLevels[next].fraction)) {
      s.*(kLevels[next].level) = static_cast<uint16_t>(16 * k);
      ++next;
    }
  }
}

std::string rule_line(const char* title, int after) {
  std::string s = "\xC4\xC4\xC4";
  s += title;
  s.append(static_cast<size_t>(after), '\xC4');
  return s;
}

std::string exposure_state_text(int32_t state) {
  static constexpr const char* kAbgRate[] = {"", "Low Rate", "Med Rate", "Hi Rate"};
  static constexpr const char* kAbgMode[] = {"???", "Off", "Clocked", "Mid"};
  static constexpr const char* kYesNo[] = {"???", "Yes", "No", "???"};
  // Bits 6 and 7 choose a rate name; when both are zero, bits 0 and 1 choose the mode name
  // instead. Bits 2 to 3 and 4 to 5 index the yes/no table, and bit 8 is shown directly.
  int rate = (state >> 6) & 3;
  std::string s = "ABG-";
  s += rate ? kAbgRate[rate] : kAbgMode[state & 3];
  s += "  DCS-";
  s += kYesNo[(state >> 2) & 3];
  s += "  DCR-";
  s += kYesNo[(state >> 4) & 3];
  s += "  ABL-";
  s += (state & 0x100) ? "Yes" : "No";
  return s;
}

}  // namespace

void invalidate_statistics() {
  g_stats.histogram_valid = false;
  g_stats.noise_valid = false;
}

// What was measured holds only for the pixels it was measured from.
static void follow_image_changes() {
  // The first call only records the current generation; after that, any change of generation drops
  // both the histogram and the noise figures.
  static uint32_t measured = image_data_generation();
  if (measured == image_data_generation()) return;
  measured = image_data_generation();
  invalidate_statistics();
}

const ImageStatistics& image_statistics() {
  follow_image_changes();
  return g_stats;
}

const ImageStatistics& compute_statistics(bool show) {
  follow_image_changes();
  if (!g_stats.histogram_valid) compute_histogram();
  // Levels are recomputed even from a cached histogram. Noise is measured and the screen shown
  // only when show is set.
  compute_levels();
  if (show) {
    measure_noise();
    show_text_pages(histogram_text(g_stats));
  }
  return g_stats;
}

Noise measure_noise() {
  follow_image_changes();
  ImageStatistics& s = g_stats;
  if (!s.noise_valid) {
    uint32_t total = pixel_count();
    uint64_t sum = 0;
    for_each_row([&](int, const std::vector<uint16_t>& row) {
      for (uint16_t v : row) sum += v;
    });
    s.mean = total ? static_cast<double>(sum) / total : 0.0;
    // The mean is split into its whole part L and its fraction in eighths F, so deviations add up
    // as exact integers in units of 1/8. Sigma is divided by 8 at the end. For a mean of 100.3, L
    // is 100 and F is 2; pixel 102 adds (16 - 2)^2 = 196, which is 1.75 squared times 64. The
    // 128-bit sum holds the squares of a whole frame.
    const int64_t L = static_cast<int64_t>(s.mean);
    const int64_t F = static_cast<int64_t>(0.5 + 8.0 * (s.mean - static_cast<double>(L)));
    unsigned __int128 squares = 0;
    for_each_row([&](int, const std::vector<uint16_t>& row) {
      for (uint16_t v : row) {
        int64_t d = 8 * (static_cast<int64_t>(v) - L) - F;
        squares += static_cast<unsigned __int128>(static_cast<uint64_t>(d * d));
      }
    });
    s.sigma = total ? std::sqrt(static_cast<double>(squares) / total) / 8.0 : 0.0;
    s.noise_valid = true;
  }
  return {s.mean, s.sigma};
}

std::string histogram_text(const ImageStatistics& s) {
  std::string t = format("%7s", "");
  for (unsigned c = 0; c < 10; ++c) t += format("%7u", c);
  // The 80 dashes fill their screen row; a line break follows them so that
  // line 0 starts a row of its own.
  t += "\r\n" + std::string(80, '-') + "\r\n";
  for (int line = 0; line < 26; ++line) {
    t += format(" %3d   ", line * 10);
    int columns = line == 25 ? 6 : 10;
    for (int c = 0; c < columns; ++c) {
      int band = line * 10 + c;  // values band*256 .. band*256+255: 16 bins
      unsigned long count = 0;
      for (int k = 0; k < 16; ++k) count += s.histogram[band * 16 + k];
      t += count < 100000 ? format("%7lu", count) : format("%6luK", (count + 500) / 1000);
    }
    t += "\r\n";
  }
  t += format("Total Pixels = %6ld, Ave. = %1.2lf, RMS = %1.2lf", static_cast<long>(s.total_pixels), s.mean, s.sigma);
  t += format("\n\r1%% ,50%% ,96%% Levels = %6u,%6u,%6u", static_cast<unsigned>(s.level_1),
              static_cast<unsigned>(s.level_50), static_cast<unsigned>(s.level_96));
  t += format("\n\r99.9%%, 99.99%% Levels = %6u,%6u", static_cast<unsigned>(s.level_99_9),
              static_cast<unsigned>(s.level_99_99));
  return t;
}

std::string information_text(const std::string& name, const ImageHeader& h, bool show_format) {
  constexpr int kLabel = 19;
  auto labelled = [&](const char* label, const std::string& value) {
    // Each label is right-aligned in 19 characters so the values line up.
    return format("\n%*s", kLabel, label) + value;
  };
  std::string t = format("%*s", kLabel, "File name: ") + name;
  if (show_format) {
    switch (h.file_kind) {
      case 0: t += " (compressed format)"; break;
      case 1: t += " (uncompressed format)"; break;
      case 7: t += " (track log format)"; break;
      default: t += " (unknown format)"; break;
    }
  }
  t += format("\n%*s%s  Time: %s", kLabel, "Observation Date: ", h.date, h.time);
  t += labelled("Observer: ", h.observer);
  auto long_text = [&](const char* label, const char* value) {
    // Values of 38 characters or more are cut to their first 35, followed by "...".
    if (std::strlen(value) < 38) t += labelled(label, value);
    else t += format("\n%*s%-.35s", kLabel, label, value) + "...";
  };
  long_text("Note: ", h.note);
  long_text("Add. Info: ", h.user_1);
  t += "\n" + rule_line(" CCD Parameters ", 38);
  static constexpr const char* kColourKinds[] = {"Standard Image", "Primary Color Image", "RGB Image"};
  std::string camera =
      std::string(camera_message_name(h.camera)) + gain_variant_suffix(camera_type_for_header(h.camera), h.e_gain);
  // A colour kind outside 0 to 2 is shown as a standard image.
  t += labelled("Camera/Image: ", camera + "/" + kColourKinds[h.colour_kind >= 0 && h.colour_kind <= 2 ? h.colour_kind : 0]);
  t += format("\n%*s%0.2lf Seconds", kLabel, "Exposure: ", h.exposure * 0.01);
  t += format("\n%*s%d of %0.2lf Sec.  Pedestal: %ld", kLabel, "Snapshots: ", static_cast<int>(h.number_exposures),
              h.each_exposure * 0.01, static_cast<long>(h.pedestal));
  t += format("\n%*s%d Pixels Wide x %d Pixels High", kLabel, "Image size: ", static_cast<int>(h.width),
              static_cast<int>(h.height));
  t += labelled("Resolution mode: ", std::string(header_readout_mode_name(h.camera, h.readout_mode)));
  constexpr double kArcsecPerRadian = 206264.808;
  // Arc seconds per pixel are the size over the focal length in millimetres, in radians, times
  // 206264.8. A 0.009 mm pixel at 100 inches gives about 0.7.
  double to_arcsec = kArcsecPerRadian / (static_cast<double>(h.focal_length) * 25.4);
  t += format("\n%*s%1.1lf x %1.1lf Microns (%1.1lf x %1.1lf ^s)", kLabel, "Pixel sizes: ", h.x_pixel_size * 1000,
              h.y_pixel_size * 1000, h.x_pixel_size * to_arcsec, h.y_pixel_size * to_arcsec);
  t += labelled("Exposure state: ", exposure_state_text(h.exposure_state));
  if (h.camera == 2) t += labelled("Temperature: ", "Unregulated");
  else t += format("\n%*s%0.2lf Degrees C", kLabel, "Temperature: ", h.temperature);
  t += format("\n%*s%0.2lf, %0.2lf Photons/ADU", kLabel, "Response factor: ", static_cast<double>(h.response_factor),
              h.e_gain);
  t += "\n" + rule_line(" Telescope Parameters ", 32);
  t += format("\n%*s%0.2lf Inches", kLabel, "Focal length: ", static_cast<double>(h.focal_length));
  t += format("\n%*s%0.4lf Square Inches", kLabel, "Aperture: ", static_cast<double>(h.aperture));
  t += labelled("Optical Filter: ", h.filter);
  t += labelled("Tracking: ", h.track_time ? format("Self Guided at %1.2lf Second Rate", h.track_time / 100.0)
                                          : std::string("Unknown"));
  return t;
}

void show_information(const std::string& name, const ImageHeader& h, bool show_format) {
  show_text_window(61, 21, information_text(name, h, show_format));
}

bool refuse_colour_image(bool announce) {
  // Returns true only for a standard image. Colour kinds return false and alert only when announce
  // is set.
  if (image_header().colour_kind == 0) return true;
  if (announce)
    show_alert("The image in the image buffer is either a primary color image or an RGB image and can not be "
               "processed or saved.");
  return false;
}

}  // namespace tarvek

namespace tarvek {

ImageParameters image_parameters(const ImageHeader& h) {
  ImageParameters p;
  p.exposure_seconds = h.exposure * 0.01;
  p.focal_length = h.focal_length;
  p.aperture = h.aperture;
  p.filter = h.filter;
  p.response_factor = h.response_factor;
  p.observer = h.observer;
  p.note = h.note;
  return p;
}

void apply_image_parameters(const ImageParameters& p) {
  ImageHeader& h = image_header();
  // Seconds are stored as hundredths rounded to nearest, so 0.126 s becomes 13. The modified flag
  // is set below, but no history code is recorded.
  h.exposure = static_cast<int32_t>(p.exposure_seconds * 100 + 0.5);
  h.focal_length = static_cast<float>(p.focal_length);
  h.aperture = static_cast<float>(p.aperture);
  set_text(h.filter, p.filter.c_str());
  h.response_factor = static_cast<float>(p.response_factor);
  set_text(h.observer, p.observer.c_str());
  set_text(h.note, p.note.c_str());
  image_state().image_modified = 1;
}

}  // namespace tarvek
