/*
 * Exercises serial link setup against a scripted camera: baud negotiation with test lines,
 * identification, head offset, temperature polling and shutdown. QM3 answers each request by
 * command number from fields that a test edits before the call. The fixture routes every request
 * to it. The tests then check the camera's recorded requests and rate, the link state, the
 * settings, the last message and status row 22.
 */
#include <gtest/gtest.h>

#include <array>

#include "../link/wire_camera.h"
#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/temperature.h"
#include "core/settings.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"

namespace tarvek {
namespace {

using link_test::Bytes;
using link_test::data_reply;
using link_test::Request;
using link_test::words;

// Expected last message when no rate gets an answer.
constexpr const char* kNoCamera =
    "No camera could be found.  Please make sure it is connected to the correct port.";

// What a serial QM-3 answers, with the quirks a test asks for.
struct QM3 {
  uint16_t firmware = 0x0301;
  uint16_t type_code = 2;
  bool knows_cpu_info = true;
  int corrupt_above = 0;  // lines at faster rates arrive with a bad checksum
  // Returned as the first status word of command 32; establish_link takes it as the regulation
  // state.
  uint16_t regulating = 1;
  uint16_t setpoint_counts = 20000;
  uint16_t drive = 2000;
  uint16_t power_low = 0;
  uint16_t thermistor = 20000;
  uint16_t blank_video = 5000;
  // Counts lines sent at a too-fast rate, so damage alternates starting with the first.
  int line_counter = 0;

  // Commands not listed get a plain ack. Command 26 records the requested rate, built from the low
  // word then the high word, in next_rate. Command 31 returns a line of 2 + 2 * word(3) bytes.
  Bytes answer(link_test::WireCamera& cam, const Request& r) {
    switch (r.command) {
      case 25: return data_reply(25, words({firmware}));
      case 37: {
        // Without CPU info the reply is the single byte 0x18 instead of a data reply, as
        // OldQM3WithoutCpuInfoIsCode2 needs.
        if (!knows_cpu_info) return {0x18};
        Bytes info = words({1, type_code, firmware});
        info.resize(56, 0);
        return data_reply(37, info);
      }
      case 26: {
        cam.next_rate = static_cast<int>(r.word(0) | (r.word(1) << 16));
        return link_test::ack();
      }
      case 31: {
        Bytes line = data_reply(31, Bytes(2 + 2 * r.word(3), 0x11));
        // Every other line is damaged at a rate the cable cannot carry.
        if (corrupt_above && cam.camera_rate > corrupt_above && (line_counter++ % 2) == 0) line[6] ^= 0x40;
        return line;
      }
      case 32: return data_reply(32, words({regulating, setpoint_counts, drive, 10, 100, 100, power_low}));
      case 29: return data_reply(29, words({thermistor}));
      case 18: return data_reply(18, words({blank_video}));
      default: return link_test::ack();
    }
  }
};

class Establish : public link_test::SerialLinkTest {
 protected:
  void SetUp() override {
    SerialLinkTest::SetUp();
    settings() = Settings{};
    init_camera_models();
    camera_info() = CameraInfo{};
    temperature_state() = TemperatureState{};
    link_state().baud_choice = 0;  // Auto
    // Tests set qm3's fields, or replace respond, before calling the code under test; every later
    // request goes through this lambda.
    camera->respond = [this](const Request& r) { return qm3.answer(*camera, r); };
  }
  void TearDown() override {
    settings() = Settings{};
    camera_info() = CameraInfo{};
    SerialLinkTest::TearDown();
  }
  QM3 qm3;
};

TEST_F(Establish, AutoBaudSettlesOnTheFastestRate) {
  ASSERT_EQ(establish_link(), err::kNoError);
  // Index 1 is the 115200 rate, as camera_rate confirms. Regulation 1 comes from qm3.regulating.
  EXPECT_EQ(link_state().baud_index, 1);
  EXPECT_EQ(link_state().link_ok, 1);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);
  EXPECT_EQ(camera->camera_rate, 115200);
  EXPECT_NE(pc::text_screen().row_text(22).find("Link:[QM-3]COM1-115K     "), std::string::npos);
  EXPECT_EQ(temperature_regulation(), 1);
}

TEST_F(Establish, LinesCorruptedAt115200MoveTheLinkTo57600) {
  qm3.corrupt_above = 57600;
  ASSERT_EQ(establish_link(), err::kNoError);
  EXPECT_EQ(link_state().baud_index, 2);
  EXPECT_EQ(camera->camera_rate, 57600);
}

TEST_F(Establish, FixedRateIsSetDirectly) {
  // A fixed choice becomes the index directly, with no command 31 line test.
  link_state().baud_choice = 3;
  ASSERT_EQ(establish_link(), err::kNoError);
  EXPECT_EQ(link_state().baud_index, 3);
  EXPECT_EQ(camera->count(31), 0u);  // no line test for a fixed rate
}

TEST_F(Establish, OldQM3WithoutCpuInfoIsCode2) {
  qm3.knows_cpu_info = false;
  // identify_camera still names a QM-3 when the camera sends no CPU info.
  EXPECT_EQ(identify_camera(4), err::kNoError);
  EXPECT_EQ(camera_info().camera_type, cam::kQM3);
  EXPECT_EQ(link_state().link_ok, 1);
}

TEST_F(Establish, CameraOutcomes) {
  struct Case {
    uint16_t firmware;
    uint16_t type_code;
    CameraError expected;
    std::string message;
  };
  const Case cases[] = {
      {0x0206, 2, err::kFirmwareTooOld,
       "This version of TARVEK requires your QM-3 to have the version 3 ROM or Universal ROM.  Please "
       "upgrade your camera or use TARVEK version 3."},
      {0x0301, 7, err::kUncontrollable,
       "The camera connected to the computer can not be controlled with this software."},
  };
  // The cases share one fixture, so the second starts after the first has already failed. Each
  // failure must leave link_ok at 0 and the camera type at kNone.
  for (const Case& c : cases) {
    qm3.firmware = c.firmware;
    qm3.type_code = c.type_code;
    EXPECT_EQ(establish_link(), c.expected);
    EXPECT_EQ(last_message(), c.message);
    EXPECT_EQ(link_state().link_ok, 0);
    EXPECT_EQ(camera_info().camera_type, cam::kNone);
  }
}

TEST_F(Establish, SilentPortFindsNoCamera) {
  camera->silent = true;
  // After trying each rate without an answer, the index is left at 6.
  EXPECT_EQ(negotiate_baud(0), err::kTimeOut);
  EXPECT_EQ(last_message(), kNoCamera);
  EXPECT_EQ(link_state().link_ok, 0);
  // Every rate was tried on the way.
  EXPECT_EQ(link_state().baud_index, 6);
}

TEST_F(Establish, CameraAtAnotherRateIsFoundAgain) {
  // The link starts at index 5 with the camera at 19200. Negotiation still reaches it and moves
  // both sides to index 1.
  link_state().baud_index = 5;
  camera->camera_rate = 19200;
  ASSERT_EQ(establish_link(), err::kNoError);
  EXPECT_EQ(link_state().baud_index, 1);
}

TEST_F(Establish, HeadOffsetIsLimitedTo255) {
  // The offset goes out as word 0 of command 15, capped at 255 even though the setting holds 300.
  settings().Head_offset = 300;
  ASSERT_EQ(establish_link(), err::kNoError);
  ASSERT_GE(camera->count(15), 1u);
  for (auto& r : camera->requests) {
    if (r.command == 15) {
      EXPECT_EQ(r.word(0), 255);
    }
  }
}

TEST_F(Establish, SetpointBelowMinus50IsShownAsMinus50) {
  // The displayed and stored setpoint is clamped at -50.
  qm3.setpoint_counts = 65000;  // far colder than the cooler can go
  ASSERT_EQ(establish_link(), err::kNoError);
  EXPECT_DOUBLE_EQ(settings().Setpoint_temperature, -50.0);
  EXPECT_NE(pc::text_screen().row_text(22).find("    Setpoint:-50.00 "), std::string::npos);
}

TEST_F(Establish, AutoOffsetRaisesTheOffsetUntilTheVideoIsInItsWindow) {
  ASSERT_EQ(establish_link(), err::kNoError);
  settings().Head_offset = 100;
  camera->respond = [this](const Request& r) {
    // Video reads 500 below offset 110 and 4000 from 110 on, so auto_offset must stop at exactly
    // 110.
    if (r.command == 18) return data_reply(18, words({static_cast<uint16_t>(r.word(1) < 110 ? 500 : 4000)}));
    return qm3.answer(*camera, r);
  };
  EXPECT_EQ(auto_offset(), err::kNoError);
  EXPECT_EQ(settings().Head_offset, 110);
}

TEST_F(Establish, AutoOffsetStopsAfterTenJudgementsInTheWindowEvenWhenDrifting) {
  ASSERT_EQ(establish_link(), err::kNoError);
  settings().Head_offset = 100;
  uint32_t start = read_ticks();
  camera->respond = [&](const Request& r) {
    if (r.command == 18) {
      // In the window, but the mean climbs by 120 from one judgement to the next.
      auto video = static_cast<uint16_t>(2000 + 12 * (read_ticks() - start));
      return data_reply(18, words({video}));
    }
    return qm3.answer(*camera, r);
  };
  EXPECT_EQ(auto_offset(), err::kNoError);
  uint32_t took = read_ticks() - start;
  EXPECT_GE(took, 100u);
  EXPECT_LT(took, 115u);
  EXPECT_EQ(settings().Head_offset, 100);
}

TEST_F(Establish, ManualOffsetFollowsTheArrowAndDigitKeys) {
  ASSERT_EQ(establish_link(), err::kNoError);
  settings().Head_offset = 175;
  const uint16_t keys[] = {pc::key::kUp, pc::key::from_char('8'), pc::key::kDown, pc::key::kEsc};
  size_t reads = 0;
  std::vector<uint16_t> offsets_read;
  // Each video read queues the next key, so every key is answered by one more read at the new
  // offset. Up takes 175 to 176, '8' gives 192, Down gives 191, and Esc ends, keeping 191.
  camera->respond = [&](const Request& r) {
    if (r.command == 18) {
      offsets_read.push_back(r.word(1));
      if (reads < std::size(keys)) pc::keyboard().push(keys[reads++]);
      return data_reply(18, words({4000}));
    }
    return qm3.answer(*camera, r);
  };
  manual_offset();
  EXPECT_EQ(offsets_read, (std::vector<uint16_t>{175, 176, 192, 191}));
  EXPECT_EQ(settings().Head_offset, 191);
  EXPECT_EQ(camera->requests.back().command, 4);  // the shutter goes back afterwards
}

TEST_F(Establish, TemperatureIsPolledAndPowerLossSwitchesRegulationOff) {
  ASSERT_EQ(establish_link(), err::kNoError);
  temperature_state().updated = false;
  qm3.power_low = 1;
  // Reads the command 32 status and the command 29 thermistor. power_low is set from the status's
  // last word.
  update_temperature();
  EXPECT_NEAR(ccd_temperature(), to_celsius(qm3.thermistor, cam::kQM3, false), 1e-9);
  EXPECT_EQ(temperature_state().cooler_drive, 2000);
  EXPECT_TRUE(temperature_state().power_low);
  size_t reads = camera->count(29);
  update_temperature();  // too soon: nothing is sent
  EXPECT_EQ(camera->count(29), reads);
  // With the power flag set, the flag is cleared and regulation is turned off by command 14 with
  // word 0. A message is also shown.
  check_power();
  EXPECT_FALSE(temperature_state().power_low);
  EXPECT_EQ(temperature_regulation(), 0);
  EXPECT_EQ(camera->requests.back().command, 14);
  EXPECT_EQ(camera->requests.back().word(0), 0);
  EXPECT_NE(last_message().find("power supply has dropped"), std::string::npos);
}

TEST_F(Establish, ShutdownTurnsTheCoolerOffAndDropsTheLink) {
  ASSERT_EQ(establish_link(), err::kNoError);
  // Shutdown sends command 14 with word 0 and word 3 set to 1000, then command 4 with word 0, and
  // leaves link_ok at 0.
  shutdown_camera();
  EXPECT_EQ(link_state().link_ok, 0);
  ASSERT_GE(camera->requests.size(), 2u);
  const Request& regulate = camera->requests[camera->requests.size() - 2];
  EXPECT_EQ(regulate.command, 14);
  EXPECT_EQ(regulate.word(0), 0);
  EXPECT_EQ(regulate.word(3), 1000);
  EXPECT_EQ(camera->requests.back().command, 4);
  EXPECT_EQ(camera->requests.back().word(0), 0);
}

TEST_F(Establish, NoLinkTypeIsReported) {
  link_state().type = LinkType::None;
  // With no link type selected, nothing is negotiated and a message asking for a port is left.
  EXPECT_EQ(establish_link(), err::kNoLinkType);
  EXPECT_EQ(last_message().rfind("You need to select the port", 0), 0u);
}

}  // namespace
}  // namespace tarvek
