/*
 * Runs an exposure from request to digitized image. build_request fills the shared ExposureRequest
 * from settings and the camera model, and start_exposure sends TakeImage and stamps the start.
 * expose then polls Get Activity Status until the exposure ends and waits through digitizing.
 * take_exposure sequences these steps according to Grab_dark: it reuses a stored dark, takes a
 * dark and then a light frame, or takes one frame alone. The module state g_run carries the start
 * tick, the last poll tick used to space polls, the filter to move to and an optional focus
 * subframe across these calls.
 */
#include "camera/exposure.h"

#include <array>
#include <cstdio>

#include "camera/camera_info.h"
#include "camera/exposure_ui.h"
#include "camera/temperature.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "ui/menu.h"

namespace tarvek {

namespace {

// Get Activity Status kinds and words.
constexpr int kExposureStatus = 1;
// Status words 1 through 7 mean the camera is still exposing. Any word above 7, or 0, ends the
// exposure (see exposure_over).
constexpr int32_t kLastExposingWord = 7;
constexpr int32_t kComputingWord = 10;      // focus mode: an in-camera computation still runs
// For example, word 105 means row 5 is being digitized.
constexpr int32_t kDigitizingBase = 100;    // 100 + row while a row is digitized
// Two status polls are at least this many ticks apart on cameras that need it.
constexpr uint32_t kStatusSpacingTicks = 6;
// The camera may report the end a little after the time is up.
constexpr uint32_t kExposureSlackTicks = 9;
// A shutter needs this long to settle between the dark and the light frame.
constexpr int kShutterSettleMs = 1000;
// End Exposure's argument that abandons the exposure.
constexpr uint16_t kAbandonExposure = 1;

// The countdown box and where its time left is written.
constexpr int kCountdownWidth = 50;
constexpr int kCountdownHeight = 5;
constexpr int kCountdownColumn = 24;
constexpr int kCountdownRow = 2;
constexpr int kDelayWidth = 40;
constexpr int kDelayHeight = 5;

constexpr uint16_t kEscChar = 27;

// polled and last_poll space the status polls, and start_tick is read back through
// exposure_start_tick. Callers set filter and focus_window before an exposure.
struct ExposureRun {
  uint32_t start_tick = 0;
  uint32_t last_poll = 0;
  bool polled = false;
  int filter = kKeepFilter;
  std::optional<FrameWindow> focus_window;
};
// Nothing in this file resets it, so a filter or focus window that has been set stays in effect
// until it is set again.
ExposureRun g_run;

// A focus subframe, when set, replaces the size-based window entirely.
FrameWindow window_for(int size, int width, int height) {
  if (g_run.focus_window) return *g_run.focus_window;
  return frame_window(size, width, height, current_model().half_frame_full_width);
}

// The request's parameters for this camera and the settings (everything but
// light, use_dark and open_shutter).
void build_request(int size) {
  ExposureRequest& r = exposure_request();
  const CameraInfo& ci = camera_info();
  const CameraModel& m = current_model();
  const Settings& s = settings();
  // Clearing the bits outside kExposureTimeMask keeps the Imaging_time flag bits out of the
  // request.
  r.exposure = static_cast<uint32_t>(s.Imaging_time) & kExposureTimeMask;  // the flag bits go out as 0
  r.readout_mode = ci.readout_mode;
  const ReadoutMode* mode = exposure_readout_mode();
  // Without a valid readout mode, the window is computed for a 0 by 0 image.
  FrameWindow w = window_for(size, mode ? mode->image_width : 0, mode ? mode->image_height : 0);
  r.top = w.top;
  r.height = w.height;
  r.left = w.left;
  r.width = w.width;
  r.readout_flag_1 = readout_flag_1_for(ci.camera_type);
  r.readout_flag_2 = readout_flag_2_for(ci.camera_type, r.exposure, r.readout_flag_1);
  r.abg_gate = abg_gate_for(m.antiblooming_kind);
  // An out-of-range type reads ABG_rate entry 0 instead of indexing past the array.
  int type = ci.camera_type >= 0 && ci.camera_type < kCameraTypes ? ci.camera_type : 0;
  r.abg_rate = abg_rate_from_setting(s.ABG_rate[static_cast<size_t>(type)]);
}

// Waits until the monotonic clock reaches the deadline, sleeping on events instead of spinning,
// and rechecks the clock after each wake.
void wait_ms(int ms) {
  uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(ms);
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

// Records the start of the exposure in the request and returns its tick.
uint32_t stamp_start() {
  fix_date_rollover();
  pc::Date d = pc::clock().date();
  pc::TimeOfDay t = pc::clock().time_of_day();
  ExposureRequest& r = exposure_request();
  r.start_date.year = static_cast<uint16_t>(d.year);
  r.start_date.month = static_cast<uint8_t>(d.month);
  r.start_date.day = static_cast<uint8_t>(d.day);
  r.start_time.hour = static_cast<uint8_t>(t.hour);
  r.start_time.minute = static_cast<uint8_t>(t.minute);
  r.start_time.second = static_cast<uint8_t>(t.second);
  r.start_time.hundredths = static_cast<uint8_t>(t.hundredths);
  return read_ticks();
}

// Waits while the camera digitizes, with the bar following its row.
CameraError wait_digitizing(int32_t status) {
  const ExposureRequest& r = exposure_request();
  bool box = !pc::video().graphics_active();
  if (box) exposure_progress_open("Digitizing image...");
  CameraError result = err::kNoError;
  while (status != 0) {
    // A word below 100, such as a computing word, is treated as one past the window's last row.
    // With top 0 and height 200 it becomes 300, and the bar shows full.
    if (status < kDigitizingBase) status = r.top + r.height + kDigitizingBase;
    // The row within the window is counted from 1. With top 10, word 115 shows 6 of height.
    if (box) exposure_progress_update(status - r.top - (kDigitizingBase - 1), r.height);
    result = poll_status(kExposureStatus, status);
    if (result != err::kNoError) break;
  }
  // The bar is filled only on success. An error leaves it as last drawn before it closes.
  if (box && result == err::kNoError) exposure_progress_update(100, 100);
  if (box) exposure_progress_close();
  return result;
}

}  // namespace

// Built from the request's readout flags and ABG values plus two model bits, so it matches the
// current exposure only after build_request has run.
int32_t current_exposure_state() {
  const ExposureRequest& r = exposure_request();
  const CameraModel& m = current_model();
  return exposure_state_word(r.readout_flag_1, r.readout_flag_2, r.abg_gate, r.abg_rate, m.state_bit_a,
                             m.state_bit_8);
}

uint32_t exposure_start_tick() { return g_run.start_tick; }

void set_exposure_filter(int position) { g_run.filter = position; }
int exposure_filter() { return g_run.filter; }

void set_focus_subframe(std::optional<FrameWindow> window) { g_run.focus_window = window; }
const std::optional<FrameWindow>& focus_subframe() { return g_run.focus_window; }

// Returns nullptr when the camera's readout mode, negative or too large, is outside the model's
// mode table.
const ReadoutMode* exposure_readout_mode() {
  const CameraModel& m = current_model();
  int mode = camera_info().readout_mode;
  if (mode < 0 || static_cast<size_t>(mode) >= m.modes.size()) return nullptr;
  return &m.modes[static_cast<size_t>(mode)];
}

// exposure_over also ends on word 10 (computing), while exposure_finished waits past it. Word 0
// ends both.
bool exposure_over(int32_t status) { return status > kLastExposingWord || status == 0; }
bool exposure_finished(int32_t status) {
  return (status > kLastExposingWord && status != kComputingWord) || status == 0;
}
bool camera_idle(int32_t status) { return status == 0; }

// Reuse first needs the per-type Reuse_dark setting. The wanted record comes from the current
// request and the temperature now, so build_request must have run for this exposure.
bool dark_reusable(bool exact) {
  int type = camera_info().camera_type;
  if (type < 0 || type >= kCameraTypes || !settings().Reuse_dark[static_cast<size_t>(type)]) return false;
  const CameraModel& m = current_model();
  DarkRecord wanted = make_dark_record(exposure_request(), current_exposure_state(), ccd_temperature(),
                                       settings().Head_offset, camera_info().camera_type, m.dark_in_camera);
  return dark_matches(dark_record(), wanted, exact);
}

// Records the dark the last exposure left, using the temperature at the time of recording.
void record_dark() {
  dark_record() = make_dark_record(exposure_request(), current_exposure_state(), ccd_temperature(),
                                   settings().Head_offset, camera_info().camera_type, current_model().dark_in_camera);
}

// status stays -1 unless the command succeeds, so a failed poll never yields a word that looks
// like the end of an exposure.
CameraError poll_status(int kind, int32_t& status) {
  status = -1;
  // Other status kinds are always spaced, while exposure polls are spaced only on throttle_status
  // models. The first poll never waits because polled starts false.
  if (current_model().throttle_status || kind != kExposureStatus) {
    while (g_run.polled && read_ticks() - g_run.last_poll < kStatusSpacingTicks) pc::idle();
  }
  if (!pc::video().graphics_active()) update_clock();
  std::array<uint16_t, 1> params = {static_cast<uint16_t>(kind)};
  std::array<uint8_t, 4> reply{};
  CameraError r = camera_command(CameraCommand::GetActivityStatus, params, reply);
  // The spacing is measured from the moment the reply arrived, not from when the request was sent.
  g_run.last_poll = read_ticks();
  g_run.polled = true;
  if (r == err::kNoError) status = reply_word(reply, 1);
  return r;
}

// Grab_delay is in seconds and is converted to ticks. Zero or a negative value skips the box
// entirely.
CameraError exposure_delay() {
  int delay = settings().Grab_delay;
  if (delay <= 0) return err::kNoError;
  exposure_info_open("Exposure delay in progress. Hit any key to skip the rest of the delay.", kDelayWidth,
                     kDelayHeight);
  uint32_t ticks = static_cast<uint32_t>(delay * pc::kTicksPerSecond);
  uint32_t start = read_ticks();
  pc::Keyboard& kb = pc::keyboard();
  bool key = false;
  while (read_ticks() - start < ticks) {
    // A pending key ends the wait early. It is read only after the box has closed.
    if ((key = kb.key_available())) break;
    pc::idle();
  }
  exposure_info_close();
  // The BIOS keeps an extended key as one word, so one read takes it whole.
  if (key && (kb.read_key() & 0xFF) == kEscChar) return err::kUserAbort;
  // Any key other than Esc skips the rest of the delay without aborting.
  return err::kNoError;
}

// Light frames move the filter first. On shutterless models, a dark needs the telescope covered
// and a light frame needs it uncovered, so the user is prompted when the state differs. A nonzero
// prompt result is returned as the error.
CameraError expose(bool is_dark, const std::string& name) {
  const CameraModel& m = current_model();
  ExposureRequest& r = exposure_request();
  if (!is_dark && g_run.filter != kKeepFilter) {
    CameraError f = move_filter_wheel(g_run.filter, !pc::video().graphics_active());
    if (f != err::kNoError) return f;
  }
  if (!m.has_shutter && telescope_covered() != is_dark) {
    int prompt = exposure_cover_prompt(!is_dark);
    if (prompt != 0) return static_cast<CameraError>(prompt);
  }
  uint32_t exposure = r.exposure & kExposureTimeMask;
  bool countdown = false;
  if (!pc::video().graphics_active()) {
    char text[80];
    std::snprintf(text, sizeof text, "Taking %s exposure...", name.c_str());
    exposure_status(text);
    // The countdown box opens only in text mode, and only when countdown_shown accepts the
    // exposure length.
    if (countdown_shown(exposure)) {
      exposure_info_open(countdown_box_text(exposure, name), kCountdownWidth, kCountdownHeight);
      countdown = true;
    }
  }
  uint32_t ticks = exposure_ticks(exposure);
  if (!is_dark) beep_rising();
  // Any stored dark is forgotten before a dark exposure, so a failed dark leaves no record that
  // could match.
  if (is_dark) invalidate_dark(kForgetAnyDark);
  CameraError result = start_exposure();
  if (result != err::kNoError) {
    if (countdown) exposure_info_close();
    return result;
  }
  uint32_t start = g_run.start_tick;
  // The deadline adds kExposureSlackTicks to the exposure length. It drives only the countdown,
  // and the loop ends on the camera's status word.
  uint32_t end = start + ticks + kExposureSlackTicks;
  int32_t status = -1;
  int last_shown = -1;
  for (;;) {
    result = poll_status(kExposureStatus, status);
    if (result != err::kNoError) break;
    // The signed difference goes negative once the deadline passes, and the countdown then stops
    // updating.
    int32_t remaining = static_cast<int32_t>(end - read_ticks());
    int seconds = static_cast<int>(remaining / pc::kTicksPerSecond);
    // The text is rewritten only when the whole-second value changes.
    if (countdown && seconds != last_shown && remaining >= 0) {
      exposure_info_write(countdown_left_text(remaining), kCountdownColumn, kCountdownRow);
      last_shown = seconds;
    }
    if (exposure_over(status)) break;
  }
  if (result == err::kNoError && !is_dark && m.end_tone_at_exposure_end) beep_falling();
  // On error the countdown box is left open; take_exposure's closing exposure_info_close closes
  // it.
  if (result != err::kNoError) return result;
  if (countdown) exposure_info_close();
  // A final word of 0 means digitizing is already done. Otherwise the digitizing wait starts from
  // the last word seen.
  if (status != 0) result = wait_digitizing(status);
  // Only in-camera darks are recorded here. A dark kept in the PC is downloaded by take_exposure
  // instead.
  if (result == err::kNoError && is_dark && m.dark_in_camera) record_dark();
  return result;
}

void build_exposure_request(int size) { build_request(size); }

CameraError start_exposure() {
  auto words = take_image_words(exposure_request());
  CameraError result = camera_command(CameraCommand::TakeImage, words);
  // The start is stamped only after TakeImage succeeds, so a failed command leaves the previous
  // start tick.
  if (result == err::kNoError) g_run.start_tick = stamp_start();
  return result;
}

CameraError take_exposure(int size, bool delayed, const std::string& name) {
  const CameraModel& m = current_model();
  const Settings& s = settings();
  ExposureRequest& r = exposure_request();
  // The head offset is sent before the request is built. A failure returns before any exposure
  // starts.
  if (m.offset_adjustable) {
    std::array<uint16_t, 1> offset = {static_cast<uint16_t>(s.Head_offset)};
    CameraError e = camera_command(CameraCommand::SetHeadOffset, offset);
    if (e != err::kNoError) return e;
  }
  build_request(size);
  int grab_dark = s.Grab_dark;
  // Grab_dark 3 always reuses the stored dark, and 1 reuses it only on an exact window match.
  // Grab_dark 0 takes a single light frame, 2 takes a single dark, and 1 without reuse takes a
  // dark and then a light frame.
  bool reused = grab_dark == 3 || (grab_dark == 1 && dark_reusable(true));
  if (reused) {
    r.light = r.use_dark = r.open_shutter = 1;
    if (!pc::video().graphics_active()) exposure_status("Reusing Dark Frame stored in Camera.");
  } else {
    // Light and shutter are 1 only for Grab_dark 0. Any other value without reuse starts with a
    // closed-shutter dark.
    r.light = r.open_shutter = grab_dark == 0 ? 1 : 0;
    r.use_dark = 0;
  }
  CameraError result = err::kNoError;
  // The delay runs only before a light frame. In the dark-then-light sequence, it runs before the
  // second exposure instead.
  if (delayed && r.light == 1) {
    result = exposure_delay();
    if (result != err::kNoError) return result;
  }
  ImageBuffer& buffer = image_buffer();
  // A PC-held dark needs block kDarkBlock allocated. A successful allocation sets dark_block_lost
  // to 0, and the next line uses that value as the dark's target block.
  if (r.light == 0 && !m.dark_in_camera) {
    if (alloc_for_readout(kDarkBlock, size, r.readout_mode, false, 0)) buffer.dark_block_lost = 0;
  }
  buffer.current_block = r.light == 1 ? buffer.light_block : buffer.dark_block_lost;
  result = expose(r.light == 0, name);
  // A PC-held dark is downloaded right after it is taken, with no dark block to subtract. A failed
  // readout window setup returns kSilent.
  if (result == err::kNoError && grab_dark == 1 && !reused && !m.dark_in_camera) {
    if (!set_readout_window(size)) return err::kSilent;
    result = download(true, true, kNoDarkBlock, true);
  }
  if (result == err::kNoError && grab_dark == 1 && !reused) {
    // Shutter models wait kShutterSettleMs between the dark frame and the light frame.
    if (m.has_shutter) wait_ms(kShutterSettleMs);
    // The second exposure is a light frame that uses the dark just taken.
    r.use_dark = r.light = r.open_shutter = 1;
    if (delayed) {
      result = exposure_delay();
      if (result != err::kNoError) return result;
    }
    buffer.current_block = buffer.light_block;
    result = expose(false, name);
  }
  // On a user abort, the keyboard is flushed and the camera is told to abandon the exposure. An
  // error from that command replaces kUserAbort.
  if (result == err::kUserAbort) {
    flush_keyboard();
    std::array<uint16_t, 1> abandon = {kAbandonExposure};
    CameraError e = camera_command(CameraCommand::EndExposure, abandon);
    if (e != err::kNoError) result = e;
  }
  // Closes any countdown or delay box still open on the paths that reach this point.
  exposure_info_close();
  return result;
}

}  // namespace tarvek
