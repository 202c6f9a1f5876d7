// The processing history of an image: one character per processing step in
// the header's history string ("0" when the image is unprocessed), and the
// names of the codes for the "Modifications..." screen.
#pragma once
#include <string>

#include "core/image_header.h"

namespace tarvek {

enum class ModificationCode : int {
  Previous = 0, CoAdd, Scale, Crop, DarkSubtract, KillCool, FlatField, Smooth, Sharpen2, PseudoFlat,
  Quantize, KillWarm, HFlip, VFlip, Zoom, More, LogScale, Combine, AutoDark, Replicate,
  Clip, Compress, Merge2, Merge3, Translate, Invert, Sharpen1, Uncompress, Modernize, Resample,
  Average, PlusMinusConstant, TimesDivideConstant, Enlarge, Reduce, Column, AdaptSub, Pseudo3D, AutoDarkHpr, HprSub,
  Deconvolve, MedianFilter,
};
constexpr int kModificationCodeCount = 42;
constexpr size_t kHistoryLength = 40;

inline char modification_char(ModificationCode c) { return static_cast<char>('@' + static_cast<int>(c)); }
// The name of a history character ("Co-Add", "External", "Future VARN").
const char* modification_name(char c);

void add_history(ImageHeader& header, ModificationCode code);
inline void add_history(ModificationCode code) { add_history(image_header(), code); }
// After loading an 8-bit file: renumbers the old codes once and adds "Modernize".
void update_history_for_eight_bit(ImageHeader& header);


}  // namespace tarvek
