// The CCD and its electronics: light and dark charge collected over an
// exposure, shot noise, saturation and blooming, then the amplifier's bias,
// read noise and gain on the way to 16-bit counts.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/models.h"
#include "sim/mount.h"
#include "sim/rng.h"
#include "sim/sky.h"

namespace sim {

// One exposure as the firmware asks for it, in readout coordinates.
struct ExposureSetup {
  int mode = 0;
  int top = 0, left = 0, height = 0, width = 0;
  double start_s = 0.0, duration_s = 0.0;
  bool light = true;           // shutter open
  double ccd_temp_c = 20.0;    // mean over the exposure
  double transmission = 1.0;   // filter in the beam
  Band band = Band::Clear;     // the band that filter passes
  int head_offset = 0;
  bool antiblooming = true;
  bool low_noise = true;       // the slow, quiet readout
};

// Where a star truly fell during an exposure, in the pixels of the mode's
// image grid (pixel index convention: the centre of pixel c is at x = c).
struct StarTruth {
  double x, y;
  double mag;
  double electrons;  // collected over the exposure before noise
};

struct HotPixel {
  double x_mm, y_mm;  // on the chip, from its top-left corner
  double factor;      // dark current times that of a normal pixel
};

class Ccd {
 public:
  Ccd(const SimModel& model, uint64_t seed);

  // Fills `frame` (readout width x height of the mode, row-major) inside the
  // window; pixels outside the window are left alone.
  void expose(const ExposureSetup& setup, const StarField& sky, const Mount& mount, const OpticsOptions& optics,
              std::vector<uint16_t>& frame, std::vector<StarTruth>* truth);

  // Video level of an empty readout at a head offset: the mean of many blank
  // pixels when `averaged`, else one noisy pixel.
  uint16_t blank_video(int head_offset, bool averaged);
  double bias(int head_offset) const;
  double dark_electrons_per_s(int mode, double ccd_temp_c) const;
  double full_well(int mode) const;

  // Sky position (offset from pointing, arcsec) to image-grid pixel of a mode.
  void sky_to_pixel(int mode, const OpticsOptions& optics, double east, double north, double& x, double& y) const;

  const std::vector<HotPixel>& hot_pixels() const { return hot_; }
  double chip_width_mm() const { return chip_w_mm_; }
  double chip_height_mm() const { return chip_h_mm_; }

 private:
  double area_ratio(int mode) const;

  const SimModel& model_;
  Rng rng_;
  std::vector<HotPixel> hot_;
  std::vector<HotPixel> warm_;    // made on first use, for the fraction asked
  double warm_fraction_ = 0.0;
  uint64_t seed_;
  double chip_w_mm_, chip_h_mm_;
  std::vector<double> charge_;  // scratch, reused between exposures
};

}  // namespace sim
