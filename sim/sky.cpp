#include "sim/sky.h"

#include <algorithm>
#include <cmath>

#include "sim/rng.h"

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kBrightest = 5.0;
constexpr double kFaintest = 16.0;
// Slope of log10 N(<m) against magnitude for field stars.
constexpr double kCountSlope = 0.35;
constexpr double kCentreStarMag = 8.0;
// Field stars' colours, from hot blue stars to cool red ones.
constexpr double kBluestColour = -0.3;
constexpr double kReddestColour = 1.8;
// A red band sees about half of the colour a blue band does.
constexpr double kRedColourShare = 0.5;
}  // namespace

double band_factor(double colour, Band band) {
  switch (band) {
    case Band::Blue: return std::pow(10.0, -0.4 * colour);
    case Band::Red: return std::pow(10.0, 0.4 * kRedColourShare * colour);
    case Band::Green: case Band::Clear: break;
  }
  return 1.0;
}

StarField::StarField(uint64_t seed, double half_size_arcsec, double per_sq_degree) {
  Rng rng(seed ^ 0x5354415253ull);
  // Colours come from a stream of their own, so that a field's positions and
  // brightnesses stay what they were before stars had colours.
  Rng colours(seed ^ 0x434f4c4f5552ull);
  const double side_deg = 2.0 * half_size_arcsec / 3600.0;
  const int count = static_cast<int>(per_sq_degree * side_deg * side_deg);
  const double lo = std::pow(10.0, kCountSlope * kBrightest);
  const double hi = std::pow(10.0, kCountSlope * kFaintest);
  stars_.reserve(static_cast<size_t>(count) + 1);
  // The bright one sits a little off centre, as a star picked by hand would;
  // it is white, so that it shows each filter's own transmission.
  stars_.push_back({rng.uniform(-20.0, 20.0), rng.uniform(-20.0, 20.0), kCentreStarMag});
  for (int i = 0; i < count; ++i) {
    const double mag = std::log10(lo + rng.uniform() * (hi - lo)) / kCountSlope;
    const double east = rng.uniform(-half_size_arcsec, half_size_arcsec);
    const double north = rng.uniform(-half_size_arcsec, half_size_arcsec);
    stars_.push_back({east, north, mag, colours.uniform(kBluestColour, kReddestColour)});
  }
}

double star_electrons_per_s(const OpticsOptions& optics, double mag) {
  const double radius_cm = optics.aperture_mm / 20.0;
  const double area_cm2 = kPi * radius_cm * radius_cm;
  return optics.photons_mag0 * area_cm2 * optics.quantum_efficiency * std::pow(10.0, -0.4 * mag);
}

double sky_electrons_per_s_arcsec2(const OpticsOptions& optics) {
  return star_electrons_per_s(optics, optics.sky_mag_per_arcsec2);
}

double cloud_transmission(const OpticsOptions& optics, double t_s) {
  if (optics.cloud_end_s <= optics.cloud_start_s) return 1.0;
  const double fade = std::max(optics.cloud_fade_s, 1e-6);
  // How far into the cloud: 0 clear, 1 fully covered.
  double cover = 0.0;
  if (t_s > optics.cloud_start_s && t_s < optics.cloud_end_s + fade) {
    cover = std::min({1.0, (t_s - optics.cloud_start_s) / fade, (optics.cloud_end_s + fade - t_s) / fade});
  }
  return 1.0 - cover * (1.0 - optics.cloud_depth);
}

}  // namespace sim
