// The track log of a guiding run: a line per sample in the message log and,
// with "Log_tracking" on, every sample with its track box pixels in
// "track.dat".
#pragma once
#include <string>

namespace tarvek {

// Creates "track.dat" when logging is on. When the file cannot be created or
// written, guiding goes on without it and the user is told once.
void open_track_log();
// After a successful sample's correction: the panel line and the record;
// box_block holds the box pixels.
void log_sample(int box_block);
void close_track_log();
// Whether the file is being written.
bool track_log_open();

}  // namespace tarvek
