#include "guide/guide_state.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "guide/relays.h"
#include "guide/track_log.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"

namespace tarvek {

namespace {

GuideState g_state;
int g_resolution = 0;

// The X and Y relays are pulsed one after the other, with this pause between
// them on a real mount.
constexpr int kRelayGapMs = 200;
// Pixel scale of the tracking CCD against the imaging CCD of dual-CCD cameras.
constexpr double kDualSpeedX = 55.0 / 36.0;
constexpr double kDualSpeedY = 16.0 / 9.0;
// Damping of the AO guiding mode.
constexpr double kDampGain = 0.5;
constexpr double kDampDifference = 0.2;

// One axis: relay and duration of a correction c with the relays for +
// and - motion.
void axis_move(double c, int relay, const std::array<double, 4>& speeds, int& out_relay, double& out_seconds) {
  out_relay = relay;
  out_seconds = 0.0;
  if (relay < 0 || relay > 3) {
    out_relay = kNoRelay;
    return;
  }
  double speed = speeds[static_cast<size_t>(relay)];
  if (!(speed > 0.0)) {
    // An uncalibrated relay (speed 0) cannot be timed.
    out_relay = kNoRelay;
    return;
  }
  out_seconds = std::fabs(c) / speed;
}

}  // namespace

GuideState& guide_state() { return g_state; }
int& guide_resolution() { return g_resolution; }

void start_guide_run() {
  g_state = GuideState{};
  Settings& s = settings();
  int set = active_set();
  for (int i = 0; i < 4; ++i) g_state.speeds[static_cast<size_t>(i)] = relay_speed(s, i, set);
  if (is_dual_ccd(camera_info().camera_type) && active_ccd() == 0) {
    for (int d = 0; d < 4; ++d) {
      int relay = s.Move[static_cast<size_t>(d)][static_cast<size_t>(set)];
      if (relay >= 0 && relay < 4) g_state.speeds[static_cast<size_t>(relay)] *= d < 2 ? kDualSpeedX : kDualSpeedY;
    }
  }
  open_track_log();
}

void compute_correction(double scale, bool backlash_on, bool damped, bool limit_moves, double max_seconds) {
  GuideState& g = g_state;
  const Settings& s = settings();
  const int set = active_set();
  const double k = s.Aggr[static_cast<size_t>(set)] / 10.0;
  double cx = k * scale * g.err_x, cy = k * scale * g.err_y;
  if (damped) {
    double ux = cx, uy = cy;
    cx = kDampGain * cx - kDampDifference * (cx - g.prev_corr_x);
    cy = kDampGain * cy - kDampDifference * (cy - g.prev_corr_y);
    g.prev_corr_x = ux;
    g.prev_corr_y = uy;
  }
  auto move = [&](int d) { return static_cast<int>(s.Move[static_cast<size_t>(d)][static_cast<size_t>(set)]); };
  int rx = kNoRelay, ry = kNoRelay;
  if (s.Active_dirs != kDirsNone && s.Active_dirs != kDirsYOnly) {
    if (s.X_direction == 0) {
      rx = cx < 0 ? move(0) : move(1);
    } else {
      rx = cx <= 0 ? move(1) : move(0);
    }
  }
  if (s.Active_dirs != kDirsNone && s.Active_dirs != kDirsXOnly) ry = cy < 0 ? move(2) : move(3);
  axis_move(cx, rx, g.speeds, g.relay_x, g.move_x);
  axis_move(cy, ry, g.speeds, g.relay_y, g.move_y);
  if (limit_moves) {
    const double longest = std::min(max_seconds, s.Max_move[static_cast<size_t>(set)] / 1000.0);
    const double shortest = s.Min_move[static_cast<size_t>(set)] / 1000.0;
    auto limit = [&](int& relay, double& seconds) {
      if (relay == kNoRelay) return;
      if (seconds < shortest) {
        relay = kNoRelay;
        seconds = 0.0;
      } else if (seconds > longest) {
        seconds = longest;
      }
    };
    limit(g.relay_x, g.move_x);
    limit(g.relay_y, g.move_y);
  }
  if (backlash_on) {
    // The gears' slack is taken up when an axis reverses. A sample without a
    // move leaves the gears where the last move put them, so the last relay
    // is only replaced by one that really moves.
    auto take_up = [](int relay, double& seconds, int& last, double backlash) {
      if (relay == kNoRelay) return;
      if (relay != last && last != kNoRelay) seconds += backlash;
      last = relay;
    };
    take_up(g.relay_x, g.move_x, g.last_relay_x, s.X_back);
    take_up(g.relay_y, g.move_y, g.last_relay_y, s.Y_back);
  }
}

CameraError apply_correction() {
  GuideState& g = g_state;
  bool pulsed_x = false;
  if (g.relay_x != kNoRelay && g.move_x > 0.0) {
    CameraError e = pulse_relay(g.relay_x, g.move_x, true);
    if (e != err::kNoError) return e;
    pulsed_x = true;
  }
  if (g.relay_y != kNoRelay && g.move_y > 0.0) {
    if (pulsed_x && active_set() != kAoSet) pause_ms(kRelayGapMs);
    return pulse_relay(g.relay_y, g.move_y, true);
  }
  return err::kNoError;
}

bool guiding_abort_key() {
  pc::Keyboard& kb = pc::keyboard();
  if (!kb.key_available()) return false;
  constexpr uint16_t kEscChar = 27;
  return (kb.read_key() & 0xFF) == kEscChar;
}

}  // namespace tarvek
