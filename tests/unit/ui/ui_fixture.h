// A fake machine whose clock types the next scripted key whenever the program
// waits with an empty keyboard, and keeps what the screen showed at that moment.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit.h"
#include "core/image_buffer.h"
#include "core/program.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"
#include "support/fake_machine.h"
#include "support/typing_clock.h"
#include "ui/boxes.h"
#include "menu/commands.h"
#include "ui/hooks.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace ui_test {

using TypingClock = testing_support::TypingClock;

class UiTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    typing_.set(pc::Date{2026, 3, 14}, 21, 30, 0);
    pc::install_clock(&typing_);
    tarvek::reset_tick_state();
    tarvek::image_state() = tarvek::ImageState{};
    tarvek::program_state().quit_requested = 0;
    tarvek::select_colour_scheme(0);
    // Hooks other modules installed are put back afterwards.
    saved_hooks_ = tarvek::toolkit_hooks();
    tarvek::init_toolkit();
    tarvek::set_unattended(false);
  }
  void TearDown() override {
    tarvek::toolkit_hooks() = saved_hooks_;
    tarvek::set_unattended(true);
    pc::install_clock(nullptr);
    FakeMachine::TearDown();
  }
  void type(std::initializer_list<uint16_t> keys) { typing_.keys.insert(typing_.keys.end(), keys); }
  void type_text(const std::string& s) {
    for (char c : s) typing_.keys.push_back(pc::key::from_char(c));
  }
  static std::string row(int row_1based) { return pc::text_screen().row_text(row_1based - 1); }
  // Row of a kept screen (1-based).
  static std::string row_of(const std::string& screen, int row_1based) {
    size_t start = 0;
    for (int i = 1; i < row_1based; ++i) start = screen.find('\n', start) + 1;
    return screen.substr(start, screen.find('\n', start) - start);
  }
  TypingClock typing_;
  tarvek::ToolkitHooks saved_hooks_;
};

// Row of a kept screen (1-based), as UTF-8 text.
inline std::string screen_row(const std::string& screen, int row_1based) {
  size_t start = 0;
  for (int i = 1; i < row_1based; ++i) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

// The characters of a row of a kept screen (1-based), one per column: column c
// is at [c - 1]. Compare with U"..." texts.
inline std::u32string columns_of(const std::string& screen, int row_1based) {
  size_t start = 0;
  for (int i = 1; i < row_1based; ++i) start = screen.find('\n', start) + 1;
  std::string row = screen.substr(start, screen.find('\n', start) - start);
  std::u32string out;
  for (size_t i = 0; i < row.size();) {
    unsigned char c = static_cast<unsigned char>(row[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < row.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

// The text of columns from..to (1-based, inclusive) of a kept screen's row, as UTF-8.
inline std::string columns_text(const std::string& screen, int row_1based, int from, int to) {
  std::u32string cells = columns_of(screen, row_1based);
  std::string out;
  for (int c = from; c <= to && c - 1 < static_cast<int>(cells.size()); ++c) {
    char32_t cp = cells[static_cast<size_t>(c - 1)];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace ui_test
