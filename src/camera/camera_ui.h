// The boxes the link and camera operations show, the camera's part of the
// status panel and the camera commands of the menus.
#pragma once
#include <string>


namespace tarvek {

// An InfoBox that stays open while an operation runs (closed by close() or
// when it goes out of scope).
class WorkBox {
 public:
  WorkBox(int width, int height, const std::string& text, bool esc_hint);
  ~WorkBox();
  WorkBox(const WorkBox&) = delete;
  WorkBox& operator=(const WorkBox&) = delete;
  // Writes text at (column, row) inside the box.
  void write(int column, int row, const std::string& text);
  // Unless immediate, a box that has just opened stays up for a moment.
  void close(bool immediate = false);
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
};

// An AlertBox with the text.
void message_box(int width, const std::string& text);
// An InfoBox with the text that waits for a key or a click, then closes.
void wait_box(int width, int height, const std::string& text);
// The text of the last message shown.
const std::string& last_message();

// Redraws what the status panel shows of the link and the camera.
void link_status_changed();
void draw_temperature_status();

// The result of the loopback test, shown until a key or a click.
void loopback_message(const std::string& text);

// "%s is not currently supported on the %s." with the camera's model name.
void not_supported(const std::string& feature);
// The message box of a camera error code (nothing for success); graphics
// are closed first so that the box can be read.
void report_camera_error(int code);

}  // namespace tarvek
