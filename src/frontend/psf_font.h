// The PC's 8-pixel-wide text font, read at run time from a PSF1 console font
// (gzip-compressed or plain) and arranged in code-page-437 order.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace frontend {

constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

struct PsfFont {
  int height = 0;  // pixel rows per glyph; every glyph is 8 pixels wide
  // One byte per pixel row (bit 7 = leftmost pixel) for each code-page-437 byte.
  std::array<std::vector<uint8_t>, 256> glyphs;
  bool row_bits(uint8_t ch, int row, uint8_t& bits) const;
};

// Parses PSF1 bytes. With a Unicode table the glyph for each code-page-437
// byte is the one listed for its Unicode character (fonts need not be stored
// in code-page order); without one, glyph n stands for byte n.
bool parse_psf1(const std::vector<uint8_t>& data, PsfFont& font, std::string& error);

// Reads a PSF1 file, gunzipping it when it is compressed.
bool load_psf(const std::string& path, PsfFont& font, std::string& error);

}  // namespace frontend
