// Link establishment against the built-in camera simulator, on the fake clock.
#include <gtest/gtest.h>

#include <array>

#include "frontend/sim_backend.h"
#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/serial_link.h"
#include "pc/text_screen.h"
#include "pc/uart.h"
#include "ui/unattended.h"
#include "sim/serial_camera.h"
#include "support/fake_machine.h"

namespace tarvek {
namespace {

// Each test starts from a clean program state on a serial link with baud choice 0 (Auto), so
// establish_link searches the rates itself; TearDown closes the link before detaching the COM1
// backend and puts the unattended flag back as SetUp found it.
class SimulatedLink : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    was_unattended_ = unattended();
    set_unattended(true);
    reset_tick_state();
    settings() = Settings{};
    init_camera_models();
    camera_info() = CameraInfo{};
    temperature_state() = TemperatureState{};
    command_counters() = CommandCounters{};
    link_state() = LinkState{};
    link_state().type = LinkType::Serial;
    link_state().baud_choice = 0;
  }
  void TearDown() override {
    close_link();
    pc::com_port(0).detach();
    link_state() = LinkState{};
    settings() = Settings{};
    camera_info() = CameraInfo{};
    set_unattended(was_unattended_);
    FakeMachine::TearDown();
  }
  bool was_unattended_ = false;
  // Every attached simulator paces its bytes at the baud rate, whatever options the test passed;
  // the link is then opened on COM1 (index 0).
  void attach(sim::SerialCameraOptions o) {
    o.pace_at_baud = true;
    pc::com_port(0).attach(pc::make_simulator_backend(o));
    open_link(0);
  }
};

TEST_F(SimulatedLink, QM3IsFoundAtTheFastestRate) {
  attach({});
  ASSERT_EQ(establish_link(), err::kNoError);
  // Baud index 1 is 115K, which the status row then shows.
  EXPECT_EQ(link_state().baud_index, 1);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);
  EXPECT_NE(pc::text_screen().row_text(22).find("Link:[QM-3]COM1-115K     "), std::string::npos);
  // The temperature is polled from then on.
  clock_.advance_ms(2000);
  update_temperature();
  EXPECT_GT(ccd_temperature(), -60.0);
  EXPECT_LT(ccd_temperature(), 40.0);
  EXPECT_NE(pc::text_screen().row_text(22).find("Temp.:"), std::string::npos);
}

TEST_F(SimulatedLink, CorruptionAbove57600SettlesAt57600) {
  sim::SerialCameraOptions o;
  o.corrupt_above_baud = 57600;
  attach(o);
  ASSERT_EQ(establish_link(), err::kNoError);
  // The rate search steps down past the corrupted rate to index 2, 57.6K.
  EXPECT_EQ(link_state().baud_index, 2);
}

TEST_F(SimulatedLink, OldQM3IsCode2AndRejectedForItsRom) {
  sim::SerialCameraOptions o;
  o.old_firmware = true;
  attach(o);
  // Identification alone succeeds on the old firmware; only establishing the link turns it down
  // and leaves link_ok at 0.
  EXPECT_EQ(identify_camera(4), err::kNoError);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);
  EXPECT_EQ(firmware_word(), 0x0206);
  EXPECT_EQ(establish_link(), err::kFirmwareTooOld);
  EXPECT_EQ(link_state().link_ok, 0);
  EXPECT_EQ(last_message().rfind("This version of TARVEK requires your QM-3", 0), 0u);
}

TEST_F(SimulatedLink, UnsupportedCameraIsRejected) {
  sim::SerialCameraOptions o;
  o.model = "UNSUPPORTED";
  attach(o);
  EXPECT_EQ(establish_link(), err::kUncontrollable);
  EXPECT_EQ(last_message(), "The camera connected to the computer can not be controlled with this software.");
}

TEST_F(SimulatedLink, UnpluggedCameraIsReportedNotWaitedFor) {
  sim::SerialCameraOptions o;
  o.faults = "unplug=0-";
  attach(o);
  // The establish call must return a timeout error rather than wait on the silent port.
  EXPECT_EQ(establish_link(), err::kTimeOut);
  EXPECT_EQ(link_state().link_ok, 0);
}

TEST_F(SimulatedLink, LostAndCorruptedBytesRecoverByRetry) {
  attach({});
  // With a fixed baud choice, a failing exchange is retried at the same rate instead of starting a
  // search at other rates.
  link_state().baud_choice = 1;  // a fixed rate: failures are not searched at other rates
  ASSERT_EQ(establish_link(), err::kNoError);
  pc::com_port(0).detach();
  sim::SerialCameraOptions o;
  o.faults = "drop=0.0002,corrupt=0.0002,nak=0.05,seed=7";
  attach(o);
  link_state().baud_index = 5;  // the new camera starts at 9600
  open_link(0);
  ASSERT_EQ(identify_camera(4), err::kNoError);
  // The counter is read after identification, so only the 40 line reads that follow are measured;
  // each asks for 192 pixels, which is the size of row.
  int32_t retries = command_counters().retry_total;
  std::array<uint16_t, 192> row{};
  for (uint16_t y = 0; y < 40; ++y) {
    std::array<uint16_t, 4> p = {0, y, 0, 192};
    ASSERT_EQ(camera_command(CameraCommand::GetUncompressedLine, p, result_bytes(row)), err::kNoError) << y;
  }
  // Retries must have happened, yet every read returned kNoError and the link stayed up.
  EXPECT_GT(command_counters().retry_total, retries);
  EXPECT_EQ(link_state().link_ok, 1);
}

}  // namespace
}  // namespace tarvek
