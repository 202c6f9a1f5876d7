// The dual-CCD cameras' offset dialog: it suggests an offset from the blank
// video and writes the chosen one into the camera's EEPROM record.
#include <gtest/gtest.h>

#include <string>

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/link_state.h"
#include "link/camera_command.h"
#include "pc/keyboard.h"
#include "support/parallel_camera.h"
#include "support/program_state.h"
#include "support/typing_clock.h"
#include "ui/unattended.h"

namespace {

using namespace tarvek;

class DriverOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.only_when_asked = true;
    pc::install_clock(&clock_);
    pc::keyboard().flush();
    testing_support::reset_program_state();
    init_camera_models();
    camera_ = testing_support::attach_parallel_camera("QM-4");
    link_state().type = LinkType::Parallel;
    ASSERT_EQ(identify_camera(1), err::kNoError);
    ASSERT_EQ(camera_info().camera_type, 4);
    set_unattended(false);  // the keys below answer the dialog
  }
  void TearDown() override {
    set_unattended(true);
    pc::install_clock(nullptr);
    pc::keyboard().flush();
  }
  void type(const std::string& text) {
    for (char c : text) clock_.keys.push_back(pc::key::from_char(c));
  }
  testing_support::TypingClock clock_;  // types only when the program waits for a key
  sim::ParallelCamera* camera_ = nullptr;
};

TEST_F(DriverOffsetTest, SuggestsFromTheBlankVideoAndWritesTheChosenOffset) {
  clock_.keys.push_back(pc::key::kDel);
  type("1500");
  clock_.keys.push_back(pc::key::kEnter);
  driver_offset_dialog();
  bool shown = false;
  for (const std::string& s : clock_.screens)
    if (s.find("QM-4/5 Offset") != std::string::npos && s.find("Suggested offset: 900") != std::string::npos &&
        s.find("Unoffset video: 110") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown);
  const auto& e = camera_->eeprom();
  EXPECT_EQ(e[10] | e[11] << 8, 1500);  // the imaging CCD's offset
  unsigned sum = 0;
  for (int i = 2; i < 32; ++i) sum += e[static_cast<size_t>(i)];
  EXPECT_EQ(e[0] | e[1] << 8, static_cast<uint16_t>(~sum));
  EXPECT_EQ(link_state().link_ok, 1);  // the link was made again afterwards
}

TEST_F(DriverOffsetTest, BadChecksumIsReportedAndNothingIsWritten) {
  camera_->faults().bad_eeprom_checksum = true;
  clock_.keys.push_back(pc::key::kEnter);
  const auto before = camera_->eeprom();
  driver_offset_dialog();
  bool reported = false;
  for (const std::string& s : clock_.screens)
    if (s.find("UNSPECIFIED ERROR") != std::string::npos) reported = true;
  EXPECT_TRUE(reported);
  EXPECT_EQ(camera_->eeprom(), before);
}

}  // namespace
