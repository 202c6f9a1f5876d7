/*
 * Keeps the message log, at most kLogLines texts, and draws it with the registered status fields
 * into the Status panel on rows 13 to 25. Each log call drops the oldest lines to stay within the
 * limit, then redraws every log row. draw_status_panel draws the frame first, which clears its
 * inside. It then draws the two separators, the log, the data buffer line and the camera lines on
 * top. status_message and a non-empty status_data_line text both end up as log lines.
 */
#include "ui/status.h"

#include "core/registry.h"
#include "ui/screen.h"

namespace tarvek {

namespace {

constexpr int kLogFirstRow = 14;
constexpr int kLogColumn = 3;

std::vector<std::string> g_log;

void separator(int row, const std::string& name) {
  std::string line;
  line += static_cast<char>(glyph::kDoubleJoinLeft);
  line += static_cast<char>(glyph::kDoubleHorizontal);
  line += name;
  // The fill keeps the line at 80 cells: " Data Buffer " has 13 characters, so 64 fill characters
  // plus 3 others make 80.
  line.append(static_cast<size_t>(80 - 3 - static_cast<int>(name.size())), static_cast<char>(glyph::kDoubleHorizontal));
  line += static_cast<char>(glyph::kDoubleJoinRight);
  put_text(1, row, line, screen_attr());
}

}  // namespace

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
    // Each row is cut or padded to 77 columns from column 3. Longer old text is blanked, and rows
    // past the end of the log come out blank.
    put_text(kLogColumn, kLogFirstRow + i, format("%-77s", line.substr(0, 77).c_str()), status_attr());
  }
}

void log_message(const std::string& text) {
  // With six lines held, a seventh message removes the first one before it is added.
  if (static_cast<int>(g_log.size()) >= kLogLines) g_log.erase(g_log.begin());
  g_log.push_back(text);
  draw_log();
}

void log_messages(const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    // Same trimming for each line, but the log is redrawn only once, after the last line.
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

void draw_status_row(StatusRow row) {
  for (const StatusField& f : registry().status_fields())
    if (f.row == row) put_text(f.column, static_cast<int>(row), f.text(), status_attr());
}

void status_data_line() { draw_status_row(StatusRow::DataBuffer); }

void status_data_line(const std::string& text) {
  // An empty text redraws the data buffer line instead of adding a blank log line.
  if (text.empty())
    status_data_line();
  else
    log_message(text);
}

void status_camera_lines() {
  draw_status_row(StatusRow::Link);
  draw_status_row(StatusRow::Camera);
}

// The file module's reports: progress lines go to the message log, and the
// data buffer line follows a load or a save.
void status_message(const std::string& text) { log_message(text); }
void refresh_status_panel() { status_data_line(); }

void draw_status_panel() {
  // The frame clears rows 14 to 24, so everything else in the panel must be drawn after it.
  draw_frame(Rect{1, 13, 80, 25}, FrameStyle::Double, "Status", screen_attr());
  separator(20, " Data Buffer ");
  separator(22, " Camera ");
  draw_log();
  status_data_line();
  status_camera_lines();
}

}  // namespace tarvek
