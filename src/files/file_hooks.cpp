// Stand-ins for what other modules provide to the file module; each is
// replaced at link time by the owning module's definition.
#include "files/file_hooks.h"

namespace tarvek {

namespace {
int32_t g_background = 0;
int32_t g_range = 4096;
}  // namespace

__attribute__((weak)) int32_t display_background() { return g_background; }
__attribute__((weak)) int32_t display_range() { return g_range; }
__attribute__((weak)) void set_display_window(int32_t background, int32_t range) {
  g_background = background;
  g_range = range;
}
__attribute__((weak)) void set_display_palette(const uint8_t*) {}
__attribute__((weak)) bool camera_mode_pixel_size(int, int, double&, double&) { return false; }
__attribute__((weak)) void status_message(const std::string&) {}
__attribute__((weak)) void refresh_status_panel() {}

}  // namespace tarvek
