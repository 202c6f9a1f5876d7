// The message boxes: AlertBox, the two InfoBoxes, QuestionBox, ProgressBox,
// the cover/uncover prompt and the plain waits for a key.
#pragma once
#include <string>


namespace tarvek {

// AlertBox: alert(text), declared with the start-up entry points.
// The top row of the AlertBox (3 by default).
void set_alert_top(int row);

// InfoBox: box 0 opens at row 3, box 1 (the second, used while the first is open) at row 5.
void info_open(const std::string& text, int width, bool show_abort, int height, int box = 0);
// Writes lines (split at "\n") at (left + col, top + row); highlighted in the screen colours.
void info_text(const std::string& text, int col, int row, bool highlighted, int box = 0);
// Unless immediate, keeps a box that opened less than a second ago on screen for the rest of it.
void info_close(bool immediate, int box = 0);
bool info_is_open(int box = 0);

// QuestionBox results.
constexpr int kAnswerYes = 0;
constexpr int kAnswerNo = 1;
constexpr int kAnswerEsc = 2;
// The box is titled "Question?" unless a caller gives its own title.
int question(const std::string& line1, const std::string& line2, const std::string& label, bool default_yes,
             const std::string& title = "Question?");

// ProgressBox.
void progress_open(const std::string& text);
void progress_update(long done, long total);
void progress_text(const std::string& text);
void progress_close();
int progress_cells();  // cells of the bar now filled
// Fills the bar over the given time; -1 after Esc, else 0.
int timed_progress(double seconds, bool reuse_box);


// Waits for a key or a click; 1 when the key was Esc.
int wait_key();


// "Free space: 1,234,567K" for a number of kilobytes.
std::string free_space_text(long kilobytes);

// An AlertBox with the text, waiting for a key or a click.
void alert(const std::string& text);

}  // namespace tarvek
