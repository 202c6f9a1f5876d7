// The focus state machine: one step per turn of the mode loop, so that keys
// and the mouse are served between steps.
//
//   0 entry -> 1 window -> 2 start the exposure -> 3 wait for its end ->
//   4 digitizing -> 5 wait for the camera (dark in camera: back to 1;
//   Spot on a serial camera: 6 find the star in the camera) -> 7 readout
//   window -> 8 download -> 9 show, peak, what comes next (10/11 series
//   saves, 12 timed delay) -> 13 back to 1 (or wait while paused).
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ao/ao_output.h"
#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/history.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "focus/focus.h"
#include "focus/focus_screen.h"
#include "display/viewer.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/track_log.h"
#include "link/parallel_driver.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/speaker.h"

namespace tarvek {

namespace {

constexpr int kExposureStatus = 1;
constexpr int kMinMaxStatus = 12;
constexpr int kDarkRestMs = 300;
constexpr int kTurboShutterMs = 125;
constexpr int kDelayTicksPerSecond = 18;
constexpr int kLowResolution = 2;
constexpr int kAutoResolution = 3;
// A relay key closes its relay for 1.00 s; with the AO set in force the same
// pulse moves the AO unit by 100 counts.
constexpr uint16_t kRelayPulse = 100;   // hundredths
constexpr double kRelayPulseSeconds = kRelayPulse / 100.0;
// The star hold corrects the star's error in the pixels it was measured in.
constexpr double kHoldScale = 1.0;
constexpr uint16_t kLightBuffer = 1;
constexpr uint16_t kEndAbandon = 1;
constexpr int kBellHz = 800, kBellMs = 120;
constexpr int kMostSeriesImages = 9999;

int16_t& destreak_setting() {
  const int type = camera_info().camera_type;
  return settings().Destreak[static_cast<size_t>(type >= 0 && type < kCameraTypes ? type : 0)];
}

void wait_ms(int ms) { pc::clock().sleep_ms(ms); }

CameraError stop_relays() {
  std::array<uint16_t, 5> zero{};
  return camera_command(CameraCommand::ActivateRelay, zero);
}

CameraError send_relay(int relay) {
  std::array<uint16_t, 5> durations{};
  durations[static_cast<size_t>(relay)] = kRelayPulse;
  return camera_command(CameraCommand::ActivateRelay, durations);
}

const ReadoutMode* mode_now() { return exposure_readout_mode(); }

int mode_width() { return mode_now() ? mode_now()->image_width : 0; }
int mode_height() { return mode_now() ? mode_now()->image_height : 0; }

CameraError step_entry(FocusState& f) {
  const CameraModel& m = current_model();
  f.saved_destreak = destreak_setting();
  if (f.update_mode == focus_update::kTurbo && is_dual_ccd(camera_info().camera_type)) {
    f.turbo = true;
    f.dark_wanted = false;
    std::array<uint16_t, 1> closed = {0};
    CameraError e = camera_command(CameraCommand::ShutterControl, closed);
    if (e != err::kNoError) return e;
    wait_ms(kTurboShutterMs);
  } else if (f.auto_grab) {
    f.dark_wanted = f.dark_exact = true;
  } else {
    destreak_setting() = 0;
    f.dark_wanted = m.focus_uses_darks;
    f.dark_exact = m.focus_dark_exact;
  }
  apply_focus_resolution(f);
  f.dark_due = f.dark_wanted;
  f.exposure_count = 1;
  f.run_start = read_ticks();
  focus_setup_screen();
  f.step = 1;
  return err::kNoError;
}

void step_window(FocusState& f) {
  const bool star_in_pc = f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kStar &&
                          !current_model().throttle_status;
  f.dark_used = f.dark_wanted && !star_in_pc;
  f.step = 2;
}

CameraError step_start(FocusState& f) {
  const CameraModel& m = current_model();
  const Settings& s = settings();
  set_focus_subframe(focus_window(f, mode_width(), mode_height()));
  build_exposure_request(kFullFrame);
  ExposureRequest& r = exposure_request();
  const FrameWindow w = *focus_subframe();
  const bool sub_frame = w.width != mode_width() || w.height != mode_height();
  if (sub_frame && s.Focus_readout == 1) r.readout_flag_1 = 0;
  f.taking_dark = f.dark_used && f.dark_due && !(f.frame_mode == focus_frame::kSpot && !m.throttle_status);
  f.reuse = false;
  if (f.taking_dark && dark_reusable(f.dark_exact)) {
    f.taking_dark = false;
    f.reuse = true;
    f.dark_due = false;
  }
  focus_status(f.reuse ? "Reusing Dark in Camera" : f.taking_dark ? "Taking Dark Frame" : "Taking Exposure");
  if (!m.has_shutter && telescope_covered() != f.taking_dark) {
    CameraError e = focus_cover_prompt(!f.taking_dark);
    if (e == err::kUserAbort) {
      // Esc: no dark frames for the rest of the run.
      f.dark_wanted = f.dark_used = f.taking_dark = false;
    } else if (e != err::kNoError) {
      return e;
    }
  }
  if (active_set() != kAoSet) {
    CameraError e = stop_relays();
    if (e != err::kNoError) return e;
  }
  const bool dark = f.taking_dark;
  r.light = static_cast<int16_t>(dark || camera_info().camera_type == cam::kQMX ? 0 : 1);
  r.use_dark = static_cast<int16_t>(f.dark_used && !dark ? 1 : 0);
  r.open_shutter = static_cast<int16_t>(dark ? 0 : 1);
  if (dark) invalidate_dark(kForgetAnyDark);
  ImageBuffer& b = image_buffer();
  b.current_block = static_cast<int16_t>(!dark || m.dark_in_camera ? b.light_block : kDarkBlock);
  f.exposure_start = read_ticks();
  CameraError e = start_exposure();
  if (e != err::kNoError) return e;
  f.step = 3;
  return err::kNoError;
}

CameraError step_wait_end(FocusState& f) {
  CameraError e = poll_status(kExposureStatus, f.poll_word);
  if (e != err::kNoError) return e;
  if (exposure_finished(f.poll_word)) f.step = 4;
  return err::kNoError;
}

CameraError step_wait_idle(FocusState& f) {
  const CameraModel& m = current_model();
  if (!camera_idle(f.poll_word)) {
    CameraError e = poll_status(kExposureStatus, f.poll_word);
    if (e != err::kNoError) return e;
    if (!camera_idle(f.poll_word)) return err::kNoError;
  }
  if (f.taking_dark && m.dark_in_camera) {
    record_dark();
    f.dark_due = false;
    wait_ms(kDarkRestMs);
    f.step = 1;
    return err::kNoError;
  }
  if (f.frame_mode == focus_frame::kSpot && f.frame_stage != focus_stage::kLocate && m.throttle_status &&
      !f.taking_dark) {
    focus_status("Processing Image");
    const ReadoutMode* mode = mode_now();
    std::array<uint16_t, 5> params = {kLightBuffer, 0, 0, static_cast<uint16_t>(mode ? mode->readout_height : 0),
                                      static_cast<uint16_t>(mode ? mode->readout_width : 0)};
    CameraError e = camera_command(CameraCommand::GetMinMax, params);
    if (e != err::kNoError) return e;
    f.poll_word = -1;
    f.step = 6;
    return err::kNoError;
  }
  focus_status("Downloading Image");
  f.step = 7;
  return err::kNoError;
}

CameraError step_find_star(FocusState& f) {
  CameraError e = poll_status(kMinMaxStatus, f.poll_word);
  if (e != err::kNoError) return e;
  if (f.poll_word != 0) return err::kNoError;
  std::array<uint16_t, 1> which = {static_cast<uint16_t>(CameraCommand::GetMinMax)};
  std::array<uint8_t, 18> result{};
  e = camera_command(CameraCommand::GetResultBuf, which, result);
  if (e != err::kNoError) return e;
  // The next exposure is centred on the star; this one is read where it was taken.
  centre_star_window(f, reply_word(result, 1), reply_word(result, 2), mode_width(), mode_height());
  focus_status("Downloading Image");
  f.step = 7;
  return err::kNoError;
}

CameraError step_readout_window(FocusState& f) {
  if (!set_readout_window(kFullFrame)) return err::kSilent;
  image_state().image_present = 0;
  f.row = 0;
  // With a manual contrast the frame is drawn as it comes, an automatic one
  // needs the whole frame first.
  f.progressive = !f.taking_dark && settings().Auto_contrast == 0 && focus_begin_progressive();
  f.step = 8;
  return err::kNoError;
}

// One row per pass, so that keys and the mouse are served while a frame
// comes down.
CameraError step_download(FocusState& f) {
  const CameraModel& m = current_model();
  const bool pc_dark = f.dark_used && !f.taking_dark && !m.dark_in_camera;
  const int rows = readout_window().rows;
  CameraError e = download_rows(f.row, 1, true, pc_dark ? kDarkBlock : kNoDarkBlock);
  if (e == err::kNoError) {
    ++f.row;
    if (f.progressive) focus_draw_progressive(f.row);
    if (f.row < rows) return err::kNoError;
  }
  finish_download(e, f.row, f.taking_dark);
  if (e != err::kNoError) return e;
  focus_status("Displaying Image");
  f.step = 9;
  return err::kNoError;
}

// The locating frame of Spot found its star: the star window goes round it,
// scaled from the locating frame's resolution to the focusing one.
void leave_locating_spot(FocusState& f) {
  const int lw = mode_width(), lh = mode_height();
  FocusState probe = f;
  probe.frame_stage = focus_stage::kStar;
  apply_focus_resolution(probe);
  const int fw = mode_width(), fh = mode_height();
  const int x = lw > 0 ? f.peak_x * fw / lw : f.peak_x;
  const int y = lh > 0 ? f.peak_y * fh / lh : f.peak_y;
  f.frame_stage = focus_stage::kStar;
  centre_star_window(f, x, y, fw, fh);
  focus_status("Downloading Image");
  focus_clear_image_area();
  f.step = 1;
}

CameraError star_window_follow(FocusState& f) {
  const MemBlock& b = current_image_block();
  std::vector<uint16_t> px(static_cast<size_t>(b.width) * b.lines);
  for (int r = 0; r < b.lines; ++r) get_pixels(image_buffer().current_block, r, 0, b.width, px.data() + r * b.width);
  double cx = 0, cy = 0;
  if (!window_centroid(px.data(), b.width, b.lines, cx, cy)) return err::kNoError;
  if (!f.star_hold) {
    centre_star_window(f, static_cast<int>(std::floor(f.star_left + cx + 0.5)),
                       static_cast<int>(std::floor(f.star_top + cy + 0.5)), mode_width(), mode_height());
    return err::kNoError;
  }
  // The hold is a guiding run of its own: the first frame gives the
  // reference and the working speeds of the set in force; every later one
  // sends the correction as guiding would, so the star goes back to where it
  // was while the window stays put.
  GuideState& g = guide_state();
  if (f.take_reference) {
    start_guide_run();
    g.ref_x = cx;
    g.ref_y = cy;
    f.take_reference = false;
    return err::kNoError;
  }
  g.star_x = cx;
  g.star_y = cy;
  g.err_x = cx - g.ref_x;
  g.err_y = cy - g.ref_y;
  compute_correction(kHoldScale, true, false, true, kNoMoveLimit);
  return apply_correction();
}

CameraError step_show(FocusState& f) {
  const CameraModel& m = current_model();
  std::array<uint8_t, 6> peak{};
  CameraError e = camera_command(CameraCommand::GetReadoutPeak, {}, peak);
  if (e != err::kNoError) return e;
  const FrameWindow w = focus_subframe().value_or(FrameWindow{});
  f.peak = reply_word(peak, 0);
  f.peak_x = reply_word(peak, 1) - (f.taking_dark ? 0 : w.left);
  f.peak_y = reply_word(peak, 2) - (f.taking_dark ? 0 : w.top);
  if (f.dark_used && !f.taking_dark)
    add_history(m.dark_history_variant ? ModificationCode::AutoDarkHpr : ModificationCode::AutoDark);
  if (f.taking_dark) {
    f.dark_due = false;
    f.step = 1;
    return err::kNoError;
  }
  focus_show_frame();
  f.shown_tick = read_ticks();
  if (f.frame_mode == focus_frame::kPlanet && f.frame_stage == focus_stage::kLocate) {
    f.frame_stage = focus_stage::kPlacing;
    f.planet = initial_planet_window(current_image_block().width, current_image_block().lines);
    f.handle = PlanetHandle::Center;
    focus_note("Note!:Locate desired portion of image");
    focus_draw_labels();
    focus_draw_planet_box();
  } else if (f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kLocate) {
    leave_locating_spot(f);
    return err::kNoError;
  } else if (f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kStar && !m.throttle_status) {
    e = star_window_follow(f);
    if (e != err::kNoError) return e;
  }
  if (f.frame_stage == focus_stage::kPlacing) {
    f.step = 13;  // the window is placed between frames of the whole field
    return err::kNoError;
  }
  if (f.update_mode == focus_update::kManual) {
    pc::speaker().tone(kBellHz, kBellMs);
    if (f.auto_grab) {
      f.grab_asked = true;
      focus_note(format("Note:Exp %d (G=Save Space=NoSave)", f.exposure_count));
      f.step = 10;
    } else {
      f.paused = true;
      focus_note("Note!:Paused (Hit <Space> to Continue)");
      f.step = 13;
    }
  } else if (f.auto_grab) {
    focus_note(format("Logging Exp %d to disk", f.exposure_count));
    f.step = 10;
  } else if (settings().Focus_delay > 0) {
    focus_note("Note!:Timed Delay (<Space> skips)");
    f.step = 12;
  } else {
    f.step = 13;
  }
  return err::kNoError;
}

FocusSeriesSave& series_save() {
  static FocusSeriesSave save;
  return save;
}

uint32_t interval_slot(const FocusState& f) {
  const double ticks = settings().AGrab_interval * pc::kTicksPerSecond;
  return ticks > 0 ? static_cast<uint32_t>((read_ticks() - f.run_start) / ticks) : 0;
}

// Saves the frame on show as the next file of the series. The series ends
// after its last image, or after the most a series can number.
CameraError step_grab_save(FocusState& f) {
  if (f.grab_asked) return err::kNoError;  // "g" or Space decides
  const FocusSeriesSave& save = series_save();
  if (!save || !save(f.exposure_count)) return err::kFileIo;
  ++f.exposure_count;
  if (f.exposure_count > kMostSeriesImages || f.exposure_count > settings().AGrab_no) return err::kFocusGrabDone;
  if (settings().AGrab_interval > 0) {
    focus_note(format("Note:Sync for Exp %d (<Space> Skips)", f.exposure_count));
    f.grab_slot = interval_slot(f);
    f.step = 11;
  } else {
    focus_note("");
    f.step = 13;
  }
  return err::kNoError;
}

}  // namespace

void set_focus_series_save(FocusSeriesSave save) { series_save() = std::move(save); }

// Dim frames and the locating frame of Spot use the Low resolution whatever
// the setting; the other frames the setting, with Low for "Auto".
void apply_focus_resolution(const FocusState& f) {
  const bool low = f.frame_mode == focus_frame::kDim ||
                   (f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kLocate);
  const int type = camera_info().camera_type;
  if (low && type >= 0 && type < kCameraTypes) {
    int16_t& stored = settings().Resolution_mode[static_cast<size_t>(type)];
    const int16_t kept = stored;
    stored = kAutoResolution;
    select_resolution(kLowResolution, false);
    stored = kept;
  } else {
    select_resolution(kLowResolution, false);
  }
}

CameraError focus_step() {
  FocusState& f = focus_state();
  CameraError e = err::kNoError;
  const int step = f.step;
  switch (step) {
    case 0: e = step_entry(f); break;
    case 1: step_window(f); break;
    case 2: e = step_start(f); break;
    case 3: e = step_wait_end(f); break;
    case 4:
      focus_status("Digitizing Image");
      f.poll_word = -1;
      f.step = 5;
      break;
    case 5: e = step_wait_idle(f); break;
    case 6: e = step_find_star(f); break;
    case 7: e = step_readout_window(f); break;
    case 8: e = step_download(f); break;
    case 9: e = step_show(f); break;
    case 10: e = step_grab_save(f); break;
    case 11:
      if (interval_slot(f) != f.grab_slot) {
        focus_note("");
        f.step = 13;
      }
      break;
    case 12:
      if (read_ticks() - f.shown_tick >= static_cast<uint32_t>(settings().Focus_delay * kDelayTicksPerSecond)) {
        focus_note("");
        f.step = 13;
      }
      break;
    case 13:
      if (!f.paused && f.frame_stage != focus_stage::kPlacing) f.step = 1;
      break;
    default: f.step = 1; break;
  }
  if (e != err::kNoError) return e;
  // The waiting steps give the processor back until something changes.
  if (step >= 11 || (step == 10 && f.grab_asked) || (step == f.step && (step == 3 || step == 5 || step == 6))) pc::idle();
  if (f.restart) {
    f.restart = false;
    f.step = 1;
  }
  // A relay pulse a key asked for goes out between steps.
  if (f.pending_relay >= 0 && (step <= 1 || step >= 6)) {
    const int relay = f.pending_relay;
    f.pending_relay = -1;
    e = active_set() == kAoSet ? pulse_relay(relay, kRelayPulseSeconds, false) : send_relay(relay);
  }
  return e;
}

CameraError focus_exit() {
  FocusState& f = focus_state();
  std::array<uint16_t, 1> abandon = {kEndAbandon};
  CameraError e = camera_command(CameraCommand::EndExposure, abandon);
  destreak_setting() = f.saved_destreak;
  if (f.turbo) {
    std::array<uint16_t, 1> open = {1};
    CameraError s = camera_command(CameraCommand::ShutterControl, open);
    if (e == err::kNoError) e = s;
    wait_ms(kTurboShutterMs);
  }
  // The star hold is a guiding run, and focus mode ends it as guiding ends
  // one: the track log closes, the driver's clock is set right after the
  // readouts and the AO unit goes back to the middle of its travel.
  if (track_log_open()) close_track_log();
  if (current_model().resync_clock) driver_command(dcmd::kResyncClock, {}, {});
  ao_centre();
  set_focus_subframe(std::nullopt);
  f.active = false;
  return e;
}

}  // namespace tarvek
