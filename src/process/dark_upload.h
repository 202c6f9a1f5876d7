// Upload Dark Frame: a dark frame saved on disk sent row by row into the
// camera's dark frame memory, where the camera then subtracts it from light
// frames as if it had taken the dark itself.
#pragma once

namespace tarvek {

// Where a file's rows go in the camera's frame, and how.
struct DarkPlacement {
  int row_offset = 0;
  int column_offset = 0;
  bool split_rows = false;  // each file row becomes two camera rows
  bool fits = true;
};
// For camera model `type` (0, 1, 2: the first three models) in a readout mode
// of mode_width x mode_height, a file of height x width.
DarkPlacement dark_placement(int type, int readout_mode, int mode_width, int mode_height, int height, int width);

void upload_dark_frame();

}  // namespace tarvek
