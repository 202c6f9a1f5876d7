// What the file module takes from the display, camera, status panel and
// message boxes.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

// The display window in force (background and range of the display mapping).
int32_t display_background();
int32_t display_range();
void set_display_window(int32_t background, int32_t range);
// An RGB image's palette becomes the display palette (768 bytes, 0..63 each).
void set_display_palette(const uint8_t* palette);

// Pixel width and height (mm) of a camera's readout mode; false when the
// camera has no such mode.
bool camera_mode_pixel_size(int camera, int mode, double& width_mm, double& height_mm);

// Status panel: a line in its message lines, and a refresh.
void status_message(const std::string& text);
void refresh_status_panel();

// A ProgressBox stepped once per row while shown; closed when it goes out of scope.
class FileProgress {
 public:
  FileProgress(bool shown, const std::string& text, long total);
  ~FileProgress();
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;
  void step(long done);

 private:
  bool shown_;
  long total_;
};

}  // namespace tarvek
