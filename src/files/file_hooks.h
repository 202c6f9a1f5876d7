// What the file module takes from the display settings, the camera tables
// and the progress box.
#pragma once
#include <cstdint>
#include <string>

#include "core/image_header.h"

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

// The information screen shown after an announced load (the processing
// module's screen, which sits above this one). Set once at start-up.
using InformationScreen = void (*)(const std::string& name, const ImageHeader& header, bool show_format);
void set_information_screen(InformationScreen show);
void show_loaded_information(const std::string& name, const ImageHeader& header);

// Told after the Save Image dialog saved the current image under name, so
// that what belongs with the image (the track list Track and Accumulate left
// with it) is offered too. Set once at start-up by the module that keeps it.
using ImageSavedListener = void (*)(const std::string& name);
void set_image_saved_listener(ImageSavedListener listener);
void image_saved_by_dialog(const std::string& name);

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
