// Colour table files ("*.TBL"): a palette for one family of graphics
// adapters, read as a whole or not at all.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

enum class ColourFamily : int { Unknown = -1, Ega = 0, Mcga = 1, Vga = 2, Xvga = 3 };

struct ColourTableFile {
  ColourFamily family = ColourFamily::Unknown;
  int count = 0;
  uint8_t rgb[256][3] = {};  // EGA tables hold a palette register value in the first byte
};

// "EGA", "MCGA", "VGA", "XVGA".
const char* colour_family_name(ColourFamily f);

// Parses the file's bytes. On failure the result's family is the family the
// file named (Unknown when it named none) and ok is false.
struct ColourTableRead {
  bool ok = false;
  bool unreadable = false;
  ColourTableFile table;
};
ColourTableRead parse_colour_table(const std::string& bytes);
ColourTableRead read_colour_table(const std::string& dos_path);

}  // namespace tarvek
