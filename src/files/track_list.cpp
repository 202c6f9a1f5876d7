#include "files/track_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_error.h"
#include "files/header_block.h"
#include "pc/dosfs.h"

namespace tarvek {

namespace {

constexpr int kFirstLineLength = 80;

// Reads up to the end of the line (the line end is consumed).
void skip_line(FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
  }
}

// A line "Name =%d": the name must open the line; blanks before the number
// are skipped.
bool scan_value(FILE* f, const char* format, long& value) {
  char line[128];
  if (!std::fgets(line, sizeof line, f)) return false;
  return std::sscanf(line, format, &value) == 1;
}

// "%d,%d" with blanks around the numbers; the comma follows the first number.
bool scan_pair(FILE* f, int& x, int& y) { return std::fscanf(f, " %d, %d", &x, &y) == 2; }

}  // namespace

bool read_track_list(const std::string& path, TrackList& list) {
  begin_file_operation();
  list = TrackList{};
  FILE* f = pc::dos_fopen(path, "r");
  if (!f) {
    note_library_error(errno);
    report_file_error("The track list \"" + path + "\" could not be read.", false);
    return false;
  }
  int p = 0;
  bool ok = false;
  do {
    char first[kFirstLineLength + 1] = {};
    if (!std::fgets(first, sizeof first, f)) break;
    // The line as identify reads a header's first line: without its line end
    // (lists written on DOS end their lines with a carriage return too).
    size_t length = std::strcspn(first, "\r\n");
    HeaderBlock block{};
    std::memcpy(block.data(), first, length);
    const FileIdentity id = identify(block, 0);
    if (id.kind != FileKind::TrackList) break;
    list.camera = id.camera;
    p = 1;
    if (!std::strchr(first, '\n')) skip_line(f);
    skip_line(f);
    long v = 0;
    if (!scan_value(f, "Snapshots =%ld", v) || v > kMaxTrackSnapshots || v < 1) break;
    list.count = static_cast<int>(v);
    p = 2;
    skip_line(f);
    skip_line(f);
    if (!scan_value(f, "Height =%ld", v)) break;
    list.height = static_cast<int>(v);
    p = 3;
    if (!scan_value(f, "Width =%ld", v)) break;
    list.width = static_cast<int>(v);
    p = 4;
    if (!scan_value(f, "Offset =%ld", v)) break;
    list.offset = static_cast<int32_t>(v);
    p = 5;
    for (int i = 0; i < list.count; ++i) {
      if (!scan_pair(f, list.x[i], list.y[i])) break;
      p += 2;
    }
    ok = p == 5 + 2 * list.count;
  } while (false);
  const bool disk_error = disk_error_signalled() || std::ferror(f);
  std::fclose(f);
  if (ok && !disk_error) return true;
  if (disk_error) report_file_error("The track list \"" + path + "\" could not be read.", false);
  else
    show_alert("The selected track list doesn't have the correct format to be read.  Missing parameter " +
               std::to_string(p) + ".");
  return false;
}

}  // namespace tarvek
