// The window front end (SDL2): the whole PC screen in one window, text mode
// drawn with the PC font, graphics modes at their own resolution, scaled by a
// whole number so pixels stay sharp. The terminal front end also borrows it to
// show graphics screens when a display is at hand.
#pragma once
#include <memory>
#include <string>

#include "frontend/session.h"

namespace frontend {

// A display server is named in the environment.
bool display_named();

class PcWindow {
 public:
  enum class Content { Everything, GraphicsOnly };
  PcWindow();
  ~PcWindow();
  PcWindow(const PcWindow&) = delete;
  PcWindow& operator=(const PcWindow&) = delete;

  // scale 0 picks one from the desktop size. False with the reason when no
  // window can be opened.
  bool open(Content content, int scale, std::string& error);
  bool is_open() const;
  void close();
  // Takes the window's input into the PC and redraws what changed; waits up
  // to wait_ms for an event.
  void poll(int wait_ms);
  // Saves what the window shows as a PNG in the working directory.
  bool screenshot(std::string& path, std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<FrontEnd> make_window_front_end(std::unique_ptr<PcWindow> window);

}  // namespace frontend
