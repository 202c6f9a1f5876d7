/*
 * Checks the track-log converter end to end. Each test writes a made-up log into the fixture's
 * directory: a 2048-byte text header, then samples of fixed binary layout, each followed by its 3
 * x 2 box of pixels. It then runs convert_track_log and compares the tab-separated report and the
 * box mosaic left in the image buffer. Further tests cover a cut-short last sample, a single
 * sample, a missing or data-free log, and the mosaic sizing arithmetic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "files/track_report.h"
#include "files_fixture.h"

namespace tarvek {
namespace {

// A recorded log, put together byte by byte: the header block's text, then
// each sample's 76-byte record and its box rows.
std::string header_text() {
  const char* lines[] = {"QM-2 Track_Log Image", "File_version = 3", "Data_version = 1", "Exposure = 100",
                         "Focal_length = 78.740", "Aperture = 43.000", "Response_factor = 2000.000",
                         "Note = Relays active: All", "Background = 0", "Range = 65535", "Height = 2", "Width = 3",
                         "Date = 03/09/26", "Time = 21:30:15", "Exposure_state = 0", "Temperature = -10.00",
                         "Number_exposures = 1", "Each_exposure = 100", "History = 0", "Observer = Ann",
                         "X_pixel_size = 0.0100", "Y_pixel_size = 0.0100", "Pedestal = 0", "E_gain = 2.20"};
  std::string t;
  // Each header line ends in LF followed by CR.
  for (const char* l : lines) t += std::string(l) + "\n\r";
  t += "End\n\r\x1a";
  // Padding with NULs to 2048 bytes puts the first record at byte 2048 whatever the text length;
  // text longer than that would be cut off.
  t.resize(2048, '\0');
  return t;
}

// Only the values that change between samples; record() fixes the box position, AO position and
// threshold.
struct Sample {
  int16_t sample;
  double seconds;
  double star_x, star_y, err_x, err_y, move_x, move_y;
  int16_t relay_x, relay_y;
  uint32_t bright;
};

template <typename T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);  // this machine is little-endian, as the file is
  out.append(b, sizeof b);
}

// Builds one 88-byte sample: the 76-byte record, then Width x Height = 6 box pixels with the
// values fill, fill+1 and so on up to fill+5.
std::string record(const Sample& s, uint16_t fill) {
  std::string r;
  put<int16_t>(r, s.sample);
  put<double>(r, s.seconds);
  put<int16_t>(r, 10);    // box top
  put<int16_t>(r, 20);    // box left
  put<int16_t>(r, 2048);  // AO x
  put<int16_t>(r, 2048);  // AO y
  for (double d : {s.star_x, s.star_y, s.err_x, s.err_y, s.move_x, s.move_y}) put<double>(r, d);
  put<int16_t>(r, s.relay_x);
  put<int16_t>(r, s.relay_y);
  put<uint32_t>(r, s.bright);
  put<int16_t>(r, 120);   // threshold
  EXPECT_EQ(r.size(), 76u);
  for (int i = 0; i < 6; ++i) put<uint16_t>(r, static_cast<uint16_t>(fill + i));
  return r;
}

// The sample numbers skip 3, so the Frame column must echo the stored number. The expected report
// renders the relay codes as -1 None, 0 X+, 1 X-, 2 Y+, 3 Y-.
const Sample kSamples[] = {
    {1, 0.0, 25.5, 11.25, 0.5, -0.25, 0.125, 0.0, 1, -1, 5000},
    {2, 2.5, 24.5, 12.25, -0.5, 0.75, 0.25, 0.5, 0, 2, 4800},
    {4, 7.0, 26.0, 10.5, 1.0, -1.0, 0.5, 0.25, 1, 3, 5100},
};

class TrackReport : public testing_support::FilesTest {
 protected:
  void write_log(const std::string& extra = "", int samples = 3) {
    std::string bytes = header_text();
    // Fills of 1000, 2000 and 3000 make each box's pixels recognisable in the mosaic.
    for (int i = 0; i < samples; ++i) bytes += record(kSamples[i], static_cast<uint16_t>(1000 * (i + 1)));
    bytes += extra;
    std::ofstream(dir_ / "track.dat", std::ios::binary) << bytes;
  }
  std::string report() {
    std::ifstream in(dir_ / "REPORT.TXT", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(TrackReport, StatisticsEqualAHandComputation) {
  write_log();
  ASSERT_TRUE(convert_track_log("D:\\track.dat", "D:\\REPORT.TXT"));
  // Exposure 100 prints as 1.00 seconds and pixel size 0.0100 as 10.00 microns, that is divided by
  // 100 and multiplied by 1000.
  const std::string expected =
      "VARN Track Report\r\n"
      "Camera:\tQM-2\r\n"
      "Exposure:\t1.00 seconds\r\n"
      "Focal length:\t78.74 inches\r\n"
      "Aperture:\t43.00 inches^2\r\n"
      "Date/Time:\t03/09/26 at 21:30:15\r\n"
      "Pixel size:\t10.00 x 10.00 microns\r\n"
      "Relays active: All\r\n"
      "-----\r\n"
      "Frame\tTime\tBrt\tCentx\tCenty\tDACx\tDACy\tErrx\tErry\tTimex\tTimey\tRlyx\tRlyy\r\n"
      "1\t0.0\t5000\t25.50\t11.25\t2048\t2048\t0.50\t-0.25\t0.125\t0.000\tX-\tNone\r\n"
      "2\t2.5\t4800\t24.50\t12.25\t2048\t2048\t-0.50\t0.75\t0.250\t0.500\tX+\tY+\r\n"
      "4\t7.0\t5100\t26.00\t10.50\t2048\t2048\t1.00\t-1.00\t0.500\t0.250\tX-\tY-\r\n"
      "-----\r\n"
      // Means 1/3 and -1/6; RMS sqrt(1.5 / 2) and sqrt(1.625 / 2); chatter from
      // the differences 0.5, -1, 1.5 and -0.25, 1, -1.75: sqrt(3.5 / 4), sqrt(4.125 / 4).
      "Ave Error:\t0.33 x -0.17 pixels\r\n"
      "RMS Error:\t0.87 x 0.90 pixels\r\n"
      "RMS Chatter:\t0.94 x 1.02 pixels\r\n";
  EXPECT_EQ(report(), expected);
  // Three boxes side by side in a mosaic of 5 tiles of 3 x 2 with a gap.
  EXPECT_EQ(image_header().height, 3);
  // Each 3 x 2 tile plus a one-pixel gap takes 4 x 3, so five columns give width 20 and one row
  // gives height 3.
  EXPECT_EQ(image_header().width, 20);
  EXPECT_STREQ(image_header().note, "Relays active: All, 5 x 1 snapshots");
  EXPECT_EQ(image_state().image_present, 1);
  EXPECT_EQ(image_state().image_untitled, 1);
  std::vector<uint16_t> row(20);
  get_lines(kPrimaryBlock, 0, 1, row.data());
  // Boxes 1 to 3 appear in order, each followed by a zero gap column, then two empty tiles.
  EXPECT_EQ(row, (std::vector<uint16_t>{1000, 1001, 1002, 0, 2000, 2001, 2002, 0, 3000, 3001, 3002, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0}));
  get_lines(kPrimaryBlock, 1, 1, row.data());
  // Row 1 of the second tile starts with that box's fourth pixel, 2000 + 3.
  EXPECT_EQ(row[4], 2003);
  get_lines(kPrimaryBlock, 2, 1, row.data());
  // The bottom row is the gap under the tiles.
  EXPECT_EQ(row, std::vector<uint16_t>(20, 0));
}

TEST_F(TrackReport, ALastSampleCutShortIsLeftOut) {
  // Adds 80 bytes of a fourth sample: the whole 76-byte record but only 2 of its 6 box pixels.
  write_log(record(kSamples[0], 9).substr(0, 80));
  ASSERT_TRUE(convert_track_log("D:\\track.dat", "D:\\REPORT.TXT"));
  std::string r = report();
  EXPECT_NE(r.find("4\t7.0\t5100"), std::string::npos);
  // The cut sample reuses sample number 1, so no row starting with 1 may follow row 4.
  EXPECT_EQ(r.find("\n1\t0.0", r.find("4\t7.0")), std::string::npos);
}

TEST_F(TrackReport, OneSampleHasNoStatistics) {
  write_log("", 1);
  ASSERT_TRUE(convert_track_log("D:\\track.dat", "D:\\REPORT.TXT"));
  std::string r = report();
  EXPECT_EQ(r.find("Ave Error"), std::string::npos);
  // With a single sample the report ends at the closing dashed line.
  EXPECT_EQ(r.substr(r.size() - 7), "-----\r\n");
}

TEST_F(TrackReport, AMissingOrEmptyLogLeavesTheImageAlone) {
  image_state().image_present = 1;
  set_text(image_header().note, "kept");
  EXPECT_FALSE(convert_track_log("D:\\track.dat", "D:\\REPORT.TXT"));
  // A header with nothing after byte 2048 counts as no data.
  std::ofstream(dir_ / "track.dat", std::ios::binary) << header_text();
  EXPECT_FALSE(convert_track_log("D:\\track.dat", "D:\\REPORT.TXT"));
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[0],
            "The Track Log file could not be found or contained no data. Make sure you enabled the Log Tracking item "
            "in the Tracking Parameters command.");
  EXPECT_EQ(image_state().image_present, 1);
  EXPECT_STREQ(image_header().note, "kept");
}

TEST(MosaicLayout, TilesForAHundredBoxes) {
  MosaicLayout m = mosaic_layout(100, 30, 30);
  EXPECT_EQ(m.columns, 15);
  EXPECT_EQ(m.rows, 7);
  // 100 boxes take 15 columns by 7 rows (105 tiles). Each 30 x 30 box plus a one-pixel gap takes
  // 31, so the width is 15 x 31 = 465 and the height is 7 x 31 = 217.
  EXPECT_EQ(m.height, 217);
  EXPECT_EQ(m.width, 465);
  // Wide boxes are limited to the widest image; tall ones to the tallest.
  MosaicLayout wide = mosaic_layout(10000, 16, 300);
  EXPECT_LE(wide.width, 2184);
  EXPECT_LE(wide.height, 1472);
}

}  // namespace
}  // namespace tarvek
