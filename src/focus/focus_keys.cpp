// Keys and mouse while focusing, and the start of focus mode.
#include <algorithm>
#include <cctype>

#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/graphics_menu.h"
#include "focus/focus.h"
#include "focus/focus_screen.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "ui/mouse.h"

namespace tarvek {

namespace {

constexpr int kBellHz = 800, kBellMs = 120;
// The step a keypad movement key moves the planet window by, passed to pointer_step.
constexpr int kKeypadStep = 10;
// A press this close to a corner of the planet window (display units:
// 2 outside to 6 inside) takes that corner.
constexpr int kCornerOutside = 2, kCornerInside = 6;
// Values of Resolution_mode for the camera type; auto_resolution compares against kAutoResolution.
constexpr int kHighResolution = 0, kLowResolution = 2, kAutoResolution = 3;

// The part of the planet window a mouse press took. It lasts from the press to the release across
// calls, and start_focus resets it.
enum class Drag { None, Centre, Upper, Lower };
Drag g_drag = Drag::None;

void beep() { pc::speaker().tone(kBellHz, kBellMs); }

// Movement keys and the mouse act on the planet window only in these two stages; movement beeps
// otherwise.
bool placing(const FocusState& f) {
  return f.frame_mode == focus_frame::kPlanet &&
         (f.frame_stage == focus_stage::kPlacing || f.frame_stage == focus_stage::kWindowInUse);
}

// The frame the planet window must stay inside: the locating image while
// placing, the readout frame once in use.
void planet_bounds(const FocusState& f, int& width, int& height) {
  if (f.frame_stage == focus_stage::kPlacing) {
    width = current_image_block().width;
    height = current_image_block().lines;
  } else {
    const ReadoutMode* m = exposure_readout_mode();
    width = m ? m->image_width : 0;
    height = m ? m->image_height : 0;
  }
}

// The old box is erased before the move. While placing, the box is redrawn on the locating image;
// once the window is in use, the restart flag makes focus_step go back to step 1, so the next
// exposure reads the new window.
void change_planet(FocusState& f, int dx, int dy, PlanetHandle h) {
  int w = 0, hgt = 0;
  planet_bounds(f, w, hgt);
  focus_erase_planet_box();
  f.planet = move_planet_window(f.planet, h, dx, dy, w, hgt);
  focus_draw_labels();
  if (f.frame_stage == focus_stage::kPlacing) focus_draw_planet_box();
  else f.restart = true;
}

// An out-of-range camera type counts as not Auto.
bool auto_resolution() {
  const int type = camera_info().camera_type;
  return type >= 0 && type < kCameraTypes && settings().Resolution_mode[static_cast<size_t>(type)] == kAutoResolution;
}

// A planet window taken into use with the "Auto" resolution setting reads
// at High resolution: the window grows by the model's factors, and a manual
// contrast follows the change of scale.
void take_planet_window(FocusState& f) {
  // The stage is set first, so with a non-Auto setting the window is used at the present
  // resolution and nothing is saved.
  f.frame_stage = focus_stage::kWindowInUse;
  if (!auto_resolution()) return;
  const CameraModel& m = current_model();
  Settings& s = settings();
  // leave_planet_window restores this saved window, so a round trip returns the window exactly as
  // placed.
  f.planet_saved = f.planet;
  f.converted = true;
  select_resolution(kHighResolution, false);
  const ReadoutMode* rm = exposure_readout_mode();
  const int w = rm ? rm->image_width : 0, h = rm ? rm->image_height : 0;
  FrameWindow p;
  // With a factor of 2, a window at left 40, width 80 becomes left 80, width 160. Moving it by
  // zero then keeps it inside the High-resolution frame.
  p.left = static_cast<uint16_t>(f.planet.left * m.track_factor_x);
  p.width = static_cast<uint16_t>(f.planet.width * m.track_factor_x);
  p.top = static_cast<uint16_t>(f.planet.top * m.track_factor_y);
  p.height = static_cast<uint16_t>(f.planet.height * m.track_factor_y);
  f.planet = move_planet_window(p, PlanetHandle::Center, 0, 0, w, h);
  // The background is scaled around 100. For a plate_factor of 2, a background of 300 becomes (300
  // - 100) / 2 + 100 = 200, and a range of 400 becomes 200, never less than 16. The check on
  // plate_factor keeps the division away from zero.
  if (!s.Auto_contrast && m.plate_factor > 0) {
    s.Contrast_background = std::max<int32_t>(static_cast<int32_t>((s.Contrast_background - 100) / m.plate_factor + 100), 0);
    s.Contrast_range = std::max<int32_t>(static_cast<int32_t>(s.Contrast_range / m.plate_factor), 16);
  }
}

// Leaving a planet window in use goes back to the Low resolution and the
// window as it was placed.
void leave_planet_window(FocusState& f) {
  // Only a window that take_planet_window converted is undone; any other state leaves the
  // resolution and contrast alone.
  if (f.frame_mode != focus_frame::kPlanet || f.frame_stage != focus_stage::kWindowInUse || !f.converted) return;
  const CameraModel& m = current_model();
  Settings& s = settings();
  f.converted = false;
  select_resolution(kLowResolution, false);
  f.planet = f.planet_saved;
  if (!s.Auto_contrast) {
    // This is the inverse of the scaling in take_planet_window: 200 goes back to (200 - 100) * 2 +
    // 100 = 300. Results are capped at 65535.
    s.Contrast_background = std::min<int32_t>(static_cast<int32_t>((s.Contrast_background - 100) * m.plate_factor + 100), 65535);
    s.Contrast_range = std::min<int32_t>(static_cast<int32_t>(s.Contrast_range * m.plate_factor), 65535);
  }
}

// The cycle goes back to step 1 and the screen is cleared. Any pause or waiting auto-grab question
// is dropped.
void restart_cycle(FocusState& f) {
  focus_clear_image_area();
  f.paused = false;
  f.grab_asked = false;
  f.step = 1;
  focus_note("");
}

// The old readout mode index is read before leave_planet_window and apply_focus_resolution can
// change it. The comparison below uses it to tell whether the dark still fits.
void set_frame_mode(FocusState& f, int mode) {
  const CameraModel& m = current_model();
  const int old_mode_index = camera_info().readout_mode;
  const bool was_spot = f.frame_mode == focus_frame::kSpot;
  const bool left_window = f.frame_mode == focus_frame::kPlanet && f.frame_stage == focus_stage::kWindowInUse;
  leave_planet_window(f);
  focus_erase_planet_box();
  f.frame_mode = mode;
  switch (mode) {
    case focus_frame::kPlanet: f.frame_stage = focus_stage::kLocate; break;
    // Cameras with throttle_status go straight to the star stage, because they find the star
    // themselves (step 6). Other cameras first take a locating frame.
    case focus_frame::kSpot: f.frame_stage = m.throttle_status ? focus_stage::kStar : focus_stage::kLocate; break;
    default: f.frame_stage = focus_stage::kNone; break;
  }
  if (f.frame_mode == focus_frame::kSpot && f.frame_stage == focus_stage::kStar) {
    const ReadoutMode* rm = exposure_readout_mode();
    if (rm) centre_star_window(f, rm->image_width / 2, rm->image_height / 2, rm->image_width, rm->image_height);
  }
  apply_focus_resolution(f);
  // A new dark becomes due in these cases: one was due or being taken, Spot was left, the readout
  // mode changed, or a planet window that used darks was left.
  if (f.dark_due || f.taking_dark || (was_spot && mode != focus_frame::kSpot) ||
      camera_info().readout_mode != old_mode_index || (left_window && (f.dark_used || f.dark_exact)))
    f.dark_due = f.dark_wanted;
  focus_draw_labels();
  restart_cycle(f);
}

// The relay (or, with the AO set in force, the AO unit) moves between steps
// of the cycle.
void ask_relay_pulse(FocusState& f, int relay) { f.pending_relay = relay; }

// Corner margins turn display units into image pixels. With reduce_x 2 and expand_x 1, that is 4
// pixels outside and 12 inside.
void mouse_on_planet(FocusState& f, uint16_t code) {
  const MouseState& ms = mouse_state();
  const DisplayView& v = current_view();
  const int px = ms.click_img_x, py = ms.click_img_y;
  if (code == gkey::kPress) {
    const int out = kCornerOutside * v.reduce_x / std::max(v.expand_x, 1);
    const int in = kCornerInside * v.reduce_x / std::max(v.expand_x, 1);
    const int l = f.planet.left, t = f.planet.top;
    const int r = f.planet.left + f.planet.width - 1, b = f.planet.top + f.planet.height - 1;
    if (px >= l - out && px <= l + in && py >= t - out && py <= t + in) g_drag = Drag::Upper;
    else if (px >= r - in && px <= r + out && py >= b - in && py <= b + out) g_drag = Drag::Lower;
    else g_drag = Drag::Centre;
  }
  // Moves or releases with no press first do nothing.
  if (g_drag == Drag::None) return;
  switch (g_drag) {
    case Drag::Centre:
      // Centre drags put the window's centre on the pointer; Upper drags the top-left corner and
      // Lower the bottom-right one.
      change_planet(f, px - (f.planet.left + f.planet.width / 2), py - (f.planet.top + f.planet.height / 2),
                    PlanetHandle::Center);
      break;
    case Drag::Upper: change_planet(f, px - f.planet.left, py - f.planet.top, PlanetHandle::Upper); break;
    case Drag::Lower:
      change_planet(f, px - (f.planet.left + f.planet.width - 1), py - (f.planet.top + f.planet.height - 1),
                    PlanetHandle::Lower);
      break;
    default: break;
  }
  // The release still applies its last position before the drag ends.
  if (code == gkey::kRelease) g_drag = Drag::None;
}

// Returns true for any movement key, even when nothing moved, so focus_key stops looking at it.
bool movement(FocusState& f, uint16_t code) {
  int dx = 0, dy = 0;
  const MemBlock& b = current_image_block();
  // Letters move the window whatever their case.
  if (code >= gkey::kChar && code < gkey::kPress) code = gkey::of_char(static_cast<char>(std::tolower(code - gkey::kChar)));
  // large_step gives the large step from the Cursor_acc setting and the image size.
  if (!pointer_step(code, large_step(settings().Cursor_acc != 0, b.lines, b.width), kKeypadStep, dx, dy)) return false;
  if (!placing(f)) {
    beep();
    return true;
  }
  change_planet(f, dx, dy, f.handle);
  return true;
}

}  // namespace

// Codes from kPress up are mouse events. They act only while placing and never ask to leave.
bool focus_key(uint16_t code) {
  FocusState& f = focus_state();
  if (code >= gkey::kPress) {
    if (placing(f)) mouse_on_planet(f, code);
    return false;
  }
  // Esc first restores the Low resolution and the placed window, so the settings keep the
  // unconverted contrast.
  if (code == gkey::kEscCode) {
    leave_planet_window(f);
    return true;
  }
  if (movement(f, code)) return false;
  // Codes below kChar that are not movement keys only beep.
  if (code < gkey::kChar) {
    beep();
    return false;
  }
  const char ch = static_cast<char>(std::tolower(code - gkey::kChar));
  switch (ch) {
    case 'x':
      leave_planet_window(f);
      return true;
    // Space is checked in order of priority: a waiting auto-grab frame first, then a pause, then
    // the interval wait (step 11) or timed delay (step 12), and otherwise it starts a pause.
    case ' ':
      if (f.grab_asked) {
        // The paused frame is not kept; the next exposure keeps its number.
        f.grab_asked = false;
        focus_note("");
        f.step = 13;
      } else if (f.paused) {
        f.paused = false;
        focus_note("");
      } else if (f.step == 11 || f.step == 12) {
        focus_note("");
        f.step = 13;
      } else {
        f.paused = true;
        focus_note("Note!:Paused (Hit <Space> to Continue)");
      }
      return false;
    case 'g':
      if (!f.grab_asked) {
        beep();  // saving needs a paused auto-grab frame
        return false;
      }
      // Clearing grab_asked lets step_grab_save save the frame on its next pass of step 10.
      f.grab_asked = false;
      focus_note(format("Logging Exp %d to disk", f.exposure_count));
      return false;
    case 'f': set_frame_mode(f, focus_frame::kFull); return false;
    case 'p': set_frame_mode(f, focus_frame::kPlanet); return false;
    case 'd': set_frame_mode(f, focus_frame::kDim); return false;
    case 'b': set_frame_mode(f, focus_frame::kSpot); return false;
    case 'u':
      f.update_mode = f.update_mode == focus_update::kManual ? focus_update::kAuto : focus_update::kManual;
      focus_draw_labels();
      return false;
    case 'c': {
      const bool changed = focus_contrast_box();
      if (f.frame_stage == focus_stage::kPlacing) return false;
      // Cameras with throttle_status restart only when a change arrives during the download or
      // show (steps 8 and 9). Other cameras always restart. Otherwise a changed contrast redraws
      // the frame already shown in steps 12 and 13.
      const bool restart = current_model().throttle_status ? changed && (f.step == 8 || f.step == 9) : true;
      if (changed) focus_draw_labels();
      if (restart) restart_cycle(f);
      else if (changed && f.step >= 12) focus_show_frame();
      return false;
    }
    case 'l':
      if (f.frame_mode != focus_frame::kPlanet || f.frame_stage != focus_stage::kPlacing) {
        beep();
        return false;
      }
      focus_erase_planet_box();
      take_planet_window(f);
      focus_note("");
      restart_cycle(f);
      return false;
    case 't':
      if (f.frame_stage != focus_stage::kPlacing) {
        beep();
        return false;
      }
      // The handle cycles Center, Lower, Upper, Center.
      f.handle = f.handle == PlanetHandle::Center ? PlanetHandle::Lower
                 : f.handle == PlanetHandle::Lower ? PlanetHandle::Upper
                                                   : PlanetHandle::Center;
      focus_draw_labels();
      return false;
    case '/':
      f.star_hold = !f.star_hold;
      // Turning the hold on makes the next held frame take a new reference and start a new guiding
      // run.
      if (f.star_hold) f.take_reference = true;
      focus_draw_labels();
      return false;
    // The keys s, a, w and z ask for pulses on relays 0 to 3.
    case 's': ask_relay_pulse(f, 0); return false;
    case 'a': ask_relay_pulse(f, 1); return false;
    case 'w': ask_relay_pulse(f, 2); return false;
    case 'z': ask_relay_pulse(f, 3); return false;
    default: beep(); return false;
  }
}

bool start_focus(bool auto_grab) {
  FocusState& f = focus_state();
  const Settings& s = settings();
  // The whole state is reset. Out-of-range settings are clamped: a frame mode of 7 becomes 3
  // (Spot), and an update mode of -1 becomes 0 (Auto).
  f = FocusState{};
  f.auto_grab = auto_grab;
  f.frame_mode = std::clamp<int>(s.Focus_frame_mode, 0, 3);
  f.update_mode = std::clamp<int>(s.Focus_update, 0, 2);
  if (f.frame_mode == focus_frame::kPlanet) f.frame_stage = focus_stage::kLocate;
  if (f.frame_mode == focus_frame::kSpot)
    f.frame_stage = current_model().throttle_status ? focus_stage::kStar : focus_stage::kLocate;
  if (f.frame_stage == focus_stage::kStar) {
    const ReadoutMode* rm = exposure_readout_mode();
    if (rm) centre_star_window(f, rm->image_width / 2, rm->image_height / 2, rm->image_width, rm->image_height);
  }
  g_drag = Drag::None;
  // When graphics fail, the function returns before the filter is remembered and the program mode
  // is changed, so focus mode never becomes active.
  if (!init_graphics(purpose::kFocus)) return false;
  // Dark frames may turn the wheel to its dark position; the user's filter
  // comes back when focusing ends.
  remember_filter();
  f.active = true;
  // Step 0 makes the first focus_step run the entry step.
  f.step = 0;
  program_mode() = ProgramMode::Focus;
  return true;
}

}  // namespace tarvek
