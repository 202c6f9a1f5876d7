#include "sim/cooler.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double kControlStepS = 0.5;      // the firmware's regulation period
constexpr double kProportional = 0.12;     // drive fraction per degree of error
constexpr double kIntegral = 0.01;         // drive fraction per degree-second
constexpr double kPowerLowLimit = 0.3;     // the most drive a sagging supply gives
constexpr double kSteadyAfterS = 3600.0;   // longer gaps settle at equilibrium
}  // namespace

Cooler::Cooler(const SimModel& model, double ambient_c)
    : model_(model), ambient_c_(ambient_c), temperature_c_(ambient_c) {}

void Cooler::regulate(bool on, double setpoint_c) {
  regulating_ = on;
  setpoint_c_ = setpoint_c;
  if (on) integral_ = drive_fraction_;
}

void Cooler::set_fixed_drive(int drive) {
  fixed_fraction_ = std::clamp(static_cast<double>(drive) / model_.max_drive, 0.0, 1.0);
}

int Cooler::drive() const { return static_cast<int>(std::lround(drive_fraction_ * model_.max_drive)); }

void Cooler::step(double dt) {
  const double limit = power_low_ ? kPowerLowLimit : 1.0;
  if (regulating_) {
    const double error = temperature_c_ - setpoint_c_;
    integral_ = std::clamp(integral_ + kIntegral * error * dt, 0.0, limit);
    drive_fraction_ = std::clamp(kProportional * error + integral_, 0.0, limit);
  } else {
    drive_fraction_ = std::min(fixed_fraction_, limit);
  }
  const double equilibrium = ambient_c_ - model_.max_cooling_c * drive_fraction_;
  temperature_c_ += (equilibrium - temperature_c_) * (1.0 - std::exp(-dt / model_.cooler_tau_s));
}

void Cooler::advance(double now_s) {
  if (last_s_ < 0.0) last_s_ = now_s;
  double gap = now_s - last_s_;
  if (gap <= 0.0) return;
  if (gap > kSteadyAfterS) {
    // Hours without a look: run the loop long enough to settle, no longer.
    gap = kSteadyAfterS;
  }
  while (gap >= kControlStepS) {
    step(kControlStepS);
    gap -= kControlStepS;
    last_s_ += kControlStepS;
  }
  last_s_ = now_s - gap;
}

}  // namespace sim
