// The download of an exposed frame into the image buffer, the header stamp
// and the whole grab.
#include <array>
#include <cstdio>
#include <vector>

#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "camera/exposure_ui.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/serial_link.h"
#include "pc/clock.h"
#include "pc/video.h"
#include "core/history.h"

namespace tarvek {

namespace {

// Parallel driver commands sent around a download.
constexpr int kDriverResyncClock = 15;
// Code 25 goes out after every download, good or failed, on models with driver_cmd_after_readout,
// with the active CCD as its one word. Code 15 goes out only after a good download.
constexpr int kDriverAfterReadout = 25;

// The end-of-grab tone is followed by a short rest.
constexpr int kEndToneRestMs = 500;

// This is stamped into user_1 of every header that fill_header writes.
constexpr const char* kProgramVersionLine = "TARVEK for DOS Version 3.97";
// A thermistor that cannot be read is recorded as this temperature.
constexpr double kUnreadTemperature = -99.0;

// While either guiding mode runs, finish_download skips the clock resync.
bool guiding_loop_running() {
  ProgramMode mode = program_mode();
  return mode == ProgramMode::Guide || mode == ProgramMode::GuideStar;
}

// Returns 0 for a model without regulation, and kUnreadTemperature when Read Thermistor fails.
// Otherwise it converts the first reply word for the camera type.
double header_temperature() {
  int type = camera_info().camera_type;
  if (!current_model().has_regulation) return 0.0;
  std::array<uint8_t, 2> counts{};
  if (camera_command(CameraCommand::ReadThermistor, {}, counts) != err::kNoError) return kUnreadTemperature;
  return to_celsius(reply_word(counts, 0), type, false);
}

}  // namespace

// A focus sub-frame wins over the size. Without a sub-frame or a readout mode, the window stays
// all zero.
bool set_readout_window(int size) {
  const ReadoutMode* mode = exposure_readout_mode();
  FrameWindow w;
  if (focus_subframe()) {
    w = *focus_subframe();
  } else if (mode) {
    w = frame_window(size, mode->readout_width, mode->readout_height, current_model().half_frame_full_width);
  }
  ReadoutWindow& rw = readout_window();
  rw.rows = w.height;
  rw.first_row = w.top;
  rw.columns = w.width;
  rw.first_column = w.left;
  const DarkRecord& d = dark_record();
  // The offsets place the window inside the stored dark's window. A dark taken at top 0 gives a
  // row_offset equal to first_row, so row r of the light frame maps to dark row r + first_row.
  rw.row_offset = static_cast<int16_t>(rw.first_row - d.top);
  rw.column_offset = static_cast<int16_t>(rw.first_column - d.left);
  // If allocation fails, false is returned before the scratch line is sized.
  if (block_alloc(image_buffer().current_block, rw.rows, rw.columns, true) != 0) return false;
  format_scratch(rw.columns);
  return true;
}

// Each row is requested by its CCD row, first_row + r, with req.light as the frame. The reply is
// read into the scratch line and then written to row r of the current block. Rows past w.rows are
// ignored, so a count that runs off the end stops early. The first failing command returns its
// error, and the earlier rows stay stored.
CameraError download_rows(int first, int count, bool compressed, int dark_block) {
  const ReadoutWindow& w = readout_window();
  const ExposureRequest& req = exposure_request();
  const int block = image_buffer().current_block;
  uint16_t* line = scratch_pixel(0, 0);
  // The reply lands in the scratch line, viewed as two bytes per column.
  std::span<uint8_t> line_bytes(reinterpret_cast<uint8_t*>(line), static_cast<size_t>(w.columns) * 2);
  const CameraCommand command = compressed ? CameraCommand::GetLine : CameraCommand::GetUncompressedLine;
  for (int r = first; r < first + count && r < w.rows; ++r) {
    // The dark row is copied out before row r is written, so the dark frame
    // may share the light block.
    if (dark_block != kNoDarkBlock) get_pixels(dark_block, r + w.row_offset, w.column_offset, w.columns, line);
    std::array<uint16_t, 4> params = {static_cast<uint16_t>(req.light), static_cast<uint16_t>(w.first_row + r),
                                      w.first_column, w.columns};
    CameraError result = camera_command(command, params, line_bytes);
    if (result != err::kNoError) return result;
    put_lines(block, r, 1, line);
  }
  return err::kNoError;
}

void finish_download(CameraError result, int rows_read, bool record) {
  const CameraModel& m = current_model();
  const int block = image_buffer().current_block;
  const ReadoutWindow& w = readout_window();
  int rows = w.rows, columns = w.columns;
  const ReadoutMode* mode = exposure_readout_mode();
  if (mode && mode->image_width != mode->readout_width) {
    // HRes modes read two half rows for every image row: the same bytes are
    // half as many rows of twice the width.
    rows = w.rows / 2;
    columns = w.columns * 2;
    block_resize(block, rows, columns);
  }
  // Only a complete download stamps the header. It also records the dark when asked and the camera
  // keeps no dark of its own. A failure after at least one row marks the image absent, since the
  // block then mixes old and new rows. A failure before any row leaves the old image as it was.
  if (result == err::kNoError) {
    if (m.resync_clock && !guiding_loop_running()) driver_command(kDriverResyncClock, {}, {});
    fill_header(rows, columns);
    if (record && !m.dark_in_camera) record_dark();
  } else if (rows_read > 0) {
    image_state().image_present = 0;
    exposure_image_changed();
  }
  if (m.driver_cmd_after_readout) {
    std::array<uint16_t, 1> ccd = {static_cast<uint16_t>(active_ccd())};
    driver_command(kDriverAfterReadout, ccd, {});
  }
}

// Rows are read one at a time so the progress box, shown only outside graphics mode, advances per
// row. finish_download runs on success and on failure alike, and gets the count of rows stored.
CameraError download(bool compressed, bool record, int dark_block, bool show_progress) {
  const ReadoutWindow& w = readout_window();
  bool box = show_progress && !pc::video().graphics_active();
  if (box) exposure_progress_open("Downloading image...");
  CameraError result = err::kNoError;
  int rows_read = 0;
  for (int r = 0; r < w.rows; ++r) {
    if (box) exposure_progress_update(r + 1, w.rows);
    result = download_rows(r, 1, compressed, dark_block);
    if (result != err::kNoError) break;
    ++rows_read;
  }
  if (box) exposure_progress_close();
  finish_download(result, rows_read, record);
  return result;
}

// The date and time come from the request, so start_exposure must already have stamped them. A
// camera type outside the table uses index 0 for the calibration factor and the destreak setting.
void fill_header(int rows, int columns) {
  ImageHeader& h = image_header();
  const Settings& s = settings();
  const CameraInfo& ci = camera_info();
  const CameraModel& m = current_model();
  const ExposureRequest& req = exposure_request();
  size_t type = ci.camera_type >= 0 && ci.camera_type < kCameraTypes ? static_cast<size_t>(ci.camera_type) : 0;
  clear_header(h);
  h.height = static_cast<int16_t>(rows);
  h.width = static_cast<int16_t>(columns);
  h.focal_length = s.Focal_length;
  h.aperture = s.Area;
  // Flag bits 24..31 are masked out, so only the time in hundredths reaches the header.
  h.exposure = static_cast<int32_t>(req.exposure & kExposureTimeMask);
  h.number_exposures = 1;
  h.each_exposure = h.exposure;
  set_text(h.history, "0");
  h.response_factor = static_cast<float>(s.Cal_factor[type]);
  if (const ReadoutMode* mode = exposure_readout_mode()) {
    h.x_pixel_size = mode->pixel_width;
    h.y_pixel_size = mode->pixel_height;
    h.e_gain = mode->gain;
  }
  h.pedestal = 0;
  h.camera = static_cast<uint16_t>(header_camera_index(ci.camera_type));
  h.readout_mode = ci.readout_mode;
  h.sat_level = default_sat_level(h, ci.readout_mode);
  std::string date = header_date_text(req.start_date);
  std::string time = header_time_text(req.start_time);
  set_text(h.date, date.c_str());
  set_text(h.iso_date, header_iso_date_text(req.start_date).c_str());
  set_text(h.time, time.c_str());
  if (!s.Default_note.empty()) {
    set_text(h.note, s.Default_note.c_str());
  } else {
    char note[80];
    std::snprintf(note, sizeof note, "Image taken %s at %s", date.c_str(), time.c_str());
    set_text(h.note, note);
  }
  set_text(h.observer, s.Observer.c_str());
  h.exposure_state = current_exposure_state();
  set_text(h.filter, current_filter_name().c_str());
  // Destreak is marked by raising readout modes 0..2 to 6..8.
  if (m.supports_destreak && ci.readout_mode >= 0 && ci.readout_mode <= 2 && s.Destreak[type]) h.readout_mode += 6;
  set_text(h.user_1, kProgramVersionLine);
  set_text(h.user_4, y2k_year_text(req.start_date).c_str());
  h.temperature = header_temperature();
  ImageState& st = image_state();
  // The new image is untitled, present and modified. The display is told, and so is the exposure
  // screen when not in graphics mode.
  st.image_name.clear();
  st.image_untitled = 1;
  st.image_present = 1;
  st.image_modified = 1;
  image_data_changed();
  if (!pc::video().graphics_active()) exposure_image_changed();
}

// Grab_dark 1 and 3 subtract the block in dark_block_lost, unless the camera keeps its own dark.
// Grab_dark 2 records the request as the stored dark and skips the falling tone. AutoDark history
// is added for 1 only after a good download, but for 3 even after a failed one. kSilent is
// returned because set_readout_window has already reported the memory shortage.
CameraError grab(int size, bool delayed, const std::string& name) {
  CameraError result = take_exposure(size, delayed, name);
  if (result != err::kNoError) return result;
  if (!set_readout_window(size)) return err::kSilent;
  const CameraModel& m = current_model();
  int grab_dark = settings().Grab_dark;
  int dark_block = kNoDarkBlock;
  if (!m.dark_in_camera && (grab_dark == 1 || grab_dark == 3)) dark_block = image_buffer().dark_block_lost;
  result = download(true, grab_dark == 2, dark_block, true);
  if ((grab_dark == 1 && result == err::kNoError) || grab_dark == 3)
    add_history(m.dark_history_variant ? ModificationCode::AutoDarkHpr : ModificationCode::AutoDark);
  if (result != err::kNoError) return result;
  // Models flagged end_tone_at_exposure_end skip the falling tone and its rest.
  if (grab_dark != 2 && !m.end_tone_at_exposure_end) {
    beep_falling();
    pc::clock().sleep_ms(kEndToneRestMs);
  }
  beep_done();
  return err::kNoError;
}

// Uncompressed rows go out as count x 2 raw bytes. Compressed rows are packed by encode_line into
// a buffer of count x 2 + 2 bytes, and only the length it returns is sent.
CameraError upload_line(int frame, int row, int left, int count, bool compressed, const uint16_t* data) {
  std::array<uint16_t, 4> params = {static_cast<uint16_t>(frame), static_cast<uint16_t>(row),
                                    static_cast<uint16_t>(left), static_cast<uint16_t>(count)};
  if (!compressed) {
    DataBlock raw{reinterpret_cast<const uint8_t*>(data), static_cast<uint16_t>(count * 2)};
    return camera_command(CameraCommand::PutUncompressedLine, params, {}, raw);
  }
  std::vector<uint8_t> packed(static_cast<size_t>(count) * 2 + 2);
  size_t bytes = encode_line(packed.data(), data, static_cast<size_t>(count));
  return camera_command(CameraCommand::PutLine, params, {}, DataBlock{packed.data(), static_cast<uint16_t>(bytes)});
}

}  // namespace tarvek
