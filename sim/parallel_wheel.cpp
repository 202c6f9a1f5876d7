/*
 * Simulates the vane or wheel as a position plus a timed move. `command` logs every pulse command;
 * a stop count freezes the motor, and any other positive count starts a move whose arrival time
 * grows with the distance. `moving`, `status_bits` and `transmission` all read that one state
 * against a time the caller passes in, so the reported status and the light let through agree.
 * `transmission` averages sixteen samples across the exposure, so a move that overlaps part of an
 * exposure dims it in proportion.
 */
#include "sim/parallel_wheel.h"

#include <array>
#include <cstdlib>

namespace sim {

namespace {

constexpr int kStopCount = 6;
constexpr uint8_t kPresentBit = 0x40;
constexpr uint8_t kWheelBit = 0x20;
constexpr int kPositionShift = 2;
constexpr int kVanePositions = 2, kWheelPositions = 5;
constexpr int kVaneClosed = 1;
// Clear, opaque, red, green, blue: as much light as the serial wheel's
// filters of the same colour let through.
constexpr std::array<double, kWheelPositions> kWheelTransmission{1.0, 0.0, 0.40, 0.30, 0.20};
constexpr std::array<Band, kWheelPositions> kWheelBand{Band::Clear, Band::Clear, Band::Red, Band::Green, Band::Blue};
// A wheel still turning during part of an exposure lets light through only
// part of the time.
constexpr int kSamples = 16;

constexpr int kOrvoCode = 6, kQm420Code = 8;

// An explicit choice is kept as it is. ByModel gives a wheel for the model code in kOrvoCode, a
// vane for the one in kQm420Code, and no hardware for any other model.
BuiltInFilter hardware_of(BuiltInFilter asked, int model_code) {
  if (asked != BuiltInFilter::ByModel) return asked;
  if (model_code == kOrvoCode) return BuiltInFilter::Wheel;
  if (model_code == kQm420Code) return BuiltInFilter::Vane;
  return BuiltInFilter::None;
}

}  // namespace

ParallelWheel::ParallelWheel(const ParallelWheelOptions& options, int model_code)
    : options_(options), hardware_(hardware_of(options.hardware, model_code)) {}

int ParallelWheel::positions() const {
  return hardware_ == BuiltInFilter::Wheel ? kWheelPositions : hardware_ == BuiltInFilter::Vane ? kVanePositions : 0;
}

// A jammed move counts as moving until a stop sets `stopped_`, whatever `arrive_s_` says.
bool ParallelWheel::moving(double now_s) const { return !stopped_ && (options_.jammed || now_s < arrive_s_); }

void ParallelWheel::command(int count, int target, double now_s) {
  commands_.push_back({count, target});
  // Every command is logged, even one that changes nothing: without hardware, or with a count of
  // zero or less.
  if (hardware_ == BuiltInFilter::None || count <= 0) return;
  if (count == kStopCount) {
    // Stopped short of its goal, it is still where the move began.
    if (moving(now_s)) position_ = from_;
    stopped_ = true;
    return;
  }
  // The target carries position + 1, so a target of 3 selects position 2, red on the wheel; a
  // target of 0 or one past the last position is ignored.
  const int p = target - 1;
  if (p < 0 || p >= positions()) return;
  // A command during a move starts from where the interrupted move began, since that move never
  // arrived.
  if (moving(now_s)) position_ = from_;
  // A repeat of the current position is ignored only while the motor stands.
  if (p == position_ && stopped_) return;
  from_ = position_;
  // On the wheel the time grows with the distance: 0 to 4 is 4 steps, 0.3 + 0.4 × 4 = 1.9 s with
  // the default options. The vane always takes one swing.
  const int steps = hardware_ == BuiltInFilter::Wheel ? std::abs(p - from_) : 1;
  position_ = p;
  move_start_s_ = now_s;
  arrive_s_ = now_s + options_.start_s + options_.per_position_s * steps;
  stopped_ = false;
}

uint8_t ParallelWheel::status_bits(double now_s) const {
  if (hardware_ == BuiltInFilter::None) return 0;
  uint8_t bits = kPresentBit;
  if (hardware_ == BuiltInFilter::Wheel) bits |= kWheelBit;
  // Bits 2-4 carry position + 1 only once the motor stands. A wheel at position 2 reports 0x40 |
  // 0x20 | 3 << 2 = 0x6C.
  if (!moving(now_s)) bits = static_cast<uint8_t>(bits | ((position_ + 1) & 7) << kPositionShift);
  return bits;
}

double ParallelWheel::transmission_at(double t) const {
  switch (hardware_) {
    case BuiltInFilter::Vane:
      // Only times from the move's start count as dark; earlier samples see the position already
      // set as the goal.
      if (moving(t) && t >= move_start_s_) return 0.0;
      return position_ == kVaneClosed ? 0.0 : 1.0;
    case BuiltInFilter::Wheel:
      if (moving(t) && t >= move_start_s_) return 0.0;
      return kWheelTransmission[static_cast<size_t>(position_)];
    default: return 1.0;
  }
}

double ParallelWheel::transmission(double start_s, double duration_s) const {
  double through = 0.0;
  // Samples are taken at the middle of sixteen equal slices. If the wheel turns for the first half
  // of the exposure, 8 of the 16 samples are 0, which halves the light.
  for (int k = 0; k < kSamples; ++k) through += transmission_at(start_s + duration_s * (k + 0.5) / kSamples);
  return through / kSamples;
}

Band ParallelWheel::band() const {
  // A vane, or no hardware, always reports the clear band.
  return hardware_ == BuiltInFilter::Wheel ? kWheelBand[static_cast<size_t>(position_)] : Band::Clear;
}

}  // namespace sim
