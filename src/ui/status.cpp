#include "ui/status.h"

#include <algorithm>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/exposure.h"
#include "link/link_state.h"
#include "core/image_buffer.h"
#include "core/settings.h"
#include "files/file_hooks.h"
#include "ui/hooks.h"
#include "ui/screen.h"

namespace tarvek {

namespace {

constexpr int kLogFirstRow = 14;
constexpr int kLogColumn = 3;
constexpr int kDataRow = 21;
constexpr int kSavedColumn = 36;  // "Saved:" on the data row
constexpr int kCameraRow1 = 23;
constexpr int kCameraRow2 = 24;
constexpr const char* kResolutionNames[] = {"High",     "Medium",    "Low",     "Auto",     "Spect-Hi",
                                            "Spect-Med", "Spect-Low", "Spect-X", "High HRes"};

std::vector<std::string> g_log;

void separator(int row, const std::string& name) {
  std::string line;
  line += static_cast<char>(glyph::kDoubleJoinLeft);
  line += static_cast<char>(glyph::kDoubleHorizontal);
  line += name;
  line.append(static_cast<size_t>(80 - 3 - static_cast<int>(name.size())), static_cast<char>(glyph::kDoubleHorizontal));
  line += static_cast<char>(glyph::kDoubleJoinRight);
  put_text(1, row, line, screen_attr());
}

}  // namespace

ToolkitHooks& toolkit_hooks() {
  static ToolkitHooks h;
  return h;
}

CameraStatus current_camera_status() {
  if (toolkit_hooks().camera_status) return toolkit_hooks().camera_status();
  // Without a hook: what the camera, link and settings modules hold.
  CameraStatus c;
  const CameraInfo& ci = camera_info();
  c.link_up = link_state().link_ok != 0;
  c.identified = ci.camera_type >= 0;
  if (c.identified) {
    const CameraModel& m = current_model();
    size_t type = static_cast<size_t>(ci.camera_type);
    c.model_code = ci.camera_type;
    c.model_name = std::string(model_name(ci.camera_type));
    c.has_tracking_ccd = m.has_tracking_ccd;
    c.tracking_active = active_ccd() == 1;
    c.resolution_mode = settings().Resolution_mode[type];
    c.reuse_darks = settings().Reuse_dark[type] != 0;
    c.has_filter_query = m.has_filter_query;
  }
  int16_t position = filter_position();
  c.filter_state = position == -2 ? -1 : position < 0 ? 0 : 1;
  if (c.filter_state > 0) c.filter_name = current_filter_name();
  return c;
}

const std::vector<std::string>& welcome_lines() {
  // Each line fits the About box's 65 columns of text (a 70-column InfoBox), so
  // that the box shows exactly these four lines.
  static const std::vector<std::string> lines = {
      "Welcome to the VARN TARVEK Camera Software",
      "Version 3.97 for cooled CCD cameras on the PC",
      "VARN Instruments  -  camera control and image processing",
      "Questions and updates: your camera's distributor or VARN support",
  };
  return lines;
}

void draw_log() {
  for (int i = 0; i < kLogLines; ++i) {
    std::string line = i < static_cast<int>(g_log.size()) ? g_log[static_cast<size_t>(i)] : "";
    put_text(kLogColumn, kLogFirstRow + i, format("%-77s", line.substr(0, 77).c_str()), status_attr());
  }
}

void log_message(const std::string& text) {
  if (static_cast<int>(g_log.size()) >= kLogLines) g_log.erase(g_log.begin());
  g_log.push_back(text);
  draw_log();
}

void log_messages(const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    if (static_cast<int>(g_log.size()) >= kLogLines) g_log.erase(g_log.begin());
    g_log.push_back(l);
  }
  draw_log();
}

void clear_log() {
  g_log.clear();
  draw_log();
}

const std::vector<std::string>& log_lines() { return g_log; }

void status_data_line() {
  const ImageState& img = image_state();
  uint8_t a = status_attr();
  std::string name = "Name:";
  if (img.image_present) {
    std::string camera = toolkit_hooks().image_status ? toolkit_hooks().image_status().camera_name : "";
    name += format("[%s]%-21s", camera.c_str(), img.image_name.c_str());
  } else {
    name += format("%-23s", "No data present");
  }
  // Columns 3 to 34: a long (host) name is cut there, a blank before "Saved:".
  constexpr int kNameCells = kSavedColumn - 4;
  put_text(3, kDataRow, format("%-*s", kNameCells, fit_text(name, kNameCells).c_str()), a);
  std::string saved = "Saved:";
  if (!img.image_present)
    saved += " - ";
  else
    saved += (img.image_untitled || img.image_modified) ? "No " : "Yes";
  put_text(kSavedColumn, kDataRow, saved, a);
  ImageStatus tables = toolkit_hooks().image_status ? toolkit_hooks().image_status() : ImageStatus{};
  std::string marks = "Color Tables:";
  const char kSlots[4] = {'E', 'M', 'V', 'X'};
  for (int i = 0; i < 4; ++i) marks += tables.colour_tables[i] ? kSlots[i] : '-';
  put_text(53, kDataRow, marks, a);
}

void status_camera_lines() {
  CameraStatus cam = current_camera_status();
  uint8_t a = status_attr();
  bool camera = cam.link_up && cam.identified;

  // The link, cooling and temperature texts belong to the camera module.
  put_text(3, kCameraRow1, status_link_line(), a);
  put_text(29, kCameraRow1, status_cooling_text(), a);
  put_text(57, kCameraRow1, status_temperature_line(), a);

  std::string res = "Res:";
  if (camera) {
    if (cam.has_tracking_ccd) res += cam.tracking_active ? "Tracking-" : "Imaging-";
    int m = std::clamp(cam.resolution_mode, 0, 8);
    res += format("%-10s", kResolutionNames[m]);
  } else {
    res += format("%-15s", "-");
  }
  put_text(4, kCameraRow2, res, a);

  std::string reuse = "Reuse Darks:";
  reuse += camera ? (cam.reuse_darks ? "Yes" : "No ") : "-  ";
  put_text(30, kCameraRow2, reuse, a);

  std::string filter = camera && cam.has_vane ? "  Vane:" : "Filter:";
  if (!camera)
    filter += "-         ";
  else if (cam.filter_state < 0)
    filter += "Unknown   ";
  else if (cam.filter_state == 0)
    filter += "None      ";
  else
    filter += format("%-10s", cam.filter_name.c_str());
  put_text(59, kCameraRow2, filter, a);

}

void status_temperature() { put_text(57, kCameraRow1, status_temperature_line(), status_attr()); }

// The file module's reports: progress lines go to the message log, and the
// data buffer line follows a load or a save.
void status_message(const std::string& text) { log_message(text); }
void refresh_status_panel() { status_data_line(); }

void draw_status_panel() {
  draw_frame(Rect{1, 13, 80, 25}, FrameStyle::Double, "Status", screen_attr());
  separator(20, " Data Buffer ");
  separator(22, " Camera ");
  draw_log();
  status_data_line();
  status_camera_lines();
}

}  // namespace tarvek
