#include "output/slide_show.h"

#include <cmath>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/file_error.h"
#include "files/native_file.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/graphics.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/mouse.h"
#include "ui/status.h"

namespace tarvek {

namespace g = pc::graphics;

bool SlideScriptWriter::create(const std::string& dos_path) {
  close();
  ok_ = true;
  file_ = pc::dos_fopen(dos_path, "wb");
  return file_ != nullptr;
}

bool SlideScriptWriter::add(const std::string& image_path) {
  if (!file_) return false;
  // Written as DOS writes a text file, so that scripts pass between systems.
  if (std::fprintf(file_, "%s\r\n", image_path.c_str()) < 0) ok_ = false;
  return ok_;
}

bool SlideScriptWriter::close() {
  if (!file_) return ok_;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

bool read_slide_line(FILE* script, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(script)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kSlideLineMax) line.resize(kSlideLineMax);
  return true;
}

std::string fit_slide_note(const std::string& note, int char_width, int screen_width) {
  if (char_width <= 0 || char_width * static_cast<int>(note.size()) <= screen_width) return note;
  size_t keep = static_cast<size_t>(screen_width / char_width);
  std::string cut = note.substr(0, keep);
  for (size_t i = cut.size() >= 3 ? cut.size() - 3 : 0; i < cut.size(); ++i) cut[i] = '.';
  return cut;
}

namespace {

enum class WaitEnd { Next, Stop };

// Waits for the deadline: Esc stops the show; Space pauses it (then the
// deadline no longer counts) and a second Space, like any other key or a
// click, shows the next slide at once.
WaitEnd wait_for_deadline(uint32_t deadline) {
  bool paused = false;
  reset_mouse_edges();
  for (;;) {
    if (pc::keyboard().key_available()) {
      uint16_t k = pc::keyboard().read_key();
      if (k == pc::key::kEsc) return WaitEnd::Stop;
      if ((k & 0xFF) == ' ' && !paused) {
        paused = true;
        continue;
      }
      return WaitEnd::Next;
    }
    if (mouse_event().action == MouseAction::Press) return WaitEnd::Next;
    if (!paused && static_cast<int32_t>(read_ticks() - deadline) >= 0) return WaitEnd::Next;
    pc::idle();
  }
}

void draw_note() {
  const std::string note = image_header().note;
  if (note.empty()) return;
  const int char_width = g::text_width("M");
  const int screen_w = screen_width();
  const std::string text = fit_slide_note(note, char_width, screen_w);
  const DisplayView& v = current_view();
  int y = v.top + v.height - 2 * g::text_height("M");
  if (y < 0) y = 0;
  g::set_color(graphics_state().max_colour);
  g::out_text_xy((screen_w - g::text_width(text)) / 2, y, text);
}

void show_slide(bool include_note) {
  hide_pointer();
  g::clear_device();
  load_palette(purpose::kImage);
  show_image(purpose::kImage, 16);
  hide_pointer();  // a show has nothing to point at
  if (include_note) draw_note();
}

}  // namespace

bool play_slide_show(const std::string& script_path, const SlideShowOptions& options) {
  FILE* script = pc::dos_fopen(script_path, "rb");
  if (!script) return false;
  Settings& s = settings();
  const int16_t photo = s.Photo_mode;
  s.Photo_mode = 1;  // full screen, no frame, panel or menu
  if (!init_graphics(purpose::kImage)) {
    s.Photo_mode = photo;
    std::fclose(script);
    return false;
  }
  const uint32_t interval = static_cast<uint32_t>(std::lround(options.interval * pc::kTicksPerSecond));
  uint32_t deadline = 0;
  bool first = true, stopped = false;
  std::string failed;
  std::string line;
  for (;;) {
    bool any = false;
    while (!stopped && read_slide_line(script, line)) {
      any = true;
      choose_path(line);
      if (!load_image(false)) {
        failed = line;
        stopped = true;
        break;
      }
      if (!first && wait_for_deadline(deadline) == WaitEnd::Stop) {
        stopped = true;
        break;
      }
      deadline = read_ticks() + interval + (first ? kFirstSlideExtraTicks : 0);
      first = false;
      show_slide(options.include_note);
    }
    // An empty script ends even when it loops: a pass that shows nothing
    // would never show anything.
    if (stopped || !options.loop || !any) break;
    std::rewind(script);
  }
  // The last slide stays its time too.
  if (!stopped && !first) wait_for_deadline(deadline);
  close_graphics();
  s.Photo_mode = photo;
  std::fclose(script);
  // The buffer holds the last slide (or a failed load), which is no image of the user's.
  image_state().image_present = 0;
  image_state().image_modified = 0;
  status_data_line();
  if (!failed.empty()) {
    show_alert("The file \"" + failed +
          "\" could not be found or was not a valid image file. Perhaps the images have been moved and the script "
          "needs to be re-made.");
    return true;
  }
  log_message("Slide show complete.");
  return true;
}

}  // namespace tarvek
