/*
 * These tests cover the statistics pass over the current image, the results it keeps, and the text
 * built from them and from a header: the histogram listing, the image information lines, readout
 * mode names, history codes and the modifications list. compute_statistics and measure_noise keep
 * their results until invalidate_statistics is called, so a test that rewrites pixels must
 * invalidate before it reads again. A history string holds one character per modification, with
 * "0" standing for none and room for 40 codes. The fixture tests work on the shared current image
 * and its alert list, while the ImageHeader tests build their own header.
 */
#include "process/modifications.h"
#include "process/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_info.h"
#include "core/history.h"
#include "unit/files/files_fixture.h"

namespace {

using testing_support::FilesTest;
using tarvek::ImageHeader;

// Adds nothing to FilesTest; it groups the tests that use the current image.
class Statistics : public FilesTest {};

// Levels are reported at the bottom of 16-count histogram bins, so 1000 reads as 992 (62 * 16) at
// every percentile. The position of the maximum is counted from 1.
TEST_F(Statistics, ConstantImageLevelsMeanAndNoise) {
  make_image(10, 10, [](int, int) { return 1000; });
  const auto& s = tarvek::compute_statistics(false);
  for (uint16_t level : {s.level_1, s.level_20, s.level_50, s.level_96, s.level_99, s.level_99_9, s.level_99_99})
    EXPECT_EQ(level, 992);
  EXPECT_EQ(s.total_pixels, 100u);
  EXPECT_EQ(s.min_value, 1000);
  EXPECT_EQ(s.max_value, 1000);
  EXPECT_EQ(s.max_row, 1);
  EXPECT_EQ(s.max_column, 1);
  auto n = tarvek::measure_noise();
  EXPECT_DOUBLE_EQ(n.mean, 1000.0);
  EXPECT_DOUBLE_EQ(n.sigma, 0.0);
}

// For values 0..99, bin 0 holds 0..15 (16 pixels) and bin 6 holds 96..99 (4 pixels). The 50% level
// falls in the bin that starts at 48, and 99.99% falls in the one at 96. The maximum, 99, is at
// row 9, column 9, which is reported as 10, 10.
TEST_F(Statistics, RampLevelsAndMaximumPosition) {
  make_image(10, 10, [](int r, int c) { return r * 10 + c; });
  const auto& s = tarvek::compute_statistics(false);
  EXPECT_EQ(s.level_1, 0);
  EXPECT_EQ(s.level_50, 48);
  EXPECT_EQ(s.level_99_99, 96);
  EXPECT_EQ(s.max_value, 99);
  EXPECT_EQ(s.max_row, 10);
  EXPECT_EQ(s.max_column, 10);
  EXPECT_EQ(s.histogram[0], 16u);
  EXPECT_EQ(s.histogram[6], 4u);
}

// 500 occurs at (1, 2) and (2, 0); the first in row order is reported, counted from 1 as row 2,
// column 3.
TEST_F(Statistics, FirstMaximumInRowOrderWins) {
  make_image(3, 4, [](int r, int c) { return (r == 1 && c == 2) || (r == 2 && c == 0) ? 500 : 7; });
  const auto& s = tarvek::compute_statistics(false);
  EXPECT_EQ(s.max_row, 2);
  EXPECT_EQ(s.max_column, 3);
  EXPECT_EQ(s.min_value, 7);
}

// Sigma divides by N, not N - 1.
TEST_F(Statistics, NoiseIsExact) {
  // One pixel 40000 counts away from the others contributes its full square.
  make_image(1, 4, [](int, int c) { return c == 3 ? 40000 : 0; });
  auto n = tarvek::measure_noise();
  EXPECT_DOUBLE_EQ(n.mean, 10000.0);
  EXPECT_DOUBLE_EQ(n.sigma, std::sqrt((3.0 * 10000 * 10000 + 30000.0 * 30000) / 4));
  // A fractional mean: values 0 and 1, mean 0.5, F = 4.
  make_image(1, 2, [](int, int c) { return c; });
  n = tarvek::measure_noise();
  EXPECT_DOUBLE_EQ(n.mean, 0.5);
  EXPECT_DOUBLE_EQ(n.sigma, 0.5);
}

// write_image_row does not clear the cached results. After invalidate_statistics the mean is (2 *
// 5000 + 2 * 100) / 4 = 2550.
TEST_F(Statistics, CachedUntilInvalidated) {
  make_image(2, 2, [](int, int) { return 100; });
  EXPECT_EQ(tarvek::compute_statistics(false).max_value, 100);
  EXPECT_DOUBLE_EQ(tarvek::measure_noise().mean, 100.0);
  std::vector<uint16_t> row = {5000, 5000};
  tarvek::write_image_row(0, row.data());
  EXPECT_EQ(tarvek::compute_statistics(false).max_value, 100) << "still the cached values";
  EXPECT_DOUBLE_EQ(tarvek::measure_noise().mean, 100.0);
  tarvek::invalidate_statistics();
  EXPECT_EQ(tarvek::compute_statistics(false).max_value, 5000);
  EXPECT_DOUBLE_EQ(tarvek::measure_noise().mean, 2550.0);
}

TEST_F(Statistics, HistogramTextBands) {
  tarvek::ImageStatistics s;
  s.histogram[0] = 123456;   // band 0
  s.histogram[16] = 99999;   // band 1
  s.histogram[255 * 16] = 7; // band 255, last line, column 5
  s.total_pixels = 223462;
  s.mean = 1.5;
  s.sigma = 2.25;
  s.level_1 = 0;
  s.level_50 = 16;
  s.level_96 = 32;
  s.level_99_9 = 48;
  s.level_99_99 = 4080;
  std::string t = tarvek::histogram_text(s);
  std::string header = "       " "      0      1      2      3      4      5      6      7      8      9\r\n";
  EXPECT_EQ(t.substr(0, header.size()), header);
  EXPECT_EQ(t.substr(header.size(), 82), std::string(80, '-') + "\r\n") << "line 0 starts a line of its own";
  std::string first = "   0      123K  99999      0";
  EXPECT_EQ(t.substr(header.size() + 82, first.size()), first);
  EXPECT_NE(t.find(" 250         0      0      0      0      0      7\r\n"), std::string::npos);
  EXPECT_NE(t.find("Total Pixels = 223462, Ave. = 1.50, RMS = 2.25\n\r1% ,50% ,96% Levels =      0,    16,    32"
                   "\n\r99.9%, 99.99% Levels =     48,  4080"),
            std::string::npos);
}

// colour_kind 0 is accepted and 2 is refused either way, but an alert is raised only when the
// argument is true.
TEST_F(Statistics, ColourImagesAreRefused) {
  tarvek::image_header().colour_kind = 0;
  EXPECT_TRUE(tarvek::refuse_colour_image(true));
  EXPECT_TRUE(alerts_.empty());
  tarvek::image_header().colour_kind = 2;
  EXPECT_FALSE(tarvek::refuse_colour_image(false));
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(tarvek::refuse_colour_image(true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The image in the image buffer is either a primary color image or an RGB image and can not be processed "
            "or saved.");
}

// exposure, each_exposure and track_time count hundredths of a second: 1500 is 15.00 seconds, 500
// is 5.00 and 250 is 2.50. A 40-character note is cut to 35 characters followed by "...", and
// 0.009 pixels show as 9.0 microns.
TEST(ImageInformation, Lines) {
  ImageHeader h;
  tarvek::clear_header(h);
  h.camera = 9;
  h.e_gain = 0.5;
  h.file_kind = 0;
  h.exposure = 1500;
  h.number_exposures = 3;
  h.each_exposure = 500;
  h.pedestal = 100;
  h.width = 765;
  h.height = 510;
  h.readout_mode = 1;
  h.x_pixel_size = 0.009;
  h.y_pixel_size = 0.009;
  h.focal_length = 80;
  h.aperture = 12.5f;
  h.response_factor = 2;
  h.temperature = -20;
  h.exposure_state = 0x1A5;  // ABG bits 6-7 = 2, DCS 1, DCR 2, ABL set
  h.track_time = 250;
  tarvek::set_text(h.note, std::string(40, 'n').c_str());
  tarvek::set_text(h.user_1, "short");
  std::string t = tarvek::information_text("M42.420", h, true);
  // Splits on '\n' and keeps the last piece, which has no newline, so the text has 20 lines.
  std::vector<std::string> lines;
  size_t at = 0;
  while (true) {
    size_t nl = t.find('\n', at);
    lines.push_back(t.substr(at, nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "        File name: M42.420 (compressed format)");
  EXPECT_EQ(lines[3], "             Note: " + std::string(35, 'n') + "...");
  EXPECT_EQ(lines[4], "        Add. Info: short");
  EXPECT_EQ(lines[5], "\xC4\xC4\xC4 CCD Parameters " + std::string(38, '\xC4'));
  EXPECT_EQ(lines[6], "     Camera/Image: QM-420A/Standard Image");
  EXPECT_EQ(lines[7], "         Exposure: 15.00 Seconds");
  EXPECT_EQ(lines[8], "        Snapshots: 3 of 5.00 Sec.  Pedestal: 100");
  EXPECT_EQ(lines[9], "       Image size: 765 Pixels Wide x 510 Pixels High");
  EXPECT_EQ(lines[10], "  Resolution mode: Medium");
  EXPECT_EQ(lines[11], "      Pixel sizes: 9.0 x 9.0 Microns (0.9 x 0.9 ^s)");
  EXPECT_EQ(lines[12], "   Exposure state: ABG-Med Rate  DCS-Yes  DCR-No  ABL-Yes");
  EXPECT_EQ(lines[13], "      Temperature: -20.00 Degrees C");
  EXPECT_EQ(lines[19], "         Tracking: Self Guided at 2.50 Second Rate");
}

TEST(ImageInformation, ReadoutModeNames) {
  EXPECT_EQ(tarvek::header_readout_mode_name(4, 0), "High HRes Off-Chip");
  EXPECT_EQ(tarvek::header_readout_mode_name(4, -1), "Unknown");
  EXPECT_EQ(tarvek::header_readout_mode_name(4, 40), "???");
  EXPECT_EQ(tarvek::header_readout_mode_name(6, 8), "Low-DS");
  EXPECT_EQ(tarvek::header_readout_mode_name(14, 99), "Unknown");
  EXPECT_EQ(tarvek::header_readout_mode_name(1, 1), "Low");
  EXPECT_EQ(tarvek::header_readout_mode_name(1, 5), "Unknown");
}

// "0" marks an empty history, and the first code replaces it. The history holds at most 40 codes,
// and a further add is dropped.
TEST(History, AddAndLimits) {
  ImageHeader h;
  tarvek::set_text(h.history, "0");
  tarvek::add_history(h, tarvek::ModificationCode::CoAdd);
  EXPECT_STREQ(h.history, "A");
  tarvek::add_history(h, tarvek::ModificationCode::MedianFilter);
  EXPECT_STREQ(h.history, "Ai");
  tarvek::set_text(h.history, std::string(39, 'B').c_str());
  tarvek::add_history(h, tarvek::ModificationCode::Crop);
  EXPECT_EQ(std::string(h.history), std::string(39, 'B') + "O");
  tarvek::add_history(h, tarvek::ModificationCode::Crop);
  EXPECT_EQ(std::string(h.history), std::string(39, 'B') + "O");
}

// A second call leaves the text unchanged.
TEST(History, EightBitUpdateRenumbersOnce) {
  ImageHeader h;
  tarvek::set_text(h.history, "STUA");
  tarvek::update_history_for_eight_bit(h);
  EXPECT_STREQ(h.history, "TUXA\\");
  tarvek::update_history_for_eight_bit(h);
  EXPECT_STREQ(h.history, "TUXA\\");
}

// The character after the last named code gives "Future VARN", while '?' and 127 give "External".
TEST(History, Names) {
  EXPECT_STREQ(tarvek::modification_name('@'), "Previous???");
  EXPECT_STREQ(tarvek::modification_name('A'), "Co-Add");
  EXPECT_STREQ(tarvek::modification_name('i'), "Median Fltr");
  EXPECT_STREQ(tarvek::modification_name('j'), "Future VARN");
  EXPECT_STREQ(tarvek::modification_name('?'), "External");
  EXPECT_STREQ(tarvek::modification_name(127), "External");
}

// The filename heading is followed by a 64-character rule and then five names to a line. Each line
// starts with a space, and each name is padded to 13 columns.
TEST(History, ModificationsText) {
  std::string t = tarvek::modifications_text("M42.QM4", "ABCDEF");
  EXPECT_EQ(t, "The following modifications were made to \"M42.QM4\":\n" + std::string(64, '\xC4') +
                   "\n Co-Add       Scale        Crop         DarkSubtract Kill Cool\n Flat Field");
  std::string none = tarvek::modifications_text("X", "0");
  EXPECT_EQ(none.substr(none.rfind('\n') + 1), std::string(27, ' ') + "--- None ---") << "at column 29 of the window";
}

}  // namespace

namespace {

// exposure_seconds is hundredths divided by 100, so 1234 gives 12.34. Applying the parameters
// rounds 0.015 s to 2 hundredths and cuts the filter to 10 characters. No history code is added,
// but the image is still marked as modified.
TEST_F(Statistics, EditedParametersRoundTheExposureAndMarkTheImage) {
  auto& h = tarvek::image_header();
  h.exposure = 1234;
  auto p = tarvek::image_parameters(h);
  EXPECT_DOUBLE_EQ(p.exposure_seconds, 12.34);
  p.exposure_seconds = 0.015;
  p.filter = "a filter name longer than ten";
  p.note = "new note";
  tarvek::image_state().image_modified = 0;
  tarvek::set_text(h.history, "AB");
  tarvek::apply_image_parameters(p);
  EXPECT_EQ(h.exposure, 2);
  EXPECT_STREQ(h.filter, "a filter n");
  EXPECT_STREQ(h.note, "new note");
  EXPECT_STREQ(h.history, "AB") << "no history code";
  EXPECT_TRUE(tarvek::image_state().image_modified);
}

}  // namespace
