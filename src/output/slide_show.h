// Slide shows: a text script naming native image files, one full path a
// line, made by choosing images one after another and played full screen
// with a fixed interval, pause and skip keys, optional looping and the
// images' notes as captions.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tarvek {

// Lines longer than this are cut when a script is read.
constexpr size_t kSlideLineMax = 79;

// A script being written: one line per slide, each ended as a DOS text file
// ends its lines.
class SlideScriptWriter {
 public:
  SlideScriptWriter() = default;
  SlideScriptWriter(const SlideScriptWriter&) = delete;
  SlideScriptWriter& operator=(const SlideScriptWriter&) = delete;
  ~SlideScriptWriter() { close(); }
  bool create(const std::string& dos_path);
  bool add(const std::string& image_path);
  bool close();

 private:
  FILE* file_ = nullptr;
  bool ok_ = true;
};

// Reads one line of a script (its end stripped, cut to kSlideLineMax);
// false at the end of the file.
bool read_slide_line(FILE* script, std::string& line);

struct SlideShowOptions {
  double interval = 5.0;  // seconds, 0.0 .. 99.9
  bool loop = false;
  bool include_note = false;
};

// Plays the script: graphics mode, each image loaded and shown in turn.
// Ends with "Slide show complete." or the box naming an image that could not
// be loaded; the image buffer then counts as empty. False when the script
// could not be opened or graphics could not be entered.
bool play_slide_show(const std::string& script_path, const SlideShowOptions& options);

// The note as it fits the screen: a note wider than the screen is cut to
// its width, the last three characters becoming ".".
std::string fit_slide_note(const std::string& note, int char_width, int screen_width);

// The extra ticks the first slide stays, on top of the interval.
constexpr unsigned kFirstSlideExtraTicks = 27;

}  // namespace tarvek
