#include "guide/calibration.h"

#include <cmath>
#include <cstdlib>

#include "camera/camera_info.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "guide/relays.h"
#include "guide/star_measure.h"
#include "guide/tracking_frame.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The refinement looks for the star's centroid this far around the peak.
constexpr int kRefineArea = 31;
constexpr int kCentroidBox = 11;
// Relay times below this count as 1 second when speeds are worked out.
constexpr double kShortestCalTime = 0.005;
// Pixel scale of the imaging CCD against the tracking CCD of the dual-CCD cameras.
constexpr double kDualScaleX = 36.0 / 55.0;
constexpr double kDualScaleY = 9.0 / 16.0;
// The pause after a calibration pulse, per second of pulse.
constexpr double kPauseMsPerSecond = 3000.0;

constexpr const char* kFailedText =
    "The tracking calibration routine failed.  Please check the calibration results and the relay connection to "
    "the telescope.";
constexpr const char* kOneAxisText =
    "The tracking calibration routine didn't see movement in one set of relays. Please check the calibration "
    "results and the relay connection to the telescope.";

constexpr int kResultsWidth = 56;

// Where the last tracking frame lies on the chip (readout pixels).
FrameWindow g_window;

double cal_time(int relay) {
  const Settings& s = settings();
  return relay <= kRelayMinusX ? s.X_cal : s.Y_cal;
}

CameraError take_frame(TrackDark dark, StarPeak& peak) {
  CameraError e = take_tracking_frame(g_window, dark, image_buffer().light_block);
  if (e != err::kNoError) return e;
  peak = find_star_peak();
  return peak.error;
}

void log_position(const std::string& what, const StarPeak& p) {
  log_message(format("%-15s:Star at pixel %6.2lf,%6.2lf with brightness %u", what.c_str(), p.x + 1, p.y + 1,
                     p.brightness));
}

}  // namespace

StarPeak find_star_peak() {
  StarPeak p;
  std::array<uint8_t, 6> reply{};
  p.error = camera_command(CameraCommand::GetReadoutPeak, {}, reply);
  if (p.error != err::kNoError) return p;
  p.brightness = reply_word(reply, 0);
  double col = reply_word(reply, 1), row = reply_word(reply, 2);
  // The peak is a whole pixel; the star's centroid in the downloaded frame
  // places it to a fraction of one, which the relay speeds and directions
  // need.
  const MemBlock& b = image_buffer().blocks[image_buffer().light_block];
  int bc = static_cast<int>(col) - g_window.left, br = static_cast<int>(row) - g_window.top;
  if (b.width == g_window.width && b.lines == g_window.height && bc >= 0 && br >= 0 && bc < b.width &&
      br < b.lines) {
    StarMeasure m;
    m.left = std::max(0, std::min(bc - kRefineArea / 2, b.width - kRefineArea));
    m.top = std::max(0, std::min(br - kRefineArea / 2, b.lines - kRefineArea));
    m.search_width = std::min<int>(kRefineArea, b.width);
    m.search_height = std::min<int>(kRefineArea, b.lines);
    m.box_width = m.box_height = kCentroidBox;
    m.e_gain = tracking_gain();
    measure_star(m, false, image_buffer().light_block);
    if (m.total > 0) {
      col = m.x + g_window.left;
      row = m.y + g_window.top;
    }
  }
  // Positions are kept in the pixels of the tracking readout mode, the mode
  // guiding measures in.
  p.x = col;
  p.y = row;
  return p;
}

CalibrationResult evaluate_calibration(const CalibrationMeasure& m, double a, double b, double x_cal, double y_cal) {
  CalibrationResult r;
  for (int i = 0; i < 4; ++i) {
    double dx = a * (m.end_x[i] - m.start_x[i]), dy = b * (m.end_y[i] - m.start_y[i]);
    r.direction[i] = relay_direction(dx, dy);
    r.dx[i] = std::fabs(dx) < kLeastCalibrationMotion ? 0.0 : dx;
    r.dy[i] = std::fabs(dy) < kLeastCalibrationMotion ? 0.0 : dy;
  }
  auto pick = [](const std::array<double, 4>& d, bool largest) -> int16_t {
    int best = 0;
    for (int i = 1; i < 4; ++i) {
      if (largest ? d[i] > d[best] : d[i] < d[best]) best = i;
    }
    if (largest ? d[best] > 0.5 : d[best] < -0.5) return static_cast<int16_t>(best);
    return kNoRelay;
  };
  r.move = {pick(r.dx, true), pick(r.dx, false), pick(r.dy, true), pick(r.dy, false)};
  r.speed.fill(0.0);
  for (int d = 0; d < 4; ++d) {
    int relay = r.move[d];
    if (relay == kNoRelay) continue;
    double t = relay <= kRelayMinusX ? x_cal : y_cal;
    if (t < kShortestCalTime) t = 1.0;
    r.speed[relay] = std::fabs(d < 2 ? r.dx[relay] : r.dy[relay]) / t;
  }
  bool x_pair = r.move[0] != kNoRelay && r.move[1] != kNoRelay;
  bool y_pair = r.move[2] != kNoRelay && r.move[3] != kNoRelay;
  r.active_dirs = x_pair && y_pair ? kDirsAll : x_pair ? kDirsXOnly : y_pair ? kDirsYOnly : kDirsNone;
  r.failed = r.active_dirs == kDirsNone;
  for (int d = 0; d < 4; ++d) {
    for (int e = d + 1; e < 4; ++e) {
      if (r.move[d] != kNoRelay && r.move[d] == r.move[e]) r.failed = true;
    }
  }
  return r;
}

void store_calibration(const CalibrationResult& r) {
  Settings& s = settings();
  int set = active_set();
  for (int i = 0; i < 4; ++i) {
    relay_speed(s, i, set) = r.speed[i];
    relay_dir(s, i, set) = r.direction[i];
    s.Move[static_cast<size_t>(i)][static_cast<size_t>(set)] = r.move[i];
  }
  s.Active_dirs = static_cast<int16_t>(r.active_dirs);
}

std::vector<std::string> calibration_result_lines() {
  Settings& s = settings();
  int set = active_set();
  std::vector<std::string> lines;
  for (int d = 0; d < 4; ++d) {
    int relay = s.Move[static_cast<size_t>(d)][static_cast<size_t>(set)];
    double speed = relay >= 0 && relay < 4 ? relay_speed(s, relay, set) : 0.0;
    lines.push_back(format("CCD %-9s:Relay %-9s with Speed = %6.2lf", std::string(relay_name(d)).c_str(),
                           std::string(relay_name(relay)).c_str(), speed));
  }
  return lines;
}

CameraError run_calibration() { return run_calibration(kRelaySet); }

CameraError run_calibration(int relay_set) {
  Settings& s = settings();
  const int16_t ao = s.AO, set = s.Active_set;
  // Calibrate Track calibrates the relays themselves, never the AO unit;
  // the AO unit's own calibration asks for its set.
  if (relay_set != kAoSet) s.AO = 0;
  s.Active_set = static_cast<int16_t>(relay_set);
  g_window = calibration_frame(s.Cal_frame, tracking_full_frame());
  CalibrationMeasure m;
  StarPeak p;
  CameraError e = take_frame(TrackDark::New, p);
  if (e == err::kNoError) log_position("Initially", p);
  const int steps = std::max<int>(1, s.Cal_steps);
  for (int i = 0; i < 4 && e == err::kNoError; ++i) {
    // A relay that reverses an axis first takes up the gears' slack: with a
    // backlash set, a pulse of that length goes before the star is measured,
    // so that the slack does not pass for a slow relay.
    double back = i <= kRelayMinusX ? s.X_back : s.Y_back;
    if (back > 0.0) {
      e = pulse_relay(i, back, true);
      if (e == err::kNoError) e = take_frame(TrackDark::Reuse, p);
      if (e != err::kNoError) break;
    }
    m.start_x[i] = p.x;
    m.start_y[i] = p.y;
    const double t = cal_time(i);
    for (int k = 0; k < steps && e == err::kNoError; ++k) {
      e = pulse_relay(i, t / steps, true);
      if (e == err::kNoError && k < steps - 1) pause_ms(t * kPauseMsPerSecond / steps);
    }
    if (e == err::kNoError) e = take_frame(TrackDark::Reuse, p);
    if (e != err::kNoError) break;
    m.end_x[i] = p.x;
    m.end_y[i] = p.y;
    log_position("Relay " + std::string(relay_name(i)), p);
  }
  s.AO = ao;
  if (e != err::kNoError) {
    s.Active_set = set;
    return e;
  }
  double a = 1.0, b = 1.0;
  if (is_dual_ccd(camera_info().camera_type) && active_ccd() == 0) {
    a = kDualScaleX;
    b = kDualScaleY;
  }
  CalibrationResult r = evaluate_calibration(m, a, b, s.X_cal, s.Y_cal);
  store_calibration(r);
  save_settings();
  if (r.failed) {
    alert(kFailedText);
  } else if (r.active_dirs == kDirsXOnly || r.active_dirs == kDirsYOnly) {
    alert(kOneAxisText);
  }
  s.Track_dec = s.Cal_dec;
  std::vector<std::string> lines = calibration_result_lines();
  s.Active_set = set;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  info_open(text, kResultsWidth, false, static_cast<int>(lines.size()) + 2);
  wait_key();
  info_close(true);
  return err::kNoError;
}

CameraError move_telescope(int relay, int hundredths, bool set_rate) {
  if (relay < 0 || relay > kRelayMinusY || hundredths <= 0) return err::kNoError;
  if (active_set() == kAoSet) return pulse_relay(relay, hundredths / 100.0, true);
  info_open("Moving the telescope.  Hit ESC to abort", 48, false, 3);
  std::array<uint16_t, kRelaySlots> t{};
  t[static_cast<size_t>(relay)] = static_cast<uint16_t>(hundredths);
  if (set_rate) t[kRelayAlarm] = static_cast<uint16_t>(hundredths);
  CameraError e = activate_relays(t);
  info_close(true);
  if (e == err::kUserAbort) flush_keyboard();
  return e;
}

}  // namespace tarvek
