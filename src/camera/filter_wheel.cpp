/*
 * Tracks which filter hardware the settings name, derives flags from it, and moves it by sending
 * Pulse Out records to the camera. select_filter is the hub. It maps colour and dark requests onto
 * a wheel slot and stores the desired slot. For motorized hardware it then moves through
 * move_wheel, and finally updates the current position and the telescope's covered state. Module
 * state in g_filter holds the cached flags, the positions saved by remember_filter and
 * filter_cover, and the driver callbacks used for built-in hardware. update_filter_flags must run
 * after Filter_wheel or Dark_filter change, because the flag queries read only the cache.
 */
#include "camera/filter_wheel.h"

#include <algorithm>
#include <array>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "camera/temperature.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

// Pulse Out records: a servo wheel gets a long train at its calibrated width,
// a stepper wheel a short one at the fixed width; built-in hardware is told
// the position itself.
constexpr uint16_t kServoPulses = 60;
constexpr uint16_t kStepperPulses = 5;
constexpr uint16_t kPulsePeriod = 41797;
constexpr uint16_t kBuiltInPulses = 1;
// Count written into the record that is resent when a built-in wheel times out in move_wheel.
constexpr uint16_t kBuiltInStop = 6;

// Servo wheels get the train twice, a second apart, in case the first
// arrived while the servo was still waking.
constexpr int kServoSettleMs = 1100;
// A stepper that cannot report its position is given this fixed time to turn instead of being
// polled.
constexpr int kStepperTurnMs = 4000;
// Delay before the first status query of a reporting wheel in wait_for_wheel.
constexpr int kFirstStatusMs = 100;
// After a move that is waited for, the wheel is left to stop shaking.
constexpr uint32_t kSettleTicks = 54;
// Pause after each calibration pulse train before the next key is handled.
constexpr int kCalibrationStepMs = 100;

// Driver queries behind the filter hardware of a parallel camera.
constexpr int kDriverCcdInfo = 11;
constexpr uint16_t kHardwareRequest = 3;
constexpr int kDriverCommandStatus = 12;
constexpr uint16_t kPulseStatusRequest = 8;
constexpr uint16_t kPulseFlag = 0x8000;

// Values driver_hardware writes into the hardware field; query_filter_hardware maps them to
// wheel::kVane and wheel::kBuiltIn.
constexpr int kHardwareVane = 2;
constexpr int kHardwareWheel = 3;

constexpr int kAnnounceWidth = 56;
constexpr int kAnnounceHeight = 2;
constexpr int kAnnounceBox = 1;

const char* const kBuiltInNames[6] = {"Clear", "Opaque", "Red", "Green", "Blue", "Not available"};

// All module state. reset_filter_state replaces it with defaults, which also empties the driver,
// so driver() installs the default callbacks again on next use.
struct FilterState {
  FilterFlags flags;
  int16_t remembered = 0;        // restored after an operation
  // Desired slot saved when filter_cover covers, and selected again when it uncovers.
  int16_t remembered_at_cover = 0;
  FilterDriver driver;
};
FilterState g_filter;

// The kind is read from settings on every call, so it follows the setup form and
// query_filter_hardware at once. The cached flags do not follow until update_filter_flags runs.
int16_t kind() { return settings().Filter_wheel; }
bool built_in(int k) { return k == wheel::kVane || k == wheel::kBuiltIn; }

// The driver hands back the camera's raw status bytes; the filter hardware
// is told by bits 6 and 5 of the first (both: a wheel, bit 6 alone: a vane).
constexpr uint16_t kFilterBit = 0x40;
constexpr uint16_t kWheelBit = 0x20;
// Worked: s0 = 0x60 gives a wheel (3), 0x40 a vane (2), and 0x20 or 0 gives none (0). The field is
// set from the zero-filled reply even when the status is nonzero, so callers check the status
// first.
int driver_hardware(int& field) {
  std::array<uint16_t, 1> request = {kHardwareRequest};
  std::array<uint8_t, 4> reply{};
  int status = driver_command(kDriverCcdInfo, request, reply);
  const uint16_t s0 = reply_word(reply, 0);
  field = !(s0 & kFilterBit) ? 0 : (s0 & kWheelBit) ? kHardwareWheel : kHardwareVane;
  return status;
}

// The pulse status word is the first two reply bytes, through reply_word; its layout is described
// on FilterDriver::wheel_status.
int driver_wheel_status(uint16_t& word) {
  std::array<uint16_t, 1> request = {kPulseStatusRequest};
  std::array<uint8_t, 2> reply{};
  int status = driver_command(kDriverCommandStatus, request, reply);
  word = reply_word(reply, 0);
  return status;
}

// Installs the default callbacks lazily when none are set, so the queries still reach the link's
// driver after a reset.
const FilterDriver& driver() {
  if (!g_filter.driver.hardware) g_filter.driver = default_filter_driver();
  return g_filter.driver;
}

// Sleeps on events until the monotonic deadline; the loop re-checks the clock because
// wait_event_until can return before the deadline.
void wait_ms(int ms) {
  uint64_t end = pc::clock().monotonic_ms() + static_cast<uint64_t>(ms);
  while (pc::clock().monotonic_ms() < end) pc::wait_event_until(end);
}

// An Esc waits in the keyboard buffer (other keys stay there for later).
bool esc_waiting() {
  // The low byte of a key holds its character code, and 27 is Esc.
  auto k = pc::keyboard().peek();
  return k && (*k & 0xFF) == 27;
}

// Makes one establish_link attempt when the link is down, and reports whether it came up;
// establish_link reports its own errors.
bool link_up() {
  if (link_state().link_ok) return true;
  establish_link();
  return link_state().link_ok != 0;
}

// Word order on the wire is one, count, width, period, as in PulseRecord.
CameraError pulse_out(const PulseRecord& p) {
  std::array<uint16_t, 4> words = {p.one, p.count, p.width, p.period};
  return camera_command(CameraCommand::PulseOut, words);
}

// Asks a reporting wheel until done() holds for its status word, for at most
// the time-out.
CameraError wait_for_wheel(bool (*done)(uint16_t)) {
  wait_ms(kFirstStatusMs);
  const uint32_t start = read_ticks();
  for (;;) {
    uint16_t word = 0;
    int status = driver().wheel_status(word);
    // A driver failure ends the wait at once with the mapped error; it is not retried.
    if (status != 0) return driver_status_to_error(status);
    if (done(word)) return err::kNoError;
    // Unsigned tick subtraction keeps the elapsed count right across a wrap of the tick counter.
    // The time-out starts after the first-status delay.
    if (read_ticks() - start >= kWheelTimeoutTicks) return err::kFilterWheelFailure;
    pc::idle();
  }
}

// Sends the record, then waits in a way that depends on the kind. A servo gets the same train a
// second time, with a settle pause after each. A non-reporting stepper gets a fixed pause, and a
// reporting one is polled until bit 15 is set. Built-in hardware is polled until its status word
// is nonzero. With wait set, a successful move is followed by up to kSettleTicks of idling, which
// an Esc in the buffer cuts short.
CameraError move_wheel(int k, int position, bool wait) {
  CameraError r = pulse_out(pulse_record(k, position));
  if (r != err::kNoError) return r;
  if (k == wheel::kServo) {
    wait_ms(kServoSettleMs);
    r = pulse_out(pulse_record(k, position));
    if (r == err::kNoError) wait_ms(kServoSettleMs);
  } else if (k == wheel::kStepper) {
    if (!current_model().wheel_reports_position) wait_ms(kStepperTurnMs);
    else r = wait_for_wheel([](uint16_t w) { return (w & kPulseFlag) != 0; });
  } else {
    r = wait_for_wheel([](uint16_t w) { return w != 0; });
    // On a built-in time-out the record is resent with kBuiltInStop as its count. Its result is
    // ignored, so the time-out error is what returns.
    if (r == err::kFilterWheelFailure) {
      PulseRecord stop = pulse_record(k, position);
      stop.count = kBuiltInStop;
      pulse_out(stop);
    }
  }
  if (r == err::kNoError && wait) {
    const uint32_t start = read_ticks();
    while (read_ticks() - start < kSettleTicks && !esc_waiting()) pc::idle();
  }
  return r;
}

// The camera lines of the status panel are redrawn only in menu mode.
void redraw_status() {
  if (program_mode() == ProgramMode::Menu) status_camera_lines();
}

}  // namespace

void reset_filter_state() {
  g_filter = FilterState{};
  update_filter_flags();
}

FilterDriver default_filter_driver() { return {driver_hardware, driver_wheel_status}; }
// A driver with either callback missing is replaced by the defaults, so driver() never hands out a
// half-filled pair.
void set_filter_driver(FilterDriver d) { g_filter.driver = d.hardware && d.wheel_status ? d : default_filter_driver(); }

const FilterFlags& filter_flags() { return g_filter.flags; }

// Worked: a servo with Dark_filter -1 is motorized and colour capable but has no dark position. A
// vane is motorized with a dark position but is not colour capable. A manual wheel is only colour
// capable.
void update_filter_flags() {
  const int k = kind();
  FilterFlags& f = g_filter.flags;
  f.motorized = k == wheel::kServo || k == wheel::kStepper || built_in(k);
  f.has_dark_position = built_in(k) || ((k == wheel::kServo || k == wheel::kStepper) && settings().Dark_filter != -1);
  f.colour_capable = k == wheel::kServo || k == wheel::kStepper || k == wheel::kManual || k == wheel::kBuiltIn;
}

bool filter_wheel_motorized() { return g_filter.flags.motorized; }
bool filter_colour_capable() { return g_filter.flags.colour_capable; }
bool filter_has_dark_position() { return g_filter.flags.has_dark_position; }

// The slot is clamped to 0..5 only for the width tables. Built-in hardware takes position+1 as its
// period, so slot 0 sends period 1. Worked: servo slot 2 uses Filter_pos[2]; stepper slot 2 uses
// 2570.
PulseRecord pulse_record(int k, int position) {
  PulseRecord p;
  const size_t i = static_cast<size_t>(std::clamp(position, 0, 5));
  if (k == wheel::kServo) {
    p.count = kServoPulses;
    p.width = static_cast<uint16_t>(settings().Filter_pos[i]);
    p.period = kPulsePeriod;
  } else if (k == wheel::kStepper) {
    p.count = kStepperPulses;
    p.width = static_cast<uint16_t>(kDefaultPulseWidths[i]);
    p.period = kPulsePeriod;
  } else {
    p.count = kBuiltInPulses;
    p.width = 0;
    p.period = static_cast<uint16_t>(position + 1);
  }
  return p;
}

// Special values come first. A vane names only slot 1, and a built-in wheel uses fixed names.
// Other kinds return the user's names from settings.
std::string filter_name(int position) {
  if (position == kUnknownFilter) return "Unknown";
  if (position == kNoFilter) return "None";
  if (position < 0 || position > 5) return "Unknown";
  if (kind() == wheel::kVane) return position == 1 ? "Opaque" : "None";
  if (kind() == wheel::kBuiltIn) return kBuiltInNames[position];
  return settings().Filter[static_cast<size_t>(position)];
}

std::string current_filter_name() { return filter_name(filter_position()); }

std::string filter_status_name() {
  int p = filter_position();
  // A vane's slots 0 and 1 read as Open and Closed on the status panel, not as filter names.
  if (kind() == wheel::kVane && (p == 0 || p == 1)) return p == 1 ? "Closed" : "Open";
  return filter_name(p);
}

CameraError select_filter(int position, bool announce, bool wait) {
  const int k = kind();
  // Worked: kGreenFilter (9) becomes slot 3 on a built-in wheel (9-6) and slot 1 on other kinds
  // (9-8).
  if (position >= kRedFilter && position <= kBlueFilter) position -= k == wheel::kBuiltIn ? 6 : 8;
  // These requests return success without storing a desired slot or touching the current position.
  if (position == 5 && (k == wheel::kStepper || k == wheel::kBuiltIn)) return err::kNoError;
  if (k == wheel::kVane && position >= 2 && position <= 5) return err::kNoError;
  // dark is taken before the dark request is turned into a slot, and later sets the covered state.
  // Worked: on a servo or stepper with Dark_filter -1 the slot becomes -1, nothing moves, and the
  // current position becomes kNoFilter.
  const bool dark = position == kDarkPosition;
  std::string name;
  if (dark) {
    if (built_in(k)) {
      name = "Closed Position";
      position = 1;
    } else {
      name = "Dark Position";
      position = settings().Dark_filter;
    }
  } else if (k == wheel::kVane) {
    name = position == 1 ? "Closed" : "Open";
  } else {
    name = filter_name(position) + " Filter";
  }
  // The desired slot is stored before any move, so it stays even when the link is down or the move
  // fails; establish_link later moves to it.
  settings().Filter_desired = static_cast<int16_t>(position);
  CameraError r = err::kNoError;
  // Only motorized hardware with a slot from 0 to 5 is moved; other kinds just record the
  // position.
  if (g_filter.flags.motorized && position >= 0 && position <= 5) {
    if (!link_up()) return err::kNeedsCamera;
    if (announce)
      info_open("Selecting the " + name + " at the " + (k == wheel::kVane ? "camera vane" : "filter wheel") + ".",
                kAnnounceWidth, false, kAnnounceHeight, kAnnounceBox);
    r = move_wheel(k, position, wait);
    if (announce) info_close(false, kAnnounceBox);
  }
  // Without a link the current position stays as it was; any other failure leaves it Unknown,
  // because where the wheel stopped is not known.
  if (r == err::kNoError) {
    filter_position() = static_cast<int16_t>(position);
    if (g_filter.flags.has_dark_position) set_telescope_covered(dark);
  } else if (r != err::kNeedsCamera) {
    filter_position() = kUnknownFilter;
  }
  redraw_status();
  if (r != err::kNoError && r != err::kNeedsCamera) report_camera_error(r);
  return r;
}

// On a built-in wheel, menu items 0 to 4 map to slots 2, 3, 4, 0 and 1, which are Red, Green,
// Blue, Clear and Opaque; other items are ignored. A vane is not selected from this menu.
void menu_select_filter(int i) {
  const int k = kind();
  if (k == wheel::kVane) return;
  if (k == wheel::kBuiltIn) {
    static constexpr int kMenuOrder[5] = {2, 3, 4, 0, 1};
    if (i < 0 || i > 4) return;
    select_filter(kMenuOrder[i], true, false);
    return;
  }
  select_filter(i, true, false);
}

// Saves the desired slot rather than the current one, so a move that failed or is still pending is
// restored too.
void remember_filter() { g_filter.remembered = settings().Filter_desired; }

void restore_filter() {
  if (g_filter.remembered == filter_position()) return;
  // Skipped when the current position already matches. The announcement shows only in text mode,
  // and the move is waited for.
  select_filter(g_filter.remembered, !pc::video().graphics_active(), true);
}

CameraError filter_cover(bool uncover) {
  bool announce = !pc::video().graphics_active();
  // Uncovering selects the slot saved at the last cover; covering saves the desired slot first,
  // then moves to the dark position.
  if (uncover) return select_filter(g_filter.remembered_at_cover, announce, true);
  g_filter.remembered_at_cover = settings().Filter_desired;
  return select_filter(kDarkPosition, announce, true);
}

// Worked: a status word of 0x0006 gives ((6>>1)&7)-1 = 2, the Red slot. If that query fails, a
// desired slot above 4 falls back to 0. A failing or unknown hardware answer sets kind None. The
// flags are refreshed in every case.
CameraError query_filter_hardware() {
  Settings& s = settings();
  int field = 0;
  int status = driver().hardware(field);
  if (status == 0 && field == kHardwareVane) {
    s.Filter_wheel = wheel::kVane;
    s.Filter_desired = 0;
  } else if (status == 0 && field == kHardwareWheel) {
    s.Filter_wheel = wheel::kBuiltIn;
    uint16_t word = 0;
    if (driver().wheel_status(word) == 0) s.Filter_desired = static_cast<int16_t>(((word >> 1) & 7) - 1);
    else if (s.Filter_desired > 4) s.Filter_desired = 0;
  } else {
    s.Filter_wheel = wheel::kNone;
  }
  update_filter_flags();
  return driver_status_to_error(status);
}

CameraError move_filter_wheel(int position, bool announce) { return select_filter(position, announce, true); }

// Dark position is shown 1-based with 0 for off, and stored 0-based with -1 for off. Changing it
// clears the covered state. A change of kind sets both the desired and the current position to
// None or Unknown, so the old wheel's slot is not carried over.
void filter_setup() {
  Settings& s = settings();
  FormDialog form;
  form.title = "Filter Wheel Setup";
  form.left = 14, form.top = 4, form.right = 65, form.bottom = 13;
  // The choice index is the wheel kind, for kinds 0 to 3.
  form.fields = {choice_field(2, 1, "Filter wheel", {"KR-6A", "KR-2", "Manual", "None"}, s.Filter_wheel),
                 whole_field(2, 2, "Dark position", 1, s.Dark_filter + 1, 0, 6),
                 label_field(30, 2, "(0=Off, 1-6=Filter)")};
  for (int i = 0; i < 6; ++i)
    form.fields.push_back(text_field(2, 3 + i, format("Filter %d", i + 1), kFilterNameMax, s.Filter[static_cast<size_t>(i)]));
  if (run_form(form, kButtonsStandard) != kFormAccepted) return;
  const int16_t old_kind = s.Filter_wheel;
  s.Filter_wheel = form_int16(form, "Filter wheel");
  const int16_t dark = static_cast<int16_t>(form_int16(form, "Dark position") - 1);
  if (dark != s.Dark_filter) set_telescope_covered(false);
  s.Dark_filter = dark;
  for (int i = 0; i < 6; ++i) s.Filter[static_cast<size_t>(i)] = form.field(format("Filter %d", i + 1)).text;
  update_filter_flags();
  if (s.Filter_wheel != old_kind) {
    int16_t p = s.Filter_wheel == wheel::kNone ? kNoFilter : kUnknownFilter;
    s.Filter_desired = p;
    filter_position() = p;
  }
  draw_status_panel();
}

namespace {

// The Warning form after an aborted calibration: true to keep the results.
bool keep_partial_calibration() {
  FormDialog form;
  form.title = "Warning";
  form.left = 12, form.top = 3, form.right = 68, form.bottom = 7;
  form.fields = {label_field(2, 1, "Do you want to keep the partial calibration results?"),
                 choice_field(2, 3, "Keep results", {"Keep", "Discard"}, 0)};
  ui_beep();
  if (run_form(form, kButtonsStandard) != kFormAccepted) return false;
  return form_int16(form, "Keep results") == 0;
}

}  // namespace

// Visits slots 0 to 5 of a servo wheel. At each slot the arrow keys nudge a working copy of its
// width by kPulseStep and send a short train at the new width. Enter moves on and Esc aborts.
// Widths reach Filter_pos only at the end, after which the wheel returns to the slot it started
// from.
void calibrate_wheel() {
  if (!link_up()) return;
  if (kind() != wheel::kServo) {
    alert("Only the motorized KR-6A needs to be calibrated.");
    return;
  }
  Settings& s = settings();
  const int16_t back_to = filter_position();
  std::array<int16_t, 6> widths = s.Filter_pos;
  info_open("Use the arrow keys to fine adjust the filter wheel position or hit Enter to go to the next position.", 60,
            true, 5);
  bool aborted = false;
  bool failed = false;
  for (int p = 0; p < 6 && !aborted && !failed; ++p) {
    info_text("    Positioning...    ", 20, 3, false);
    // The move to each slot uses the stored Filter_pos widths, not the edits made so far in this
    // run.
    if (select_filter(p, false, false) != err::kNoError) {
      failed = true;
      break;
    }
    info_text(format("Filter %d = %-10s", p + 1, s.Filter[static_cast<size_t>(p)].c_str()), 20, 3, false);
    int width = widths[static_cast<size_t>(p)];
    for (bool next = false; !next && !aborted;) {
      // A true nobody_to_answer ends the run as an abort, which still leads to the keep-or-discard
      // form.
      if (nobody_to_answer()) {
        aborted = true;
        break;
      }
      pc::Keyboard& kb = pc::keyboard();
      if (!kb.key_available()) {
        update_clock();
        pc::idle();
        continue;
      }
      const uint16_t k = kb.read_key();
      int change = 0;
      if ((k & 0xFF) == '\r') next = true;
      else if ((k & 0xFF) == 27) aborted = true;
      else if (k == pc::key::kUp || k == pc::key::kRight) change = kPulseStep;
      else if (k == pc::key::kDown || k == pc::key::kLeft) change = -kPulseStep;
      if (change == 0) continue;
      // Worked: a width of 5998 plus 5 clamps to 6000. Another Up at 6000 leaves it unchanged, so
      // no pulse is sent.
      int updated = std::clamp(width + change, kLeastPulseWidth, kMostPulseWidth);
      if (updated == width) continue;
      width = updated;
      widths[static_cast<size_t>(p)] = static_cast<int16_t>(width);
      // The edit is sent as a short train of kStepperPulses at the new width, not as the servo's
      // full train.
      CameraError r = pulse_out({1, kStepperPulses, static_cast<uint16_t>(width), kPulsePeriod});
      if (r != err::kNoError) {
        report_camera_error(r);
        failed = true;
        break;
      }
      wait_ms(kCalibrationStepMs);
    }
  }
  info_close(true);
  if (failed) return;
  // A failure discards every edit; an abort keeps them only when the user chooses Keep.
  if (aborted && !keep_partial_calibration()) return;
  s.Filter_pos = widths;
  select_filter(back_to, true, true);
}

}  // namespace tarvek
