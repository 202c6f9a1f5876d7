// What a front end needs from the video hardware: whether a graphics mode is
// up, its size, and the picture as RGBA. The video adapters implement it.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  virtual bool graphics_active() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Changes whenever the picture may have changed (memory, palette or mode).
  virtual uint64_t generation() const = 0;
  // The current graphics picture, width() x height() pixels of 0xAARRGGBB.
  virtual void render_rgba(std::vector<uint32_t>& pixels) const = 0;
};

VideoOutput& video_output();

}  // namespace pc
