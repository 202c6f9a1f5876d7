// The eyepiece screen: full frames one after another, dark-corrected, shown
// as large as the VESA screen allows, until Esc.
#include <algorithm>
#include <array>
#include <vector>

#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/history.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "focus/focus.h"
#include "focus/focus_screen.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "ui/mouse.h"

namespace tarvek {

namespace g = pc::graphics;

// Defined outside the unnamed namespace because focus.h declares it extern; the text names the two
// VESA modes that eyepiece_mode_available probes for.
const char* const kEyepieceRefusal =
    "The Eyepiece mode requires that you have a graphics adapter that supports the VESA 640x480 or 800x600 modes "
    "with 256 colors.  Your system does not.";

namespace {

constexpr int kExposureStatus = 1;
// The bell for keys that have no meaning here, in both the running loop and the pause.
constexpr int kBellHz = 800, kBellMs = 120;
// Driver command codes that eyepiece_loop sends after the screen closes: 15 when the model asks
// for a clock resync, 25 with the active CCD when the model asks for a command after readout.
constexpr int kDriverResyncClock = 15;
constexpr int kDriverAfterReadout = 25;
// Each arrow in the pause moves the contrast by range / 8, at least 1: a range of 400 moves by 50,
// a range of 5 by 1.
constexpr int kStretchStep = 8;

// The dual-CCD models show their frames on 800 x 600.
bool needs_800(int type) {
  return type == cam::kQM4 || type == cam::kQM5 || type == cam::kQM6 || type == cam::kQM7 || type == cam::kQM8K;
}

// The 640-pixel area is centred on wider screens: on an 800-wide screen max_x is 799, so x = (800
// - 640) / 2 = 80. The bar clears the old text first, so a shorter message leaves no tail behind.
void status(const std::string& text) {
  // The status line is the screen's last text line, from the left of the
  // 640-pixel area.
  const GraphicsState& gs = graphics_state();
  const int y = g::max_y() + 1 - gs.line_height;
  const int x = (g::max_x() + 1 - 640) / 2;
  hide_pointer();
  g::set_fill_style(0, 0);
  g::bar(x, y, x + 639, g::max_y());
  g::set_color(gs.max_colour);
  g::out_text_xy(x + 1, y, "Status: " + text);
  show_pointer();
}

enum class KeyResult { None, Quit };

// pause_asked is set by an arrow in poll_keys and cleared by pause_loop, so the pause only starts
// once the current frame has been shown.
struct Eyepiece {
  bool pause_asked = false;
  bool paused = false;
  bool first = true;
};

// Keys between polls: Esc ends, an arrow asks for a pause after the frame,
// "A" takes automatic contrast again.
KeyResult poll_keys(Eyepiece& e) {
  pc::Keyboard& kb = pc::keyboard();
  // Every waiting key is read in one call, so several queued unknown keys each give a beep.
  while (kb.key_available()) {
    const uint16_t key = kb.read_key();
    const char ch = static_cast<char>(key & 0xFF);
    if (key == pc::key::kEsc) return KeyResult::Quit;
    // Arrows count only with a zero low byte, the extended-key form. eyepiece_loop enters
    // pause_loop only after one_frame returns.
    if (ch == 0 && (key == pc::key::kUp || key == pc::key::kDown || key == pc::key::kLeft || key == pc::key::kRight)) {
      e.pause_asked = true;
      status("Waiting for full frame");
    } else if (ch == 'A' || ch == 'a') {
      // This turns the automatic contrast back on, undoing a manual contrast that pause_loop
      // stored.
      settings().Auto_contrast = 1;
    } else {
      pc::speaker().tone(kBellHz, kBellMs);
    }
  }
  return KeyResult::None;
}

// While paused the arrows move the contrast; Space draws the frame again.
KeyResult pause_loop(Eyepiece& e) {
  status("Adjust contrast and hit Space");
  ContrastState& c = contrast_state();
  pc::Keyboard& kb = pc::keyboard();
  for (;;) {
    if (!kb.key_available()) {
      pc::idle();
      continue;
    }
    const uint16_t key = kb.read_key();
    if (key == pc::key::kEsc) return KeyResult::Quit;
    // The step is taken from the range before this key changes it. The background never goes below
    // 0 and the range never below 16.
    const int32_t step = std::max<int32_t>(c.range / kStretchStep, 1);
    if (key == pc::key::kUp) c.back += step;
    else if (key == pc::key::kDown) c.back = std::max<int32_t>(c.back - step, 0);
    else if (key == pc::key::kRight) c.range += step;
    else if (key == pc::key::kLeft) c.range = std::max<int32_t>(c.range - step, 16);
    else if (key == pc::key::kSpace) break;
    else pc::speaker().tone(kBellHz, kBellMs);
    // Any key with a zero low byte turns the automatic contrast off. It also stores the present
    // background and range, so the frames after the pause keep them.
    if ((key & 0xFF) == 0) {
      settings().Auto_contrast = 0;
      settings().Contrast_background = c.back;
      settings().Contrast_range = c.range;
    }
  }
  // The flags are cleared only on Space. Esc returns without redrawing, leaving pause_asked set.
  e.paused = e.pause_asked = false;
  show_image(purpose::kEyepiece, 16);
  return KeyResult::None;
}

CameraError wait_exposure(Eyepiece& e, bool& quit) {
  // The word starts at -1 and is filled by poll_status before camera_idle reads it.
  int32_t word = -1;
  for (;;) {
    // Esc returns no error with quit set, so the caller can tell a user stop from a camera error.
    if (poll_keys(e) == KeyResult::Quit) {
      quit = true;
      return err::kNoError;
    }
    CameraError r = poll_status(kExposureStatus, word);
    if (r != err::kNoError) return r;
    if (camera_idle(word)) return err::kNoError;
    pc::idle();
  }
}

// When Flip_eeye is set, each row of the current block is read into one buffer, reversed and
// written back, which mirrors the image left to right.
void flip_rows_if_asked() {
  if (!settings().Flip_eeye) return;
  const MemBlock& b = current_image_block();
  std::vector<uint16_t> row(static_cast<size_t>(b.width));
  const int block = image_buffer().current_block;
  for (int r = 0; r < b.lines; ++r) {
    get_pixels(block, r, 0, b.width, row.data());
    std::reverse(row.begin(), row.end());
    put_lines(block, r, 1, row.data());
  }
}

CameraError one_frame(Eyepiece& e, bool dark, bool& quit) {
  const CameraModel& m = current_model();
  set_focus_subframe(std::nullopt);
  build_exposure_request(kFullFrame);
  ExposureRequest& r = exposure_request();
  r.light = static_cast<int16_t>(dark ? 0 : 1);
  r.open_shutter = static_cast<int16_t>(dark ? 0 : 1);
  r.use_dark = static_cast<int16_t>(dark ? 0 : 1);
  // A camera without a shutter must have the telescope's cover state match the frame kind. The
  // filter's dark position is used when there is one; otherwise the user is asked and any key but
  // Esc goes on.
  if (!m.has_shutter && telescope_covered() != dark && filter_has_dark_position()) {
    // The wheel's or vane's dark position is the cover.
    CameraError moved = wheel_cover(!dark);
    if (moved != err::kNoError) return moved;
  } else if (!m.has_shutter && telescope_covered() != dark) {
    status(dark ? "Cover Scope and Hit any Key" : "Uncover Scope and Hit any Key");
    pc::Keyboard& kb = pc::keyboard();
    while (!kb.key_available()) pc::idle();
    if (kb.read_key() == pc::key::kEsc) {
      quit = true;
      return err::kNoError;
    }
    // The cover state is recorded only after a key other than Esc, so a quit leaves it as it was.
    set_telescope_covered(dark);
  }
  status(dark ? "Taking dark frame" : e.pause_asked ? "Waiting for full frame" : "Taking image");
  ImageBuffer& b = image_buffer();
  // Light frames and darks kept in the camera go to the light block; a dark held by the PC goes to
  // kDarkBlock.
  b.current_block = static_cast<int16_t>(!dark || m.dark_in_camera ? b.light_block : kDarkBlock);
  // The old dark is dropped before the new exposure starts, so a failed dark leaves no stale one
  // behind.
  if (dark) invalidate_dark(kForgetAnyDark);
  CameraError err = start_exposure();
  if (err != err::kNoError) return err;
  err = wait_exposure(e, quit);
  if (err != err::kNoError || quit) return err;
  // A dark kept in the camera needs no download; record_dark only notes that it is there.
  if (dark && m.dark_in_camera) {
    record_dark();
    return err::kNoError;
  }
  status(dark ? "Taking dark frame" : e.pause_asked ? "Waiting for full frame" : "Downloading image");
  if (!set_readout_window(kFullFrame)) return err::kSilent;
  // A light frame on a model without in-camera darks has the PC's dark subtracted row by row as it
  // downloads.
  const bool pc_dark = !dark && !m.dark_in_camera;
  // Row by row, with the keys looked at between rows: Esc ends at once.
  const int rows = readout_window().rows;
  int row = 0;
  for (; row < rows && err == err::kNoError; ++row) {
    if (poll_keys(e) == KeyResult::Quit) {
      quit = true;
      break;
    }
    err = download_rows(row, 1, true, pc_dark ? kDarkBlock : kNoDarkBlock);
  }
  // finish_download is told how many rows came down and gets kUserAbort when Esc cut the frame
  // short.
  finish_download(quit ? err::kUserAbort : err, row, dark);
  // Darks, failed frames and aborted frames are never flipped, logged in the history or shown.
  if (err != err::kNoError || dark || quit) return err;
  flip_rows_if_asked();
  add_history(m.dark_history_variant ? ModificationCode::AutoDarkHpr : ModificationCode::AutoDark);
  show_image(purpose::kEyepiece, 16);
  return err::kNoError;
}

}  // namespace

bool eyepiece_mode_available() {
  constexpr uint16_t kVesa800x600 = 0x103;
  const bool big = needs_800(camera_info().camera_type);
  if (!probe_vesa(big ? 800 : 640, big ? 600 : 480)) return false;
  // For the dual-CCD models, the probe must also have left VESA mode 0x103 in the graphics state.
  // Other models accept whatever 640 x 480 mode the probe found.
  return !big || graphics_state().vesa_mode == kVesa800x600;
}

CameraError eyepiece_loop() {
  if (!init_graphics(purpose::kEyepiece)) return err::kSilent;
  program_mode() = ProgramMode::Eyepiece;
  Eyepiece e;
  CameraError result = err::kNoError;
  bool quit = false;
  set_focus_subframe(std::nullopt);
  build_exposure_request(kFullFrame);
  // A dark is taken first, before any light frame, unless the held one can be reused.
  if (!dark_reusable(true)) result = one_frame(e, true, quit);
  while (result == err::kNoError && !quit) {
    result = one_frame(e, false, quit);
    if (result != err::kNoError || quit) break;
    // The pause only follows a frame that completed. Quitting from inside it ends the loop like
    // Esc.
    if (e.pause_asked && pause_loop(e) == KeyResult::Quit) break;
    if (poll_keys(e) == KeyResult::Quit) break;
  }
  // Graphics are closed before the driver commands whatever ended the loop, including a camera
  // error.
  close_graphics();
  const CameraModel& m = current_model();
  if (m.resync_clock) driver_command(kDriverResyncClock, {}, {});
  if (m.driver_cmd_after_readout) {
    std::array<uint16_t, 1> ccd = {static_cast<uint16_t>(active_ccd())};
    driver_command(kDriverAfterReadout, ccd, {});
  }
  return result;
}

}  // namespace tarvek
