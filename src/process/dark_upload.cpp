/*
 * Sends a dark frame from disk into the camera's dark-frame memory and records it as the camera's
 * current dark. upload_dark_frame brings the link up, checks the camera model, the file's camera
 * and its readout mode, then asks dark_placement where the file's rows land in the mode's frame
 * and whether they fit. Rows are read one at a time and sent with upload_line, either whole or,
 * for the split readout, as two camera rows. The first failed read or non-zero camera error ends
 * the loop. Only after every row is sent is the shared DarkRecord rewritten and the status panel
 * refreshed.
 */
#include "process/dark_upload.h"

#include <algorithm>
#include <vector>

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "camera/camera_ui.h"
#include "camera/dark_frame.h"
#include "camera/exposure.h"
#include "core/image_buffer.h"
#include "core/link_state.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "process/calibration.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The camera frame that holds the dark frame.
constexpr int kCameraDarkFrame = 0;
// The split readout of the third model: a camera row holds this many columns.
constexpr int kSplitRowColumns = 375;
// Readout modes of the kQM3 model in which placement treats the frame as twice as wide and half as
// high, so that each file row spans two camera rows.
constexpr int kSplitModes[] = {0, 4, 5, 9};

}  // namespace

// Centres the file in the frame, or in the split frame of 2*mode_width x mode_height/2. For
// example, mode 375 x 242 in a split mode gives a frame of 750 x 121, and a file of 740 x 121 gets
// column_offset 5 and row_offset 0.
DarkPlacement dark_placement(int type, int readout_mode, int mode_width, int mode_height, int height, int width) {
  DarkPlacement p;
  int w = mode_width, h = mode_height;
  if (type == cam::kQM3 && std::find(std::begin(kSplitModes), std::end(kSplitModes), readout_mode) != std::end(kSplitModes)) {
    p.split_rows = true;
    w = 2 * mode_width;
    h = mode_height / 2;
  }
  // A kQM1X file of half the mode's height and its full width goes into the lower half of the
  // frame rather than being centred.
  if (type == cam::kQM1X && height == mode_height / 2 && width == mode_width) {
    p.row_offset = mode_height / 2;
    p.column_offset = 0;
  } else {
    p.row_offset = (h - height) / 2;
    p.column_offset = (w - width) / 2;
  }
  // An odd excess of one row or column halves to an offset of 0: the size
  // decides, or the last row would land beyond the camera's frame.
  p.fits = p.row_offset >= 0 && p.column_offset >= 0 && p.row_offset + height <= h && p.column_offset + width <= w;
  return p;
}

// Returns at the first failed step, each with its alert or report; the camera's dark memory may be
// partly written when a row fails, but the record is not touched.
void upload_dark_frame() {
  // The link is tried once; if it stays down, the function returns without an alert of its own.
  if (!camera_status().link_up) {
    establish_link();
    if (!camera_status().link_up) return;
  }
  const int type = camera_info().camera_type;
  const CameraModel& m = current_model();
  // The first three models take uploads; later ones when they keep their dark in the camera.
  if (type < 0 || (type > cam::kQM3 && !m.dark_in_camera)) {
    show_alert("The attached camera does not support uploading of dark frames.");
    return;
  }
  const std::string path = choose_file(ChooserPurpose::UploadDark, "Select the Image to Upload");
  if (path.empty()) return;
  Operand file;
  if (!open_operation_operand(file, path, false, false, "???")) return;
  const ImageHeader& fh = file.header;
  // The file must come from the same camera type as the one attached.
  if (fh.camera != header_camera_index(type)) {
    show_alert("That image can not be uploaded to the camera since it is from a different type of camera.");
    return;
  }
  // A negative readout mode in the header is taken as mode 0; a mode past the model's table is
  // refused with the same message as an oversize file.
  const int mode = fh.readout_mode < 0 ? 0 : fh.readout_mode;
  if (mode >= static_cast<int>(m.modes.size())) {
    show_alert("That image can not be uploaded to the camera because it is too big to fit.");
    return;
  }
  const ReadoutMode& rm = m.modes[static_cast<size_t>(mode)];
  const DarkPlacement p = dark_placement(type, mode, rm.readout_width, rm.readout_height, fh.height, fh.width);
  if (!p.fits) {
    show_alert("That image can not be uploaded to the camera because it is too big to fit.");
    return;
  }
  // Lines are sent compressed only over a serial link.
  const bool compressed = link_state().type == LinkType::Serial;
  std::vector<uint16_t> row(static_cast<size_t>(fh.width));
  CameraError e = 0;
  progress_open("Uploading dark frame...");
  for (int r = 0; r < fh.height && e == 0; ++r) {
    if (!read_operand_row(file.file, row.data(), file.file.identity.kind, fh.width)) {
      progress_close();
      if (!disk_error_signalled()) note_format_error();
      report_file_error("The file \"" + file.name + "\" could not be read and the ??? could not be completed.", false);
      return;
    }
    // Row index in the placement frame; in the split case, it becomes camera rows 2*target and
    // 2*target+1.
    const int target = r + p.row_offset;
    if (!p.split_rows) {
      e = upload_line(kCameraDarkFrame, target, p.column_offset, fh.width, compressed, row.data());
    } else {
      // first counts the file pixels that fall in the first camera row of the pair, which holds
      // frame columns 0..374. With column_offset 5 and width 740, first is 370: 370 pixels go to
      // row 2*target at column 5, and the other 370 go to row 2*target+1 at column 0.
      const int first = std::clamp(kSplitRowColumns - p.column_offset, 0, static_cast<int>(fh.width));
      if (first > 0) e = upload_line(kCameraDarkFrame, 2 * target, p.column_offset, first, compressed, row.data());
      if (e == 0 && first < fh.width)
        e = upload_line(kCameraDarkFrame, 2 * target + 1, 0, fh.width - first, compressed, row.data() + first);
    }
    progress_update(r + 1, fh.height);
  }
  progress_close();
  if (e != 0) {
    // An error of -1 ends the upload without a camera-error report.
    if (e != -1) report_camera_error(e);
    return;
  }
  DarkRecord& d = dark_record();
  // The record is cleared first, so fields not set below keep their defaults.
  d = DarkRecord{};
  d.valid = kDarkInCamera;
  // The exposure is stored as its low 16 bits and the next 8 bits; for 0x12345, the low part is
  // 0x2345 and the high part is 0x01.
  d.exposure_low = static_cast<uint16_t>(fh.exposure & 0xFFFF);
  d.exposure_high = static_cast<uint8_t>((fh.exposure >> 16) & 0xFF);
  d.readout_mode = static_cast<int16_t>(mode);
  d.exposure_state = fh.exposure_state;
  d.top = static_cast<uint16_t>(p.row_offset);
  d.left = static_cast<uint16_t>(p.column_offset);
  d.height = static_cast<uint16_t>(fh.height);
  d.width = static_cast<uint16_t>(fh.width);
  d.temperature = fh.temperature;
  d.camera_type = static_cast<int16_t>(type);
  status_message("Upload complete.");
  refresh_status_panel();
}

}  // namespace tarvek
