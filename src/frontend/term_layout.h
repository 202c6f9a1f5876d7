// Where the 80 x 25 PC screen goes in a terminal of any size: in the middle
// of a larger one; a smaller one gets a message instead of a clipped screen.
#pragma once
#include <string>
#include <vector>

namespace frontend {

// True when the whole text screen fits into cols x rows.
bool text_screen_fits(int cols, int rows);
// The first column (or row) of the screen centred in `have` cells.
int centred_origin(int have, int need);
// The message shown when it does not fit, wrapped into lines of at most cols
// characters (at blanks where it can).
std::vector<std::string> size_message(int cols, int rows);

}  // namespace frontend
