/*
 * The AO self-guide loop's plain rules live here: box sizes, scale and timing figures, the key
 * map, the screen texts, the wander statistics, the dark average and the measurement of one box
 * image. ao_measure reads and writes the shared guide state. When sample is 1 it fixes the
 * reference position and brightness, and every later sample is judged against those. AoWander
 * gathers sums between readouts, and finish closes each period. Its means feed the squares of the
 * next period, so finish must be called once per period.
 */
#include "ao/ao_loop.h"

#include <algorithm>
#include <cmath>

#include "core/program.h"
#include "guide/autoguide.h"
#include "guide/guide_state.h"
#include "guide/star_measure.h"
#include "pc/clock.h"
#include "pc/keyboard.h"

namespace tarvek {

namespace {

// Radians in one arcsecond. Multiplied by the focal length in mm, it gives the mm that one
// arcsecond spans at the focal plane.
constexpr double kRadiansPerArcsec = 4.848137e-06;
constexpr double kMmPerInch = 25.4;
constexpr double kLeastSpeed = 0.1;
// Each cycle costs the exposure and about 20 ms of reading and moving.
constexpr double kCycleOverheadS = 0.02;
constexpr int kCycleOverheadMs = 20;
// The run gives up after about four seconds without the star.
constexpr int kLostAfterMs = 4000;
// Each slew step multiplies or divides by about the square root of two, with the result truncated.
// For example, 100 goes to 141 and then 199. Going down, 5 gives 3, which is clamped back to 5.
constexpr double kSlewStep = 1.414;
constexpr int kFastestSlew = 999;
constexpr int kSlowestSlew = 5;
constexpr int kMostAggr = 30;
constexpr int kLeastAggr = 1;
// With this cap the Small (4) and Med (8) boxes centroid over the whole box, while Large (16)
// centroids over 11 pixels.
constexpr int kLargestCentroidBox = 11;
// A readout period of 55 ticks is taken as three seconds.
constexpr double kReadoutSeconds = 3.0;
// Nudges of the digit keys and of the arrows, in pixels.
constexpr double kFineNudge = 0.1;
constexpr double kCoarseNudge = 1.0;
// The first sample must be at least this bright, and later ones at least a
// fifth of it.
constexpr uint32_t kLeastFirstBrightness = 20;
// For example, a first sample of 200 makes any later sample below 40 (integer division) count as
// too dim.
constexpr uint32_t kDimFraction = 5;
constexpr int kQuadCell = 2;

}  // namespace

const char* ao_state_name(AoState s) {
  switch (s) {
    case AoState::On: return "On";
    case AoState::Off: return "Off";
    default: return "Out";
  }
}

// Out-of-range settings clamp to the nearest size, so -1 gives 4 and 5 gives 16.
int ao_box_size(int track_box) {
  static constexpr int kSizes[3] = {4, 8, 16};
  return kSizes[std::clamp(track_box, 0, 2)];
}

int ao_readout_mode(bool quad) { return quad ? 1 : 0; }

int ao_centroid_box(int b) { return std::min(kLargestCentroidBox, b); }

// A focal length that is zero, negative or NaN gives 1 arcsec per pixel. Example: a 0.009 mm pixel
// at 80 in gives 0.009 / (80 x 25.4 x 4.848e-6) ≈ 0.91 arcsec per pixel.
double ao_arcsec_per_pixel(double pixel_mm, double focal_inches) {
  if (!(focal_inches > 0.0)) return 1.0;
  return pixel_mm / (focal_inches * kMmPerInch * kRadiansPerArcsec);
}

// The floor keeps the cycle factor finite when the AO set is uncalibrated and all its speeds are
// zero.
double ao_mean_speed(const std::array<double, 4>& speeds) {
  const double mean = (speeds[0] + speeds[1] + speeds[2] + speeds[3]) / 4.0;
  return std::max(mean, kLeastSpeed);
}

// Example: 50 ms exposures, 1 arcsec per pixel and 10 pixels per second give (0.05 + 0.02) x 1000
// / 10 = 7. A slew of 100 then caps a move at 0.7 s.
double ao_cycle_factor(int ao_exp_ms, double arcsec_per_pixel, double mean_speed) {
  return (ao_exp_ms / 1000.0 + kCycleOverheadS) * (1000.0 / arcsec_per_pixel) / mean_speed;
}

// With 50 ms exposures each miss costs 70 ms. 57 misses (3990 ms) still go on; 58 (4060 ms) end
// the run.
bool ao_misses_exhausted(int misses, int ao_exp_ms) { return misses * (ao_exp_ms + kCycleOverheadMs) > kLostAfterMs; }

int ao_slew_up(int slew) { return std::min(kFastestSlew, static_cast<int>(slew * kSlewStep)); }
int ao_slew_down(int slew) { return std::max(kSlowestSlew, static_cast<int>(slew / kSlewStep)); }
int ao_aggr_up(int aggr) { return std::min(kMostAggr, aggr + 1); }
int ao_aggr_down(int aggr) { return std::max(kLeastAggr, aggr - 1); }

// Arrow keys are matched on the full 16-bit code first, and the rest on the low byte only. Right,
// left, up and down map to relays 0, 1, 2 and 3 with 1 pixel. The digits 6, 4, 8 and 2 map the
// same way with 0.1 pixel. Unknown keys give AoKey::None.
AoKeyAction ao_key_action(uint16_t key) {
  switch (key) {
    case pc::key::kEsc: return {AoKey::Esc};
    case pc::key::kUp: return {AoKey::Nudge, 2, kCoarseNudge};
    case pc::key::kLeft: return {AoKey::Nudge, 1, kCoarseNudge};
    case pc::key::kRight: return {AoKey::Nudge, 0, kCoarseNudge};
    case pc::key::kDown: return {AoKey::Nudge, 3, kCoarseNudge};
    default: break;
  }
  switch (key & 0xFF) {
    case ' ': return {AoKey::Start};
    case '+': case '=': return {AoKey::AggrUp};
    case '-': case '_': return {AoKey::AggrDown};
    case '.': case '>': return {AoKey::SlewUp};
    case ',': case '<': return {AoKey::SlewDown};
    case '8': return {AoKey::Nudge, 2, kFineNudge};
    case '4': return {AoKey::Nudge, 1, kFineNudge};
    case '6': return {AoKey::Nudge, 0, kFineNudge};
    case '2': return {AoKey::Nudge, 3, kFineNudge};
    case 'A': case 'a': return {AoKey::ToggleAo};
    case 'F': case 'f': return {AoKey::ToggleFan};
    // The ASCII escape character in the low byte also ends the run.
    case 27: return {AoKey::Esc};
    default: return {};
  }
}

std::string ao_status_text(AoState s, bool fan_on, int aggr, int slew) {
  return format("AO On:%-3s  Fan On:%-3s  Agg.:%2d  Slew:%3d", ao_state_name(s), fan_on ? "Yes" : "No", aggr, slew);
}

// The count covers one readout period, taken as three seconds. Example: 60 samples show 20.00 Hz
// and 50 ms. Zero samples show 0 ms instead of dividing by zero.
std::string ao_rate_text(int samples) {
  const double ms = samples > 0 ? 1000.0 * kReadoutSeconds / samples : 0.0;
  return format("Guide Rate  :%5.2lf Hz (%3.0lf ms)", samples / kReadoutSeconds, ms);
}

std::string ao_position_text(int x_percent, int y_percent) {
  return format("AO Position :%3d%% x %3d%%", x_percent, y_percent);
}

std::string ao_wander_text(double x_arcsec, double y_arcsec) {
  return format("RMS Wander  :%4.2lf x %4.2lf ^s", x_arcsec, y_arcsec);
}

std::string ao_counts_text(double mean_bright, long first_bright) {
  return format("Total Counts:%7.0lf vs %7ld", mean_bright, first_bright);
}

// At 18.2 ticks per second, adding 18 rounds up almost a whole second. One tick left shows 00:01,
// zero shows 00:00, and negative counts are treated as zero.
std::string ao_remaining_text(int32_t remaining_ticks) {
  const long seconds = static_cast<long>((std::max(remaining_ticks, 0) + 18) / 18.2);
  return format("%02ld:%02ld remaining", seconds / 60, seconds % 60);
}

// Squares are taken about the previous period's means, not this period's. The first period
// therefore measures the spread about zero, because the means start at 0.
void AoWander::add(double err_x, double err_y, uint32_t bright) {
  sum_x += err_x;
  sum_y += err_y;
  sq_x += (err_x - mean_x) * (err_x - mean_x);
  sq_y += (err_y - mean_y) * (err_y - mean_y);
  bright_sum += bright;
  ++measured;
}

// The means are replaced only after the RMS values are computed, so they serve the next period. A
// period with no good measurement keeps the old means. samples is zeroed too, so callers must read
// it first.
void AoWander::finish(double& rms_x, double& rms_y, double& mean_bright) {
  rms_x = measured > 0 ? std::sqrt(sq_x / measured) : 0.0;
  rms_y = measured > 0 ? std::sqrt(sq_y / measured) : 0.0;
  mean_bright = measured > 0 ? bright_sum / measured : 0.0;
  if (measured > 0) {
    mean_x = sum_x / measured;
    mean_y = sum_y / measured;
  }
  sum_x = sum_y = sq_x = sq_y = bright_sum = 0.0;
  samples = measured = 0;
}

// A read count below 1 is treated as 1, and averages above 65535 saturate.
std::vector<uint16_t> ao_average(const std::vector<uint32_t>& sums, int reads) {
  std::vector<uint16_t> out(sums.size());
  const uint32_t n = static_cast<uint32_t>(std::max(reads, 1));
  for (size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<uint16_t>(std::min<uint32_t>(sums[i] / n, 65535));
  return out;
}

// The reader serves box pixels at row x b + column and returns 0 for anything outside the b x b
// box, so measure_star sees zeros past the edges. The reference is b/2 - 0.5, which is 3.5 for b =
// 8, between pixels 3 and 4.
int ao_measure(const std::vector<uint16_t>& box, int b, bool quad, double e_gain) {
  GuideState& g = guide_state();
  const bool first = g.sample == 1;
  auto reader = [&box, b](int row, int column, int count, uint16_t* out) {
    for (int i = 0; i < count; ++i) {
      const int c = column + i;
      out[i] = row >= 0 && row < b && c >= 0 && c < b ? box[static_cast<size_t>(row) * b + c] : 0;
    }
  };
  // The reference sits between the middle pixels of the box.
  const double ref_x = b / 2.0 - 0.5, ref_y = b / 2.0 - 0.5;
  StarMeasure m;
  m.e_gain = e_gain;
  bool measured = false;
  // The 2 x 2 cell is tried only after the first sample has set the reference and the levels.
  if (quad && !first) {
    // The 2 x 2 cell around the reference, with the levels of the whole-box
    // measurement before it.
    m.left = static_cast<int>(std::floor(ref_x - 0.5 + 0.5));
    m.top = static_cast<int>(std::floor(ref_y - 0.5 + 0.5));
    m.box_width = m.box_height = kQuadCell;
    measure_star(m, false, reader);
    // A cell that holds nothing, for example after the star has left it, falls through to the
    // whole-box search.
    measured = m.total > 0;
  }
  if (!measured) {
    m = StarMeasure{};
    m.e_gain = e_gain;
    m.search_height = m.search_width = b;
    m.box_height = m.box_width = ao_centroid_box(b);
    measure_star(m, false, reader);
  }
  // m.x and m.y are in box coordinates, and adding the box origin turns them into CCD coordinates.
  g.star_x = g.box_left + m.x;
  g.star_y = g.box_top + m.y;
  g.bright = m.total;
  g.threshold = m.threshold;
  // The reference is the box centre, not the measured star, so err is the star's offset from that
  // centre.
  if (first) {
    g.ref_x = g.box_left + ref_x;
    g.ref_y = g.box_top + ref_y;
    g.ref_bright = g.bright;
    if (g.bright < kLeastFirstBrightness) return kStarTooDim;
  }
  if (g.bright < g.ref_bright / kDimFraction) return kStarTooDim;
  // A centroid outside 0..b-1 counts as too dim on the first sample and as lost on later ones.
  if (m.x < 0.0 || m.y < 0.0 || m.x > b - 1.0 || m.y > b - 1.0) return first ? kStarTooDim : kStarLost;
  g.err_x = g.star_x - g.ref_x;
  g.err_y = g.star_y - g.ref_y;
  return 0;
}

}  // namespace tarvek
