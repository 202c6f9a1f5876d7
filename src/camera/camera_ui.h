// The boxes the link and camera operations show: a box that stays up while
// the camera works, a message the user acknowledges, and the status panel's
// camera lines.
#pragma once
#include <string>

namespace tarvek {

// A box that stays open while an operation runs (closed by close() or when
// it goes out of scope).
class WorkBox {
 public:
  WorkBox(int width, int height, const std::string& text, bool esc_hint);
  ~WorkBox();
  WorkBox(const WorkBox&) = delete;
  WorkBox& operator=(const WorkBox&) = delete;
  // Writes text at (column, row) inside the box.
  void write(int column, int row, const std::string& text);
  void close();
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
  int handle_ = -1;
};

// A box with a message that waits for a key or a click, then closes.
void message_box(int width, const std::string& text);
// The text of the last message shown (for the message log and tests).
const std::string& last_message();

// The status panel's camera lines: link, camera, rate, setpoint, temperature.
std::string status_link_line();
std::string status_cooling_text();
std::string status_temperature_line();
void draw_camera_status();
void draw_temperature_status();

// The result of the loopback test, shown until a key or a click.
void loopback_message(const std::string& text);

}  // namespace tarvek
