// Auto grab and colour grab end to end: the simulated QM-3 on COM1 with its
// filter wheel, the series written to disk, Esc at each stage, and the setup
// forms kept across a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/filter_wheel.h"
#include "support/e2e.h"
#include "support/parallel_configuration.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string fitsverify(const std::filesystem::path& file) {
  std::string out;
  FILE* p = ::popen(("fitsverify -q '" + file.string() + "' 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

// A 16-bit FITS image read by hand: the header cards, then big-endian pixels
// with BZERO added.
struct FitsImage {
  int width = 0, height = 0;
  double exposure = 0;
  std::string filter;
  std::vector<double> pixels;
  double at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool read_fits(const std::string& bytes, FitsImage& img) {
  constexpr size_t kCard = 80, kBlock = 2880;
  double bzero = 0, bscale = 1;
  int bitpix = 0;
  size_t at = 0;
  for (;; at += kCard) {
    if (at + kCard > bytes.size()) return false;
    std::string card = bytes.substr(at, kCard);
    std::string key = card.substr(0, 8);
    std::string value = card.size() > 10 ? card.substr(10) : "";
    if (key == "END     ") break;
    if (key == "BITPIX  ") bitpix = std::atoi(value.c_str());
    if (key == "NAXIS1  ") img.width = std::atoi(value.c_str());
    if (key == "NAXIS2  ") img.height = std::atoi(value.c_str());
    if (key == "BZERO   ") bzero = std::atof(value.c_str());
    if (key == "BSCALE  ") bscale = std::atof(value.c_str());
    if (key == "EXPTIME ") img.exposure = std::atof(value.c_str());
    if (key == "FILTER  ") {
      size_t q1 = value.find('\''), q2 = value.find('\'', q1 + 1);
      if (q1 != std::string::npos && q2 != std::string::npos) img.filter = value.substr(q1 + 1, q2 - q1 - 1);
      while (!img.filter.empty() && img.filter.back() == ' ') img.filter.pop_back();
    }
  }
  if (bitpix != 16 || img.width <= 0 || img.height <= 0) return false;
  size_t data = (at / kBlock + 1) * kBlock;
  size_t count = static_cast<size_t>(img.width) * img.height;
  if (bytes.size() < data + 2 * count) return false;
  img.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    auto hi = static_cast<uint8_t>(bytes[data + 2 * i]), lo = static_cast<uint8_t>(bytes[data + 2 * i + 1]);
    auto v = static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
    img.pixels[i] = bzero + bscale * v;
  }
  return true;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Light of the brightest star near the middle of the frame per second: the
// box around (x, y) less the background.
double star_rate(const FitsImage& img, int x, int y) {
  constexpr int kHalfBox = 7;
  double bg = median(img.pixels), sum = 0;
  for (int r = y - kHalfBox; r <= y + kHalfBox; ++r)
    for (int c = x - kHalfBox; c <= x + kHalfBox; ++c)
      if (r >= 0 && c >= 0 && r < img.height && c < img.width) sum += img.at(c, r) - bg;
  return sum / img.exposure;
}

// What one image of a series did: the message log (rows 14 to 19) from the
// last "Waiting to start next exposure..." before it, the wait that may follow
// it left out.
std::string image_log(const std::vector<std::string>& rows) {
  std::vector<std::string> log;
  for (size_t r = 13; r < 19 && r < rows.size(); ++r) log.push_back(rows[r]);
  const std::string kWait = "Waiting to start next exposure...";
  if (!log.empty() && contains(log.back(), kWait)) log.pop_back();
  std::string out;
  for (const auto& line : log) out = contains(line, kWait) ? "" : out + line + "\n";
  return out;
}

// Up to the Auto Grab form: 0.20 s light frames with a dark frame "Also",
// full frame, no display, no delay.
const char kToAutoGrab[] =
    "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
    "<Del>0.2<Tab>A<Tab>F<Tab>N<Tab><Del>0<Tab>A<Enter><WaitFor Auto Grab><Dump form>";

TEST(GrabSeriesTest, AutoGrabSavesNumberedFitsWithDarksEverySecondImage) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  // Three images six seconds apart, FITS, a dark frame every 2 images.
  o.script = std::string(kToAutoGrab) +
             "<Del>ser<Tab>F<Tab><Del>6<Tab><Del>3<Tab>2<Enter>"
             "<WaitFor FITS Image>1<Enter>"
             "<WaitFor SER.001\"><Dump i1><WaitFor SER.002\"><Dump i2><WaitFor SER.003\"><Wait 300><Dump i3>"
             "<WaitFor Image Save completed OK.><Wait 500><Dump end><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("form"), "Number of exp. (1-9999): 1")) << r.screen("form");
  for (const char* name : {"SER.001", "SER.002", "SER.003"}) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(r.file(name).empty());
    EXPECT_TRUE(contains(fitsverify(r.dir / name), "verification OK")) << fitsverify(r.dir / name);
    FitsImage img;
    ASSERT_TRUE(read_fits(r.file(name), img));
    EXPECT_NEAR(img.exposure, 0.2, 1e-6);
  }
  EXPECT_TRUE(r.file("SER.004").empty());
  // Image 1 takes a dark frame, image 2 reuses it, image 3 takes a new one.
  EXPECT_FALSE(contains(r.screen("i1"), "Reusing Dark Frame")) << r.screen("i1");
  EXPECT_TRUE(contains(image_log(r.screen_rows("i2")), "Reusing Dark Frame")) << r.screen("i2");
  EXPECT_FALSE(contains(image_log(r.screen_rows("i3")), "Reusing Dark Frame")) << r.screen("i3");
  // The mode title is gone and the settings of the form were kept.
  EXPECT_FALSE(contains(r.screen("end"), "AUTO GRAB"));
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "AGrab_name = SER\n"));
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "AGrab_no = 3\nAGrab_interval = 6\nAGrab_dark = 1\n"))
      << r.file("tarvek.cfg");
}

TEST(GrabSeriesTest, SeriesDarkOnlyBeforeTheFirstAndNamesWithAnExtension) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  // "longname.fits" keeps four letters of the base and three of the extension.
  o.script = std::string(kToAutoGrab) +
             "<Del>longname.fits<Tab>U<Tab><Del>5<Tab><Del>3<Tab>S<Enter>"
             "<WaitFor LONG0001.FIT\"><Dump i1><WaitFor LONG0002.FIT\"><Dump i2><WaitFor LONG0003.FIT\"><Wait 300>"
             "<Dump i3><WaitFor Image Save completed OK.><Wait 500><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  for (const char* name : {"LONG0001.FIT", "LONG0002.FIT", "LONG0003.FIT"}) {
    SCOPED_TRACE(name);
    // Uncompressed native files: the 2048-byte header and 375 x 241 pixels.
    EXPECT_EQ(r.file(name).size(), 2048u + 2u * 375u * 241u);
    EXPECT_EQ(r.file(name).substr(0, 10), "QM-3 Image") << r.file(name).substr(0, 40);
  }
  EXPECT_FALSE(contains(r.screen("i1"), "Reusing Dark Frame"));
  EXPECT_TRUE(contains(image_log(r.screen_rows("i2")), "Reusing Dark Frame")) << r.screen("i2");
  EXPECT_TRUE(contains(image_log(r.screen_rows("i3")), "Reusing Dark Frame")) << r.screen("i3");
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "AGrab_name = LONG\nAGrab_ext = .FIT\n")) << r.file("tarvek.cfg");
}

TEST(GrabSeriesTest, EscBetweenExposuresKeepsWhatWasSaved) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 120;
  // A 60 s interval; Esc while the series waits for its second slot.
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
      "<Del>0.2<Tab>N<Tab>F<Tab>N<Tab><Del>0<Tab>A<Enter><WaitFor Auto Grab>"
      "<Del>wait<Tab>C<Tab><Del>60<Tab><Del>5<Enter>"
      "<WaitFor Waiting to start next exposure...><Dump waiting><Esc><Wait 1000><Dump stopped>"
      "f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>WAIT.*<Enter>"
      "<Alt-O><WaitFor Select the Image to Open><Right><Right><Enter><WaitFor CCD Parameters><Dump loaded><Enter>"
      "<Wait 300><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_FALSE(r.file("WAIT.001").empty());
  EXPECT_TRUE(r.file("WAIT.002").empty());
  EXPECT_TRUE(contains(r.screen("waiting"), "AUTO GRAB")) << r.screen("waiting");
  EXPECT_FALSE(contains(r.screen("stopped"), "AUTO GRAB")) << r.screen("stopped");
  EXPECT_FALSE(contains(r.screen("stopped"), "Error")) << r.screen("stopped");
  // The image saved before the stop opens again.
  EXPECT_TRUE(contains(r.screen("loaded"), "File name: WAIT.001 (compressed format)")) << r.screen("loaded");
  EXPECT_TRUE(contains(r.screen("loaded"), "Exposure: 0.20 Seconds")) << r.screen("loaded");
}

TEST(GrabSeriesTest, ExistingSeriesFilesAreNotReplacedWithoutAsking) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.files["SER.001"] = "a user's own file\n";
  o.args = {"--sim", "QM-3"};
  o.script = std::string(kToAutoGrab) +
             "<Del>ser<Tab>C<Tab><Del>0<Tab><Del>2<Enter>"
             "<WaitFor A file already exist with the name><Dump asked>N<Wait 1000><Dump after><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("asked"), "SER?????.???. Do you want to proceed?")) << r.screen("asked");
  EXPECT_EQ(r.file("SER.001"), "a user's own file\n");
  EXPECT_TRUE(r.file("SER.002").empty());
}

TEST(GrabSeriesTest, ColourGrabExposesThroughEachFilterWithTheMultipliers) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 150;
  // Red 2.00 s, green x1.5, blue x2.0, 16-bit FITS, a second's delay before each.
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
      "<Del>1<Tab>N<Tab>F<Tab>N<Tab><Del>1<Tab>C<Enter><WaitFor Color Grab><Dump form>"
      "<Del>m42.x<Tab>F<Tab><Del>2<Tab><Del>1.5<Tab><Del>2.0<Enter><WaitFor FITS>1<Enter>"
      "<WaitFor Ready to Go><Enter><WaitFor Exposure delay in progress><Dump red>"
      "<WaitFor Color grab complete.><WaitFor Filter:Red><Dump done><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("form"), "Red exposure (0.01-3600): 1.00")) << r.screen("form");
  EXPECT_TRUE(contains(r.screen("red"), "COLOR GRAB"));
  FitsImage red, green, blue;
  ASSERT_TRUE(read_fits(r.file("M42.R"), red));
  ASSERT_TRUE(read_fits(r.file("M42.G"), green));
  ASSERT_TRUE(read_fits(r.file("M42.B"), blue));
  EXPECT_NEAR(red.exposure, 2.0, 1e-6);
  EXPECT_NEAR(green.exposure, 3.0, 1e-6);
  EXPECT_NEAR(blue.exposure, 4.0, 1e-6);
  EXPECT_EQ(red.filter, "Red");
  EXPECT_EQ(green.filter, "Green");
  EXPECT_EQ(blue.filter, "Blue");
  // The white star near the middle of the frame: its light per second in each
  // image follows the transmissions of the simulated filters.
  int cx = red.width / 2, cy = red.height / 2, bx = cx, by = cy;
  for (int y = cy - 40; y <= cy + 40; ++y)
    for (int x = cx - 40; x <= cx + 40; ++x)
      if (red.at(x, y) > red.at(bx, by)) bx = x, by = y;
  const sim::FilterWheel wheel;
  const double r_rate = star_rate(red, bx, by);
  ASSERT_GT(r_rate, 0.0);
  EXPECT_NEAR(star_rate(green, bx, by) / r_rate, wheel.filter_transmission[1] / wheel.filter_transmission[0], 0.08);
  EXPECT_NEAR(star_rate(blue, bx, by) / r_rate, wheel.filter_transmission[2] / wheel.filter_transmission[0], 0.08);
  // Afterwards the wheel is back where the user had it.
  EXPECT_TRUE(contains(r.screen("done"), "Filter:Red")) << r.screen("done");
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "CGrab_name = M42\n"));
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "CGrab_gmult = 1.5\nCGrab_bmult = 2.0\n"));
}

// The QM-2C's own wheel on the parallel port: red, green and blue are its
// positions 2 to 4, each reached before its exposure starts; the opaque
// position stands in for the shutter the camera lacks for the dark frames.
TEST(GrabSeriesTest, ColourGrabThroughTheWheelBuiltIntoAParallelCamera) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  o.args = {"--sim", "QM-2C"};
  o.timeout_seconds = 150;
  o.script =
      "<WaitFor Link:[QM-2C]LPT1><Wait 300><Dump link><Alt-G><WaitFor Special processing>"
      "<Del>1<Tab>A<Tab>F<Tab>N<Tab><Del>0<Tab>C<Enter><WaitFor Color Grab>"
      "<Del>orion<Tab>F<Tab><Del>2<Tab><Del>1.0<Tab><Del>1.0<Enter><WaitFor FITS>1<Enter>"
      "<WaitFor Ready to Go><Enter><WaitFor Color grab complete.><Wait 500><Dump done><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("link"), "Filter:Clear")) << r.screen("link");
  FitsImage red, green, blue;
  ASSERT_TRUE(read_fits(r.file("ORION.R"), red));
  ASSERT_TRUE(read_fits(r.file("ORION.G"), green));
  ASSERT_TRUE(read_fits(r.file("ORION.B"), blue));
  EXPECT_EQ(red.filter, "Red");
  EXPECT_EQ(green.filter, "Green");
  EXPECT_EQ(blue.filter, "Blue");
  // Equal exposures: a white star comes through each filter as strongly as
  // that filter lets it (red 0.40, green 0.30, blue 0.20 of the light).
  int bx = 0, by = 0;
  for (int y = 10; y < red.height - 10; ++y)
    for (int x = 10; x < red.width - 10; ++x)
      if (red.at(x, y) > red.at(bx, by)) bx = x, by = y;
  const double r_rate = star_rate(red, bx, by);
  ASSERT_GT(r_rate, 0.0);
  EXPECT_NEAR(star_rate(green, bx, by) / r_rate, 0.30 / 0.40, 0.1);
  EXPECT_NEAR(star_rate(blue, bx, by) / r_rate, 0.20 / 0.40, 0.1);
  // The wheel went back to the clear filter the user had.
  EXPECT_TRUE(contains(r.screen("done"), "Filter:Clear")) << r.screen("done");
}

TEST(GrabSeriesTest, ColourGrabNeedsAMotorizedWheel) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.files["filter.cfg"] = "Filter_wheel = 2\nFilter_desired = 0\nDark_filter = -1\nFilter_1 = Red\nFilter_2 = Green\n"
                          "Filter_3 = Blue\nFilter_4 = Clear\nFilter_5 = Lunar\nFilter_6 = Deep Sky\n"
                          "Filter_pos_1 = 1264\nFilter_pos_2 = 1862\nFilter_pos_3 = 2570\nFilter_pos_4 = 3218\n"
                          "Filter_pos_5 = 3931\nFilter_pos_6 = 4590\n";
  o.args = {"--sim", "QM-3"};
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
      "<Tab><Tab><Tab><Tab><Tab>C<Enter><WaitFor Alert><Dump alert><Enter><Wait 300><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("alert"), "You need a motorized color filter wheel")) << r.screen("alert");
  EXPECT_TRUE(r.file("COLOR.R").empty());
}

TEST(GrabSeriesTest, SetupFormsSurviveARestart) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  // Camera setup: an out-of-range setpoint is clamped to -50.00, dark reuse
  // on, "Low" resolution, a response factor; telescope and note; Exit saves.
  o.script =
      "<WaitFor Link:[QM-3]COM1><Alt-C><WaitFor QM-3 Camera Setup>"
      "A<Tab><Del>-99<Tab>Y<Tab>L<Tab><Del>1234.5<Enter><Wait 500>"
      "m<WaitFor Telescope Setup...>t<WaitFor Telescope Setup>"
      "<Del>100.25<Tab><Del>78.5<Tab><Del>A. Observer<Enter><Wait 300>"
      "m<WaitFor Default Note...>d<WaitFor Default Note><Del>Clear night<Enter><Wait 300>"
      // Regulation is on: Exit asks whether to shut the cooler down.
      "<Alt-X><WaitFor Want to shut it down?>N<Enter>";
  e2e::RunResult first = e2e::run_tarvek(o);
  ASSERT_FALSE(first.timed_out) << first.screen("final");
  ASSERT_EQ(first.exit_status, 0) << first.screen("final");
  const std::string cfg = first.file("tarvek.cfg");
  EXPECT_TRUE(contains(cfg, "Focal_length =    100.250\nArea =     78.5000\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "Setpoint_temperature = -50.00\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "Resolution_mode = 3 3 2 3 3 3 3 3 3 3 3 3 3 3\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "Reuse_dark = 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "Observer = A. Observer\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "Default_note = Clear night\n")) << cfg;
  EXPECT_TRUE(contains(cfg, "   1234.500   2000.000")) << cfg;

  // A second run shows the same values and writes the files back unchanged.
  first.keep_dir();
  e2e::RunOptions again;
  again.work_dir = first.dir;
  again.args = {"--sim", "QM-3"};
  again.script = "<WaitFor Link:[QM-3]COM1><Alt-C><WaitFor QM-3 Camera Setup><Dump setup><Esc><Wait 300><Alt-X>";
  e2e::RunResult second = e2e::run_tarvek(again);
  ASSERT_FALSE(second.timed_out) << second.screen("final");
  EXPECT_TRUE(contains(second.screen("setup"), "Setpoint (-50.00-25.00): -50.00")) << second.screen("setup");
  EXPECT_TRUE(contains(second.screen("setup"), "Response factor (1.00-1000000): 1234.50")) << second.screen("setup");
  EXPECT_EQ(second.file("tarvek.cfg"), cfg);
  std::filesystem::remove_all(first.dir);
}

}  // namespace
