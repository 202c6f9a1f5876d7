/*
 * Turns history characters into the names shown on screen, and appends or renumbers codes in a
 * header's history string. Each code is stored as '@' plus its enum index.
 */
#include "core/history.h"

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
  // Characters below '@', and DEL, belong to no code. For example, 'A' is index 1, which is
  // "Co-Add".
  if (u < '@' || u == 127) return "External";
  if (u > '@' + kModificationCodeCount - 1) return "Future VARN";
  return kNames[u - '@'];
}

void add_history(ImageHeader& h, ModificationCode code) {
  // A history of "0" counts as empty, so the first code written replaces the "0".
  size_t n = std::strcmp(h.history, "0") == 0 ? 0 : strnlen(h.history, kHistoryLength);
  if (n >= kHistoryLength) return;
  // The last free slot gets the More code instead, so a full history shows that steps went
  // unrecorded.
  h.history[n] = n == kHistoryLength - 1 ? modification_char(ModificationCode::More) : modification_char(code);
  h.history[n + 1] = 0;
}

void update_history_for_eight_bit(ImageHeader& h) {
  // A history that already holds the Modernize code has been renumbered, so this runs once per
  // image.
  if (std::strchr(h.history, modification_char(ModificationCode::Modernize))) return;
  for (char* p = h.history; *p; ++p) {
    if (*p == 'S') *p = 'T';
    else if (*p == 'T') *p = 'U';
    else if (*p == 'U') *p = 'X';
  }
  add_history(h, ModificationCode::Modernize);
}

}  // namespace tarvek
