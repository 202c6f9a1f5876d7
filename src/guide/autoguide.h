// Autoguiding: the guide-star selection screen, one measured sample of the
// track box, and the guiding run with its status window, alarm and abort
// rules.
#pragma once
#include <cstdint>
#include <string>

#include "camera/exposure_request.h"

#include "link/camera_command.h"

namespace tarvek {

// Results of measure_sample besides 0 and camera errors.
inline constexpr int kStarTooDim = -100;
inline constexpr int kStarLost = -101;

// The track box on the selection screen, in image pixels.
struct BoxCursor {
  int left = 0, top = 0;
  int size = 30;
  int image_width = 0, image_height = 0;
  bool operator==(const BoxCursor&) const = default;
};

enum class SelectionKey { Moved, Centroid, Crosshair, Abort, Ignored, Beep };
// One key of the selection screen: moves the box (never out of the image)
// or ends the choice.
SelectionKey selection_key(BoxCursor& box, uint16_t key, bool cursor_acc);
// Centres the box on an image point (a click), inside the image.
void centre_box(BoxCursor& box, int x, int y);

struct GuideStarChoice {
  bool aborted = true;
  bool guide_to_centroid = false;
  BoxCursor box;
};
// The selection screen over the image in the given block; the box starts at
// its last position (centred when it no longer fits).
GuideStarChoice select_guide_star(int box_size, int block);
// The next selection screen starts with the box centred again.
void forget_guide_star_box();

// One sample of the track box: 0, kStarTooDim, kStarLost or a camera error.
int measure_sample();

// The box the samples expose, placed (left, top in readout pixels of the
// readout mode) in the guide state; with first_dark the first sample takes a
// new box dark, otherwise the stored one is subtracted.
void set_track_box(int left, int top, int readout_mode, bool first_dark);
// Where the box sits on the chip.
FrameWindow track_box_window();

// The guiding status window (the InfoBox the samples write to), with its
// title and error and brightness labels.
inline constexpr int kGuideWindowBox = 1;
inline constexpr int kGuideWindowWidth = 29;
void open_guide_window(const std::string& title, int height, int width = kGuideWindowWidth);
void close_guide_window();
// The window after a sample that missed: "-" for both errors, the brightness.
void show_missed_sample();
// After a good sample: the relay correction of its error (backlash taken up,
// moves limited) and its track log entry.
CameraError correct_sample(double scale);
// The miss rule of the guiding loops: true while the consecutive misses are
// within the alarm count (the miss is counted), false when they run out
// (the count starts over).
bool miss_tolerated();

// The guiding run after the Autoguide dialog; tells the user how it ended.
void run_tracking();

// The end of a run's message: "" for none.
const char* tracking_end_text(int reason);

}  // namespace tarvek
