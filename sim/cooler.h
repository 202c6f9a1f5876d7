// Thermoelectric cooler of a camera head: a first-order thermal model from
// ambient towards what the drive can pull, with the firmware's regulation
// loop choosing the drive.
#pragma once
#include "sim/models.h"

namespace sim {

class Cooler {
 public:
  Cooler(const SimModel& model, double ambient_c);

  // Regulation on (closed loop to the setpoint) or off.
  void regulate(bool on, double setpoint_c);
  // Open-loop drive level while regulation is off (0 switches the cooler off).
  void set_fixed_drive(int drive);
  // A sagging supply limits the drive and raises the power-low flag.
  void set_power_low(bool low) { power_low_ = low; }
  void set_ambient(double c) { ambient_c_ = c; }

  // Moves the model forward to `now_s` (seconds on the camera's clock).
  void advance(double now_s);

  double temperature() const { return temperature_c_; }
  double ambient() const { return ambient_c_; }
  int drive() const;
  bool regulating() const { return regulating_; }
  double setpoint() const { return setpoint_c_; }
  bool power_low() const { return power_low_; }

 private:
  void step(double dt);

  const SimModel& model_;
  double ambient_c_;
  double temperature_c_;
  bool regulating_ = false;
  double setpoint_c_ = 0.0;
  double fixed_fraction_ = 0.0;
  double drive_fraction_ = 0.0;
  double integral_ = 0.0;
  bool power_low_ = false;
  double last_s_ = -1.0;
};

}  // namespace sim
