/*
 * Models a CCD exposure from chip to counts. Hot pixels are fixed at construction in chip
 * millimetres from the seed, so the same defects land in every binning mode. expose fills charge_
 * for the readout window with a flat panel, or with sky plus stars smeared along the mount's
 * pointing path. It then applies vignetting, adds dark current with hot and warm pixels, draws
 * Poisson noise, clips and blooms at the well, and converts through bias, read noise and gain into
 * the frame. rng_ carries its state across calls, so each exposure's noise differs while the
 * sequence stays reproducible from the seed.
 */
#include "sim/ccd.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kArcsecPerRadian = 206264.806;
// The divisor 2.3548 is 2·sqrt(2·ln 2), the ratio of a Gaussian's FWHM to its sigma.
constexpr double kFwhmToSigma = 1.0 / 2.354820045;
constexpr double kDarkDoublingC = 6.3;     // dark current doubles every ~6 degC
constexpr double kHaloFraction = 0.1;      // light scattered into a wide halo
constexpr double kHaloScale = 3.0;         // halo width in core widths
constexpr double kHotPixelFraction = 2e-4;
// A 3x3 binned pixel, with an area ratio of 9, still saturates at 4 full wells.
constexpr double kMaxBinnedWells = 4.0;    // a binned pixel fills the serial register first
constexpr double kFastReadNoise = 1.6;     // the quick readout is this much noisier
constexpr double kStepPixels = 0.3;        // motion sampled at least this finely
// Past 24 samples a trail is no longer refined: a 12-pixel trail gets 24 samples 0.5 px apart
// instead of 40.
constexpr int kMaxSteps = 24;
constexpr double kWarmFactorLow = 2.0, kWarmFactorHigh = 30.0;

// Fraction of a unit Gaussian of width sigma centred on mu falling in [a, b].
double gauss_fraction(double a, double b, double mu, double sigma) {
  // The fraction is a difference of two erf values. For example, a=-0.5, b=0.5, mu=0, sigma=1
  // gives about 0.383, the share of the centre pixel.
  const double s = 1.0 / (sigma * std::sqrt(2.0));
  return 0.5 * (std::erf((b - mu) * s) - std::erf((a - mu) * s));
}

// Adds `electrons` of a separable Gaussian at (x, y) to the region.
void add_gaussian(std::vector<double>& charge, int gx0, int gy0, int gw, int gh, double x, double y, double sx,
                  double sy, double electrons, std::vector<double>& fx, std::vector<double>& fy) {
  // The box reaches 5 sigma plus a pixel either side and is clipped to the window; a star wholly
  // outside returns at once.
  const int c0 = std::max(gx0, static_cast<int>(std::floor(x - 5.0 * sx - 1.0)));
  const int c1 = std::min(gx0 + gw - 1, static_cast<int>(std::ceil(x + 5.0 * sx + 1.0)));
  const int r0 = std::max(gy0, static_cast<int>(std::floor(y - 5.0 * sy - 1.0)));
  const int r1 = std::min(gy0 + gh - 1, static_cast<int>(std::ceil(y + 5.0 * sy + 1.0)));
  if (c0 > c1 || r0 > r1) return;
  // fx and fy are caller-owned scratch so repeated calls reuse their storage.
  fx.resize(static_cast<size_t>(c1 - c0 + 1));
  fy.resize(static_cast<size_t>(r1 - r0 + 1));
  for (int c = c0; c <= c1; ++c) fx[c - c0] = gauss_fraction(c - 0.5, c + 0.5, x, sx);
  // Folding the electrons into the row weights leaves one multiply-add per pixel in the inner
  // loop.
  for (int r = r0; r <= r1; ++r) fy[r - r0] = gauss_fraction(r - 0.5, r + 0.5, y, sy) * electrons;
  for (int r = r0; r <= r1; ++r) {
    // The pointer is offset by -gx0, so row[c] takes the absolute column c even though charge_
    // holds only the window.
    double* row = &charge[static_cast<size_t>(r - gy0) * gw - gx0];
    const double wy = fy[r - r0];
    // Rows carrying under 1e-6 electrons are skipped.
    if (wy < 1e-6) continue;
    for (int c = c0; c <= c1; ++c) row[c] += wy * fx[c - c0];
  }
}

}  // namespace

// Different seed masks keep the noise stream and the hot-pixel stream apart, and the constructor's
// placement never disturbs rng_.
Ccd::Ccd(const SimModel& model, uint64_t seed) : model_(model), rng_(seed ^ 0x434344ull), seed_(seed) {
  chip_w_mm_ = 0.0;
  chip_h_mm_ = 0.0;
  for (const auto& m : model.modes) {
    // The chip size is the largest extent over all modes.
    chip_w_mm_ = std::max(chip_w_mm_, m.grid_cols() * m.pixel_width_mm);
    chip_h_mm_ = std::max(chip_h_mm_, m.grid_rows() * m.pixel_height_mm);
  }
  const auto& m0 = model.modes.front();
  // The count scales with mode 0's pixels, with a floor of 3. For example, a 765x510 grid gives
  // 390150 × 2e-4 = 78.
  const int n = std::max(3, static_cast<int>(m0.grid_cols() * m0.grid_rows() * kHotPixelFraction));
  Rng hot(seed ^ 0x484f54ull);
  for (int i = 0; i < n; ++i) {
    // The dark factor exp(U(3,7)) runs from about 20 to about 1100 times a normal pixel.
    hot_.push_back({hot.uniform(0.0, chip_w_mm_), hot.uniform(0.0, chip_h_mm_), std::exp(hot.uniform(3.0, 7.0))});
  }
}

// Pixel area is relative to mode 0. A mode whose pixels are twice as wide and tall gives 4.
double Ccd::area_ratio(int mode) const {
  const auto& m = model_.modes[static_cast<size_t>(mode)];
  const auto& m0 = model_.modes.front();
  return (m.pixel_width_mm * m.pixel_height_mm) / (m0.pixel_width_mm * m0.pixel_height_mm);
}

double Ccd::bias(int head_offset) const {
  // The adjustable head moves the video level with its offset DAC: about
  // 10 counts a step, so that the usual offset of 175 sits near 1800.
  if (model_.offset_adjustable) return 50.0 + 10.0 * std::clamp(head_offset, 0, 255);
  return model_.bias_adu;
}

double Ccd::dark_electrons_per_s(int mode, double ccd_temp_c) const {
  // The rate doubles every 6.3 °C above 25 °C: at 12.4 °C it is a quarter of the rate at 25 °C.
  return model_.dark_e_per_s * area_ratio(mode) * std::pow(2.0, (ccd_temp_c - 25.0) / kDarkDoublingC);
}

double Ccd::full_well(int mode) const {
  return model_.full_well_e * std::min(area_ratio(mode), kMaxBinnedWells);
}

uint16_t Ccd::blank_video(int head_offset, bool averaged) {
  // Noise is converted with mode 0's gain whatever the mode, and averaging shrinks it to a tenth.
  const double noise_adu = model_.read_noise_e / model_.modes.front().gain;
  const double v = bias(head_offset) + rng_.normal() * noise_adu * (averaged ? 0.1 : 1.0);
  return static_cast<uint16_t>(std::clamp(std::lround(v), 0l, 65535l));
}

// Offsets are rotated by the camera angle and divided by the plate scale. Rows grow downward, so
// north moves a star to a smaller y. The grid centre sits between pixels: 100 columns put it at x
// = 49.5. For example, 0.009 mm pixels at 1000 mm give 1.856 arcsec per pixel.
void Ccd::sky_to_pixel(int mode, const OpticsOptions& optics, double east, double north, double& x, double& y) const {
  const auto& m = model_.modes[static_cast<size_t>(mode)];
  const double theta = optics.camera_angle_deg * kPi / 180.0;
  const double u = east * std::cos(theta) + north * std::sin(theta);
  const double v = -east * std::sin(theta) + north * std::cos(theta);
  const double scale_x = m.pixel_width_mm * kArcsecPerRadian / optics.focal_length_mm;
  const double scale_y = m.pixel_height_mm * kArcsecPerRadian / optics.focal_length_mm;
  x = m.grid_cols() / 2.0 - 0.5 + u / scale_x;
  y = m.grid_rows() / 2.0 - 0.5 - v / scale_y;
}

void Ccd::expose(const ExposureSetup& s, const StarField& sky, const Mount& mount, const OpticsOptions& optics,
                 std::vector<uint16_t>& frame, std::vector<StarTruth>* truth) {
  const auto& m = model_.modes[static_cast<size_t>(s.mode)];
  // In split modes the window is ignored and the whole grid is exposed, then folded into readout
  // rows below.
  const bool split = m.split_rows();
  // The part of the image grid that the readout window covers.
  int gx0 = 0, gy0 = 0, gw = m.grid_cols(), gh = m.grid_rows();
  if (!split) {
    // The window is clamped into the readout; one lying wholly outside comes out empty.
    gx0 = std::clamp(s.left, 0, m.readout_width);
    gy0 = std::clamp(s.top, 0, m.readout_height);
    gw = std::clamp(s.width, 0, m.readout_width - gx0);
    gh = std::clamp(s.height, 0, m.readout_height - gy0);
  }
  if (truth) truth->clear();
  // An empty window leaves the frame untouched, with truth already cleared.
  if (gw <= 0 || gh <= 0) return;
  charge_.assign(static_cast<size_t>(gw) * gh, 0.0);

  const double t = std::max(0.0, s.duration_s);
  const double scale_x = m.pixel_width_mm * kArcsecPerRadian / optics.focal_length_mm;
  const double scale_y = m.pixel_height_mm * kArcsecPerRadian / optics.focal_length_mm;
  // A lit flat panel replaces sky and stars with one even level.
  if (s.light && s.transmission > 0.0 && t > 0.0 && optics.flat_panel_e_per_s > 0.0) {
    const double panel_e = optics.flat_panel_e_per_s * area_ratio(s.mode) * t * s.transmission;
    for (auto& c : charge_) c = panel_e;
  } else if (s.light && s.transmission > 0.0 && t > 0.0) {
    const double sky_e = sky_electrons_per_s_arcsec2(optics) * scale_x * scale_y * t * s.transmission;
    for (auto& c : charge_) c = sky_e;
    // Seeing: the blur of a long exposure plus a common tip-tilt that averages
    // down as the exposure grows.
    const double blur = std::hypot(optics.seeing_fwhm_arcsec, optics.defocus_arcsec) * kFwhmToSigma;
    const double sx = std::max(0.25, blur / scale_x), sy = std::max(0.25, blur / scale_y);
    // Jitter falls with sqrt(1+t): 0.5" at t=0 becomes 0.25" at t=3.
    const double jitter = optics.jitter_arcsec / std::sqrt(1.0 + t);
    const double jx = rng_.normal() * jitter, jy = rng_.normal() * jitter;
    // The path of the pointing over the exposure, sampled finely enough that
    // trails come out smooth.
    const SkyOffset p0 = mount.pointing(s.start_s), p1 = mount.pointing(s.start_s + t);
    // The length is the larger of the end-to-end shift and four times the largest quarter's shift,
    // so a path that doubles back still gets enough samples.
    double path_px = std::hypot((p1.east - p0.east) / scale_x, (p1.north - p0.north) / scale_y);
    for (int k = 1; k < 4; ++k) {
      const SkyOffset a = mount.pointing(s.start_s + t * (k - 1) / 4.0), b = mount.pointing(s.start_s + t * k / 4.0);
      path_px = std::max(path_px, 4.0 * std::hypot((b.east - a.east) / scale_x, (b.north - a.north) / scale_y));
    }
    // For example, a 1.5 px path gives ceil(5) = 5 samples, and a still mount gets 1.
    const int steps = std::clamp(static_cast<int>(std::ceil(path_px / kStepPixels)), 1, kMaxSteps);
    std::vector<SkyOffset> path(static_cast<size_t>(steps));
    for (int k = 0; k < steps; ++k) path[static_cast<size_t>(k)] = mount.pointing(s.start_s + t * (k + 0.5) / steps);
    std::vector<double> fx, fy;
    // Stars this far outside the window can still spill halo or trail light into it.
    const double margin = 6.0 * kHaloScale * std::max(sx, sy) + path_px + 2.0;
    for (const Star& star : sky.stars()) {
      double xs = 0.0, ys = 0.0;
      // Culling uses the first sample only, because the margin already includes the whole path
      // length.
      sky_to_pixel(s.mode, optics, star.east - path[0].east + jx, star.north - path[0].north + jy, xs, ys);
      if (xs < gx0 - margin || xs > gx0 + gw + margin || ys < gy0 - margin || ys > gy0 + gh + margin) continue;
      const double electrons = star_electrons_per_s(optics, star.mag) * t * s.transmission *
                               band_factor(star.colour, s.band);
      double mx = 0.0, my = 0.0;
      for (const SkyOffset& p : path) {
        double x = 0.0, y = 0.0;
        sky_to_pixel(s.mode, optics, star.east - p.east + jx, star.north - p.north + jy, x, y);
        mx += x / steps;
        my += y / steps;
        const double e = electrons / steps;
        add_gaussian(charge_, gx0, gy0, gw, gh, x, y, sx, sy, e * (1.0 - kHaloFraction), fx, fy);
        add_gaussian(charge_, gx0, gy0, gw, gh, x, y, sx * kHaloScale, sy * kHaloScale, e * kHaloFraction, fx, fy);
      }
      // Truth is the mean position over the samples. It keeps stars anywhere on the whole grid,
      // even outside the window.
      if (truth && mx >= -0.5 && my >= -0.5 && mx < m.grid_cols() - 0.5 && my < m.grid_rows() - 0.5) {
        truth->push_back({mx, my, star.mag, electrons});
      }
    }
  }

  // The optics pass less light towards the corners.
  if (s.light && optics.vignetting > 0.0) {
    // The loss grows with squared distance from the chip centre, so the centre loses nothing and
    // the corners lose exactly the vignetting fraction.
    const double cx = chip_w_mm_ / 2.0, cy = chip_h_mm_ / 2.0, corner2 = cx * cx + cy * cy;
    for (int r = 0; r < gh; ++r) {
      const double dy = (gy0 + r + 0.5) * m.pixel_height_mm - cy;
      for (int c = 0; c < gw; ++c) {
        const double dx = (gx0 + c + 0.5) * m.pixel_width_mm - cx;
        charge_[static_cast<size_t>(r) * gw + c] *= 1.0 - optics.vignetting * (dx * dx + dy * dy) / corner2;
      }
    }
  }

  // Dark current, with the hot pixels that sit in this mode's pixels.
  const double dark = dark_electrons_per_s(s.mode, s.ccd_temp_c) * t;
  for (auto& c : charge_) c += dark;
  // Warm pixels are rebuilt only when the fraction changes, from their own seed, so the same
  // fraction always yields the same set. The starting value of 0 means a fraction of 0 builds
  // nothing.
  if (optics.warm_pixel_fraction != warm_fraction_) {
    warm_fraction_ = optics.warm_pixel_fraction;
    warm_.clear();
    const auto& m0 = model_.modes.front();
    const int n = static_cast<int>(m0.grid_cols() * m0.grid_rows() * warm_fraction_);
    Rng warm(seed_ ^ 0x5741524dull);
    for (int i = 0; i < n; ++i)
      warm_.push_back({warm.uniform(0.0, chip_w_mm_), warm.uniform(0.0, chip_h_mm_),
                       warm.uniform(kWarmFactorLow, kWarmFactorHigh)});
  }
  for (const HotPixel& h : warm_) {
    // Chip millimetres are divided by this mode's pixel size, so a binned pixel gathers every
    // defect inside it.
    const int c = static_cast<int>(h.x_mm / m.pixel_width_mm) - gx0;
    const int r = static_cast<int>(h.y_mm / m.pixel_height_mm) - gy0;
    // Only factor-1 is added, because the normal dark current is already in every pixel.
    if (c >= 0 && c < gw && r >= 0 && r < gh) charge_[static_cast<size_t>(r) * gw + c] += dark * (h.factor - 1.0);
  }
  for (const HotPixel& h : hot_) {
    const int c = static_cast<int>(h.x_mm / m.pixel_width_mm) - gx0;
    const int r = static_cast<int>(h.y_mm / m.pixel_height_mm) - gy0;
    if (c >= 0 && c < gw && r >= 0 && r < gh) charge_[static_cast<size_t>(r) * gw + c] += dark * (h.factor - 1.0);
  }

  // Shot noise, then the well: without antiblooming the excess runs along
  // the column into the neighbours.
  const double well = full_well(s.mode);
  // Poisson noise is drawn after all the charge is in, so sky, stars and dark all carry shot
  // noise.
  for (auto& c : charge_) c = rng_.poisson(c);
  // Without antiblooming, the first pass splits each excess half up and half down the column. The
  // second pass, from bottom to top, pushes whatever is still over toward row 0, where anything
  // left is lost. With antiblooming the excess is simply dropped.
  for (int col = 0; col < gw; ++col) {
    for (int r = 0; r < gh; ++r) {
      double& q = charge_[static_cast<size_t>(r) * gw + col];
      if (q <= well) continue;
      const double excess = q - well;
      q = well;
      if (s.antiblooming) continue;
      if (r > 0) charge_[static_cast<size_t>(r - 1) * gw + col] += excess / 2;
      if (r + 1 < gh) charge_[static_cast<size_t>(r + 1) * gw + col] += excess / 2;
    }
    if (!s.antiblooming) {
      for (int r = gh - 1; r >= 0; --r) {
        double& q = charge_[static_cast<size_t>(r) * gw + col];
        if (q <= well) continue;
        if (r > 0) charge_[static_cast<size_t>(r - 1) * gw + col] += q - well;
        q = well;
      }
    }
  }

  // Amplifier and converter.
  const double bias_level = bias(s.head_offset);
  // The fast readout adds 1.6 times the read noise; gain is in electrons per count.
  const double noise_adu = model_.read_noise_e * (s.low_noise ? 1.0 : kFastReadNoise) / m.gain;
  for (int r = 0; r < gh; ++r) {
    for (int c = 0; c < gw; ++c) {
      const double v = charge_[static_cast<size_t>(r) * gw + c] / m.gain + bias_level + rng_.normal() * noise_adu;
      const auto adu = static_cast<uint16_t>(std::clamp(std::lround(v), 0l, 65535l));
      const int gr = gy0 + r, gc = gx0 + c;
      int rr = gr, rc = gc;
      if (split) {
        // Each readout row holds two grid rows side by side. For example, with a readout width of
        // 100, grid row 3 column 150 goes to readout row 7 column 50; rows past the readout height
        // are dropped.
        rr = 2 * gr + gc / m.readout_width;
        rc = gc % m.readout_width;
        if (rr >= m.readout_height) continue;
      }
      frame[static_cast<size_t>(rr) * m.readout_width + rc] = adu;
    }
  }
}

}  // namespace sim
