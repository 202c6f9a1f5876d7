/*
 * Takes tracking-CCD exposures by borrowing the global imaging setup. take_frame saves the
 * exposure time, dark setting, readout mode and focus subframe, sets them for the tracking window,
 * runs the normal exposure and download, and then restores all four whatever the result. The
 * readout mode is the first camera-model mode whose image size equals its readout size; that
 * mode's size gives the full frame and its gain the electron scale. calibration_frame centres a
 * half or quarter window in that full frame.
 */
#include "guide/tracking_frame.h"

#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/settings.h"

namespace tarvek {

int tracking_readout_mode() {
  // The finest mode whose image rows are readout rows: a mode that reads two
  // half rows for every image row does not place a box by readout pixels.
  const CameraModel& m = current_model();
  for (size_t i = 0; i < m.modes.size(); ++i) {
    const ReadoutMode& r = m.modes[i];
    if (r.image_width == r.readout_width && r.image_height == r.readout_height && r.readout_height > 0) {
      return static_cast<int>(i);
    }
  }
  // Reached when no mode qualifies or the model has no modes; the callers below check the index
  // against the table size.
  return 0;
}

FrameWindow tracking_full_frame() {
  const CameraModel& m = current_model();
  FrameWindow w;
  size_t mode = static_cast<size_t>(tracking_readout_mode());
  // With an empty mode table the window keeps FrameWindow's defaults.
  if (mode < m.modes.size()) {
    w.width = m.modes[mode].readout_width;
    w.height = m.modes[mode].readout_height;
  }
  return w;
}

FrameWindow calibration_frame(int frame_size, const FrameWindow& full) {
  const int h = full.height, w = full.width;
  switch (frame_size) {
    case kHalfFrame:
      // Fields follow the FrameWindow aggregate order. For a 240 by 320 frame, half gives 60, 120,
      // 80, 160 and quarter gives 90, 60, 120, 80.
      return {static_cast<uint16_t>(h / 4), static_cast<uint16_t>(h / 2), static_cast<uint16_t>(w / 4),
              static_cast<uint16_t>(w / 2)};
    case kQuarterFrame:
      return {static_cast<uint16_t>(3 * h / 8), static_cast<uint16_t>(h / 4), static_cast<uint16_t>(3 * w / 8),
              static_cast<uint16_t>(w / 4)};
    // Any other size, the full one included, returns the whole frame.
    default:
      return full;
  }
}

double tracking_gain() {
  const CameraModel& m = current_model();
  size_t mode = static_cast<size_t>(tracking_readout_mode());
  // A missing mode or a gain of 0 or less falls back to 1 electron per count.
  return mode < m.modes.size() && m.modes[mode].gain > 0 ? m.modes[mode].gain : 1.0;
}

CameraError take_tracking_frame(const FrameWindow& window, TrackDark dark, int block) {
  return take_tracking_frame(window, dark, block, tracking_readout_mode());
}

CameraError take_tracking_frame(const FrameWindow& window, TrackDark dark, int block, int readout_mode) {
  return take_frame(window, dark, block, readout_mode, settings().Tracking_time);
}

CameraError take_frame(const FrameWindow& window, TrackDark dark, int block, int readout_mode, int32_t hundredths) {
  Settings& s = settings();
  CameraInfo& ci = camera_info();
  const int32_t imaging_time = s.Imaging_time;
  const int16_t grab_dark = s.Grab_dark;
  const int16_t mode = ci.readout_mode;
  // The current window, time, dark choice and mode are saved here because take_exposure reads them
  // from the global settings.
  const auto subframe = focus_subframe();
  s.Imaging_time = hundredths;
  // New maps to 1, Only to 2, Reuse to 3 and None to 0.
  s.Grab_dark = dark == TrackDark::New ? 1 : dark == TrackDark::Reuse ? 3 : dark == TrackDark::Only ? 2 : 0;
  ci.readout_mode = static_cast<int16_t>(readout_mode);
  set_focus_subframe(window);
  const bool dark_in_camera = current_model().dark_in_camera;
  // kFullFrame here means "use the focus subframe", which now holds the window.
  CameraError e = take_exposure(kFullFrame, false, "light");
  // With block -1 the exposure is taken but nothing is downloaded.
  if (e == err::kNoError && block >= 0) {
    ImageBuffer& buffer = image_buffer();
    const int16_t current = buffer.current_block;
    // Downloading into the light block makes this frame the current image. Any other block must
    // leave the current image's header, state and block untouched, so they are saved and restored.
    const bool keep_image = block != buffer.light_block;
    const ImageHeader header = image_header();
    const ImageState state = image_state();
    buffer.current_block = static_cast<int16_t>(block);
    // A failed window setup ends as kSilent, which camera_error_text shows no text for.
    if (!set_readout_window(kFullFrame)) {
      e = err::kSilent;
    } else {
      // The stored dark is subtracted only when one was taken or reused and the camera does not
      // subtract it itself.
      const bool subtract = (dark == TrackDark::New || dark == TrackDark::Reuse) && !dark_in_camera;
      e = download(true, dark == TrackDark::Only, subtract ? kDarkBlock : kNoDarkBlock, false);
    }
    if (keep_image) {
      image_header() = header;
      image_state() = state;
      buffer.current_block = current;
    }
  }
  // Restored on every path, since these settings are shared with normal imaging.
  set_focus_subframe(subframe);
  ci.readout_mode = mode;
  s.Imaging_time = imaging_time;
  s.Grab_dark = grab_dark;
  return e;
}

}  // namespace tarvek
