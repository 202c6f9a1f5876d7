// A test machine: a fake clock that moves only when the test (or a wait) moves
// it, fresh memory of a chosen size, an empty keyboard and a blank screen.
#pragma once
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/text_screen.h"
#include "support/program_state.h"

namespace testing_support {

class FakeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::install_clock(&clock_);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
    pc::text_screen().clear();
    reset_program_state();
  }
  void TearDown() override {
    pc::install_clock(nullptr);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
  }
  pc::FakeClock clock_;
};

}  // namespace testing_support
