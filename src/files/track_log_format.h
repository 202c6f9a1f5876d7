// The track log file "track.dat": a native header block of the track log
// kind, then for every logged sample a 76-byte record followed by the track
// box pixels. Little-endian, no padding.
#pragma once
#include <array>
#include <cstdint>

namespace tarvek {

inline constexpr const char* kTrackLogName = "track.dat";
inline constexpr int kTrackLogRecordSize = 76;

struct TrackLogRecord {
  int16_t sample = 0;
  double seconds = 0.0;
  int16_t box_top = 0, box_left = 0;
  int16_t ao_x = 2048, ao_y = 2048;
  double star_x = 0.0, star_y = 0.0;
  double err_x = 0.0, err_y = 0.0;
  double move_x = 0.0, move_y = 0.0;
  int16_t relay_x = -1, relay_y = -1;
  uint32_t brightness = 0;
  int16_t threshold = 0;
  bool operator==(const TrackLogRecord&) const = default;
};

using TrackLogBytes = std::array<uint8_t, kTrackLogRecordSize>;
TrackLogBytes encode_track_log_record(const TrackLogRecord& r);
TrackLogRecord decode_track_log_record(const TrackLogBytes& b);

}  // namespace tarvek
