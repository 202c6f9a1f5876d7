/*
 * Turns a track list into its text form and back, and reads and saves it as a file.
 * track_list_text writes a first line naming the camera model, seven "Name = value" lines, one "x,
 * y" line per shift and "End". parse_track_list reads the same lines by position and counts in
 * parameters each value it manages to read, so report_track_list_error can tell how far a damaged
 * file got. read_track_list and save_track_list wrap these with the file operations and disk error
 * checks, and a list that failed to parse is cleared before it is returned.
 */
#include "files/track_list.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/program.h"
#include "core/settings.h"
#include "files/export_options.h"
#include "files/file_error.h"
#include "files/file_name_dialog.h"
#include "files/file_listing.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Names written on a track list's first line, by camera model.
constexpr const char* kModelNames[] = {"QM-1X", "QM-2",   "QM-3",  "QM-X", "QM-4",  "QM-5", "QM-2C",
                                       "QM-R",  "QM-420", "QM-K",  "QM-6", "QMV",   "QM-7", "QM-8K"};
constexpr size_t kFirstLineMax = 80;

// Lines of a text file, carriage returns dropped.
std::vector<std::string> lines_of(const std::string& text) {
  // A last line without a line feed is kept, but a trailing line feed adds no empty line, so "a",
  // CR, LF, "b" gives the same two lines with or without a final CR LF.
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}


}  // namespace

std::string track_list_text(const TrackList& l) {
  if (l.camera < 0 || l.camera >= static_cast<int>(std::size(kModelNames))) return "";
  std::string t = format("%s Track List\r\n", kModelNames[l.camera]);
  t += "Version = 1\r\n";
  t += format("Snapshots = %d\r\n", static_cast<int>(l.shifts.size()));
  t += format("Snapshot_time = %6.2lf\r\n", l.snapshot_time / 100.0);
  t += format("Temperature = %6.2lf\r\n", l.temperature);
  t += format("Height = %d\r\n", l.height);
  t += format("Width = %d\r\n", l.width);
  t += format("Offset = %ld\r\n", static_cast<long>(l.offset));
  for (const TrackShift& s : l.shifts) t += format("%d, %d\r\n", s.x, s.y);
  t += "End\r\n";
  return t;
}

TrackListRead parse_track_list(const std::string& text) {
  TrackListRead r;
  std::vector<std::string> lines = lines_of(text);
  auto line = [&](size_t i) -> const char* { return i < lines.size() ? lines[i].c_str() : ""; };
  // Line 1 is recognised as a header's first line would be.
  HeaderBlock block{};
  std::string first = std::string(line(0)).substr(0, kFirstLineMax) + "\n";
  std::copy(first.begin(), first.end(), block.begin());
  // Only a first line identified as a track list goes on; the list's camera is the code that
  // identification returns.
  FileIdentity id = identify(block, static_cast<uint32_t>(text.size()));
  if (id.kind != FileKind::TrackList) return r;
  r.list.camera = id.camera;
  // parameters starts at 1 for the first line; the second line, the version, is never read.
  r.parameters = 1;
  int count = 0;
  if (std::sscanf(line(2), " Snapshots =%d", &count) != 1 || count > kTrackListMax || count < 1) return r;
  r.parameters = 2;
  double seconds = 0.0;
  // Rounded to hundredths: 2.50 gives 250.5, cut to 250. Snapshot_time and Temperature are
  // optional; a failed read keeps the default and adds no parameter.
  if (std::sscanf(line(3), " Snapshot_time =%lf", &seconds) == 1) r.list.snapshot_time = static_cast<int32_t>(seconds * 100.0 + 0.5);
  std::sscanf(line(4), " Temperature =%lf", &r.list.temperature);
  if (std::sscanf(line(5), " Height =%d", &r.list.height) != 1) return r;
  r.parameters = 3;
  if (std::sscanf(line(6), " Width =%d", &r.list.width) != 1) return r;
  r.parameters = 4;
  long offset = 0;
  if (std::sscanf(line(7), " Offset =%ld", &offset) != 1) return r;
  r.list.offset = static_cast<int32_t>(offset);
  r.parameters = 5;
  for (int i = 0; i < count; ++i) {
    TrackShift s;
    // n is the number of values read, so a line holding only an x still counts 1: with three
    // shifts and "4" alone on the second shift line, parameters ends at 5 + 2 + 1 = 8.
    int n = std::sscanf(line(8 + static_cast<size_t>(i)), "%d,%d", &s.x, &s.y);
    r.parameters += std::max(n, 0);
    if (n != 2) return r;
    r.list.shifts.push_back(s);
  }
  // Only a full read reaches 5 + 2 × count, e.g. 11 for three shifts; the End line is not checked.
  r.ok = r.parameters == 5 + 2 * count;
  return r;
}

TrackListRead read_track_list(const std::string& dos_path) {
  begin_file_operation();
  TrackListRead r;
  FILE* f = pc::dos_fopen(dos_path, "rb");
  if (!f) {
    note_library_error(errno);
    r.unreadable = true;
    return r;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // A read error, or a disk error flagged during the operation, marks the list unreadable before
  // any parsing.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || disk_error_signalled()) {
    r.unreadable = true;
    return r;
  }
  r = parse_track_list(text);
  if (!r.ok) r.list = TrackList{};  // nothing of a damaged list is kept
  return r;
}

void report_track_list_error(const std::string& dos_path, const TrackListRead& r) {
  if (r.unreadable) {
    report_file_error("The track list \"" + dos_path + "\" could not be read.", false);
  } else {
    show_alert(format("The selected track list doesn't have the correct format to be read.  Missing parameter %d.",
                      r.parameters));
  }
}

bool save_track_list(const TrackList& list, const std::string& name, bool ask, bool announce) {
  std::string path;
  if (ask) {
    std::string offered = name.empty() ? "TRAKLIST" : name.substr(0, name.find('.'));
    if (!ask_file_name("Save Track List", offered, 8, ".TRK", path)) return false;
  } else {
    path = image_path() + name;
  }
  if (announce) log_message("Saving track list...");
  begin_file_operation();
  const std::string text = track_list_text(list);
  // An empty text, for a camera without a written name, opens no file and notes no library error,
  // but still fails the save.
  FILE* f = text.empty() ? nullptr : pc::dos_fopen(path, "wb");
  bool ok = f != nullptr;
  if (!f && !text.empty()) note_library_error(errno);
  if (f) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!ok) note_library_error(errno);
    // fclose runs even after a failed write, and its own failure also fails the save.
    ok = std::fclose(f) == 0 && ok;
  }
  ok = ok && !disk_error_signalled();
  if (!ok) {
    if (announce) report_file_error("An Error occurred while Saving \"" + path + "\".", true);
    return false;
  }
  if (announce) log_message("Track list saved OK.");
  return true;
}

}  // namespace tarvek
