// Taking one image: the exposure sequence with its dark frames, the countdown
// while the camera exposes, the row-by-row download into the image buffer and
// the header stamp. Grab, auto grab and colour grab go through grab(); focus
// mode uses the request record, poll_status and the dark record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/exposure_request.h"
#include "link/camera_command.h"

namespace tarvek {

// Takes one image of the frame size (kFullFrame, kHalfFrame, kQuarterFrame)
// with the "Imaging_time" and "Grab_dark" settings and downloads it into the
// current image. delayed applies the "Grab_delay" setting; name is the frame's
// word in messages ("light", "dark" or a colour). 0 on success, -1 when the
// user aborted, 1 when memory ran out (already reported), else the camera error.
CameraError grab(int size, bool delayed, const std::string& name);
// The exposure part of grab, dark frames included (no download of the light frame).
CameraError take_exposure(int size, bool delayed, const std::string& name);
// The request's camera and window fields for a frame size (light, use_dark
// and open_shutter are the caller's); a focus sub-frame replaces the size.
void build_exposure_request(int size);
// Sends Take Image with the request and stamps its start; no waiting.
CameraError start_exposure();
// One exposure on the camera with the countdown and the digitizing wait.
CameraError expose(bool is_dark, const std::string& name);
// The "Grab_delay" wait before a light frame: -1 when the user pressed Esc.
CameraError exposure_delay();
// Computes readout_window() for the frame size and sizes the current block;
// false when there was no memory (the user has been told).
bool set_readout_window(int size);
// Reads every row of readout_window() into the current block; with a dark
// block other than kNoDarkBlock, each row arrives with that block's row
// subtracted.
CameraError download(bool compressed, bool record, int dark_block, bool show_progress);
// The same in parts: rows first .. first + count - 1, then the header and
// the dark record once every row (rows_read of them) has come or the
// download failed with result.
CameraError download_rows(int first, int count, bool compressed, int dark_block);
void finish_download(CameraError result, int rows_read, bool record);
// Resets the header and stamps it for a download of rows x columns.
void fill_header(int rows, int columns);
// Whether the stored dark frame serves the current request.
bool dark_reusable(bool exact);
// Remembers the current request as the stored dark frame.
void record_dark();
// Get Activity Status with the kind; status is the camera's word (-1 on error).
CameraError poll_status(int kind, int32_t& status);
// Sends one row to the camera's frame (Put Line or Put Uncompressed Line).
CameraError upload_line(int frame, int row, int left, int count, bool compressed, const uint16_t* data);

// The exposure state word of the current request on the current model.
int32_t current_exposure_state();
// Tick count at the start of the last exposure (auto grab times its series by it).
uint32_t exposure_start_tick();

// The filter a light frame is taken through: keep the current one, or a wheel
// position (colour grab: 8 red, 9 green, 10 blue).
inline constexpr int kKeepFilter = -1;
void set_exposure_filter(int position);
int exposure_filter();

// Focus mode's sub-frame: when set, its window replaces the size rules for the
// request and the download alike.
void set_focus_subframe(std::optional<FrameWindow> window);
const std::optional<FrameWindow>& focus_subframe();

// The current model's mode of camera_info().readout_mode (null when it has none).
const ReadoutMode* exposure_readout_mode();

// Status words of Get Activity Status: the exposure is over when the word is
// above 7 or 0; focus mode treats 10 as still busy.
bool exposure_over(int32_t status);
bool exposure_finished(int32_t status);
bool camera_idle(int32_t status);

// What the filter wheel offers the exposure: a dark position that stands in
// for a shutter, and the name the header carries.
bool filter_has_dark_position();
CameraError filter_cover(bool uncover);
std::string current_filter_name();

}  // namespace tarvek
