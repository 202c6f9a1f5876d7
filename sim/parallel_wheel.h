// The filter hardware built into the QM-2C and QM-420 heads: a shutter vane
// (0 open, 1 closed) or a five-position wheel (0 clear, 1 opaque, 2 red,
// 3 green, 4 blue), moved by the controller's pulse command.
//
// The controller is told the position itself: a pulse command with width 0
// carries position + 1 in its period bytes. A count of 1 starts a move, a
// count of 6 stops the motor where it stands. The status record reports the
// hardware and where it stands:
//   s0 bit 6       filter hardware present
//   s0 bit 5       ... and it is a wheel (bit 6 alone: a vane)
//   s0 bits 2-4    position + 1 once the motor has stopped, 0 while it turns
#pragma once
#include <cstdint>
#include <vector>

#include "sim/sky.h"

namespace sim {

enum class BuiltInFilter { ByModel, None, Vane, Wheel };

struct ParallelWheelOptions {
  BuiltInFilter hardware = BuiltInFilter::ByModel;  // QM-2C a wheel, QM-420 a vane
  bool jammed = false;         // a move starts and never ends (until a stop)
  double start_s = 0.3;        // motor spin-up
  double per_position_s = 0.4; // one wheel position, or the vane's swing
};

class ParallelWheel {
 public:
  ParallelWheel(const ParallelWheelOptions& options, int model_code);

  BuiltInFilter hardware() const { return hardware_; }
  // A pulse command with width 0 (count, the position + 1 it carries).
  void command(int count, int target, double now_s);
  // The filter bits of status byte s0 (see above); 0 without hardware.
  uint8_t status_bits(double now_s) const;
  bool moving(double now_s) const;
  int position() const { return position_; }
  // Light let through and its band for an exposure from start_s lasting
  // duration_s (nothing while the motor turns).
  double transmission(double start_s, double duration_s) const;
  Band band() const;

  // Every command received, for tests: count and the position + 1 it carried.
  struct Command {
    int count, target;
  };
  const std::vector<Command>& commands() const { return commands_; }
  ParallelWheelOptions& options() { return options_; }

 private:
  double transmission_at(double t) const;
  int positions() const;

  ParallelWheelOptions options_;
  BuiltInFilter hardware_;
  int position_ = 0;      // where it stands, or last stood
  int from_ = 0;          // where a move started
  double move_start_s_ = 0.0, arrive_s_ = 0.0;
  bool stopped_ = true;   // the motor is not turning
  std::vector<Command> commands_;
};

}  // namespace sim
