// The track report: "track.dat" turned into a tab-separated text report with
// the error statistics of the run, and a mosaic of every logged track box
// that becomes the image in memory.
#pragma once
#include <string>

namespace tarvek {

// Tiles of the mosaic for n samples of h x w boxes.
struct MosaicLayout {
  int columns = 0, rows = 0;  // tiles
  int height = 0, width = 0;  // pixels
};
MosaicLayout mosaic_layout(int samples, int box_height, int box_width);

// Writes the report of the log at log_path to report_path and builds the
// mosaic. The user is told what happened; true when the report was written.
bool convert_track_log(const std::string& log_path, const std::string& report_path);

// The command: the unsaved-image question, the file name dialog, then the
// conversion of "track.dat" in the working directory.
void save_track_report();

}  // namespace tarvek
