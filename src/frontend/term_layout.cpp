/*
 * Places the 80 x 25 text screen in a terminal: a fit test, a centring offset, and the too-small
 * message wrapped to the terminal's width.
 */
#include "frontend/term_layout.h"

#include <algorithm>

#include "pc/text_screen.h"

namespace frontend {

bool text_screen_fits(int cols, int rows) { return cols >= pc::TextScreen::kCols && rows >= pc::TextScreen::kRows; }

// A terminal narrower than the screen gives 0, never a negative start: have 100, need 80 gives 10.
int centred_origin(int have, int need) { return std::max(0, (have - need) / 2); }

std::vector<std::string> size_message(int cols, int rows) {
  const std::string lines[] = {
      "TARVEK needs a terminal of at least " + std::to_string(pc::TextScreen::kCols) + " x " +
          std::to_string(pc::TextScreen::kRows) + " characters.",
      "This one has " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
      "Please make it larger.",
  };
  std::vector<std::string> out;
  // With a width of 0 each cut would take nothing and the loop would never end.
  auto width = static_cast<size_t>(std::max(1, cols));
  for (const std::string& line : lines) {
    std::string rest = line;
    while (rest.size() > width) {
      // The cut is the last blank at or before width, which is dropped; none, or one at 0, cuts
      // hard at width. Width 10: "Please make it larger." gives "Please", then "make it", then
      // "larger.".
      size_t cut = rest.rfind(' ', width);
      bool at_blank = cut != std::string::npos && cut > 0;
      if (!at_blank) cut = width;
      out.push_back(rest.substr(0, cut));
      rest = rest.substr(at_blank ? cut + 1 : cut);
    }
    out.push_back(rest);
  }
  return out;
}

}  // namespace frontend
