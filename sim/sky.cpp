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
}  // namespace

StarField::StarField(uint64_t seed, double half_size_arcsec, double per_sq_degree) {
  Rng rng(seed ^ 0x5354415253ull);
  const double side_deg = 2.0 * half_size_arcsec / 3600.0;
  const int count = static_cast<int>(per_sq_degree * side_deg * side_deg);
  const double lo = std::pow(10.0, kCountSlope * kBrightest);
  const double hi = std::pow(10.0, kCountSlope * kFaintest);
  stars_.reserve(static_cast<size_t>(count) + 1);
  // The bright one sits a little off centre, as a star picked by hand would.
  stars_.push_back({rng.uniform(-20.0, 20.0), rng.uniform(-20.0, 20.0), kCentreStarMag});
  for (int i = 0; i < count; ++i) {
    const double mag = std::log10(lo + rng.uniform() * (hi - lo)) / kCountSlope;
    stars_.push_back({rng.uniform(-half_size_arcsec, half_size_arcsec), rng.uniform(-half_size_arcsec, half_size_arcsec),
                      mag});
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
