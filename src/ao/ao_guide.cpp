/*
 * Turns guiding corrections into AO unit moves. ao_nudge_counts converts a correction in pixels on
 * one AO-set relay into signed unit counts. It finds which CCD direction the relay serves and
 * scales by that direction's speed; ao_nudge then applies the counts. ao_bump_relay acts when the
 * unit sits beyond the relay threshold on either axis. It estimates the unit's displacement in
 * pixels and returns the mount-set relay whose direction is closest to that displacement.
 */
#include "ao/ao_guide.h"

#include <cmath>
#include <cstdlib>

#include "ao/ao_output.h"
#include "core/program.h"
#include "core/settings.h"
#include "guide/relays.h"

namespace tarvek {

namespace {

// The CCD direction (0 +X .. 3 -Y) whose relay in the set is `relay`, -1 for
// none.
int direction_of_relay(int relay, int set) {
  const Settings& s = settings();
  for (int k = 0; k < 4; ++k)
    if (s.Move[static_cast<size_t>(k)][static_cast<size_t>(set)] == relay) return k;
  return -1;
}

}  // namespace

std::array<int, 2> ao_nudge_counts(int d, double pixels, bool quad, const std::array<double, 4>& speeds) {
  const int k = direction_of_relay(d, kAoSet);
  if (k < 0) return {0, 0};
  double speed = speeds[static_cast<size_t>(k)];
  // Halving the speed in quad mode doubles the counts.
  if (quad) speed /= 2.0;
  // A speed at or below 0.1 gives no move at all.
  if (speed <= 0.1) return {0, 0};
  // For example, 1.5 pixels at speed 30 gives 100 × 1.5 / 30 + 0.5 = 5.5, which truncates to 5
  // counts.
  const int count = static_cast<int>(100.0 * pixels / speed + 0.5);
  switch (k) {
    case 0: return {count, 0};
    case 1: return {-count, 0};
    // The +Y direction lowers the unit's Y count and -Y raises it, which is the reverse of the X
    // case.
    case 2: return {0, -count};
    default: return {0, count};
  }
}

CameraError ao_nudge(int d, double pixels, bool quad, const std::array<double, 4>& speeds) {
  const std::array<int, 2> c = ao_nudge_counts(d, pixels, quad, speeds);
  if (c[0] == 0 && c[1] == 0) return err::kNoError;
  return ao_move(c[0], c[1]);
}

int ao_bump_relay(int x, int y) {
  Settings& s = settings();
  // A swing of zero or less is replaced by 1, so the division stays defined.
  const double swing = s.DA_swing > 0 ? s.DA_swing : 1;
  const double fx = std::abs(x - kAoCentre) / swing, fy = std::abs(y - kAoCentre) / swing;
  const double limit = s.AO_relay_threshold / 100.0;
  // For example, with a threshold of 50 and a swing of 1000, an X count 600 off centre gives fx =
  // 0.6, which exceeds 0.5. Within the threshold on both axes, the function returns -1.
  if (!(limit < fx || limit < fy)) return -1;
  // The displacement the unit holds, in tracking pixels along the CCD
  // directions its axes serve.
  const int rx = x >= kAoCentre ? kRelayPlusX : kRelayMinusX;
  const int ry = y >= kAoCentre ? kRelayPlusY : kRelayMinusY;
  double vx = 0.0, vy = 0.0;
  auto add = [&](int relay, double pixels) {
    switch (direction_of_relay(relay, kAoSet)) {
      case 0: vx += pixels; break;
      case 1: vx -= pixels; break;
      case 2: vy += pixels; break;
      case 3: vy -= pixels; break;
      default: break;
    }
  };
  add(rx, std::abs(x - kAoCentre) * relay_speed(s, rx, kAoSet) / 100.0);
  add(ry, std::abs(y - kAoCentre) * relay_speed(s, ry, kAoSet) / 100.0);
  const double angle = relay_direction(vx, vy);
  int best = -1;
  double best_diff = 1e9;
  // The loop picks the closest of the four mount relays by angle, and a tie keeps the lower index.
  for (int r = 0; r < 4; ++r) {
    const double diff = std::abs(angle_difference(angle, relay_dir(s, r, kRelaySet)));
    if (diff < best_diff) {
      best_diff = diff;
      best = r;
    }
  }
  return best;
}

}  // namespace tarvek
