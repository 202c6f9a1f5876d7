// Focus mode: exposures one after another, each shown with its peak pixel
// and position, so that the user can focus the telescope; and the eyepiece
// screen, a plainer loop of full frames.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "camera/exposure_request.h"
#include "link/camera_command.h"

namespace tarvek {

namespace focus_frame {
constexpr int kFull = 0, kPlanet = 1, kDim = 2, kSpot = 3;
}
namespace focus_update {
constexpr int kAuto = 0, kManual = 1, kTurbo = 2;
}
namespace focus_stage {
constexpr int kNone = 0, kLocate = 1, kPlacing = 2, kWindowInUse = 3, kStar = 4;
}
// What the movement keys change while a planet window is placed.
enum class PlanetHandle { Center, Lower, Upper };

// The side of a focus star window.
constexpr int kStarWindow = 30;

struct FocusState {
  bool active = false;
  int step = 0;
  int frame_mode = focus_frame::kFull;
  int frame_stage = focus_stage::kNone;
  int update_mode = focus_update::kAuto;
  FrameWindow planet;           // image pixels
  FrameWindow planet_saved;     // the window before a resolution change
  bool converted = false;       // the window in use reads at High resolution
  int star_top = 0, star_left = 0;
  PlanetHandle handle = PlanetHandle::Center;
  bool dark_wanted = false, dark_exact = false;
  bool dark_used = false;       // this cycle subtracts a dark
  bool dark_due = false;        // the next exposure is a dark frame
  bool taking_dark = false;
  bool reuse = false;
  int exposure_count = 1;
  bool auto_grab = false;
  bool turbo = false;
  uint32_t run_start = 0, exposure_start = 0, shown_tick = 0;
  bool paused = false;          // Manual update or Space: waiting for Space
  bool grab_asked = false;      // a Manual auto-grab frame waits for "g" or Space
  uint32_t grab_slot = 0;       // the interval the last series save fell in
  bool star_hold = false;
  bool take_reference = true;   // the next held frame starts a guiding run
  int16_t saved_destreak = 0;
  int pending_relay = -1;       // a relay pulse asked for by a key
  bool restart = false;         // the cycle restarts at step 1 after this step
  // What the last frame showed.
  uint16_t peak = 0;
  int peak_x = 0, peak_y = 0;
  std::string status;
  bool note_changed = false;
  int32_t poll_word = 0;
  int row = 0;                  // the next row of the download
  bool progressive = false;     // rows are drawn as they arrive
};
FocusState& focus_state();

// The window read out for a frame mode and stage on a readout mode of
// width x height (image pixels).
FrameWindow focus_window(const FocusState& f, int width, int height);
// The planet window a locating frame of width x height starts with: a
// quarter of each side, three eighths from the top and the left.
FrameWindow initial_planet_window(int width, int height);
// A star window of kStarWindow pixels centred on (x, y), kept inside width x height.
void centre_star_window(FocusState& f, int x, int y, int width, int height);
// Moves (Center) or resizes (Lower, Upper) a planet window by dx, dy,
// keeping at least 20 x 20 pixels inside width x height.
FrameWindow move_planet_window(FrameWindow w, PlanetHandle h, int dx, int dy, int width, int height);


// Selects the resolution of a frame mode and stage: Dim and the locating
// Spot frame read at Low resolution whatever the setting, the others as set.
void apply_focus_resolution(const FocusState& f);

// Saves the current image as file `number` (from 1) of the auto-grab series
// the Auto Grab Focus form set up; false when the file could not be written.
// The module that owns the series and the file formats supplies it at start-up.
using FocusSeriesSave = std::function<bool(int number)>;
void set_focus_series_save(FocusSeriesSave save);

// Starts focus mode after the dialog: graphics, the program mode, step 0.
// False when graphics could not be entered.
bool start_focus(bool auto_grab);
// One step of the state machine; a camera error ends focus mode.
CameraError focus_step();
// One key (or menu code) while focusing; true asks to leave.
bool focus_key(uint16_t code);
// Ends focus mode with the camera.
CameraError focus_exit();

// The eyepiece screen: continuous full frames until Esc.
CameraError eyepiece_loop();
// Whether the eyepiece screen's VESA mode is there; probes it.
bool eyepiece_mode_available();
extern const char* const kEyepieceRefusal;

}  // namespace tarvek
