/*
 * Runs the AO self-guide. A form gathers the exposure, track time, box size and dither choice. The
 * run then centres the unit and takes a full-frame tracking image to choose the star. After a
 * master dark of the box, the run_loop reads the dark-subtracted box, measures it and moves the AO
 * unit, until Space starts the imaging exposure on the other CCD. Once imaging has started, the
 * loop keeps correcting, bumping the telescope, dithering and redrawing until the exposure ends,
 * Esc is pressed, or the star is lost. The image is downloaded, and the saved CCD, mode, set,
 * video card, block and program mode are restored. g_summary records each run.
 */
#include "ao/ao_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ao/ao_guide.h"
#include "ao/ao_loop.h"
#include "ao/ao_output.h"
#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/registry.h"
#include "core/settings.h"
#include "display/display.h"
#include "guide/autoguide.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "guide/star_measure.h"
#include "guide/track_log.h"
#include "guide/tracking_frame.h"
#include "link/parallel_driver.h"
#include "pc/clock.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/mouse.h"
#include "ui/status.h"

namespace tarvek {

namespace {

namespace gfx = pc::graphics;

// CCD numbers in driver commands: 1 is the tracking CCD and 0 the imaging CCD.
constexpr int kTrackingCcd = 1;
constexpr int kImagingCcd = 0;
constexpr int kImagingMode = 0;  // the imaging CCD at high resolution
// The box image of every pass, shown and logged from here.
constexpr int kBoxBlock = kThirdBlock;
// End exposure without waiting for the shutter: the imaging exposure keeps it open.
constexpr uint16_t kNoShutterWait = 0x8000;
// The tracking exposures leave the shutter alone.
constexpr uint16_t kNoShutterAction = 0;
constexpr int kBumpHundredthsSlot = kBumpHundredths;
// The wait after shutter_control(1) before the imaging exposure starts.
constexpr int kShutterSettleMs = 125;
constexpr float kLongestImaging = 3600.0f;
constexpr float kShortestTrack = 0.001f;
constexpr float kLongestTrack = 10.0f;
constexpr int kExposureStatus = 1;
// The screen's 8 x 8 text cells.
constexpr int kCell = 8;
constexpr int kStatusRow = 0;
constexpr int kFirstReadoutRow = 2;
constexpr int kExposureRow = 7;
constexpr int kPromptColumn = 13;
constexpr int kCountdownColumn = 22;
// The prompt stands out in the fifth-highest colour.
constexpr int kPromptColourBelowMax = 4;
constexpr int kAutoContrastRange = 64;
constexpr int kBoxContrastRange = 16;
constexpr int kMcga = 3;

// Set by the form and read by dither(). It lasts from run to run.
bool g_dither = false;
// Reset at the start of each run and readable afterwards through last_ao_run.
AoRunSummary g_summary;

// Per-run state. b is the box side, mode is the tracking readout mode, max_seconds caps each
// correction and cycle is ao_cycle_factor. The tick fields pace readouts, bumps, dithers and the
// imaging countdown.
struct AoRun {
  int b = 8;
  int mode = 1;
  bool quad = true;
  double gain = 1.0;
  double arcsec_x = 1.0, arcsec_y = 1.0;  // per loop pixel
  double max_seconds = 0.0;
  double cycle = 0.0;
  std::vector<uint16_t> dark, box;
  AoState state = AoState::On;
  AoState before_dither = AoState::On;
  bool fan = true;
  bool started = false;
  uint32_t imaging_start = 0, imaging_ticks = 0;
  // Starting at -1 ensures the first countdown is always drawn.
  long shown_seconds = -1;
  uint32_t last_readout = 0, last_bump = 0, last_dither = 0;
  AoWander wander;
};

CameraError driver_error(int status) { return status == 0 ? err::kNoError : driver_status_to_error(status); }

// Negative waits are treated as zero.
void pause(int ms) {
  const uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(std::max(ms, 0));
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

// The CCD the camera commands address, with its readout mode.
void use_ccd(int ccd, int mode) {
  set_active_ccd(ccd, false);
  camera_info().readout_mode = static_cast<int16_t>(mode);
}

// --- the box of the tracking CCD, straight through the driver ---

CameraError read_box(const AoRun& r, const std::vector<uint16_t>* dark, std::vector<uint16_t>& out) {
  return ao_read_box(r.mode, r.b, dark, out);
}

CameraError take_master_dark(AoRun& r);

}  // namespace

// The exposure is asked for in hundredths, rounded up, so 45 ms becomes 5, and it is split into
// low and high 16-bit words. The wait uses the milliseconds themselves. The rows above the box are
// skipped, then each of the b rows is read b pixels wide from box_left.
CameraError ao_read_box(int readout_mode, int box_size, const std::vector<uint16_t>* dark,
                        std::vector<uint16_t>& out) {
  const GuideState& g = guide_state();
  const int ms = settings().AO_exp;
  const uint32_t hundredths = static_cast<uint32_t>((ms + 9) / 10);
  const std::array<uint16_t, 5> start = {kTrackingCcd, static_cast<uint16_t>(hundredths & 0xFFFF),
                                         static_cast<uint16_t>(hundredths >> 16), 0, kNoShutterAction};
  if (int s = driver_command(dcmd::kStartExposure, start, {})) return driver_error(s);
  pause(ms);
  const std::array<uint16_t, 1> end = {static_cast<uint16_t>(kTrackingCcd | kNoShutterWait)};
  if (int s = driver_command(dcmd::kEndExposure, end, {})) return driver_error(s);
  const uint16_t mode = static_cast<uint16_t>(readout_mode);
  // A box at the top edge needs no skip command.
  if (g.box_top > 0) {
    const std::array<uint16_t, 3> skip = {kTrackingCcd, mode, static_cast<uint16_t>(g.box_top)};
    if (int s = driver_command(dcmd::kSkipRows, skip, {})) return driver_error(s);
  }
  const size_t b = static_cast<size_t>(box_size);
  out.assign(b * b, 0);
  std::vector<uint8_t> row(b * 2);
  for (size_t i = 0; i < b; ++i) {
    // For the subtracting read, the row buffer carries the dark row in, low byte first. The same
    // buffer brings the read pixels back.
    if (dark) {
      for (size_t j = 0; j < b; ++j) {
        const uint16_t v = (*dark)[i * b + j];
        row[2 * j] = static_cast<uint8_t>(v & 0xFF);
        row[2 * j + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    const std::array<uint16_t, 4> read = {kTrackingCcd, mode, static_cast<uint16_t>(g.box_left),
                                          static_cast<uint16_t>(b)};
    if (int s = driver_command(dark ? dcmd::kReadRowSubtract : dcmd::kReadRow, read, row)) return driver_error(s);
    for (size_t j = 0; j < b; ++j) out[i * b + j] = static_cast<uint16_t>(row[2 * j] | row[2 * j + 1] << 8);
  }
  // Esc is checked only after the whole box is read, so a box in progress is finished first.
  if (esc_pending()) return err::kUserAbort;
  return err::kNoError;
}

namespace {

// Takes eight plain reads with no dark, summing them in 32 bits before averaging. An error in any
// read leaves r.dark untouched.
CameraError take_master_dark(AoRun& r) {
  std::vector<uint32_t> sums(static_cast<size_t>(r.b) * r.b, 0);
  std::vector<uint16_t> read;
  for (int n = 0; n < kAoMasterDarkReads; ++n) {
    if (CameraError e = read_box(r, nullptr, read)) return e;
    for (size_t i = 0; i < sums.size(); ++i) sums[i] += read[i];
  }
  r.dark = ao_average(sums, kAoMasterDarkReads);
  return err::kNoError;
}

// Sends the driver's current shutter command and LED values back unchanged, so that only the fan
// changes.
CameraError set_fan(bool on) {
  const DriverState& d = driver_state();
  const std::array<uint16_t, 3> misc = {static_cast<uint16_t>(on ? 1 : 0), static_cast<uint16_t>(d.shutter_command),
                                        static_cast<uint16_t>(d.led)};
  return driver_error(driver_command(dcmd::kMiscControl, misc, {}));
}

CameraError shutter_control(uint16_t value) {
  const std::array<uint16_t, 1> p = {value};
  return camera_command(CameraCommand::ShutterControl, p);
}

// --- the screen ---

void cell_text(int column, int row, const std::string& text, int colour) {
  // Nothing is drawn without graphics. The bar clears exactly the cells the new text will cover,
  // in background 0, and the pointer is hidden while drawing.
  if (!graphics_active()) return;
  hide_pointer();
  gfx::set_fill_style(0, 0);
  gfx::set_background(0);
  const int x = column * kCell, y = row * kCell;
  gfx::bar(x, y, x + static_cast<int>(text.size()) * kCell - 1, y + kCell - 1);
  gfx::set_color(colour);
  gfx::out_text_xy(x, y, text);
  show_pointer();
}

int text_colour() { return gfx::max_color(); }

void draw_status(const AoRun& r) {
  cell_text(0, kStatusRow, ao_status_text(r.state, r.fan, settings().Aggr[kAoSet], settings().AO_slew), text_colour());
}

void draw_box(const AoRun& r) {
  put_lines(kBoxBlock, 0, r.b, r.box.data());
  if (graphics_active()) {
    hide_pointer();
    draw_all_lines();
    show_pointer();
  }
}

// Each readout closes a wander period. samples is read before finish zeroes it, and the pixel RMS
// is scaled by each axis's arcsec per pixel.
void draw_readouts(AoRun& r) {
  double rms_x = 0.0, rms_y = 0.0, mean_bright = 0.0;
  const int samples = r.wander.samples;
  r.wander.finish(rms_x, rms_y, mean_bright);
  const int colour = text_colour();
  cell_text(0, kFirstReadoutRow, ao_rate_text(samples), colour);
  cell_text(0, kFirstReadoutRow + 1, ao_position_text(ao_percent(ao_output().x), ao_percent(ao_output().y)), colour);
  cell_text(0, kFirstReadoutRow + 2, ao_wander_text(rms_x * r.arcsec_x, rms_y * r.arcsec_y), colour);
  cell_text(0, kFirstReadoutRow + 3, ao_counts_text(mean_bright, static_cast<long>(guide_state().ref_bright)), colour);
  if (graphics_active() && contrast_state().auto_contrast) {
    auto_contrast(kAutoContrastRange);
    compute_scale();
    draw_contrast_label();
  }
}

// --- the imaging exposure ---

CameraError start_imaging(AoRun& r) {
  if (CameraError e = shutter_control(1)) return e;
  pause(kShutterSettleMs);
  cell_text(0, kExposureRow, "  Imaging time left:        ", text_colour());
  use_ccd(kImagingCcd, kImagingMode);
  build_exposure_request(kFullFrame);
  ExposureRequest& q = exposure_request();
  q.light = q.open_shutter = 1;
  q.use_dark = 0;
  const CameraError e = start_exposure();
  use_ccd(kTrackingCcd, r.mode);
  if (e != err::kNoError) return e;
  r.started = true;
  r.imaging_start = read_ticks();
  r.imaging_ticks = static_cast<uint32_t>(settings().Imaging_time * 0.182);
  g_summary.started = true;
  g_summary.imaging_start_ms = pc::clock().monotonic_ms();
  r.last_dither = r.imaging_start;
  beep_done();
  return err::kNoError;
}

// Whether the imaging exposure is over (the camera is asked only once its
// time has run).
CameraError imaging_over(const AoRun& r, bool& over) {
  over = false;
  // The camera is not queried before the time has run. The unsigned tick difference holds across a
  // wrap of the counter.
  if (!r.started || read_ticks() - r.imaging_start < r.imaging_ticks) return err::kNoError;
  use_ccd(kImagingCcd, kImagingMode);
  int32_t status = -1;
  const CameraError e = poll_status(kExposureStatus, status);
  use_ccd(kTrackingCcd, r.mode);
  if (e == err::kNoError) over = exposure_over(status);
  return e;
}

void show_countdown(AoRun& r) {
  if (!r.started) return;
  // Uses the same rounding as ao_remaining_text, and redraws only when the whole seconds change.
  const int32_t remaining = static_cast<int32_t>(r.imaging_ticks) - static_cast<int32_t>(read_ticks() - r.imaging_start);
  const long seconds = static_cast<long>((std::max(remaining, 0) + 18) / 18.2);
  if (seconds == r.shown_seconds) return;
  r.shown_seconds = seconds;
  cell_text(kCountdownColumn, kExposureRow, ao_remaining_text(remaining), text_colour());
}

// --- the loop's pieces ---

CameraError nudge(const AoRun& r, int relay, double pixels) {
  return ao_nudge(relay, pixels, r.quad, guide_state().speeds);
}

// The keys waiting: false when the run is to end (Esc, or an error in e).
bool handle_keys(AoRun& r, CameraError& e) {
  // Drains every waiting key. Space starts imaging only once, and keys that change a setting
  // redraw the status line.
  pc::Keyboard& kb = pc::keyboard();
  Settings& s = settings();
  while (kb.key_available()) {
    const AoKeyAction a = ao_key_action(kb.read_key());
    bool redraw = true;
    switch (a.key) {
      case AoKey::Esc: e = err::kUserAbort; return false;
      case AoKey::Start:
        redraw = false;
        if (!r.started) {
          e = start_imaging(r);
          if (e != err::kNoError) return false;
        }
        break;
      case AoKey::AggrUp: s.Aggr[kAoSet] = static_cast<int16_t>(ao_aggr_up(s.Aggr[kAoSet])); break;
      case AoKey::AggrDown: s.Aggr[kAoSet] = static_cast<int16_t>(ao_aggr_down(s.Aggr[kAoSet])); break;
      case AoKey::SlewUp: s.AO_slew = static_cast<int16_t>(ao_slew_up(s.AO_slew)); break;
      case AoKey::SlewDown: s.AO_slew = static_cast<int16_t>(ao_slew_down(s.AO_slew)); break;
      case AoKey::Nudge:
        e = nudge(r, a.relay, a.pixels);
        if (e != err::kNoError) return false;
        break;
      case AoKey::ToggleAo:
        // The toggle leaves Out alone, so a key pressed during a dither step does not lose the
        // step.
        if (r.state == AoState::On) r.state = AoState::Off;
        else if (r.state == AoState::Off) r.state = AoState::On;
        break;
      case AoKey::ToggleFan:
        r.fan = !r.fan;
        e = set_fan(r.fan);
        if (e != err::kNoError) return false;
        break;
      default: redraw = false; break;
    }
    if (redraw) draw_status(r);
  }
  return true;
}

// The telescope takes over what the unit holds once it is far out.
CameraError bump(AoRun& r) {
  // At most one bump every 4 ticks. Any relay outside 0..3, including -1, means there is nothing
  // to do. Only the chosen relay gets a pulse of kBumpHundredths.
  const uint32_t now = read_ticks();
  if (now - r.last_bump < kAoBumpTicks) return err::kNoError;
  const int relay = ao_bump_relay(ao_output().x, ao_output().y);
  if (relay < 0 || relay > 3) return err::kNoError;
  r.last_bump = now;
  std::array<uint16_t, 4> times{};
  times[static_cast<size_t>(relay)] = kBumpHundredthsSlot;
  ++g_summary.bumps;
  g_summary.bump_relay = relay;
  return driver_error(driver_command(dcmd::kRelays, times, {}));
}

// Once imaging has started, this fires every 91 ticks and alternates. One call moves +X and +Y and
// saves the state before going Out. The next call moves -X and -Y and restores that state. The
// loop does not measure while Out.
CameraError dither(AoRun& r) {
  if (!g_dither || !r.started) return err::kNoError;
  const uint32_t now = read_ticks();
  if (now - r.last_dither < kAoDitherTicks) return err::kNoError;
  r.last_dither = now;
  const bool out = r.state == AoState::Out;
  if (CameraError e = nudge(r, out ? kRelayMinusX : kRelayPlusX, kAoDitherX)) return e;
  if (CameraError e = nudge(r, out ? kRelayMinusY : kRelayPlusY, kAoDitherY)) return e;
  if (out) {
    r.state = r.before_dither;
  } else {
    r.before_dither = r.state;
    r.state = AoState::Out;
  }
  draw_status(r);
  return err::kNoError;
}

// Moves the AO by the correction without the settling pause of a guiding
// relay pulse: the next box read comes at once.
CameraError move_ao(const GuideState& g) {
  // The relay index picks the axis and sign: 0 is +x, 1 is -x, 2 is +y and 3 is -y. The seconds
  // become counts through pulse_hundredths. A move that sums to zero is neither sent nor counted
  // as a correction.
  int dx = 0, dy = 0;
  auto add = [&](int relay, double seconds) {
    if (relay < 0 || relay > 3 || !(seconds > 0.0)) return;
    const int counts = pulse_hundredths(seconds);
    static constexpr int kDx[4] = {1, -1, 0, 0}, kDy[4] = {0, 0, 1, -1};
    dx += kDx[relay] * counts;
    dy += kDy[relay] * counts;
  };
  add(g.relay_x, g.move_x);
  add(g.relay_y, g.move_y);
  if (dx == 0 && dy == 0) return err::kNoError;
  ++g_summary.corrections;
  return ao_move(dx, dy);
}

// One measurement and its correction (good tells whether the star was
// measured); the reason the run ends, or 0.
int measure_and_correct(AoRun& r, int& misses, bool& good) {
  // A miss on the first sample ends the run at once. Later misses add up, and each good sample
  // takes one away, so scattered misses never reach the limit. The correction is always computed
  // but applied only while On, so Off measures only.
  GuideState& g = guide_state();
  const int m = ao_measure(r.box, r.b, r.quad, r.gain);
  good = m == 0;
  if (m != 0) {
    if (g.sample == 1) return m;
    ++misses;
    return ao_misses_exhausted(misses, settings().AO_exp) ? m : 0;
  }
  if (misses > 0) --misses;
  r.wander.add(g.err_x, g.err_y, g.bright);
  // The 2.0 for the quad cell matches its pixels being twice as large.
  compute_correction(r.quad ? 2.0 : 1.0, false, settings().AO_use_pdf != 0, false, r.max_seconds);
  // Without the move limits only the slew rate bounds a move.
  g.move_x = std::min(g.move_x, r.max_seconds);
  g.move_y = std::min(g.move_y, r.max_seconds);
  if (r.state == AoState::On) {
    if (CameraError e = move_ao(g)) return e;
  }
  return 0;
}

// The loop: until Esc, an error, a lost star or the end of the exposure.
int run_loop(AoRun& r) {
  // The order of each pass is: keys, box read, countdown, end of imaging, sample count,
  // measurement, readouts, bump, log and drawing, then dither. The end of imaging is checked
  // before measuring, and ending there returns 0.
  GuideState& g = guide_state();
  int misses = 0;
  bool measured_once = false;
  for (;;) {
    CameraError e = err::kNoError;
    if (!handle_keys(r, e)) return e;
    e = read_box(r, &r.dark, r.box);
    if (e != err::kNoError) return e;
    ++g_summary.passes;
    ++r.wander.samples;
    show_countdown(r);
    bool over = false;
    e = imaging_over(r, over);
    if (e != err::kNoError) return e;
    if (over) return 0;
    // Counted before measuring, so the first measured sample has sample 1 and sets the reference.
    ++g.sample;
    g.sample_ticks = read_ticks();
    if (g.sample == 1) g.start_ticks = g.sample_ticks;
    // A pass while dithered out repeats the last measurement in the log.
    bool log = r.state == AoState::Out && measured_once;
    if (r.state != AoState::Out) {
      bool good = false;
      const int end = measure_and_correct(r, misses, good);
      if (end != 0) return end;
      log = good;
      measured_once = measured_once || good;
    }
    const uint32_t now = read_ticks();
    if (now - r.last_readout >= kAoReadoutTicks) {
      r.last_readout = now;
      draw_readouts(r);
    }
    // Bumps are tried on every pass, in every state, whether or not imaging has started.
    if (CameraError b = bump(r)) return b;
    put_lines(kBoxBlock, 0, r.b, r.box.data());
    if (log) log_sample(kBoxBlock);
    draw_box(r);
    if (CameraError d = dither(r)) return d;
  }
}

// --- preparation and end ---

// The full-frame image collects the track time of light. Its exposure opens
// and closes the shutter, whose travel the camera takes off the time asked
// for (that is the camera's shortest exposure), so it is asked for on top.
int32_t full_frame_hundredths() {
  // Example: with a 50 ms track time and a minimum exposure of 0.11 s, 5 + 11 = 16 hundredths are
  // asked for.
  const int32_t shutter = static_cast<int32_t>(current_model().min_exposure * 100.0 + 0.5);
  return (settings().AO_exp + 9) / 10 + shutter;
}

// The full-frame tracking image and the choice of the star: false when the
// run ends there (reason set).
bool choose_star(AoRun& r, int& reason) {
  // The full frame uses a new dark. With guide_to_centroid the box is recentred on the star: a
  // star at x = 100.3 with b = 8 gives left = floor(100.3 - 4 + 1) = 97 and a reference at 100.5.
  // The clamp keeps the box inside the readout.
  const CameraModel& m = current_model();
  const ReadoutMode& mode = m.modes.at(static_cast<size_t>(r.mode));
  const FrameWindow full{0, mode.readout_height, 0, mode.readout_width};
  const int block = image_buffer().light_block;
  reason = take_frame(full, TrackDark::New, block, r.mode, full_frame_hundredths());
  if (reason != err::kNoError) return false;
  const GuideStarChoice choice = select_guide_star(r.b, block);
  if (choice.aborted) {
    reason = err::kUserAbort;
    return false;
  }
  int left = choice.box.left, top = choice.box.top;
  if (choice.guide_to_centroid) {
    // The box is centred on the star, so that the loop starts on it.
    StarMeasure sm;
    sm.top = top;
    sm.left = left;
    sm.search_height = sm.search_width = r.b;
    sm.box_height = sm.box_width = r.b;
    sm.e_gain = r.gain;
    measure_star(sm, false, block);
    left = static_cast<int>(std::floor(sm.x - r.b / 2.0 + 1.0));
    top = static_cast<int>(std::floor(sm.y - r.b / 2.0 + 1.0));
  }
  GuideState& g = guide_state();
  g.guide_to_centroid = choice.guide_to_centroid;
  g.box_width = g.box_height = static_cast<int16_t>(r.b);
  g.box_left = static_cast<int16_t>(std::clamp(left, 0, mode.readout_width - r.b));
  g.box_top = static_cast<int16_t>(std::clamp(top, 0, mode.readout_height - r.b));
  return true;
}

void show_loop_screen(const AoRun& r) {
  ImageBuffer& buffer = image_buffer();
  buffer.current_block = static_cast<int16_t>(kBoxBlock);
  if (!init_graphics(purpose::kAo)) return;
  cell_text(0, kStatusRow, "AO:Taking master dark...", text_colour());
}

// An abort or a silent end gives no alert. A download adds the reminder to subtract a dark.
void end_messages(int reason, bool downloaded) {
  if (reason == kDaCardMissing) {
    alert(ao_error_text(reason));
  } else if (reason == kStarLost || reason == kStarTooDim) {
    alert(tracking_end_text(reason));
  } else if (reason != err::kNoError && reason != err::kUserAbort) {
    report_camera_error(reason);
  }
  if (downloaded) alert("Self Guiding is Complete.  Don't forget to Subtract a Dark Frame.");
}

}  // namespace

bool& ao_dither() { return g_dither; }
const AoRunSummary& last_ao_run() { return g_summary; }

// The CCD, mode, set, video card, block and program mode are saved here and restored at the end.
// The gain falls back to 1 when the mode reports none. max_seconds is AO_slew x cycle / 1000.
void run_ao_self_guide() {
  Settings& s = settings();
  CameraInfo& ci = camera_info();
  ImageBuffer& buffer = image_buffer();
  g_summary = AoRunSummary{};
  const int previous_ccd = active_ccd();
  const int16_t previous_mode = ci.readout_mode;
  const int16_t previous_set = s.Active_set;
  const int16_t previous_video = s.Video_card;
  const int16_t previous_block = buffer.current_block;
  const ProgramMode previous_program_mode = program_mode();

  AoRun r;
  r.quad = s.AO_use_quad != 0;
  r.mode = ao_readout_mode(r.quad);
  r.b = ao_box_size(s.AO_track_box);
  r.fan = driver_state().fan != 0;
  // The AO moves are the "relays" of parameter set 2, whatever AO Setup says.
  s.Active_set = kAoSet;
  use_ccd(kTrackingCcd, r.mode);
  const CameraModel& model = current_model();
  const ReadoutMode& mode = model.modes.at(static_cast<size_t>(r.mode));
  r.gain = mode.gain > 0 ? mode.gain : 1.0;
  r.arcsec_x = ao_arcsec_per_pixel(mode.pixel_width, s.Focal_length);
  r.arcsec_y = ao_arcsec_per_pixel(mode.pixel_height, s.Focal_length);
  std::array<double, 4> set_speeds{};
  for (int i = 0; i < 4; ++i) set_speeds[static_cast<size_t>(i)] = relay_speed(s, i, kAoSet);
  r.cycle = ao_cycle_factor(s.AO_exp, r.arcsec_x, ao_mean_speed(set_speeds));
  r.max_seconds = s.AO_slew * r.cycle / 1000.0;

  start_guide_run();
  // The unit is centred first, so the loop starts with its full travel. A failure here stops the
  // run before the full frame is taken.
  int reason = ao_centre();
  if (reason == err::kNoError && !choose_star(r, reason)) {
    // reason tells why
  } else if (reason == err::kNoError) {
    // A failure to allocate the box block ends the run with no message.
    if (block_alloc(kBoxBlock, r.b, r.b, true) != 0) reason = err::kSilent;
  }
  if (reason == err::kNoError) {
    // The loop screen runs in the AO program mode with the video card forced to 3. Both are
    // restored after the loop.
    program_mode() = ProgramMode::AoGuide;
    s.Video_card = kMcga;
    detect_adapter();
    r.box.assign(static_cast<size_t>(r.b) * r.b, 0);
    put_lines(kBoxBlock, 0, r.b, r.box.data());
    show_loop_screen(r);
    reason = take_master_dark(r);
    if (reason == err::kNoError) {
      // The box shows the dark until the first read replaces it.
      r.box = r.dark;
      put_lines(kBoxBlock, 0, r.b, r.box.data());
      if (graphics_active()) show_image(purpose::kAo, kBoxContrastRange);
      cell_text(0, kExposureRow, "Exposure    :", text_colour());
      cell_text(kPromptColumn, kExposureRow, "Hit Space to Start", std::max(0, text_colour() - kPromptColourBelowMax));
      draw_status(r);
      reason = shutter_control(0);
    }
    if (reason == err::kNoError) {
      // Readouts and bumps are timed from here, so the first readout comes 55 ticks later and the
      // first bump at least 4.
      r.last_readout = r.last_bump = read_ticks();
      reason = run_loop(r);
    }
  }

  // The end.
  close_track_log();
  if (graphics_active()) close_graphics();
  program_mode() = previous_program_mode;
  buffer.current_block = previous_block;
  use_ccd(kImagingCcd, kImagingMode);
  bool downloaded = false;
  if (r.started) {
    g_summary.imaging_end_ms = pc::clock().monotonic_ms();
    // On an early end the imaging exposure is ended by command, and the exposure recorded is the
    // time actually elapsed, in hundredths.
    const bool early = reason == err::kUserAbort || reason == kStarLost || reason == kStarTooDim;
    int32_t exposure = s.Imaging_time;
    if (early) {
      flush_keyboard();
      log_message("Terminating partial exposure...");
      const std::array<uint16_t, 1> end = {0};
      const CameraError e = camera_command(CameraCommand::EndExposure, end);
      exposure = static_cast<int32_t>((read_ticks() - r.imaging_start) * 100 / pc::kTicksPerSecond);
      g_summary.partial = true;
      if (e != err::kNoError) reason = e;
    }
    const bool camera_error = reason != err::kNoError && reason != err::kUserAbort && reason != kStarLost &&
                              reason != kStarTooDim;
    if (camera_error && !early) {
      // Nothing is downloaded, but the imaging CCD must not go on exposing.
      const std::array<uint16_t, 1> end = {0};
      camera_command(CameraCommand::EndExposure, end);
    }
    if (!camera_error) {
      log_message("Downloading image...");
      buffer.current_block = buffer.light_block;
      // The image is downloaded only when the full-frame window can be set, and otherwise the
      // result is a silent error.
      CameraError e = set_readout_window(kFullFrame) ? download(true, false, kNoDarkBlock, true) : err::kSilent;
      if (e == err::kNoError) {
        image_header().exposure = exposure;
        image_header().track_time = (s.AO_exp + 9) / 10;
        downloaded = true;
      } else if (reason == err::kNoError || reason == err::kUserAbort) {
        reason = e;
      }
    }
  } else {
    // The shutter held open for the loop goes back to the exposures.
    shutter_control(1);
    if (reason == err::kUserAbort) log_message("Self Guiding aborted.");
  }
  g_summary.downloaded = downloaded;
  g_summary.reason = reason;
  // The unit is always recentred and the fan turned back on, whatever ended the run.
  ao_centre();
  set_fan(true);
  s.Video_card = previous_video;
  detect_adapter();
  s.Active_set = previous_set;
  use_ccd(previous_ccd, previous_mode);
  // The panel still names the tracking CCD the loop read.
  link_status_changed();
  // kSilent is recorded in the summary but shown as no error.
  if (reason == err::kSilent) reason = err::kNoError;
  end_messages(reason, downloaded);
}

// The form repeats while its third button opens the autoguide parameters. Seconds are rounded to
// hundredths and to milliseconds, so 120.5 s becomes 12050. Choice 0 of Dither means Yes.
void ao_self_guide() {
  const CameraModel& m = current_model();
  if (!m.has_tracking_ccd || m.modes.empty()) {
    not_supported("Self guiding");
    return;
  }
  Settings& s = settings();
  for (;;) {
    FormDialog form;
    form.title = "AO Self Guide";
    form.left = 16, form.top = 4, form.right = 64, form.bottom = 9;
    form.fields = {
        decimal_field(2, 1, "Exposure time", 7, static_cast<float>(s.Imaging_time) / 100.0f,
                      static_cast<float>(m.min_exposure), kLongestImaging, 2),
        decimal_field(2, 2, "Track time", 6, static_cast<float>(s.AO_exp) / 1000.0f, kShortestTrack, kLongestTrack, 3),
        choice_field(2, 3, "Track Box", {"Small", "Med", "Large"}, s.AO_track_box),
        choice_field(2, 4, "Dither exposure", {"Yes", "No"}, g_dither ? 0 : 1)};
    const int result = run_form(form, kButtonParam);
    if (result == kFormCancelled) return;
    if (result == kFormThirdButton) {
      if (CommandHandler h = registry().handler(Command::AutoguideParameters)) h();
      continue;
    }
    s.Imaging_time = static_cast<int32_t>(form_float(form, "Exposure time") * 100.0 + 0.5);
    s.AO_exp = static_cast<int16_t>(form_float(form, "Track time") * 1000.0 + 0.5);
    s.AO_track_box = form_int16(form, "Track Box");
    g_dither = form_int16(form, "Dither exposure") == 0;
    break;
  }
  run_ao_self_guide();
}

}  // namespace tarvek
