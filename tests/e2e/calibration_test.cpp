// Calibration end to end: darks, a flat and a light frame taken through the
// simulated camera (on a pseudo-terminal, with a flat-field light panel and
// vignetting optics, or with a chip full of warm pixels), calibrated by the
// program's Utility commands, and judged from the FITS files it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/camsim.h"
#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

using e2e::CamSim;

// A 16-bit FITS image as the program exports it (BZERO 32768).
struct FitsImage {
  int width = 0, height = 0;
  long pedestal = 0;
  std::vector<double> pixels;
  double at(int r, int c) const { return pixels[static_cast<size_t>(r) * width + c]; }
};

bool read_fits(const std::filesystem::path& path, FitsImage& im) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  size_t pos = 0;
  double bzero = 0;
  int bitpix = 0;
  for (;; pos += 80) {
    if (pos + 80 > bytes.size()) return false;
    std::string card = bytes.substr(pos, 80);
    auto value = [&] { return std::atof(card.c_str() + 10); };
    if (card.rfind("BITPIX", 0) == 0) bitpix = static_cast<int>(value());
    if (card.rfind("NAXIS1", 0) == 0) im.width = static_cast<int>(value());
    if (card.rfind("NAXIS2", 0) == 0) im.height = static_cast<int>(value());
    if (card.rfind("BZERO", 0) == 0) bzero = value();
    if (card.rfind("PEDESTAL", 0) == 0) im.pedestal = static_cast<long>(value());
    if (card.rfind("END ", 0) == 0) break;
  }
  if (bitpix != 16) return false;
  pos = (pos / 2880 + 1) * 2880;
  const size_t n = static_cast<size_t>(im.width) * im.height;
  if (bytes.size() < pos + 2 * n) return false;
  im.pixels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const auto hi = static_cast<uint8_t>(bytes[pos + 2 * i]), lo = static_cast<uint8_t>(bytes[pos + 2 * i + 1]);
    im.pixels[i] = static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo)) + bzero;
  }
  return true;
}

// Means of an 8 x 8 grid of blocks, leaving a margin of 4 pixels.
std::vector<double> block_means(const FitsImage& im) {
  std::vector<double> means;
  const int bh = (im.height - 8) / 8, bw = (im.width - 8) / 8;
  for (int by = 0; by < 8; ++by)
    for (int bx = 0; bx < 8; ++bx) {
      double sum = 0;
      for (int r = 4 + by * bh; r < 4 + (by + 1) * bh; ++r)
        for (int c = 4 + bx * bw; c < 4 + (bx + 1) * bw; ++c) sum += im.at(r, c);
      means.push_back(sum / (bh * bw));
    }
  return means;
}

double spread(const std::vector<double>& v) {
  double mean = 0, sq = 0;
  for (double x : v) mean += x / static_cast<double>(v.size());
  for (double x : v) sq += (x - mean) * (x - mean) / static_cast<double>(v.size() - 1);
  return std::sqrt(sq);
}

// Pixel noise from the differences of horizontal neighbours (free of any
// smooth background).
double pixel_noise(const FitsImage& im) {
  double sq = 0;
  long n = 0;
  for (int r = 4; r < im.height - 4; ++r)
    for (int c = 4; c + 1 < im.width - 4; c += 2) {
      const double d = im.at(r, c) - im.at(r, c + 1);
      sq += d * d;
      ++n;
    }
  return std::sqrt(sq / n / 2);
}

// Narrows the file chooser's listing to one name, so that it is the entry
// after the drive and the parent folder.
std::string only(const std::string& name) {
  return "f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>" + name + "<Enter><Wait 200>";
}
std::string choose(const std::string& prompt) { return "<WaitFor " + prompt + "><Right><Right><Enter>"; }
std::string grab(const char* seconds, char dark) {
  return std::string("<Alt-G><WaitFor Special processing><Del>") + seconds + "<Tab>" + dark +
         "<Tab>F<Tab>N<Enter><WaitFor Grab complete.>";
}
std::string save_native(const std::string& name) {
  return "<Alt-S><WaitFor Save Image>" + name + "<Tab>C<Enter><WaitFor Image Save completed OK.>";
}
std::string save_fits(const std::string& name) {
  return "<Alt-S><WaitFor Save Image>" + name +
         "<Tab>F<Enter><WaitFor Save FITS Image><Right><Enter><WaitFor Image Save completed OK.>";
}

// The light panel fills every pixel with 5000 electrons a second; the optics
// lose 30% of it at the corners.
TEST(CalibrationE2e, DarkSubtractedFlatFieldedFrameIsFlatToTheNoise) {
  CamSim sim({"--model", "QM-3", "--seed", "11", "--vignetting", "0.3", "--flat-panel", "5000"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  e2e::RunOptions o;
  o.files = serial_configuration(0);
  o.args = {"--com1", sim.path()};
  o.timeout_seconds = 240;
  o.script = "<WaitFor Link:[QM-3]COM1>" +
             // Darks of 1 and 2 seconds.
             grab("1", 'O') + save_native("DARK1") + save_fits("DARK1") + grab("2", 'O') + save_native("DARK2") +
             save_fits("DARK2") +
             // The flat: 1 s of the panel, dark-subtracted.
             grab("1", 'N') + save_fits("FLATRAW") + only("DARK1.QM3") + "<Alt-B>" +
             choose("Select the Image to Subtract") + "<WaitFor Adaptive><Enter><WaitFor Dark subtraction completed OK.>" +
             save_native("FLAT") +
             // The light: 2 s of the panel, dark-subtracted and flat-fielded.
             grab("2", 'N') + save_fits("LIGHT") + only("DARK2.QM3") + "<Alt-B>" +
             choose("Select the Image to Subtract") + "<WaitFor Adaptive><Enter><WaitFor Dark subtraction completed OK.>" +
             save_fits("LIGHTD") + only("FLAT.QM3") + "u<WaitFor Edit Parameters>f" +
             choose("Select the Flat Field Image") + "<WaitFor Flat fielding completed OK.>" + save_fits("RESULT") +
             "<Alt-M><WaitFor modifications were made><Dump history><Enter><Wait 200>"
             "<Alt-X><WaitFor quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_NE(r.screen("history").find("DarkSubtract Flat Field"), std::string::npos) << r.screen("history");

  FitsImage light, lightd, result;
  ASSERT_TRUE(read_fits(r.dir / "LIGHT.FIT", light));
  ASSERT_TRUE(read_fits(r.dir / "LIGHTD.FIT", lightd));
  ASSERT_TRUE(read_fits(r.dir / "RESULT.FIT", result));
  ASSERT_EQ(result.width, light.width);
  ASSERT_EQ(result.height, light.height);
  const std::vector<double> raw = block_means(lightd), flat = block_means(result);
  double raw_mean = 0, flat_mean = 0;
  for (double v : raw) raw_mean += v / raw.size();
  for (double v : flat) flat_mean += v / flat.size();
  // Before the flat: the corners are darker by a good part of the 30%.
  EXPECT_GT(spread(raw) / raw_mean, 0.05) << "the vignetting shows";
  // After: the block means scatter no more than their noise lets them.
  const int block_pixels = ((result.height - 8) / 8) * ((result.width - 8) / 8);
  const double expected = pixel_noise(result) / std::sqrt(static_cast<double>(block_pixels));
  EXPECT_LT(spread(flat), 3.0 * expected) << "block scatter " << spread(flat) << " noise of a mean " << expected;
  EXPECT_LT(spread(flat) / flat_mean, 0.005);
}

// A chip with warm pixels: a dark of 4 s subtracted adaptively from a dark of
// 4.4 s. The warm pixels grow with the exposure, so the fit's scale is the
// ratio of the exposures, 1.1.
TEST(CalibrationE2e, AdaptiveDarkScalesADarkOfAnotherExposure) {
  CamSim sim({"--model", "QM-3", "--seed", "5", "--warm-pixels", "0.03", "--ambient", "30"});
  if (sim.path().empty()) GTEST_SKIP() << "tarvek-camsim not built";
  e2e::RunOptions o;
  o.files = serial_configuration(0);
  o.args = {"--com1", sim.path()};
  o.timeout_seconds = 240;
  o.script = "<WaitFor Link:[QM-3]COM1>" + grab("4", 'O') + save_native("DARKA") + grab("4.4", 'O') +
             only("DARKA.QM3") + "<Alt-B>" + choose("Select the Image to Subtract") +
             "<WaitFor Adaptive><Left><Enter><WaitFor Dark subtraction completed OK.><Wait 300><Dump adaptive>"
             "<Alt-X><WaitFor quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.screen("final");
  const std::string screen = r.screen("adaptive");
  const size_t at = screen.find("scale = ");
  ASSERT_NE(at, std::string::npos) << screen;
  const double scale = std::atof(screen.c_str() + at + 8);
  EXPECT_NEAR(scale, 1.1, 0.03) << screen;
  EXPECT_NE(screen.find("Subtracting \"DARKA.QM3\" adaptively from memory"), std::string::npos) << screen;
}

}  // namespace

namespace {

// A dark frame saved on disk goes back into the camera's memory, where the
// next grab with a dark frame "Also" finds it.
TEST(CalibrationE2e, DarkFrameIsUploadedToTheCamera) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  o.script = "<WaitFor Link:[QM-3]COM1>" + grab("1", 'O') + save_native("DARK") + only("DARK.QM3") +
             "c<WaitFor Upload Dark Frame>u" + choose("Select the Image to Upload") +
             "<WaitFor Upload complete.><Wait 300><Dump uploaded><Alt-X><WaitFor quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_NE(r.screen("uploaded").find("Upload complete."), std::string::npos) << r.screen("uploaded");
}

}  // namespace

namespace {

// Two saved frames averaged from the Utility menu; a third chooser is
// cancelled, which ends the series.
TEST(CalibrationE2e, TwoFilesAreAveragedIntoANewImage) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  o.script = "<WaitFor Link:[QM-3]COM1>" + grab("1", 'O') + save_native("A") + grab("1", 'O') + save_native("B") +
             only("?.QM3") + "u<WaitFor Edit Parameters>v<WaitFor Select 1st Image to Average><Right><Right><Enter>"
             // The chooser comes back on the file chosen last.
             "<WaitFor Select 2nd Image to Average><Right><Enter><WaitFor Image Offset><Dump offset><Enter>"
             "<WaitFor Select 3rd Image to Average><Esc><WaitFor averaged together><Wait 300><Dump averaged>"
             "<Alt-M><WaitFor modifications were made><Dump history><Enter><Wait 200>"
             "<Alt-X><WaitFor quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_NE(r.screen("offset").find("shifted relative to the image in memory:"), std::string::npos) << r.screen("offset");
  EXPECT_EQ(r.screen("offset").find("Subtract from sum"), std::string::npos);
  const std::string done = r.screen("averaged");
  EXPECT_NE(done.find("Loading the 1st image \"A.QM3\" (compressed format)..."), std::string::npos) << done;
  EXPECT_NE(done.find("Accumulating the 2nd image \"B.QM3\" (compressed format)..."), std::string::npos) << done;
  EXPECT_NE(done.find("2 images averaged together into new image."), std::string::npos) << done;
  EXPECT_NE(done.find("Saved:No"), std::string::npos);
  EXPECT_NE(r.screen("history").find("Average"), std::string::npos) << r.screen("history");
}

// A frame combined over the offsets of a track list (as Track and Accumulate
// writes one, lines ending in CR LF): the new image loses the margins the
// shifts leave.
TEST(CalibrationE2e, FrameIsCombinedOverATrackList) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.files["RUN.TRK"] =
      "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 2\r\nSnapshot_time =  15.00\r\nTemperature = -10.00\r\n"
      "Height = 241\r\nWidth = 375\r\nOffset = 0\r\n2, -3\r\n-1, 1\r\nEnd\r\n";
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  o.script = "<WaitFor Link:[QM-3]COM1>" + grab("1", 'O') + save_native("FLAT") + only("FLAT.QM3") +
             "u<WaitFor Edit Parameters>t<WaitFor Select the Track List><Enter><WaitFor Loading track list>"
             "<WaitFor Select the Flat Field Image><Right><Right><Enter><WaitFor Image Combine completed.><Wait 300>"
             "<Dump combined><Alt-I><WaitFor CCD Parameters><Dump params><Enter><Wait 200>"
             "<Alt-X><WaitFor quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_NE(r.screen("combined").find("Combining file \"FLAT.QM3\" (compressed file format)..."), std::string::npos)
      << r.screen("combined");
  EXPECT_NE(r.screen("combined").find("Cropping image..."), std::string::npos);
  // 375 - 2 - 1 columns, 241 - 1 - 3 rows; two snapshots of 1 s.
  EXPECT_NE(r.screen("params").find("372 Pixels Wide x 237 Pixels High"), std::string::npos) << r.screen("params");
  EXPECT_NE(r.screen("params").find("Exposure: 2.00 Seconds"), std::string::npos);
}

}  // namespace
