/*
 * Checks the camera model tables and conversions without a camera link. attach() fakes an
 * identified camera by writing its type and firmware word directly. Each test then calls a lookup
 * (names, readout modes, resolution choice, firmware features, thermistor scales, CPU-info
 * parsing) and compares the results with fixed expected values. The fixture rebuilds the tables
 * before and after each test, because some calls reshape them in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/program_state.h"
#include "camera/camera_info.h"
#include "core/image_buffer.h"
#include "core/settings.h"
#include "ui/unattended.h"

namespace tarvek {
namespace {

// Settings, model tables, camera info and command counters are reset both before and after each
// test, so one test's changes cannot reach the next. The unattended flag is saved and put back.
class CameraModels : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::reset_program_state();
    was_unattended_ = unattended();
    set_unattended(true);
    settings() = Settings{};
    // Runs after the settings reset so the tables are rebuilt from default settings.
    // VerticalBinningShapesTheNxModes shows they change with Vertical_binning.
    init_camera_models();
    camera_info() = CameraInfo{};
    command_counters() = CommandCounters{};
  }
  void TearDown() override {
    settings() = Settings{};
    init_camera_models();
    camera_info() = CameraInfo{};
    command_counters() = CommandCounters{};
    set_unattended(was_unattended_);
  }
  bool was_unattended_ = false;
  // The default firmware 0x0301 is the case in SpectroscopyNeedsTheFirmwareBit that supports both
  // features, so tests that don't pass a firmware never hit the fallback.
  static void attach(int16_t type, uint16_t firmware = 0x0301) {
    camera_info().camera_type = type;
    command_counters().firmware_word = firmware;
  }
};

// Header indices are not the model constants themselves: QM-3 gives 4 and QMR gives 0. An unknown
// type such as -1 gets an empty name rather than an error.
TEST_F(CameraModels, NamesAndHeaderIndices) {
  EXPECT_EQ(model_name(cam::kQM3), "QM-3");
  EXPECT_EQ(model_name(cam::kQMV), "QMV");
  EXPECT_EQ(header_camera_index(cam::kQM3), 4);
  EXPECT_EQ(header_camera_index(cam::kQMR), 0);
  EXPECT_EQ(model_name(-1), "");
  std::vector<int16_t> dual(dual_ccd_models().begin(), dual_ccd_models().end());
  // The dual-CCD list ends with a -1 entry, so the copy includes that terminator.
  EXPECT_EQ(dual, (std::vector<int16_t>{4, 5, 10, 12, 13, -1}));
}

// Modes 0, 4, 5 and 9 store twice as many image columns as they read out. The other six read and
// store the same width.
TEST_F(CameraModels, QM3HResModesReadHalfTheImageWidth) {
  const CameraModel& m = model(cam::kQM3);
  ASSERT_EQ(m.mode_count, 10);
  for (int i : {0, 4, 5, 9}) EXPECT_EQ(m.modes[i].image_width, 2 * m.modes[i].readout_width) << i;
  for (int i : {1, 2, 3, 6, 7, 8}) EXPECT_EQ(m.modes[i].image_width, m.modes[i].readout_width) << i;
  EXPECT_EQ(m.modes[9].readout_height, 2);
}

TEST_F(CameraModels, VerticalBinningShapesTheNxModes) {
  settings().Vertical_binning = 3;
  // Binning takes effect only when the active CCD is set, which reshapes modes 3 and 5 in the QM-4
  // table and mode 2 in the QM-7 table.
  set_active_ccd(0, false);
  const ReadoutMode& m3 = model(cam::kQM4).modes[3];
  EXPECT_EQ(m3.image_width, 765);
  EXPECT_EQ(m3.image_height, 170);
  EXPECT_NEAR(m3.pixel_height, 0.027, 1e-12);
  const ReadoutMode& m5 = model(cam::kQM4).modes[5];
  EXPECT_EQ(m5.image_width, 255);
  EXPECT_NEAR(m5.pixel_width, 0.027, 1e-12);
  EXPECT_EQ(model(cam::kQM7).modes[2].image_width, 728);
}

// With the stored mode at 3 (Auto) and the tracking CCD active, choice 0 gives mode 0 and every
// other tried choice gives mode 1. Mode 1 then measures 96 x 82.
TEST_F(CameraModels, TrackingCcdSelectsMode1ForEveryChoiceButHigh) {
  attach(cam::kQM5);
  set_active_ccd(1, false);
  settings().Resolution_mode[cam::kQM5] = 3;  // Auto: the operation's choice counts
  for (int choice : {1, 2, 4, 5, 6}) {
    select_resolution(choice, false);
    EXPECT_EQ(camera_info().readout_mode, 1) << choice;
  }
  select_resolution(0, false);
  EXPECT_EQ(camera_info().readout_mode, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(readout_mode_size(1, w, h));
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 82);
}

// The same choice maps to different modes per model. For example, choice 0 gives mode 1 on the
// QM-3 but mode 0 on the QM-2, and choice 6 gives mode 5 on the QM-420 but mode 1 on the QM-1X.
TEST_F(CameraModels, ResolutionTables) {
  struct Case {
    int16_t type;
    int choice;
    int mode;
  };
  const Case cases[] = {
      {cam::kQM3, 0, 1},  {cam::kQM3, 2, 3},    {cam::kQM3, 3, 1},    {cam::kQM3, 9, 4},
      {cam::kQM4, 4, 3},  {cam::kQM420, 6, 5},  {cam::kQM420, 3, 0},  {cam::kQM2, 0, 0},
      {cam::kQM2, 2, 1},  {cam::kQM1X, 6, 1},
  };
  for (const Case& c : cases) {
    attach(c.type);
    select_resolution(c.choice, false);
    EXPECT_EQ(camera_info().readout_mode, c.mode) << c.type << " choice " << c.choice;
  }
}

TEST_F(CameraModels, StoredResolutionOverridesTheOperationsChoice) {
  attach(cam::kQM3);
  settings().Resolution_mode[cam::kQM3] = 2;
  // The stored 2 replaces the passed 0 and is recorded as the choice. On the QM-3 choice 2 gives
  // mode 3, as in ResolutionTables.
  select_resolution(0, false);
  EXPECT_EQ(camera_info().resolution_choice, 2);
  EXPECT_EQ(camera_info().readout_mode, 3);
}

TEST_F(CameraModels, SpectroscopyNeedsTheFirmwareBit) {
  struct Case {
    uint16_t firmware;
    bool spectroscopy;
    bool wide;
  };
  // Expected support per firmware word: 0x0203 has spectroscopy only, 0x0301 has both, and 0x0302
  // and 0x0105 have neither.
  const Case cases[] = {{0x0203, true, false}, {0x0301, true, true}, {0x0302, false, false}, {0x0105, false, false}};
  for (const Case& c : cases) {
    attach(cam::kQM3, c.firmware);
    EXPECT_EQ(firmware_supports(0, false), c.spectroscopy) << std::hex << c.firmware;
    EXPECT_EQ(firmware_supports(1, false), c.wide) << std::hex << c.firmware;
  }
  // On the QM-2 spectroscopy stays unsupported even with the firmware that enables it on the QM-3.
  attach(cam::kQM2, 0x0301);
  EXPECT_FALSE(firmware_supports(0, false));
}

TEST_F(CameraModels, UnsupportedSpectroscopyFallsBackToStandardMode) {
  attach(cam::kQM3, 0x0203);
  settings().Resolution_mode[cam::kQM3] = 7;  // wide X mode needs version 3
  select_resolution(0, false);
  // The unsupported stored mode is written back as 0 in the settings, not just ignored for this
  // call. Mode 4, which this firmware does support, is kept and gives readout mode 5.
  EXPECT_EQ(settings().Resolution_mode[cam::kQM3], 0);
  EXPECT_EQ(camera_info().readout_mode, 1);
  settings().Resolution_mode[cam::kQM3] = 4;
  select_resolution(0, false);
  EXPECT_EQ(camera_info().readout_mode, 5);
}

TEST_F(CameraModels, ThermistorConversions) {
  // Sentinel results: a zero count reads 99.99, and unknown types (-1 and 14) read 0.0. A
  // full-scale 4096 on the QM-2C and any count on a thermistor-less model read -99.0.
  EXPECT_DOUBLE_EQ(to_celsius(0, cam::kQM3, false), 99.99);
  EXPECT_DOUBLE_EQ(to_celsius(100, -1, false), 0.0);
  EXPECT_DOUBLE_EQ(to_celsius(100, 14, false), 0.0);
  EXPECT_DOUBLE_EQ(to_celsius(4096, cam::kQM2C, false), -99.0);
  EXPECT_DOUBLE_EQ(to_celsius(1000, cam::kQMX, false), -99.0);  // no thermistor
  // At the bridge's balance (3 kilo-ohms) the thermistor reads 25 degrees:
  // QM-3: 65536 / (27 / 3 + 1) = 6553.6 counts.
  EXPECT_EQ(to_setpoint_counts(25.0, cam::kQM3), 6553);
  EXPECT_NEAR(to_celsius(6553, cam::kQM3, false), 25.0, 0.01);
  // The thermistor's resistance, and with it the count, rises as it cools.
  EXPECT_GT(to_setpoint_counts(-20.0, cam::kQM3), 6553);
  EXPECT_NEAR(to_celsius(to_setpoint_counts(-20.0, cam::kQM3), cam::kQM3, false), -20.0, 0.05);
  // The parallel models' setpoints are read back 8 counts higher.
  uint16_t c = to_setpoint_counts(25.0, cam::kQM2C);  // 4096 / (10 / 3 + 1) = 945.2
  EXPECT_EQ(c, 945);
  EXPECT_NEAR(to_celsius(static_cast<uint16_t>(c - 8), cam::kQM2C, true), 25.0, 0.05);
  // Setpoints are clamped to each model's count range. The QM-1X gives 0 at -10 degrees, and the
  // QM-2 gives 8191 at -300 and 0 at +300.
  EXPECT_EQ(to_setpoint_counts(-10.0, cam::kQM1X), 0);
  EXPECT_EQ(to_setpoint_counts(-300.0, cam::kQM2), 8191);
  EXPECT_EQ(to_setpoint_counts(300.0, cam::kQM2), 0);
}

TEST_F(CameraModels, AmbientThermistor) {
  // Full scale (4096) is the no-reading value -99. Otherwise a lower count means a warmer reading,
  // the opposite of the CCD thermistor.
  EXPECT_DOUBLE_EQ(ambient_to_celsius(4096), -99.0);
  // 3.01 / (4096 / c - 1) = 3 at c = 2044.6; near 25 degrees there.
  EXPECT_NEAR(ambient_to_celsius(2045), 25.0, 0.1);
  EXPECT_GT(ambient_to_celsius(1500), ambient_to_celsius(2500));
}

TEST_F(CameraModels, ToggleDoesNothingWithoutATrackingCcd) {
  // The QM-8K has no tracking CCD, so the toggle leaves CCD 0 active and mode 0 keeps the imaging
  // width of 1024.
  attach(cam::kQM8K);
  toggle_active_ccd();
  EXPECT_EQ(active_ccd(), 0);
  EXPECT_EQ(model(cam::kQM8K).modes[0].image_width, 1024);
}

TEST_F(CameraModels, ReadoutModeNames) {
  // The third argument picks the short name form ("HiHResX", "3xN", "Low") over the long one. Mode
  // -1 is "Unknown" either way.
  EXPECT_EQ(readout_mode_name(cam::kQM3, -1, false), "Unknown");
  EXPECT_EQ(readout_mode_name(cam::kQM3, 0, true), "HiHResX");
  EXPECT_EQ(readout_mode_name(cam::kQM3, 9, false), "Spectroscopy Extra High");
  EXPECT_EQ(readout_mode_name(cam::kQM4, 5, true), "3xN");
  EXPECT_EQ(readout_mode_name(cam::kQM2, 1, true), "Low");
}

TEST_F(CameraModels, CpuInfoReply) {
  // The reply is built from little-endian 16-bit words at fixed offsets. Offset 2 becomes
  // camera_code, 4 the firmware, 6 the name, and 54 the mode count. Mode records start at 56, with
  // width, height and gain at +2, +4 and +6. The word at 72 becomes the second record's number,
  // and the first record's number stays 0 from the zero fill.
  std::vector<uint8_t> reply(kCpuInfoBytes, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    reply[at] = v & 0xFF;
    reply[at + 1] = v >> 8;
  };
  put16(2, 8);
  put16(4, 0x0332);
  const char name[] = "VARN Orvo420 Camera";
  std::copy(name, name + sizeof name - 1, reply.begin() + 6);
  put16(54, 2);
  put16(56 + 2, 640);
  put16(56 + 4, 480);
  put16(56 + 6, 0x0420);
  put16(56 + 8, 0x0740);
  put16(72, 1);
  CpuInfo info = parse_cpu_info(reply);
  EXPECT_EQ(info.camera_code, 8);
  EXPECT_EQ(info.firmware, 0x0332);
  EXPECT_EQ(info.name, "VARN Orvo420 Camera");
  ASSERT_EQ(info.modes.size(), 2u);
  EXPECT_EQ(info.modes[0].width, 640);
  EXPECT_EQ(info.modes[0].gain, 0x0420);
  EXPECT_EQ(info.modes[1].number, 1);
  // The type line uses the model passed in (8), not the name text in the reply. Hex words print as
  // their hex digits with a decimal point: firmware 0x0332 as "3.32" and gain 0x0420 as "4.20".
  // The unset second gain prints as 0.00.
  std::vector<std::string> lines = camera_info_lines(info, 8, "Unknown", "Unknown", "Built-in", "See CPU");
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "      Camera Type: QM-420 with Antiblooming");
  EXPECT_EQ(lines[2], " Firmware version: 3.32    Driver info: Built-in");
  EXPECT_EQ(lines[5], "      Readout mode:    High  Medium");
  EXPECT_EQ(lines[10], "Gain (Photons/ADU):    4.20    0.00");
}

}  // namespace
}  // namespace tarvek
