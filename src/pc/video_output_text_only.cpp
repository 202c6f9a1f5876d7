// Until the video adapters are attached, the machine only has its text screen.
#include "pc/video_output.h"

namespace pc {

namespace {
class TextOnly : public VideoOutput {
 public:
  bool graphics_active() const override { return false; }
  int width() const override { return 0; }
  int height() const override { return 0; }
  uint64_t generation() const override { return 0; }
  void render_rgba(std::vector<uint32_t>& pixels) const override { pixels.clear(); }
};
}  // namespace

__attribute__((weak)) VideoOutput& video_output() {
  static TextOnly t;
  return t;
}

}  // namespace pc
