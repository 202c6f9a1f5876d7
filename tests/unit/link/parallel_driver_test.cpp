// The parallel driver against the simulated camera of every parallel model:
// link establishment, identification, cooling, and frames read through the
// program's own clocking compared with the charge the simulated CCD held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "link/camera_command.h"
#include "link/parallel_driver.h"
#include "support/fake_machine.h"
#include "support/parallel_camera.h"

namespace {

using namespace tarvek;

// One row per simulated camera: the name given to attach_parallel_camera, the code the driver must
// report after the link is established, the name string in the CCD information, the full-frame
// size in pixels, and whether the model has a tracking CCD.
struct Model {
  const char* name;
  int code;
  const char* camera_name;
  int width, height;
  bool tracking;
};

// QM-420 and QM-420A share code 8, and only driver_state().variant_a tells them apart. The
// instantiations below pick entries by index, so reordering this table changes which models the
// modes and tracking suites run on.
const Model kModels[] = {
    {"QM-4", 4, "VARN QM-4 Dual CCD Camera", 765, 510, true},
    {"QM-5", 5, "VARN QM-5 Dual CCD Camera", 1530, 1020, true},
    {"QM-2C", 6, "VARN Orvo510 Camera", 320, 240, false},
    {"QM-420", 8, "VARN Orvo420 Camera", 640, 480, false},
    {"QM-420A", 8, "VARN Orvo420A Camera", 657, 495, false},
    {"QM-K", 9, "VARN QM-? CCD Camera", 1024, 62, false},
    {"QM-6", 10, "VARN QM-6 Dual CCD Camera", 512, 512, true},
    {"QM-7", 12, "VARN QM-7 Dual CCD Camera", 2184, 1472, true},
    {"QM-8K", 13, "VARN QM-8K CCD Camera", 1024, 1024, false},
};

// Test names and failure messages show the model by name.
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

// Reads a little-endian 16-bit value that starts at byte `at`; for example bytes {0x34, 0x12} give
// 0x1234. There is no bounds check, so the caller must size the buffer to at least at + 2 bytes.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Combines the fake machine, which supplies clock_, driver_command and driver_state, with a Model
// parameter, so each TEST_P runs once per instantiated model.
class ParallelDriverTest : public testing_support::FakeMachine, public ::testing::WithParamInterface<Model> {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    // The simulated camera must be attached before any driver command, so that establish() finds
    // something on the port.
    camera_ = testing_support::attach_parallel_camera(GetParam().name);
  }

  // Sends the establish-link command with {0, BIOS address of LPT1}. It keeps the first reply
  // word, the camera code, in code_ and returns the driver status unchanged for the caller to
  // assert.
  int establish() {
    const std::array<uint16_t, 2> p = {0, pc::lpt_bios_address(0)};
    std::vector<uint8_t> code(2);
    const int s = driver_command(dcmd::kEstablishLink, p, code);
    code_ = word(code, 0);
    return s;
  }

  // Exposes a CCD for a second and ends the exposure when the driver reports it finished.
  void expose(int ccd, int shutter) {
    // The start parameters are the CCD, 100, two zero words and the shutter flag.
    const std::array<uint16_t, 5> start = {static_cast<uint16_t>(ccd), 100, 0, 0, static_cast<uint16_t>(shutter)};
    ASSERT_EQ(driver_command(dcmd::kStartExposure, start, {}), 0);
    int state = 0;
    // Polls at most 100 times, 100 simulated ms apart, so a camera that never finishes fails after
    // ten simulated seconds instead of hanging. Status query 1 packs two bits per CCD: CCD 0 in
    // bits 0-1 and CCD 1 in bits 2-3. For example, a word of 0x000C with ccd 1 gives state 3.
    for (int i = 0; i < 100 && state != 3; ++i) {
      clock_.advance_ms(100);
      const std::array<uint16_t, 1> q = {1};
      std::vector<uint8_t> w(2);
      ASSERT_EQ(driver_command(dcmd::kCommandStatus, q, w), 0);
      state = (word(w, 0) >> (2 * ccd)) & 3;
    }
    // The exposure is ended only after the driver reports state 3; if it never does, the test
    // fails here.
    ASSERT_EQ(state, 3);
    const std::array<uint16_t, 1> end = {static_cast<uint16_t>(ccd)};
    ASSERT_EQ(driver_command(dcmd::kEndExposure, end, {}), 0);
  }

  // Reads `rows` rows from `first_row` of a mode and compares each pixel
  // with the charge the simulated CCD held there (binned as the mode bins).
  void check_rows(int ccd, int mode, int width, int height, int first_row, int rows, int bin, double scale) {
    // Uses the same bin on both axes. Converting mode to uint16_t selects the nine-argument
    // overload below instead of calling this one again.
    check_rows(ccd, static_cast<uint16_t>(mode), width, height, first_row, rows, bin, bin, scale);
  }
  // Mode is a 16-bit word so callers can put a vertical bin in the high byte, as the modes test
  // does. `bin` is the horizontal bin and `bin_y` the vertical one.
  void check_rows(int ccd, uint16_t mode, int width, int height, int first_row, int rows, int bin, int bin_y,
                  double scale) {
    // The truth is the unbinned full frame, stored row-major with width * height samples, so a
    // size mismatch means the wrong CCD or model.
    const std::vector<uint16_t>& truth = camera_->last_exposure(ccd);
    ASSERT_EQ(truth.size(), static_cast<size_t>(width) * height);
    const double bias = camera_->bias(ccd);
    // first_row counts binned rows of the mode. SkipRows moves the readout past them, and row zero
    // needs no skip.
    if (first_row > 0) {
      const std::array<uint16_t, 3> skip = {static_cast<uint16_t>(ccd), static_cast<uint16_t>(mode),
                                            static_cast<uint16_t>(first_row)};
      ASSERT_EQ(driver_command(dcmd::kSkipRows, skip, {}), 0);
    }
    // This is the number of binned pixels per row; for example, QM-4 with a 2-pixel bin gives 765
    // / 2 = 382.
    const int count = width / bin;
    // The QM-420's 12-bit converter saturates long before the wells do, and
    // the QM-420A's single conversions are cut at 16383.
    const std::string name = camera_->model().name;
    // The limit applies to the summed charge above bias, before scaling. Pixels past it are left
    // out, so saturation is never counted as a mismatch.
    const double limit = name == "QM-420" ? 3000.0 : name == "QM-420A" ? 15000.0 : 20000.0;
    std::vector<double> diffs;
    std::vector<std::pair<double, double>> pairs;
    for (int r = 0; r < rows; ++r) {
      // The read parameters are the CCD, the mode word, start column 0 and the pixel count; the
      // output holds two bytes per pixel.
      const std::array<uint16_t, 4> read = {static_cast<uint16_t>(ccd), static_cast<uint16_t>(mode), 0,
                                            static_cast<uint16_t>(count)};
      std::vector<uint8_t> out(static_cast<size_t>(count) * 2);
      ASSERT_EQ(driver_command(dcmd::kReadRow, read, out), 0) << "row " << r;
      // The first and last pixel of each row are never compared.
      for (int x = 1; x + 1 < count; ++x) {
        double charge = 0.0;
        for (int dy = 0; dy < bin_y; ++dy)
          for (int dx = 0; dx < bin; ++dx) {
            // The truth row is (first_row + r) * bin_y + dy because first_row is in binned rows.
            // For example, bin_y 2, first_row 123, r 0 and dy 1 give truth row 247.
            const int ty = (first_row + r) * bin_y + dy, tx = x * bin + dx;
            // Only charge above bias is summed, and samples below bias count as zero rather than
            // reducing the sum.
            charge += std::max(0.0, truth[static_cast<size_t>(ty) * width + tx] - bias);
          }
        if (charge > limit) continue;  // near saturation
        const double v = word(out, 2 * static_cast<size_t>(x));
        // Each difference keeps the constant offset of the readout. The pairs keep the expected
        // value for the structure check at the end.
        diffs.push_back(v - charge * scale);
        pairs.push_back({v, charge * scale});
      }
    }
    ASSERT_FALSE(diffs.empty());
    std::vector<double> sorted = diffs;
    // The median difference is taken as the readout's offset level, which must lie between 80 and
    // 320 counts. Using the median means a few outliers cannot move it.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double level = sorted[sorted.size() / 2];
    EXPECT_GE(level, 80.0);
    EXPECT_LE(level, 320.0);
    // The tracking CCD uses a fixed gain of 1.3, and the imaging CCD uses its model's first mode.
    // With a read noise of 15 e, a gain of 2.3 and a bin of 2, the tolerance is 8 * 6.52 * 2 + 4,
    // about 108 counts.
    const double gain = ccd == 1 ? 1.3 : camera_->model().modes[0].gain;
    const double noise = camera_->model().read_noise_e / gain;
    const double tolerance = 8.0 * noise * std::max(bin, bin_y) + 4.0;
    int off = 0;
    // Every kept pixel must lie within the tolerance of the median.
    for (double d : diffs)
      if (std::abs(d - level) > tolerance) ++off;
    EXPECT_EQ(off, 0) << "of " << diffs.size() << " pixels, tolerance " << tolerance;
    // The image has structure (sky, stars, hot pixels) and it is where the truth has it.
    double peak = 0;
    // The peak is taken over the expected values. It must exceed three tolerances, so a flat or
    // empty exposure cannot pass just because its offsets all match.
    for (const auto& [v, c] : pairs) peak = std::max(peak, c);
    EXPECT_GT(peak, 3 * tolerance);
  }

  // Set in SetUp by attach_parallel_camera; this fixture never deletes it.
  sim::ParallelCamera* camera_ = nullptr;
  // Holds the camera code from the last establish() reply.
  uint16_t code_ = 0;
};

TEST_P(ParallelDriverTest, EstablishesTheLinkAndNamesTheCamera) {
  const Model& m = GetParam();
  ASSERT_EQ(establish(), 0);
  EXPECT_EQ(code_, m.code);
  EXPECT_EQ(driver_state().variant_a, std::string(m.name) == "QM-420A");
  // In the CCD information reply, the camera code is at byte 2, the name string starts at byte 4
  // and the mode count is at byte 68. Mode entries of 16 bytes follow from byte 70, with the width
  // at +2 and the height at +4.
  std::vector<uint8_t> info(390);
  const std::array<uint16_t, 1> request = {0};
  ASSERT_EQ(driver_command(dcmd::kCcdInfo, request, info), 0);
  EXPECT_EQ(word(info, 2), m.code);
  EXPECT_STREQ(reinterpret_cast<const char*>(&info[4]), m.camera_name);
  const int modes = word(info, 68);
  // Two modes are expected for code 6, nine for codes 9 and 13, and six for every other code.
  EXPECT_EQ(modes, m.code == 6 ? 2 : (m.code == 9 || m.code == 13) ? 9 : 6);
  EXPECT_EQ(word(info, 70 + 2), m.width);
  EXPECT_EQ(word(info, 70 + 4), m.height);
  // Mode 1 reports half the full width.
  EXPECT_EQ(word(info, 70 + 16 + 2), m.width / 2);
  EXPECT_EQ(word(info, 70 + 3 * 16 + 4), 0);  // modes 3 to 5: the height comes with each exposure
}

// Cooling is switched on with a set point of 1800 and given 120 simulated seconds. Status word 0
// bit 0 shows regulation, and word 2 is the set point rounded down to a multiple of 16: 1800 / 16
// * 16 = 1792.
TEST_P(ParallelDriverTest, CoolingIsRegulatedAndReported) {
  ASSERT_EQ(establish(), 0);
  const std::array<uint16_t, 2> on = {1, 1800};
  ASSERT_EQ(driver_command(dcmd::kTemperature, on, {}), 0);
  clock_.advance_ms(120000);
  std::vector<uint8_t> t(10);
  ASSERT_EQ(driver_command(dcmd::kTemperatureStatus, {}, t), 0);
  EXPECT_EQ(word(t, 0) & 1, 1);
  EXPECT_EQ(word(t, 2), 1800 / 16 * 16);
  EXPECT_GT(word(t, 4), 0);  // drive
  EXPECT_LT(camera_->cooler().temperature(), camera_->cooler().ambient() - 1.0);
  // Switching off keeps the same set point, and regulation must clear immediately, with no clock
  // advance.
  const std::array<uint16_t, 2> off = {0, 1800};
  ASSERT_EQ(driver_command(dcmd::kTemperature, off, {}), 0);
  ASSERT_EQ(driver_command(dcmd::kTemperatureStatus, {}, t), 0);
  EXPECT_EQ(word(t, 0) & 1, 0);
}

// Twelve full-resolution rows around the middle are read. For QM-4 (510 rows) that is rows
// 249-260; for QM-K (62 rows) it is rows 25-36.
TEST_P(ParallelDriverTest, FullFrameRowsMatchTheChargeOnTheChip) {
  const Model& m = GetParam();
  ASSERT_EQ(establish(), 0);
  expose(0, 1);
  check_rows(0, 0, m.width, m.height, std::max(0, m.height / 2 - 6), 12, 1, 1.0);
}

// Mode 1 bins 2 x 2, and the start is in binned rows. For QM-4, 510 / 4 - 4 = 123, so binned rows
// 123-130 are read, which is truth rows 246-261.
TEST_P(ParallelDriverTest, BinnedRowsMatchTheChargeOnTheChip) {
  const Model& m = GetParam();
  ASSERT_EQ(establish(), 0);
  expose(0, 1);
  check_rows(0, 1, m.width, m.height, std::max(0, m.height / 4 - 4), 8, 2, 1.0);
}

// The large chips run the same sequences as the QM-4; their full and 2 x 2
// readouts above cover what differs (the QM-7's wiring, the QM-8K's waits).
class ParallelModesTest : public ParallelDriverTest {};

// Each mode gets its own fresh exposure before check_rows, because the readout consumes it.
TEST_P(ParallelModesTest, EveryBinnedReadoutModeMatchesTheChip) {
  const Model& m = GetParam();
  ASSERT_EQ(establish(), 0);
  struct Mode {
    int mode, vbin;
  };
  // The second field is a vertical bin, and it is nonzero only for modes 3 to 5.
  std::vector<Mode> modes = {{2, 0}, {3, 2}, {4, 2}, {5, 3}};
  // Code 8, the QM-420 and QM-420A, is tested without modes 6 to 8.
  if (m.code != 8) modes.insert(modes.end(), {{6, 0}, {7, 0}, {8, 0}});
  for (const Mode& md : modes) {
    SCOPED_TRACE(md.mode);
    // The horizontal bin cycles 1, 2, 3 with the mode: mode 2 gives 3 and mode 4 gives 2. The
    // vertical bin is mode + 1 up to mode 2, the vbin field for modes 3-5, and mode - 5 for modes
    // 6-8; for example, mode 7 bins 2 x 2.
    const int bx = md.mode % 3 + 1;
    const int by = md.mode <= 2 ? md.mode + 1 : md.mode <= 5 ? md.vbin : md.mode - 5;
    expose(0, 1);
    // At most six rows are read, centred in the binned frame. For QM-K with by 3 that is 62 / 3 /
    // 2 - 3 = 7, so binned rows 7-12.
    const int rows = std::min(6, m.height / by);
    // The vertical bin goes in the high byte, so mode 5 with vbin 3 is sent as 0x0305.
    check_rows(0, static_cast<uint16_t>(md.mode | md.vbin << 8), m.width, m.height,
               std::max(0, m.height / by / 2 - rows / 2), rows, bx, by, 1.0);
  }
}

class ParallelTrackingTest : public ParallelDriverTest {};

// The tracking CCD is 190 x 162. Its 2 x 2 mode is checked at scale 0.5, so each binned pixel must
// read half of its summed charge; check_rows uses the fixed tracking gain for CCD 1.
TEST_P(ParallelTrackingTest, TrackingCcdDeliversItsOwnImage) {
  ASSERT_TRUE(GetParam().tracking);
  ASSERT_EQ(establish(), 0);
  expose(1, 1);
  check_rows(1, 0, 190, 162, 75, 12, 1, 1.0);
  expose(1, 1);
  check_rows(1, 1, 190, 162, 37, 6, 2, 0.5);
}

// Test names may hold only letters, digits and underscores, so "QM-420A" becomes "QM_420A".
std::string model_name(const ::testing::TestParamInfo<Model>& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Models, ParallelDriverTest, ::testing::ValuesIn(kModels), model_name);
// Runs on QM-4, QM-420, QM-420A, QM-K and QM-6.
INSTANTIATE_TEST_SUITE_P(Models, ParallelModesTest,
                         ::testing::Values(kModels[0], kModels[3], kModels[4], kModels[5], kModels[6]), model_name);
// Runs on QM-4, QM-5, QM-6 and QM-7, the entries whose tracking flag is true; the test asserts
// that flag.
INSTANTIATE_TEST_SUITE_P(Models, ParallelTrackingTest,
                         ::testing::Values(kModels[0], kModels[1], kModels[6], kModels[7]), model_name);

// Every rule test runs against a QM-4 linked in SetUp with {2, 0} rather than a BIOS port address,
// so each test starts with the link up.
class ParallelDriverRulesTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    camera_ = testing_support::attach_parallel_camera("QM-4");
    const std::array<uint16_t, 2> p = {2, 0};
    ASSERT_EQ(driver_command(dcmd::kEstablishLink, p, {}), 0);
  }
  sim::ParallelCamera* camera_ = nullptr;
};

// Selector 0 returns a version number and string, and selector 1 returns a different string.
// Commands 24 and 27 are unknown while 26 is accepted, and a status query of 96 is out of range.
TEST_F(ParallelDriverRulesTest, DriverInformationAndUnknownCommands) {
  std::vector<uint8_t> out(66);
  const std::array<uint16_t, 1> zero = {0}, one = {1};
  ASSERT_EQ(driver_command(dcmd::kDriverInfo, zero, out), 0);
  EXPECT_EQ(word(out, 0), 818);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[2]), "Qlinkr Ver 3.32D");
  ASSERT_EQ(driver_command(dcmd::kDriverInfo, one, out), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[2]), "No DLL Ver");
  EXPECT_EQ(driver_command(24, {}, out), drv::kNoSuchCommand);
  EXPECT_EQ(driver_command(27, {}, out), drv::kNoSuchCommand);
  EXPECT_EQ(driver_command(26, {}, out), 0);
  const std::array<uint16_t, 1> bad = {96};
  EXPECT_EQ(driver_command(dcmd::kCommandStatus, bad, out), drv::kOutOfRange);
}

// The refused CcdInfo request must still be counted as a call and as an error in the link status.
// Word 2 is the port, 0x378, and word 4 is the camera code.
TEST_F(ParallelDriverRulesTest, LinkStatusCountsCallsAndErrors) {
  std::vector<uint8_t> out(14);
  const std::array<uint16_t, 1> bad = {7};
  EXPECT_EQ(driver_command(dcmd::kCcdInfo, bad, out), drv::kOutOfRange);
  ASSERT_EQ(driver_command(dcmd::kLinkStatus, {}, out), 0);
  EXPECT_EQ(word(out, 0), 1);
  EXPECT_EQ(word(out, 2), 0x378);
  EXPECT_EQ(word(out, 4), 4);
  EXPECT_EQ(word(out, 6), 2u);   // this call and the refused one
  EXPECT_EQ(word(out, 10), 1u);  // the refused one
}

// A CCD out of range is refused as out of range even while exposing. The bad mode is reported as
// still exposing until the exposure ends, and only then is it refused for its range.
TEST_F(ParallelDriverRulesTest, ReadoutIsRefusedWhileExposingAndOutOfRange) {
  const std::array<uint16_t, 5> start = {0, 500, 0, 0, 1};
  ASSERT_EQ(driver_command(dcmd::kStartExposure, start, {}), 0);
  std::vector<uint8_t> row(20);
  const std::array<uint16_t, 4> read = {0, 0, 0, 10};
  EXPECT_EQ(driver_command(dcmd::kReadRow, read, row), drv::kStillExposing);
  const std::array<uint16_t, 4> bad_ccd = {2, 0, 0, 10}, bad_mode = {0, 9, 0, 10}, no_bin = {0, 3, 0, 10};
  EXPECT_EQ(driver_command(dcmd::kReadRow, bad_ccd, row), drv::kOutOfRange);
  EXPECT_EQ(driver_command(dcmd::kReadRow, bad_mode, row), drv::kStillExposing);
  const std::array<uint16_t, 1> end = {0x8000};
  ASSERT_EQ(driver_command(dcmd::kEndExposure, end, {}), 0);
  EXPECT_EQ(driver_command(dcmd::kReadRow, bad_mode, row), drv::kOutOfRange);
  // Mode 3 with a zero vertical bin in the high byte is out of range.
  EXPECT_EQ(driver_command(dcmd::kReadRow, no_bin, row), drv::kOutOfRange);
  const std::array<uint16_t, 3> skip_bad = {1, 2, 1};
  EXPECT_EQ(driver_command(dcmd::kSkipRows, skip_bad, {}), drv::kOutOfRange);
}

// With the link down, status commands fail but Open still answers 0. The busy flag makes commands
// fail with kBusy, and it is cleared again before the test ends.
TEST_F(ParallelDriverRulesTest, CommandsBeforeTheLinkAndWhileBusy) {
  driver_state().link_up = false;
  EXPECT_EQ(driver_command(dcmd::kTemperatureStatus, {}, {}), drv::kLinkDown);
  EXPECT_EQ(driver_command(dcmd::kOpen, {}, {}), 0);
  driver_state().link_up = true;
  driver_state().busy = true;
  EXPECT_EQ(driver_command(dcmd::kTemperatureStatus, {}, {}), drv::kBusy);
  driver_state().busy = false;
}

// Status query 7 reads 9 while the relays are closed and 0 after 1.5 simulated seconds. Query 22
// reads 0 while the pulses run and 1 once they are done.
TEST_F(ParallelDriverRulesTest, RelaysAndPulsesShowInTheCommandStatus) {
  const std::array<uint16_t, 4> relays = {100, 0, 0, 50};
  ASSERT_EQ(driver_command(dcmd::kRelays, relays, {}), 0);
  std::vector<uint8_t> w(2);
  const std::array<uint16_t, 1> q7 = {7}, q22 = {22};
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q7, w), 0);
  EXPECT_EQ(word(w, 0), 8 + 1);
  clock_.advance_ms(1500);
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q7, w), 0);
  EXPECT_EQ(word(w, 0), 0);
  const std::array<uint16_t, 3> pulses = {20, 1862, 20000};
  ASSERT_EQ(driver_command(dcmd::kPulses, pulses, {}), 0);
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q22, w), 0);
  EXPECT_EQ(word(w, 0), 0);  // pulses still running
  clock_.advance_ms(5000);
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q22, w), 0);
  EXPECT_EQ(word(w, 0), 1);
}

// Bit 15 in the start's third word defers the start, so the camera receives no micro-command 0
// while pulses run. Status bit 15 shows the wait. After the pulses end, CCD 0 reads state 2 and
// exactly one micro-command 0 has gone out.
TEST_F(ParallelDriverRulesTest, DeferredStartWaitsForThePulsesToEnd) {
  const std::array<uint16_t, 3> pulses = {20, 1862, 20000};
  ASSERT_EQ(driver_command(dcmd::kPulses, pulses, {}), 0);
  const std::array<uint16_t, 5> start = {0, 100, 0x8000, 0, 1};
  ASSERT_EQ(driver_command(dcmd::kStartExposure, start, {}), 0);
  EXPECT_EQ(camera_->micro_commands(0), 0u);
  std::vector<uint8_t> w(2);
  const std::array<uint16_t, 1> q1 = {1};
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q1, w), 0);
  EXPECT_TRUE(word(w, 0) & 0x8000);
  clock_.advance_ms(5000);
  ASSERT_EQ(driver_command(dcmd::kCommandStatus, q1, w), 0);
  EXPECT_FALSE(word(w, 0) & 0x8000);
  EXPECT_EQ(word(w, 0) & 3, 2);
  EXPECT_EQ(camera_->micro_commands(0), 1u);
}

// Temperature option 5 freezes the cooler for each readout. Reading one row freezes it, with
// status bit 15 set and no regulation, and EndReadout restores a status word of exactly 1.
TEST_F(ParallelDriverRulesTest, CoolerFreezesDuringReadoutAndResumesAtTheEnd) {
  const std::array<uint16_t, 2> on = {1, 1800}, every_readout = {5, 0};
  ASSERT_EQ(driver_command(dcmd::kTemperature, on, {}), 0);
  ASSERT_EQ(driver_command(dcmd::kTemperature, every_readout, {}), 0);
  const std::array<uint16_t, 5> start = {0, 10, 0, 0, 1};
  ASSERT_EQ(driver_command(dcmd::kStartExposure, start, {}), 0);
  clock_.advance_ms(200);
  const std::array<uint16_t, 1> end = {0x8000};
  ASSERT_EQ(driver_command(dcmd::kEndExposure, end, {}), 0);
  std::vector<uint8_t> row(20), t(10);
  const std::array<uint16_t, 4> read = {0, 0, 0, 10};
  ASSERT_EQ(driver_command(dcmd::kReadRow, read, row), 0);
  ASSERT_EQ(driver_command(dcmd::kTemperatureStatus, {}, t), 0);
  EXPECT_TRUE(word(t, 0) & 0x8000);
  EXPECT_FALSE(camera_->cooler().regulating());
  const std::array<uint16_t, 1> ccd = {0};
  ASSERT_EQ(driver_command(dcmd::kEndReadout, ccd, {}), 0);
  ASSERT_EQ(driver_command(dcmd::kTemperatureStatus, {}, t), 0);
  EXPECT_EQ(word(t, 0), 1);
  EXPECT_TRUE(camera_->cooler().regulating());
}

// A position packet goes through normally. A forced wrong reply to the focus command then surfaces
// as kAuxCount rather than success.
TEST_F(ParallelDriverRulesTest, AdaptiveOpticsPacketsGoThroughTheAuxiliaryPort) {
  const std::array<uint16_t, 2> xy = {0x123, 0x456};
  EXPECT_EQ(driver_command(dcmd::kAoPosition, xy, {}), 0);
  camera_->faults().reply_instead = {0xA, 0x5, 0xB, 0x1, 0x0, 0x3};
  const std::array<uint16_t, 1> focus = {1};
  EXPECT_EQ(driver_command(dcmd::kAoFocus, focus, {}), drv::kAuxCount);
}

// Request 2 returns the EEPROM details, with the serial string at byte 12. A silent camera still
// gives status 0, but with word 10 set to 1 and the serial "-".
TEST_F(ParallelDriverRulesTest, EepromDetailsForTheInformationScreen) {
  std::vector<uint8_t> out(40);
  const std::array<uint16_t, 1> two = {2};
  ASSERT_EQ(driver_command(dcmd::kCcdInfo, two, out), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[12]), "SIM-0417");
  camera_->faults().no_handshake = true;
  ASSERT_EQ(driver_command(dcmd::kCcdInfo, two, out), 0);
  EXPECT_EQ(word(out, 10), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[12]), "-");
}

// Without the fixture, program state is reset here. ClrBuf answers kCanResponse and FlushCcd
// answers no error, and neither reaches the driver, as the unchanged call count shows.
TEST(ParallelGlueTest, UnsupportedCommandsAnswerCanWithoutTouchingTheDriver) {
  testing_support::reset_program_state();
  link_state().type = LinkType::Parallel;
  const uint32_t calls = driver_state().call_count;
  EXPECT_EQ(parallel_command(CameraCommand::ClrBuf, {}, {}, {}), err::kCanResponse);
  EXPECT_EQ(parallel_command(CameraCommand::FlushCcd, {}, {}, {}), err::kNoError);
  EXPECT_EQ(driver_state().call_count, calls);
}

}  // namespace

namespace {

// Installs its own clock without the fixture, so it must release the LPT ports and uninstall the
// clock at the end to keep later tests clean. Options 3 and 4 freeze and resume the cooler
// explicitly.
TEST(ParallelQmKTest, CoolerFreezesAndResumesWithItsOwnCommand) {
  testing_support::reset_program_state();
  pc::FakeClock clock;
  pc::install_clock(&clock);
  sim::ParallelCamera* camera = testing_support::attach_parallel_camera("QM-K");
  const std::array<uint16_t, 2> link = {0, pc::lpt_bios_address(0)};
  ASSERT_EQ(driver_command(dcmd::kEstablishLink, link, {}), 0);
  const std::array<uint16_t, 2> on = {1, 1800}, freeze = {3, 0}, resume = {4, 0};
  ASSERT_EQ(driver_command(dcmd::kTemperature, on, {}), 0);
  ASSERT_EQ(driver_command(dcmd::kTemperature, freeze, {}), 0);
  EXPECT_TRUE(camera->cooler_frozen());
  EXPECT_FALSE(camera->cooler().regulating());
  std::vector<uint8_t> t(10);
  ASSERT_EQ(driver_command(dcmd::kTemperatureStatus, {}, t), 0);
  EXPECT_TRUE(word(t, 0) & 0x8000);
  ASSERT_EQ(driver_command(dcmd::kTemperature, resume, {}), 0);
  EXPECT_FALSE(camera->cooler_frozen());
  EXPECT_TRUE(camera->cooler().regulating());
  pc::release_lpt_ports();
  pc::install_clock(nullptr);
}

}  // namespace
