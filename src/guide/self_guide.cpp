#include "guide/self_guide.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "guide/autoguide.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/track_log.h"
#include "guide/tracking_frame.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

constexpr int kImagingCcd = 0;
constexpr int kTrackingCcd = 1;

// The status window is two rows taller than Track's: row 7 holds the prompt
// and then the countdown. The countdown's "remaining" ends in column 36, so
// the window is wider than Track's lest it run over the frame (and stay on
// the screen after the window closes).
constexpr int kWindowHeight = 8;
constexpr int kWindowWidth = 37;
constexpr int kPromptRow = 7;
constexpr int kPromptColumn = 1;
constexpr int kCountdownColumn = 22;

// Shutter Control: 0 holds the shutter open for the tracking CCD while the
// star is guided before imaging, 1 gives it back to the exposures.
constexpr uint16_t kShutterHeldOpen = 0;
constexpr uint16_t kShutterByExposure = 1;
// The shutter needs this long to follow.
constexpr double kShutterSettleMs = 125.0;
// End Exposure's argument that keeps the charge for the readout.
constexpr uint16_t kKeepExposure = 0;
constexpr uint16_t kAbandonExposure = 1;
// Get Activity Status of the exposure.
constexpr int kExposureStatus = 1;

// The imaging exposure's length in ticks: hundredths times this.
constexpr double kTicksPerHundredth = 0.182;
// The countdown rounds up: (ticks + this) / kCountdownTicksPerSecond.
constexpr int32_t kCountdownRoundTicks = 18;
constexpr double kCountdownTicksPerSecond = 18.2;

constexpr uint8_t kEscChar = 27;
constexpr uint8_t kSpaceChar = ' ';

constexpr const char* kComplete = "Self Guiding is Complete.  Don't forget to Subtract a Dark Frame.";
constexpr const char* kTerminatedEarly =
    " Also don't forget the exposure was terminated early and needs a special dark frame.";

struct SelfGuideRun {
  int size = 0;
  bool imaging_started = false;
  uint32_t imaging_start_ticks = 0;
  int32_t imaging_ticks = 0;
  long last_seconds = -1;
  bool partial = false;
  bool downloaded = false;
  bool window_open = false;
  // The imaging exposure as it was started: the tracking exposures build
  // requests of their own meanwhile.
  ExposureRequest request;
  FrameWindow window;
};

SelfGuideRun g_run;

// Switching CCDs between guide frames only changes the program's tables;
// the camera is asked for its modes when the run starts and ends.
void select_ccd(int ccd, bool refresh) {
  if (active_ccd() != ccd) set_active_ccd(ccd, refresh);
}

FrameWindow imaging_window(int size) {
  const ReadoutMode* mode = exposure_readout_mode();
  return self_guided_window(size, mode ? mode->image_width : 0, mode ? mode->image_height : 0);
}

CameraError shutter_control(uint16_t value) {
  std::array<uint16_t, 1> p = {value};
  CameraError e = camera_command(CameraCommand::ShutterControl, p);
  pause_ms(kShutterSettleMs);
  return e;
}

CameraError end_exposure(uint16_t how) {
  std::array<uint16_t, 1> p = {how};
  return camera_command(CameraCommand::EndExposure, p);
}

// Whether the imaging exposure has finished (the camera then ends it).
CameraError imaging_finished(bool& finished) {
  select_ccd(kImagingCcd, false);
  int32_t status = -1;
  CameraError e = poll_status(kExposureStatus, status);
  select_ccd(kTrackingCcd, false);
  finished = e == err::kNoError && exposure_over(status);
  return e;
}

int32_t imaging_ticks_left(const SelfGuideRun& run) {
  const int32_t elapsed = static_cast<int32_t>(read_ticks() - run.imaging_start_ticks);
  return std::max<int32_t>(0, run.imaging_ticks - elapsed);
}

void show_countdown(SelfGuideRun& run) {
  const long seconds = self_guide_seconds_left(imaging_ticks_left(run));
  if (seconds == run.last_seconds) return;
  run.last_seconds = seconds;
  info_text(format("%02ld:%02ld remaining", seconds / 60, seconds % 60), kCountdownColumn, kPromptRow, false,
            kGuideWindowBox);
}

// Space: the imaging exposure starts.
CameraError start_imaging(SelfGuideRun& run) {
  CameraError e = shutter_control(kShutterByExposure);
  if (e != err::kNoError) return e;
  info_text("  Imaging time left:        ", kPromptColumn, kPromptRow, false, kGuideWindowBox);
  run.imaging_start_ticks = read_ticks();
  run.imaging_ticks = static_cast<int32_t>(settings().Imaging_time * kTicksPerHundredth);
  beep_done();
  e = start_self_guided_image(run.size);
  if (e == err::kNoError) run.imaging_started = true;
  return e;
}

// The key test of a pass: before imaging a waiting key other than Esc is
// taken (Esc stays for the exposures' abort test); Space starts imaging.
CameraError pass_keys(SelfGuideRun& run) {
  pc::Keyboard& kb = pc::keyboard();
  if (!kb.key_available() || run.imaging_started) return err::kNoError;
  std::optional<uint16_t> key = kb.peek();
  if (!key || (*key & 0xFF) == kEscChar) return err::kNoError;
  if ((kb.read_key() & 0xFF) != kSpaceChar) return err::kNoError;
  return start_imaging(run);
}

// Preparation up to the loop: the tracking image, the guide star, the window,
// the box dark and the shutter held open. 0 or the reason the run ends.
int prepare_guiding() {
  const Settings& s = settings();
  start_guide_run();
  centre_ao_output();
  const int mode = tracking_readout_mode();
  const int image_block = image_buffer().light_block;
  int reason = take_tracking_frame(tracking_full_frame(), TrackDark::New, image_block);
  if (reason != err::kNoError) return reason;
  GuideStarChoice choice = select_guide_star(kTrackBoxSize, image_block);
  if (choice.aborted) return err::kUserAbort;
  guide_state().guide_to_centroid = choice.guide_to_centroid;
  set_track_box(choice.box.left, choice.box.top, mode, false);
  open_guide_window(format("Self guiding%s...", s.Log_tracking ? "/Logging" : ""), kWindowHeight, kWindowWidth);
  g_run.window_open = true;
  info_text(" Hit Space to Start Imaging ", kPromptColumn, kPromptRow, true, kGuideWindowBox);
  beep_done();
  reason = take_tracking_frame(track_box_window(), TrackDark::Only, kDarkBlock);
  if (reason != err::kNoError) return reason;
  return shutter_control(kShutterHeldOpen);
}

// The loop: 0 when the imaging exposure has run its time, else why it ended.
int guide_loop(SelfGuideRun& run) {
  const int16_t alarm_count = settings().Alarm_count;
  GuideState& g = guide_state();
  for (;;) {
    if (CameraError e = pass_keys(run); e != err::kNoError) return e;
    if (run.imaging_started) show_countdown(run);
    const int r = measure_sample();
    if (r != 0 && r != kStarTooDim && r != kStarLost) return r;
    if (run.imaging_started && imaging_ticks_left(run) == 0) {
      bool finished = false;
      if (CameraError e = imaging_finished(finished); e != err::kNoError) return e;
      if (finished) return 0;
    }
    if (r == 0) {
      if (CameraError e = correct_sample(1.0); e != err::kNoError) return e;
      continue;
    }
    if (g.sample == 1) return r;
    show_missed_sample();
    if (!miss_tolerated() && alarm_count > 0) return r;
  }
}

// After the loop: the imaging exposure ended (early when the run did not
// finish) and downloaded. Returns the camera error of the end, if any.
CameraError finish_imaging(SelfGuideRun& run, int reason) {
  Settings& s = settings();
  const bool guiding_failed = reason == err::kUserAbort || reason == kStarLost || reason == kStarTooDim;
  if (reason != 0 && !guiding_failed) {
    // A camera error: the exposure cannot be read, but the chip must not be
    // left exposing.
    end_exposure(kAbandonExposure);
    return reason;
  }
  if (guiding_failed) {
    flush_keyboard();
    log_message("Terminating partial exposure...");
    CameraError e = end_exposure(kKeepExposure);
    if (e != err::kNoError) return e;
    run.partial = true;
    run.request.exposure = static_cast<uint32_t>((read_ticks() - run.imaging_start_ticks) * 100 / pc::kTicksPerSecond);
  }
  // The image carries the start and length of its own exposure.
  exposure_request() = run.request;
  log_message("Downloading Self Guided Image...");
  set_focus_subframe(run.window);
  image_buffer().current_block = image_buffer().light_block;
  CameraError e = set_readout_window(kFullFrame) ? download(true, false, kNoDarkBlock, true) : err::kSilent;
  set_focus_subframe(std::nullopt);
  if (e != err::kNoError) return e;
  image_header().track_time = s.Tracking_time;
  run.downloaded = true;
  return err::kNoError;
}

}  // namespace

FrameWindow self_guided_window(int size, int width, int height) {
  FrameWindow w;
  w.width = static_cast<uint16_t>(width);
  w.height = static_cast<uint16_t>(height);
  if (size == kHalfFrame) {
    w.height = static_cast<uint16_t>(height / 2);
    w.width = static_cast<uint16_t>(width / 2);
  } else if (size == kQuarterFrame) {
    w.height = static_cast<uint16_t>(height / 4 + 2);
    w.width = static_cast<uint16_t>(width / 4 + 2);
  }
  w.top = static_cast<uint16_t>((height - w.height) / 2);
  w.left = static_cast<uint16_t>((width - w.width) / 2);
  return w;
}

long self_guide_seconds_left(int32_t remaining_ticks) {
  return static_cast<long>((std::max<int32_t>(0, remaining_ticks) + kCountdownRoundTicks) / kCountdownTicksPerSecond);
}

CameraError start_self_guided_image(int size) {
  log_message("Starting Self Guided Image...");
  select_ccd(kImagingCcd, true);
  g_run.window = imaging_window(size);
  set_focus_subframe(g_run.window);
  build_exposure_request(kFullFrame);
  ExposureRequest& r = exposure_request();
  r.light = r.open_shutter = 1;
  r.use_dark = 0;
  CameraError e = start_exposure();
  g_run.request = r;
  set_focus_subframe(std::nullopt);
  select_ccd(kTrackingCcd, true);
  return e;
}

void run_self_guide() {
  Settings& s = settings();
  const int previous_ccd = active_ccd();
  g_run = SelfGuideRun{};
  g_run.size = s.Grab_size;
  select_ccd(kImagingCcd, true);
  select_resolution(0, true);
  if (!alloc_image(g_run.size, camera_info().readout_mode, 0, false, 0)) {
    select_ccd(previous_ccd, true);
    return;
  }
  select_ccd(kTrackingCcd, true);

  const ProgramMode previous_mode = program_mode();
  int reason = prepare_guiding();
  if (reason == err::kNoError) {
    program_mode() = ProgramMode::Guide;
    reason = guide_loop(g_run);
  }
  program_mode() = previous_mode;
  if (g_run.window_open) close_guide_window();
  close_track_log();
  centre_ao_output();
  select_ccd(kImagingCcd, true);

  CameraError camera_error = err::kNoError;
  if (g_run.imaging_started) {
    camera_error = finish_imaging(g_run, reason);
  } else {
    flush_keyboard();
    shutter_control(kShutterByExposure);
    if (reason != err::kUserAbort && reason != kStarLost && reason != kStarTooDim) camera_error = reason;
  }
  if (reason == kStarLost || reason == kStarTooDim) alert(tracking_end_text(reason));
  if (camera_error != err::kNoError && camera_error != err::kUserAbort) report_camera_error(camera_error);
  if (g_run.downloaded) {
    alert(std::string(kComplete) + (g_run.partial ? kTerminatedEarly : ""));
  } else if (reason == err::kUserAbort) {
    log_message("Self Guiding aborted.");
  }
  select_ccd(previous_ccd, true);
  link_status_changed();
}

}  // namespace tarvek
