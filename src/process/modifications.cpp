// The Modifications screen: the image's history as a list of names.
#include "process/modifications.h"

#include <cstring>

#include "core/history.h"
#include "core/image_buffer.h"
#include "process/statistics_screen.h"

namespace tarvek {

namespace {
// Window columns count from kWindowTextColumn, so `place` subtracts it to get an offset in the
// line. Column 29 puts "--- None ---" at offset 27, with spaces padding a shorter line.
constexpr int kWindowTextColumn = 2;  // where the window's text starts
}

std::string modifications_text(const std::string& image_name, const char* history) {
  std::string t = "The following modifications were made to \"" + image_name + "\":\n";
  for (int i = 0; i < 64; ++i) t += '\xC4';
  auto place = [](std::string& line, int column, const std::string& text) {
    size_t at = static_cast<size_t>(column - kWindowTextColumn);
    if (line.size() < at) line.resize(at, ' ');
    line += text;
  };
  std::string line;
  if (std::strcmp(history, "0") == 0) {
    place(line, 29, "--- None ---");
    return t + "\n" + line;
  }
  // A history of "0" means no changes. Otherwise each character is one modification code, read up
  // to kHistoryLength. Five names go on a line, 13 columns apart from column 3, so the sixth code
  // (i = 5) starts a new line.
  size_t n = strnlen(history, kHistoryLength);
  for (size_t i = 0; i < n; ++i) {
    if (i % 5 == 0 && i) {
      t += "\n" + line;
      line.clear();
    }
    place(line, 3 + 13 * static_cast<int>(i % 5), modification_name(history[i]));
  }
  return t + "\n" + line;
}

void show_modifications() {
  const ImageHeader& h = image_header();
  size_t n = std::strcmp(h.history, "0") == 0 ? 0 : strnlen(h.history, kHistoryLength);
  const ImageState& st = image_state();
  std::string name = st.image_untitled || st.image_name.empty() ? "Untitled" : st.image_name;
  // Height is one line per five codes, rounded up, plus three. For example, 7 codes give 2 + 3 = 5
  // and no codes give 3.
  show_text_window(68, static_cast<int>((n + 4) / 5 + 3), modifications_text(name, h.history));
}

}  // namespace tarvek
