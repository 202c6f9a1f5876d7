// The "Status" window at the bottom of the text screen: the message log, the
// data buffer line and the camera lines.
#pragma once
#include <string>
#include <vector>

#include "core/registry.h"

namespace tarvek {

constexpr int kLogLines = 6;

// The message log: six lines of up to 77 characters on rows 14 to 19.
void log_message(const std::string& text);
void log_messages(const std::vector<std::string>& lines);
void clear_log();
const std::vector<std::string>& log_lines();
void draw_log();

// The fields the modules registered for one row of the panel.
void draw_status_row(StatusRow row);
// Row 21: image name, saved flag and colour-table slots.
void status_data_line();
// Rows 23 and 24: link, cooling, resolution, dark reuse and filter.
void status_camera_lines();

// The "Status" window with its separators and all its lines.
void draw_status_panel();

// The four welcome lines (message log at start-up, About box).
const std::vector<std::string>& welcome_lines();

// A line in the message log; an empty text redraws the data buffer line.
void status_data_line(const std::string& text);
// Progress lines of the file operations go to the message log, and the data
// buffer line follows a load or a save.
void status_message(const std::string& text);
void refresh_status_panel();

}  // namespace tarvek
