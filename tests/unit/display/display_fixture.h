// A machine with a VGA (and VESA BIOS unless told otherwise), default
// settings and an image built pixel by pixel.
#pragma once
#include <functional>
#include <vector>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "display/display.h"
#include "pc/graphics.h"
#include "pc/video.h"
#include "process/statistics.h"
#include "support/fake_machine.h"

namespace display_testing {

// Each test starts from default video config, default settings, cleared display and graphics
// state, registered drivers, an empty image header and state, and allocated image memory.
class DisplayTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    // The base fixture is set up first so the fake machine exists before video and image memory
    // are configured.
    FakeMachine::SetUp();
    pc::video().configure(pc::VideoConfig{});
    tarvek::settings() = tarvek::Settings{};
    tarvek::clear_display_state();
    tarvek::graphics_state() = tarvek::GraphicsState{};
    tarvek::register_drivers();
    tarvek::image_header() = tarvek::ImageHeader{};
    tarvek::image_state() = tarvek::ImageState{};
    // A failed allocation stops the test here, before any test body runs.
    ASSERT_TRUE(tarvek::init_image_memory());
  }
  // Teardown runs in roughly the reverse order of SetUp. Graphics are closed and flagged off
  // before image memory is freed. Video config and settings are reset so the next test inherits no
  // mode. The base fixture is torn down last.
  void TearDown() override {
    pc::graphics::close();
    tarvek::graphics_state().graphics_on = false;
    tarvek::free_image_memory();
    pc::video().configure(pc::VideoConfig{});
    tarvek::settings() = tarvek::Settings{};
    FakeMachine::TearDown();
  }

  // Replaces the whole video config. Only vesa, the mode list and the granularity in KB are set;
  // every other field keeps its VideoConfig default.
  void configure_video(bool vesa, std::vector<uint16_t> modes = {0x100, 0x101, 0x103, 0x105, 0x107}, int gran = 64) {
    pc::VideoConfig c;
    c.vesa = vesa;
    c.vesa_modes = std::move(modes);
    c.granularity_kb = gran;
    pc::video().configure(c);
  }

  // Allocates the buffer (height first, then width) and writes it one row at a time into the
  // primary block. Only after all rows are in does it store the size in the header, mark the image
  // present and call image_data_changed.
  void make_image(int width, int height, const std::function<uint16_t(int, int)>& pixel) {
    ASSERT_EQ(tarvek::alloc_image_size(height, width), 0);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = pixel(x, y);
      ASSERT_EQ(tarvek::put_lines(tarvek::kPrimaryBlock, y, 1, row.data()), 0);
    }
    tarvek::image_header().width = static_cast<int16_t>(width);
    tarvek::image_header().height = static_cast<int16_t>(height);
    tarvek::image_state().image_present = 1;
    tarvek::image_data_changed();
  }

  // Detects with the given Video_card and enters graphics for a purpose.
  void enter(int video_card, int purpose, bool photo = false) {
    tarvek::settings().Video_card = static_cast<int16_t>(video_card);
    tarvek::settings().Photo_mode = photo ? 1 : 0;
    ASSERT_TRUE(tarvek::detect_adapter());
    ASSERT_TRUE(tarvek::init_graphics(purpose));
  }

  // Writes the values into line_buffer in order, starting at entry 0. Entries past the list are
  // left as they were.
  void set_levels(std::initializer_list<int> levels) {
    auto& b = tarvek::line_buffer();
    int i = 0;
    for (int l : levels) b[i++] = static_cast<uint16_t>(l);
  }
};

}  // namespace display_testing
