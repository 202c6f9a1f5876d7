/*
 * Keeps an image's modification history, a string of one-character codes in the header where "0"
 * means none. It appends codes and names them through a table offset from '@', and it lays out the
 * names five to a line for the modifications window, sized from the history's length.
 */
#include "process/history.h"

#include <cstring>

namespace tarvek {

namespace {
constexpr const char* kNames[kModificationCodeCount] = {
    "Previous???", "Co-Add",     "Scale",      "Crop",       "DarkSubtract", "Kill Cool",   "Flat Field",
    "Smooth",      "Sharpen 2",  "Pseudo Flat", "Quantize",  "Kill Warm",    "H-Flip",      "V-Flip",
    "Zoom",        "More...",    "Log Scale",  "Combine",    "AutoDark",     "Replicate",   "Clip",
    "Compress",    "Merge-2",    "Merge-3",    "Translate",  "Invert",       "Sharpen 1",   "Uncompress",
    "Modernize",   "Resample",   "Average",    "+-Constant", "*/Constant",   "Enlarge",     "Reduce",
    "Column",      "AdaptSub",   "Pseudo 3-D", "AutoDarkHPR", "HPRSub",      "Deconvolve",  "Median Fltr"};
}  // namespace

const char* modification_name(char c) {
  auto u = static_cast<unsigned char>(c);
  // Characters below the table, and DEL, are named "External"; those past its last entry are named
  // "Future VARN".
  if (u < '@' || u == 127) return "External";
  if (u > '@' + kModificationCodeCount - 1) return "Future VARN";
  return kNames[u - '@'];
}

void add_history(ImageHeader& h, ModificationCode code) {
  size_t n = std::strcmp(h.history, "0") == 0 ? 0 : strnlen(h.history, kHistoryLength);
  if (n >= kHistoryLength) return;
  // The last free slot always gets the More code instead of the one asked for, so a full history
  // ends in "More..."; after that, nothing more is added.
  h.history[n] = n == kHistoryLength - 1 ? modification_char(ModificationCode::More) : modification_char(code);
  h.history[n + 1] = 0;
}

void update_history_for_eight_bit(ImageHeader& h) {
  // Runs only once per header: the Modernize code it appends marks the rewrite as done. Each
  // character is shifted at most one step (S to T, T to U, U to X), because only one branch
  // applies per character.
  if (std::strchr(h.history, modification_char(ModificationCode::Modernize))) return;
  for (char* p = h.history; *p; ++p) {
    if (*p == 'S') *p = 'T';
    else if (*p == 'T') *p = 'U';
    else if (*p == 'U') *p = 'X';
  }
  add_history(h, ModificationCode::Modernize);
}

}  // namespace tarvek

#include "core/image_buffer.h"
#include "process/statistics_screen.h"

namespace tarvek {

namespace {
constexpr int kWindowTextColumn = 2;  // where the window's text starts
}

std::string modifications_text(const std::string& image_name, const char* history) {
  std::string t = "The following modifications were made to \"" + image_name + "\":\n";
  // The title is followed by a rule of 64 copies of one character.
  for (int i = 0; i < 64; ++i) t += '\xC4';
  auto place = [](std::string& line, int column, const std::string& text) {
    // Columns count from the window's text start, so column 29 means padding the line to 27
    // characters before the text.
    size_t at = static_cast<size_t>(column - kWindowTextColumn);
    if (line.size() < at) line.resize(at, ' ');
    line += text;
  };
  std::string line;
  if (std::strcmp(history, "0") == 0) {
    place(line, 29, "--- None ---");
    return t + "\n" + line;
  }
  size_t n = strnlen(history, kHistoryLength);
  for (size_t i = 0; i < n; ++i) {
    if (i % 5 == 0 && i) {
      t += "\n" + line;
      line.clear();
    }
    // Five names per line, at columns 3, 16, 29, 42 and 55; the eighth code (i=7) goes on the
    // second line at column 29.
    place(line, 3 + 13 * static_cast<int>(i % 5), modification_name(history[i]));
  }
  return t + "\n" + line;
}

void show_modifications() {
  const ImageHeader& h = image_header();
  size_t n = std::strcmp(h.history, "0") == 0 ? 0 : strnlen(h.history, kHistoryLength);
  const ImageState& st = image_state();
  std::string name = st.image_untitled || st.image_name.empty() ? "Untitled" : st.image_name;
  // The window is 68 wide, with one line per five codes plus 3; 7 codes give 2 + 3 = 5 lines.
  show_text_window(68, static_cast<int>((n + 4) / 5 + 3), modifications_text(name, h.history));
}

}  // namespace tarvek
