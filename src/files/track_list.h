// Track lists ("*.TRK"): the whole-pixel shifts of every snapshot of a Track
// and Accumulate run, so that the raw frames can be combined again later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

inline constexpr int kTrackListMax = 64;

struct TrackShift {
  int x = 0, y = 0;
  bool operator==(const TrackShift&) const = default;
};

struct TrackList {
  int camera = 0;            // the camera model (writing) / header camera code (as read)
  int32_t snapshot_time = 0; // hundredths of a second
  double temperature = 0.0;  // degrees C
  int height = 0, width = 0;
  int32_t offset = 0;        // pedestal of the run
  std::vector<TrackShift> shifts;  // one per snapshot, 1 to 64
};

// The file's text, each line ended by carriage return and line feed. An
// empty text for a camera model without a written name.
std::string track_list_text(const TrackList& list);

// Reading: the list, or how far it got.
struct TrackListRead {
  bool ok = false;
  bool unreadable = false;  // could not be opened, or a disk error
  int parameters = 0;       // parameters read before the fault (the "missing parameter")
  TrackList list;
};
TrackListRead parse_track_list(const std::string& text);
TrackListRead read_track_list(const std::string& dos_path);
// Tells the user why a list could not be read.
void report_track_list_error(const std::string& dos_path, const TrackListRead& r);

// Saves a track list: with ask, through the file name dialog offering name up
// to its first "." ("TRAKLIST" without one); without, as the image path +
// name. With announce, the progress and the outcome go to the user. True
// when the file was written.
bool save_track_list(const TrackList& list, const std::string& name, bool ask, bool announce);

}  // namespace tarvek
