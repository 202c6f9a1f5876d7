// The sky in front of the telescope: a reproducible star field with a
// realistic spread of magnitudes, a sky background, seeing, and the optics
// that turn arcseconds on the sky into pixels on the chip.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/mount.h"

namespace sim {

struct OpticsOptions {
  double focal_length_mm = 2000.0;
  double aperture_mm = 200.0;
  double seeing_fwhm_arcsec = 2.5;
  double defocus_arcsec = 0.0;          // blur added in quadrature (focus tests)
  double sky_mag_per_arcsec2 = 19.5;
  double camera_angle_deg = 0.0;        // chip +X measured from east towards north
  double photons_mag0 = 1.0e6;          // photons per s per cm2 from a 0 mag star
  double quantum_efficiency = 0.5;
  double jitter_arcsec = 0.3;           // seeing tip-tilt of a 1 s exposure
  // Light lost towards the chip's corners: the fraction missing at a corner,
  // falling off with the square of the distance from the centre.
  double vignetting = 0.0;
  // A flat-field light source (an illuminated panel over the aperture):
  // electrons per second in every pixel of the first readout mode, instead
  // of the sky and its stars. 0: the sky.
  double flat_panel_e_per_s = 0.0;
  // Warm pixels of a chip with a poorer dark: the fraction of pixels whose
  // dark current is 2 to 30 times the normal one.
  double warm_pixel_fraction = 0.0;
  // A cloud on demand: from cloud_start_s the light fades over cloud_fade_s
  // down to cloud_depth of its clear value, stays there until cloud_end_s and
  // comes back over the same fade. No cloud while cloud_end_s <= cloud_start_s.
  double cloud_start_s = 0.0;
  double cloud_end_s = 0.0;
  double cloud_fade_s = 5.0;
  double cloud_depth = 0.0;
};

// The fraction of the clear-sky light that passes the cloud at time t_s.
double cloud_transmission(const OpticsOptions& optics, double t_s);

struct Star {
  double east, north;  // arcseconds from where the run began pointing
  double mag;          // through a clear filter
  double colour = 0.0; // blue minus visual magnitude: 0 white, above red, below blue
};

// The band a filter passes.
enum class Band { Clear, Red, Green, Blue };
// How much of a star's clear-filter light falls in a band, by its colour
// (the band's own transmission aside): 1 for every band of a white star;
// a red star gives more in red and less in blue.
double band_factor(double colour, Band band);

class StarField {
 public:
  // Stars down to mag 16 with about `per_sq_degree` of them per square degree,
  // spread over a square of +-half_size arcseconds, plus one bright star near
  // the centre so that focusing and guiding always have something to use.
  StarField(uint64_t seed, double half_size_arcsec, double per_sq_degree = 1500.0);
  const std::vector<Star>& stars() const { return stars_; }
  void add(const Star& s) { stars_.push_back(s); }
  void clear() { stars_.clear(); }

 private:
  std::vector<Star> stars_;
};

// Electrons per second from a star of magnitude `mag` through the optics.
double star_electrons_per_s(const OpticsOptions& optics, double mag);
// Electrons per second per square arcsecond of sky background.
double sky_electrons_per_s_arcsec2(const OpticsOptions& optics);

}  // namespace sim
