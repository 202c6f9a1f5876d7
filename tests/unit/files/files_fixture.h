// A test machine with an empty image buffer, a temporary folder as drive D:
// (also the image path), the critical-error handler recording its code, and
// the alerts collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/typing_clock.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "files/export_options.h"
#include "files/file_error.h"
#include "files/file_hooks.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "process/statistics.h"
#include "support/fake_machine.h"
#include "ui/unattended.h"

namespace testing_support {

class FilesTest : public FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    tarvek::image_buffer() = tarvek::ImageBuffer{};
    tarvek::scratch_lines() = tarvek::ScratchLines{};
    ASSERT_TRUE(tarvek::init_image_memory());
    tarvek::image_state() = tarvek::ImageState{};
    tarvek::image_header() = tarvek::ImageHeader{};
    tarvek::clear_header(tarvek::image_header());
    tarvek::image_data_changed();
    dir_ = std::filesystem::temp_directory_path() /
           ("tarvek_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    pc::map_drive('D', dir_.string());
    tarvek::settings() = tarvek::Settings{};
    tarvek::settings().Path = "D:\\";
    tarvek::export_options() = tarvek::ExportOptions{};
    pc::install_critical_error_handler(
        [](int code) { tarvek::program_state().critical_error_code = static_cast<int16_t>(code & 0xFF); });
    previous_sink_ = tarvek::set_alert_sink([this](const std::string& t) { alerts_.push_back(t); });
    tarvek::set_display_window(0, 4096);
    // Boxes and forms answer Esc when no key waits, instead of waiting.
    was_unattended_ = tarvek::unattended();
    tarvek::set_unattended(true);
  }
  // Accepts the next form or box as it is.
  static void press_enter() { pc::keyboard().push(pc::key::kEnter); }
  void TearDown() override {
    tarvek::set_unattended(was_unattended_);
    tarvek::set_alert_sink(previous_sink_);
    pc::install_critical_error_handler(nullptr);
    pc::unmap_all_drives();
    std::filesystem::remove_all(dir_);
    tarvek::free_image_memory();
    FakeMachine::TearDown();
  }

  // Makes the current image height x width from a pixel function.
  template <typename F>
  void make_image(int height, int width, F&& pixel) {
    ASSERT_EQ(tarvek::alloc_image_size(height, width), 0);
    tarvek::image_header().height = static_cast<int16_t>(height);
    tarvek::image_header().width = static_cast<int16_t>(width);
    std::vector<uint16_t> row(width);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) row[c] = static_cast<uint16_t>(pixel(r, c));
      ASSERT_TRUE(tarvek::write_image_row(r, row.data()));
    }
    tarvek::image_state().image_present = 1;
    tarvek::image_data_changed();
  }
  std::vector<uint16_t> image_pixels() {
    const auto& b = tarvek::current_image_block();
    std::vector<uint16_t> px(static_cast<size_t>(b.lines) * b.width);
    for (int r = 0; r < b.lines; ++r) tarvek::read_image_row(r, px.data() + static_cast<size_t>(r) * b.width);
    return px;
  }
  std::string host(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<uint8_t> read_host(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void write_host(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(host(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
  std::vector<std::string> alerts_;
  tarvek::AlertSink previous_sink_;
  bool was_unattended_ = true;
};

// A files test that types: the typing clock types the next key whenever the
// program waits, and boxes wait for keys as they do for a user.
class TypingFilesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    typing_.set(pc::Date{2026, 3, 14}, 21, 30, 0);
    pc::install_clock(&typing_);
    tarvek::reset_tick_state();
    tarvek::set_unattended(false);
  }
  void type(std::initializer_list<uint16_t> keys) { typing_.keys.insert(typing_.keys.end(), keys); }
  void type_text(const std::string& s) {
    for (char c : s) typing_.keys.push_back(pc::key::from_char(c));
  }
  TypingClock typing_;
};

}  // namespace testing_support
