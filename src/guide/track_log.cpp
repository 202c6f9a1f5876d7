/*
 * Keeps the track log of a guiding run in one file-local record. open_track_log resets the record
 * and creates the file when the setting asks for it, log_sample runs once per sample, and
 * close_track_log closes the file. Each sample prints a panel line, with lines at least 10 ticks
 * apart. While the file is open, each sample also appends a header block (first sample only), a
 * fixed record and the track box pixels. A failed write closes the file and reports it once; after
 * that, later samples only print panel lines.
 */
#include "guide/track_log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/header_block.h"
#include "files/track_log_format.h"
#include "guide/guide_state.h"
#include "guide/relays.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Panel lines are at least this many ticks apart.
constexpr uint32_t kPanelLineTicks = 9;

// The state of the current run. open_track_log replaces it wholesale, so started and
// header_written begin false for every new run.
struct TrackLog {
  FILE* file = nullptr;
  bool header_written = false;
  bool started = false;
  // The sample tick of the last panel line printed.
  uint32_t printed_ticks = 0;
};
TrackLog g_log;

// Clearing the handle makes track_log_open false and stops later log_sample calls at the file
// check, so the message is shown once per run.
void give_up(const char* text) {
  if (g_log.file) std::fclose(g_log.file);
  g_log.file = nullptr;
  log_message(text);
}

// Each block is flushed as soon as it is written, so the file holds every complete record written
// so far. A short write or a failed flush ends file logging. Returns false both with no file and
// on failure.
bool write_all(const void* data, size_t n) {
  if (!g_log.file) return false;
  if (std::fwrite(data, 1, n, g_log.file) != n || std::fflush(g_log.file) != 0) {
    give_up("The track log could not be written; guiding goes on without it.");
    return false;
  }
  return true;
}

}  // namespace

bool track_log_open() { return g_log.file != nullptr; }

void open_track_log() {
  // Closing first lets a second open start a new file without keeping the old handle.
  close_track_log();
  g_log = TrackLog{};
  // With the setting off, no file is made and only panel lines are printed.
  if (!settings().Log_tracking) return;
  g_log.file = pc::dos_fopen(kTrackLogName, "wb");
  if (!g_log.file) log_message("The track log \"track.dat\" could not be created; guiding goes on without it.");
}

void log_sample(int box_block) {
  const GuideState& g = guide_state();
  const double seconds = (g.sample_ticks - g.start_ticks) / pc::kTicksPerSecond;
  // The first sample opens the panel's table and prints its line; later
  // ones print when the last line is more than 9 ticks old.
  if (!g_log.started) {
    log_message("Img #    Time  X Err  Y Err");
    g_log.started = true;
    // Backdated by 10 ticks so the first sample passes the check below: sample_ticks 500 gives
    // printed_ticks 490, and 500 - 490 = 10 > 9.
    g_log.printed_ticks = g.sample_ticks - kPanelLineTicks - 1;
  }
  if (g.sample_ticks - g_log.printed_ticks > kPanelLineTicks) {
    log_message(format("%5d %7.2lf %+6.2lf %+6.2lf", g.sample, seconds, g.err_x, g.err_y));
    g_log.printed_ticks = g.sample_ticks;
  }
  // With the setting off or after a failed write, only the panel line is produced.
  if (!g_log.file) return;
  // The header describes the box: a copy of the image header with the box's height and width. The
  // relay note is written into the shared image header itself before the copy is made.
  if (!g_log.header_written) {
    ImageHeader& h = image_header();
    set_text(h.note, format("Relays active: %s", std::string(active_dirs_name(settings().Active_dirs)).c_str()).c_str());
    ImageHeader box = h;
    box.height = g.box_height;
    box.width = g.box_width;
    HeaderBlock block{};
    compose_header_from(box, FileKind::TrackLog, settings().Contrast_background, settings().Contrast_range, block);
    // On failure the file is already closed, so the early return simply skips the record.
    if (!write_all(block.data(), block.size())) return;
    g_log.header_written = true;
  }
  TrackLogRecord r;
  r.sample = g.sample;
  r.seconds = seconds;
  r.box_top = g.box_top;
  r.box_left = g.box_left;
  r.ao_x = ao_output().x;
  r.ao_y = ao_output().y;
  r.star_x = g.star_x;
  r.star_y = g.star_y;
  r.err_x = g.err_x;
  r.err_y = g.err_y;
  // A correction that fired no relay is logged as a zero move.
  r.move_x = g.relay_x == kNoRelay ? 0.0 : g.move_x;
  r.move_y = g.relay_y == kNoRelay ? 0.0 : g.move_y;
  r.relay_x = static_cast<int16_t>(g.relay_x);
  r.relay_y = static_cast<int16_t>(g.relay_y);
  r.brightness = g.bright;
  r.threshold = static_cast<int16_t>(g.threshold);
  TrackLogBytes bytes = encode_track_log_record(r);
  if (!write_all(bytes.data(), bytes.size())) return;
  // The box rows, top row first, each as little-endian words.
  std::vector<uint16_t> row(static_cast<size_t>(g.box_width));
  std::vector<uint8_t> out(row.size() * 2);
  for (int i = 0; i < g.box_height; ++i) {
    // A row that cannot be read is written as zeros, so every record keeps box_height × box_width
    // words.
    if (get_pixels(box_block, i, 0, g.box_width, row.data()) != 0) std::fill(row.begin(), row.end(), uint16_t{0});
    for (size_t j = 0; j < row.size(); ++j) {
      // Low byte first.
      out[2 * j] = static_cast<uint8_t>(row[j] & 0xFF);
      out[2 * j + 1] = static_cast<uint8_t>(row[j] >> 8);
    }
    if (!write_all(out.data(), out.size())) return;
  }
}

void close_track_log() {
  if (g_log.file) std::fclose(g_log.file);
  g_log.file = nullptr;
}

}  // namespace tarvek
