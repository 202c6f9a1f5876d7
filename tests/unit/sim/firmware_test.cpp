// The serial camera as the program sees it: exposures and their status words,
// lines with and without the in-camera dark, in-camera star measurements,
// relays, temperature, filter wheel and uploads, all through packets.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/models.h"
#include "sim/wire.h"
#include "sim_client.h"

namespace {

using sim_test::Client;

// Sent as the mode word of every Take Image and passed to locate(); kW and kH must match that
// mode's size, because take_image() defaults to them for a full frame.
constexpr int kMode = 1;  // QM-3 "High": 375 x 241
constexpr int kW = 375, kH = 241;

// Take Image parameter words for a window of the QM-3 "High" mode.
std::vector<uint16_t> take_image(uint32_t hundredths, bool light, bool use_dark, int top = 0, int height = kH,
                                 int left = 0, int width = kW) {
  // Exposure time goes low word first. For example, 100000 hundredths is 0x186A0, sent as 0x86A0
  // then 0x0001. The light flag fills word 10, which picks the buffer, and word 13, which opens
  // the shutter; the test at 472 sets them apart.
  return {static_cast<uint16_t>(hundredths & 0xFFFF), static_cast<uint16_t>(hundredths >> 16),
          static_cast<uint16_t>(top), static_cast<uint16_t>(height), static_cast<uint16_t>(left),
          static_cast<uint16_t>(width), 1, 0, 1, 6000, light, use_dark, kMode, light};
}

// Drops the first two data bytes, which are the row number (the compressed reply's word 0 is the
// row). The rest is read as little-endian pairs, so 64 00 34 12 gives one pixel, 0x1234. A
// trailing odd byte is ignored.
std::vector<uint16_t> uncompressed(const std::vector<uint8_t>& reply) {
  const auto d = Client::data_of(reply);
  std::vector<uint16_t> px;
  for (size_t i = 2; i + 1 < d.size(); i += 2) px.push_back(static_cast<uint16_t>(d[i] | (d[i + 1] << 8)));
  return px;
}

// Each test gets a fresh QM-3 with seed 3, so the star field repeats from run to run. cam must
// stay declared before c, since c is built from it.
class SimFirmware : public ::testing::Test {
 protected:
  sim::SerialCameraOptions opts() {
    sim::SerialCameraOptions o;
    o.model = "QM-3";
    o.seed = 3;
    return o;
  }
  sim::SerialCamera cam{opts()};
  Client c{cam};

  // Command 5 echoes the asked kind in word 0 and returns the value in word 1. Kind 1 is the
  // exposure; the tests also ask kinds 12, 13 and 38, the numbers of the commands whose progress
  // they report.
  int status(int kind = 1) {
    const auto d = Client::data_of(c.command(5, {static_cast<uint16_t>(kind)}));
    EXPECT_EQ(d.size(), 4u);
    EXPECT_EQ(Client::word(d, 0), kind);
    return Client::word(d, 1);
  }
  // Waits the exposure length (hundredths times 10 ms) plus 1 ms, then until digitizing ends. A
  // failed ASSERT leaves only this helper, not the test.
  void expose(uint32_t hundredths, bool light, bool use_dark = false) {
    ASSERT_EQ(c.command(1, take_image(hundredths, light, use_dark)), std::vector<uint8_t>{sim::kAck});
    c.wait_ms(hundredths * 10 + 1);
    c.wait_idle();
  }
};

// The window starts at row 10 and is 100 rows high, so the digitizing status, 100 plus the
// absolute row, lies between 110 and 209.
TEST_F(SimFirmware, ExposureStatusGoesExposingDigitizingIdle) {
  ASSERT_EQ(c.command(1, take_image(150, true, false, 10, 100)), std::vector<uint8_t>{sim::kAck});
  EXPECT_GE(status(), 1);
  EXPECT_LE(status(), 7);
  EXPECT_EQ(c.command(1, take_image(150, true, false)), std::vector<uint8_t>{sim::kCan});  // busy
  c.wait_ms(1500 + 100);
  const int s = status();
  EXPECT_GE(s, 110);  // digitizing: 100 + the absolute row
  EXPECT_LT(s, 210);
  c.wait_ms(20000);
  EXPECT_EQ(status(), 0);
}

// End Exposure with 0 stops early and still digitizes, so the status goes past 7. With 1 the
// exposure is dropped and the camera is idle at once.
TEST_F(SimFirmware, EndExposureEndsEarlyOrAbandons) {
  c.command(1, take_image(100000, true, false));
  c.wait_ms(2000);
  EXPECT_EQ(c.command(2, {0}), std::vector<uint8_t>{sim::kAck});
  EXPECT_GT(status(), 7);
  c.wait_idle();
  c.command(1, take_image(100000, true, false));
  c.wait_ms(500);
  c.command(2, {1});
  EXPECT_EQ(status(), 0);
}

// Command 31 is the raw line and command 7 the compressed one, both with buffer, row, left and
// width. Compression may move a pixel by up to 3 counts.
TEST_F(SimFirmware, CompressedAndRawLinesCarryTheSamePixels) {
  expose(100, true);
  for (uint16_t row : {0, 120, 240}) {
    const auto raw = uncompressed(c.command(31, {1, row, 5, 300}));
    ASSERT_EQ(raw.size(), 300u);
    const auto d = Client::data_of(c.command(7, {1, row, 5, 300}));
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(Client::word(d, 0), row);
    const auto packed = sim::expand_line(d.data() + 2, d.size() - 2);
    ASSERT_EQ(packed.size(), 300u);
    for (size_t i = 0; i < 300; ++i) EXPECT_NEAR(packed[i], raw[i], 3) << row << ":" << i;
  }
}

// The dark goes to buffer 0 and the light to buffer 1. frame(1) keeps the unsubtracted pixels, so
// the subtraction happens at readout: raw minus dark plus 100, clamped to 16 bits.
TEST_F(SimFirmware, LightFrameWithUseDarkComesBackDarkSubtracted) {
  expose(500, false);
  const auto dark = uncompressed(c.command(31, {0, 100, 0, kW}));
  expose(500, true, true);
  const auto light_sub = uncompressed(c.command(31, {1, 100, 0, kW}));
  const auto& f = cam.firmware().frame(1);
  ASSERT_EQ(light_sub.size(), static_cast<size_t>(kW));
  for (int i = 0; i < kW; ++i) {
    const int raw = static_cast<int>(f.pixels[100 * kW + i]);
    EXPECT_EQ(light_sub[i], std::clamp(raw - dark[i] + 100, 0, 65535)) << i;
  }
  // The sky stays, the bias and dark go: the row sits a little above 100.
  double mean = 0;
  for (uint16_t v : light_sub) mean += v;
  EXPECT_LT(mean / kW, 400.0);
}

// A star in the light frame must top the dark frame's hottest pixel by more than 1000.
TEST_F(SimFirmware, DarkFramesSeeNoStars) {
  expose(300, false);
  const auto& d = cam.firmware().frame(0);
  const uint16_t top = *std::max_element(d.pixels.begin(), d.pixels.end());
  expose(300, true);
  const auto& l = cam.firmware().frame(1);
  EXPECT_GT(*std::max_element(l.pixels.begin(), l.pixels.end()), top + 1000u);
}

TEST_F(SimFirmware, ShutterWordDecidesLightFrameSelectorDecidesBuffer) {
  // Focus on a camera that keeps darks in the PC: light frames into buffer 0.
  auto words = take_image(100, false, false);
  // Shutter word only: the selector stays 0, yet the frame fills with starlight and buffer 1 stays
  // empty.
  words[13] = 1;
  ASSERT_EQ(c.command(1, words), std::vector<uint8_t>{sim::kAck});
  c.wait_ms(1001);
  c.wait_idle();
  const auto& f = cam.firmware().frame(0);
  EXPECT_GT(*std::max_element(f.pixels.begin(), f.pixels.end()), 5000u);
  EXPECT_TRUE(cam.firmware().frame(1).pixels.empty());
}

TEST_F(SimFirmware, LocateAgreesWithTheLastExposure) {
  expose(100, true);
  const auto& stars = cam.firmware().sky().stars();
  // Exposure start plus 0.5 is the middle of a 100-hundredths exposure. A match needs the same
  // magnitude and less than half a pixel of distance.
  const auto t = cam.firmware().locate(stars.front(), kMode, cam.firmware().last_exposure_start() + 0.5);
  bool found = false;
  for (const auto& s : cam.firmware().last_stars()) {
    found |= s.mag == stars.front().mag && std::hypot(s.x - t.x, s.y - t.y) < 0.5;
  }
  EXPECT_TRUE(found);
}

TEST_F(SimFirmware, ReadoutPeakIsTheBrightestStar) {
  expose(100, true);
  // Three words come back: peak value, x, y. pixel() takes the row before the column.
  const auto d = Client::data_of(c.command(3));
  ASSERT_EQ(d.size(), 6u);
  const auto& truth = cam.firmware().last_stars();
  const auto brightest = std::min_element(truth.begin(), truth.end(), [](auto& a, auto& b) { return a.mag < b.mag; });
  ASSERT_NE(brightest, truth.end());
  EXPECT_NEAR(Client::word(d, 1), brightest->x, 1.5);
  EXPECT_NEAR(Client::word(d, 2), brightest->y, 1.5);
  EXPECT_EQ(Client::word(d, 0), cam.firmware().pixel(1, Client::word(d, 2), Client::word(d, 1)));
}

TEST_F(SimFirmware, InCameraMinMaxAndCentroidFindTheStar) {
  expose(100, true);
  const auto& truth = cam.firmware().last_stars();
  const auto star = *std::min_element(truth.begin(), truth.end(), [](auto& a, auto& b) { return a.mag < b.mag; });
  const int left = static_cast<int>(star.x) - 15, top = static_cast<int>(star.y) - 15;
  // A 30 by 30 box centred on the brightest star. Command 12's status reads 9 while it runs.
  ASSERT_EQ(c.command(12, {1, static_cast<uint16_t>(top), static_cast<uint16_t>(left), 30, 30}),
            std::vector<uint8_t>{sim::kAck});
  EXPECT_EQ(status(12), 9);
  c.wait_ms(500);
  EXPECT_EQ(status(12), 0);
  // Nine words: word 0 is above word 3, and words 1 and 2 hold the position.
  auto mm = Client::data_of(c.command(21));
  ASSERT_EQ(mm.size(), 18u);
  EXPECT_NEAR(Client::word(mm, 1), star.x, 1.5);
  EXPECT_NEAR(Client::word(mm, 2), star.y, 1.5);
  EXPECT_LT(Client::word(mm, 3), Client::word(mm, 0));
  const int px = Client::word(mm, 1), py = Client::word(mm, 2);
  c.command(8, {1, static_cast<uint16_t>(py - 5), static_cast<uint16_t>(px - 5), 11, 11});
  c.wait_ms(500);
  const auto cc = Client::data_of(c.command(21));
  ASSERT_EQ(cc.size(), 14u);
  // Two words, low then high, form a signed 16.16 number. For example, 0x8000 and 0x0064 give
  // 100.5.
  const auto fixed = [&](size_t w) { return static_cast<int32_t>(Client::word(cc, w) | (Client::word(cc, w + 1) << 16)) / 65536.0; };
  EXPECT_NEAR(fixed(0), star.x, 0.25);
  EXPECT_NEAR(fixed(2), star.y, 0.25);
  EXPECT_GT(fixed(4) * 65536.0, 1000.0);
}

TEST_F(SimFirmware, RelaysMoveTheStarsAndReportBusy) {
  expose(50, true);
  const auto before = cam.firmware().last_stars();
  // 300 on the first relay, which the expected distance treats as 3 seconds; status 13 reads 8
  // until it ends.
  ASSERT_EQ(c.command(13, {300, 0, 0, 0, 0}), std::vector<uint8_t>{sim::kAck});
  EXPECT_EQ(status(13), 8);
  c.wait_ms(3100);
  EXPECT_EQ(status(13), 0);
  expose(50, true);
  const auto after = cam.firmware().last_stars();
  const auto& mo = cam.firmware().mount().options();
  // Guide rate times sidereal rate, scaled by the cosine of declination, over 3 s; dividing by the
  // plate scale in arcseconds per pixel (206264.806 is arcseconds per radian) turns it into
  // pixels.
  const double arcsec = 3.0 * mo.guide_rate * sim::Mount::kSiderealArcsecPerS * std::cos(mo.declination_deg * M_PI / 180);
  const double px = arcsec / (0.023 * 206264.806 / cam.firmware().optics().focal_length_mm);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  // Match the brightest star: it moved against the relay, by the relay's
  // distance plus the mount's own small drift.
  const auto b = *std::min_element(before.begin(), before.end(), [](auto& x, auto& y) { return x.mag < y.mag; });
  const auto a = *std::min_element(after.begin(), after.end(), [](auto& x, auto& y) { return x.mag < y.mag; });
  EXPECT_NEAR(b.x - a.x, px, 1.0);
  EXPECT_NEAR(b.y - a.y, 0.0, 1.0);
  ASSERT_EQ(cam.firmware().mount().pulses().size(), 1u);
}

TEST_F(SimFirmware, TemperatureRegulationThroughCommands) {
  const auto& model = *sim::find_model("QM-3");
  const auto counts = static_cast<uint16_t>(sim::thermistor_counts(model, -15.0));
  // Setpoint in thermistor counts for -15 °C, with regulation on; after 20 minutes, status 32
  // echoes the setpoint and the words sent.
  ASSERT_EQ(c.command(14, {1, counts, 10, 1000, 200, 1}), std::vector<uint8_t>{sim::kAck});
  c.wait_ms(20 * 60 * 1000);
  const auto th = Client::data_of(c.command(29));
  ASSERT_EQ(th.size(), 2u);
  EXPECT_NEAR(sim::thermistor_celsius(model, Client::word(th, 0)), -15.0, 0.3);
  EXPECT_NEAR(cam.firmware().ccd_temperature(), -15.0, 0.2);
  const auto ts = Client::data_of(c.command(32));
  ASSERT_EQ(ts.size(), 14u);
  EXPECT_EQ(Client::word(ts, 0), 1);
  EXPECT_EQ(Client::word(ts, 1), counts);
  EXPECT_GT(Client::word(ts, 2), 0);
  EXPECT_EQ(Client::word(ts, 3), 10);
  EXPECT_EQ(Client::word(ts, 6), 0);
  // The power-low flag in word 6 follows the cooler at once. Turning regulation off lets the chip
  // warm back to about 20 °C.
  cam.firmware().cooler().set_power_low(true);
  EXPECT_EQ(Client::word(Client::data_of(c.command(32)), 6), 1);
  c.command(14, {0, counts, 10, 1000, 200, 1});
  c.wait_ms(10 * 60 * 1000);
  EXPECT_NEAR(cam.firmware().ccd_temperature(), 20.0, 0.5);
}

TEST_F(SimFirmware, HeadOffsetSetsTheBlankVideo) {
  // Command 18 gives the blank video for an offset, rising with the offset. Command 15 sets it to
  // 40, so a zero-length dark averages video(40).
  const auto video = [&](uint16_t o) { return Client::word(Client::data_of(c.command(18, {1, o})), 0); };
  EXPECT_LT(video(20), 1000);
  EXPECT_GT(video(100), 1000);
  EXPECT_GT(video(101), video(99));
  c.command(15, {40});
  expose(0, false);
  const auto row = uncompressed(c.command(31, {0, 10, 0, kW}));
  double mean = 0;
  for (uint16_t v : row) mean += v;
  EXPECT_NEAR(mean / kW, video(40), 10.0);
}

TEST_F(SimFirmware, PulseOutTurnsTheWheelAndOpaqueMakesLightFramesDark) {
  // Status 38 keeps bit 0 set while pulsing. After the pulses, the opaque position leaves only
  // noise in a dark-subtracted light frame.
  ASSERT_EQ(c.command(38, {1, 60, 4590, 41797}), std::vector<uint8_t>{sim::kAck});
  EXPECT_EQ(status(38) & 1, 1);
  c.wait_ms(4000);
  EXPECT_EQ(status(38), 2 * 5);
  expose(300, false);
  expose(300, true, true);
  uint16_t top = 0;
  for (int r = 0; r < kH; ++r) {
    for (int col = 0; col < kW; ++col) top = std::max(top, cam.firmware().pixel(1, r, col));
  }
  EXPECT_LT(top, 400);  // dark-subtracted: no star left, only noise around 100
}

TEST_F(SimFirmware, UploadedDarkIsWhatComesBack) {
  std::vector<uint16_t> row(200);
  // 37 * i % 900 groups as (37 * i) % 900, giving values from 1000 to 1899. The 40000 spike at
  // column 50 tests a large jump in the compressed data.
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint16_t>(1000 + 37 * i % 900 + (i == 50 ? 40000 : 0));
  const auto packed = sim::compress_line(row.data(), row.size());
  // Command 34 takes compressed data and command 35 raw data, both into buffer 0. Only the raw row
  // must come back exactly.
  EXPECT_EQ(c.command(34, {0, 7, 20, 200}, packed), std::vector<uint8_t>{sim::kAck});
  std::vector<uint8_t> raw;
  for (uint16_t v : row) raw.push_back(static_cast<uint8_t>(v & 0xFF)), raw.push_back(static_cast<uint8_t>(v >> 8));
  EXPECT_EQ(c.command(35, {0, 8, 20, 200}, raw), std::vector<uint8_t>{sim::kAck});
  const auto back7 = uncompressed(c.command(31, {0, 7, 20, 200}));
  const auto back8 = uncompressed(c.command(31, {0, 8, 20, 200}));
  ASSERT_EQ(back8, row);
  for (size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(back7[i], row[i], 3);
  // A count that disagrees with the data is refused.
  EXPECT_EQ(c.command(35, {0, 9, 20, 201}, raw), std::vector<uint8_t>{sim::kNak});
}

TEST_F(SimFirmware, AccumulatesShiftedFramesInItsOwnMemory) {
  c.command(6, {2});
  expose(100, true);
  c.command(10, {0, 0});
  // Shift (3, -2), with -2 sent as 65534: the sum at row 50, column 50 takes buffer 1's row 52,
  // column 47, saturating at 65535.
  c.command(10, {3, static_cast<uint16_t>(-2)});
  c.wait_ms(1000);
  EXPECT_EQ(cam.firmware().pixel(2, 50, 50),
            std::min(65535, cam.firmware().pixel(1, 50, 50) + cam.firmware().pixel(1, 52, 47)));
  // Subtracts 100 from all of buffer 2.
  c.command(11, {2, 100, 0});
  EXPECT_EQ(cam.firmware().pixel(2, 50, 50),
            std::min(65535, cam.firmware().pixel(1, 50, 50) + cam.firmware().pixel(1, 52, 47)) - 100);
}

TEST_F(SimFirmware, FullFrameOfTheLargestModelIsQuick) {
  // Not a timing test: checks the frame really is the full chip.
  sim::SerialCameraOptions o;
  o.model = "QM-X";
  sim::SerialCamera big(o);
  Client b{big};
  // Full 768 by 512 window, mode 0, buffer 1 with shutter open; the corner pixel proves the last
  // row and column were read.
  ASSERT_EQ(b.command(1, {100, 0, 0, 512, 0, 768, 0, 0, 1, 6000, 1, 0, 0, 1}), std::vector<uint8_t>{sim::kAck});
  b.wait_ms(1001);
  b.wait_idle();
  const auto& f = big.firmware().frame(1);
  EXPECT_EQ(f.width, 768);
  EXPECT_EQ(f.height, 512);
  EXPECT_GT(f.pixels[511 * 768 + 767], 0u);
}

}  // namespace
