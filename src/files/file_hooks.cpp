// What the file module takes from the display, camera and status modules.
#include "files/file_hooks.h"

#include <cstring>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "core/palette.h"
#include "files/header_block.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

// The display window is kept in the settings, where the display takes it from
// for every image it shows.
int32_t display_background() { return settings().Contrast_background; }
int32_t display_range() { return settings().Contrast_range; }
void set_display_window(int32_t background, int32_t range) {
  settings().Contrast_background = background;
  settings().Contrast_range = range;
}

// Copies kPaletteBytes from palette, so the caller's buffer must hold at least that many bytes.
void set_display_palette(const uint8_t* palette) { std::memcpy(palette_buffer(), palette, kPaletteBytes); }

// Only the first model whose header camera index equals camera is used. If the mode lies outside
// that model's mode list or mode count, the result is false without trying any other model.
bool camera_mode_pixel_size(int camera, int mode, double& width_mm, double& height_mm) {
  for (int type = 0; type < kModelCount; ++type) {
    if (header_camera_index(type) != camera) continue;
    const CameraModel& m = model(type);
    if (mode < 0 || mode >= static_cast<int>(m.modes.size()) || mode >= m.mode_count) return false;
    width_mm = m.modes[static_cast<size_t>(mode)].pixel_width;
    height_mm = m.modes[static_cast<size_t>(mode)].pixel_height;
    return true;
  }
  return false;
}

namespace {
// Null until set_information_screen is called; until then show_loaded_information does nothing.
InformationScreen g_information_screen = nullptr;
}  // namespace

void set_information_screen(InformationScreen show) { g_information_screen = show; }

namespace {
// Null until a listener is set; until then image_saved_by_dialog does nothing.
ImageSavedListener g_image_saved = nullptr;
}  // namespace

void set_image_saved_listener(ImageSavedListener listener) { g_image_saved = listener; }
void image_saved_by_dialog(const std::string& name) {
  if (g_image_saved) g_image_saved(name);
}

void show_loaded_information(const std::string& name, const ImageHeader& header) {
  if (g_information_screen) g_information_screen(name, header, true);
}

// When not shown, every method does nothing, so callers can create one unconditionally. The box
// opened here is closed by the destructor, and copying is deleted so it cannot be closed twice.
FileProgress::FileProgress(bool shown, const std::string& text, long total) : shown_(shown), total_(total) {
  if (shown_) progress_open(text);
}
FileProgress::~FileProgress() {
  if (shown_) progress_close();
}
// done is reported against the total given at construction.
void FileProgress::step(long done) {
  if (shown_) progress_update(done, total_);
}

}  // namespace tarvek
