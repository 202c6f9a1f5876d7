// Track lists ("*.TRK"): the per-snapshot offsets of a Track and Accumulate
// run, read back so that a matching image can be combined over them.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

constexpr int kMaxTrackSnapshots = 64;

struct TrackList {
  int camera = 0;  // header camera code
  int count = 0;   // 1 .. 64
  int height = 0;
  int width = 0;
  int32_t offset = 0;
  int x[kMaxTrackSnapshots] = {};
  int y[kMaxTrackSnapshots] = {};
};

// Reads the list at path; on failure the user has been told ("could not be
// read" or the missing parameter) and the result is false.
bool read_track_list(const std::string& path, TrackList& list);

}  // namespace tarvek
