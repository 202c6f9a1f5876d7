// What the toolkit shows or does on behalf of modules it cannot own: the
// camera's state for the status panel, the display's colour tables, the
// filter wheel and telescope cover, file deletion and file information. The
// owning module fills in its entries when it starts; an empty entry means the
// module has nothing to offer yet, and the toolkit behaves as with no camera.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "ui/file_entry.h"

namespace tarvek {

// The camera as the status panel's second line, the menus and Exit see it,
// gathered from the camera, link and settings modules.
struct CameraStatus {
  bool link_up = false;
  bool identified = false;      // a camera model is known
  std::string model_name;       // "QM-4"
  int model_code = -1;          // camera type code
  bool has_tracking_ccd = false;
  bool tracking_active = false;
  int resolution_mode = 0;      // index into the resolution names
  bool reuse_darks = false;
  bool has_vane = false;
  std::string filter_name;      // "Unknown", "None" or the selected filter's name
  bool has_filter_query = false;   // camera reports built-in filter hardware
  bool builtin_wheel = false;      // a built-in five-position wheel
};

// The data buffer line's parts that other modules own.
struct ImageStatus {
  std::string camera_name;            // camera name of the image header
  bool colour_tables[4] = {false, false, false, false};  // slots E, M, V, X
};

// What file information found for a chooser entry.
enum class FileInfoResult { Shown, QM1Image, OldQM3Image, Spectroscopy, Unreadable };

struct ToolkitHooks {
  // Adds what the filter wheel module knows (vane, built-in wheel) to the camera status.
  std::function<void(CameraStatus&)> filter_status;
  std::function<ImageStatus()> image_status;
  std::function<void()> regulation_off;  // Exit's "Shut down" answer
  // Cover prompt: a wheel with a dark position replaces the prompt.
  std::function<bool()> wheel_has_dark_position;
  std::function<int(bool uncover)> wheel_cover;
  std::function<void(bool covered)> set_telescope_covered;
  // The two prompt lines of a graphics screen; empty texts blank them.
  std::function<void(const std::string&, const std::string&)> graphics_prompt;
  // File chooser: deletion of path + name (true on success) and file information.
  std::function<bool(const std::string& file)> delete_file;
  std::function<FileInfoResult(const std::string& file, const FileEntry& entry)> file_info;
};

ToolkitHooks& toolkit_hooks();

// The camera status now.
CameraStatus current_camera_status();

}  // namespace tarvek
