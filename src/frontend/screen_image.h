// The PC screen as files: the text screen as UTF-8 lines, any picture as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/text_screen.h"

namespace frontend {

// The 25 rows as UTF-8 text, one line each, every line ended by '\n'.
std::string screen_text(const pc::TextScreen::Cells& cells);

// Encodes width x height pixels of 0xAARRGGBB as an RGB PNG into out.
bool encode_png(int width, int height, const std::vector<uint32_t>& pixels, std::string& out);
// The same for a picture sent rather than kept: with a palette where it has
// at most 256 colours (every PC screen), compressed at the fastest setting.
bool encode_png_quick(int width, int height, const std::vector<uint32_t>& pixels, std::string& out);
// Writes width x height pixels of 0xAARRGGBB as an RGB PNG. False with the
// reason on failure.
bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
               std::string& error);

// DIR/NAME.txt from the text screen and, while a graphics screen is up,
// DIR/NAME.png from the picture.
bool dump_screen(const std::string& dir, const std::string& name, std::string& error);

}  // namespace frontend
