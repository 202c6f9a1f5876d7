// The calibration commands on the image buffer with operand files on disk:
// what they make of the pixels and the header, and what bad files do (the
// message, and the image in memory as it was).
#include "process/calibration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/history.h"
#include "files/track_list.h"
#include "ui/status.h"
#include "unit/files/files_fixture.h"

namespace {

using testing_support::FilesTest;
using Px = std::vector<uint16_t>;

// An uncompressed native file as the camera program writes it: the header's
// keyword lines, then the rows, two bytes a pixel, low byte first.
std::vector<uint8_t> native_file(const char* camera, int height, int width, int32_t pedestal, const Px& pixels,
                                 int32_t exposure = 100, int sat_level = 4095) {
  // The header lines end in "\n\r" and always say Range = 4095, whatever sat_level is passed.
  std::string text = std::string(camera) +
                     " Image\n\rFile_version = 3\n\rData_version = 1\n\rExposure = " + std::to_string(exposure) +
                     "\n\rFocal_length = 80\n\rAperture = 12\n\rResponse_factor = 2\n\rNote = -\n\rBackground = 0\n\r"
                     "Range = 4095\n\rHeight = " +
                     std::to_string(height) + "\n\rWidth = " + std::to_string(width) +
                     "\n\rDate = 01/02/03\n\rTime = 04:05:06\n\rExposure_state = 0\n\rTemperature = -10\n\r"
                     "Number_exposures = 1\n\rEach_exposure = " +
                     std::to_string(exposure) +
                     "\n\rHistory = 0\n\rObserver = -\n\rX_pixel_size = 0.009\n\rY_pixel_size = 0.009\n\rPedestal = " +
                     std::to_string(pedestal) + "\n\rE_gain = 2\n\rSat_level = " + std::to_string(sat_level) +
                     "\n\rEnd\n\r\x1a";
  // The header text goes into a zero-filled block of kHeaderBlockSize bytes, and the pixels follow
  // the whole block, not the end of the text.
  std::vector<uint8_t> bytes(tarvek::kHeaderBlockSize, 0);
  std::memcpy(bytes.data(), text.data(), text.size());
  for (uint16_t v : pixels) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

class Calibration : public FilesTest {
 protected:
  // The current image: 3 rows of 4 pixels from a QM-3 (camera code 4).
  void make_light(const Px& px, int height = 3, int width = 4) {
    // Pixels are taken row-major, so px must hold height * width values.
    make_image(height, width, [&](int r, int c) { return px[static_cast<size_t>(r * width + c)]; });
    auto& h = tarvek::image_header();
    h.camera = 4;
    h.sat_level = 4095;
    h.pedestal = 0;
    h.exposure = 100;
    h.number_exposures = 1;
    h.e_gain = 2;
    // Each command below replaces this "0" with its own letter (D, g, d, F, A, Q), and
    // expect_unchanged checks it is still "0".
    std::strcpy(h.history, "0");
    tarvek::image_state().image_untitled = 0;
    // Clearing both flags lets the tests see a command set image_modified and the combine set
    // image_untitled.
    tarvek::image_state().image_modified = 0;
  }
  bool open(tarvek::Operand& op, const std::string& name, bool camera, bool size, const char* operation) {
    // camera and size say whether the file's camera and dimensions must match the image in memory;
    // operation is the wording the alert uses.
    return tarvek::open_operation_operand(op, "D:\\" + name, camera, size, operation);
  }
  bool logged(const std::string& text) {
    for (const auto& l : tarvek::log_lines())
      if (l == text) return true;
    return false;
  }
  // The image must be as make_light left it.
  void expect_unchanged(const Px& px) {
    EXPECT_EQ(image_pixels(), px);
    EXPECT_EQ(tarvek::image_header().pedestal, 0);
    EXPECT_STREQ(tarvek::image_header().history, "0");
    EXPECT_EQ(tarvek::image_state().image_modified, 0);
    EXPECT_EQ(tarvek::image_state().image_present, 1);
  }
};

const Px kLight = {1000, 1100, 1200, 1300, 900, 4093, 800, 700, 50, 60, 70, 80};

TEST_F(Calibration, DarkSubtractionRewritesPixelsPedestalAndHistory) {
  make_light(kLight);
  write_host("D.QM3", native_file("QM-3", 3, 4, 10, {1000, 1050, 100, 0, 900, 0, 4092, 600, 500, 60, 0, 80}));
  tarvek::Operand dark;
  ASSERT_TRUE(open(dark, "D.QM3", true, true, "subtraction"));
  ASSERT_TRUE(tarvek::subtract_dark_file(dark, false));
  // Each pixel is a - d + 100 clamped at 0, except where either value reaches 4092: 1100 - 1050 +
  // 100 = 150, 50 - 500 + 100 clips to 0, and 800 under a dark of 4092 becomes 4095.
  EXPECT_EQ(image_pixels(), (Px{100, 150, 1200, 1400, 100, 4095, 4095, 200, 0, 100, 170, 100}));
  // The dark's pedestal of 10 leaves the pixels alone; only the header takes it, 0 - 10.
  EXPECT_EQ(tarvek::image_header().pedestal, -10);
  EXPECT_STREQ(tarvek::image_header().history, "D");
  EXPECT_EQ(tarvek::image_state().image_modified, 1);
  EXPECT_TRUE(logged("Subtracting \"D.QM3\" from memory (uncompressed file)..."));
  EXPECT_TRUE(logged("Dark subtraction completed OK."));
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(Calibration, HotPixelsOfCamera9AreRepairedAndCounted) {
  make_light(Px(12, 1000));
  tarvek::image_header().camera = 9;
  tarvek::image_header().readout_mode = 0;
  // A gain of 2 leaves the mode-0 threshold at its untripled 600.
  tarvek::image_header().e_gain = 2.0;
  Px dark(12, 100);
  dark[5] = 700;  // row 1, column 1: over the mode-0 threshold of 600
  dark[3] = 3000;  // an edge column is never repaired
  write_host("D.420", native_file("QM-420", 3, 4, 0, dark));
  tarvek::Operand op;
  ASSERT_TRUE(open(op, "D.420", true, true, "subtraction"));
  // The repair goes by the dark value, not the result: pixel 5 would be 1000 - 700 + 100 = 400 but
  // becomes 1000.
  ASSERT_TRUE(tarvek::subtract_dark_file(op, false));
  auto px = image_pixels();
  EXPECT_EQ(px[5], (1000 + 1000 + 1) / 2) << "the mean of its subtracted neighbours";
  EXPECT_EQ(px[4], 1000);
  EXPECT_EQ(px[3], 0) << "1000 - 3000 + 100, not repaired";
  EXPECT_STREQ(tarvek::image_header().history, "g");
  EXPECT_TRUE(logged("Auto HPR = 1 pixels at 600 ADU."));
}

TEST_F(Calibration, AdaptiveSubtractionWithoutStructureSaysSoAndUsesDefaults) {
  make_light(Px(12, 1500));
  write_host("D.QM3", native_file("QM-3", 3, 4, 0, Px(12, 400)));
  tarvek::Operand op;
  ASSERT_TRUE(open(op, "D.QM3", true, true, "subtraction"));
  // Without structure the fit keeps bias 100 and multiplier 8192, which make the adaptive formula
  // a - d + 100.
  ASSERT_TRUE(tarvek::subtract_dark_file(op, true));
  EXPECT_EQ(image_pixels(), Px(12, 1200)) << "(1500 - 100) - (400 - 100) + 100";
  EXPECT_TRUE(logged("Insufficient data for adaptive subtract, default coefficients used."));
  EXPECT_TRUE(logged("Subtracting \"D.QM3\" adaptively from memory (uncompressed file)..."));
  EXPECT_STREQ(tarvek::image_header().history, "d");
}

TEST_F(Calibration, BadOperandsAreRefusedWithTheirMessageAndLeaveTheImage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool check_size;
    const char* operation;
    std::string message;
  } cases[] = {
      {"other size", native_file("QM-3", 3, 5, 0, Px(15, 1)), true, "subtraction",
       "The file \"F.QM3\" does not have the same dimensions as the image in memory and could not be used for "
       "subtraction."},
      {"one row less", native_file("QM-3", 2, 4, 0, Px(8, 1)), true, "flat fielding",
       "The file \"F.QM3\" does not have the same dimensions as the image in memory and could not be used for flat "
       "fielding."},
      {"other camera", native_file("QM-4", 3, 4, 0, Px(12, 1)), true, "flat fielding",
       "The file \"F.QM3\" is from an QM-4 camera which is different than the image in memory and could not be used "
       "for flat fielding."},
      {"damaged header", std::vector<uint8_t>(100, 'x'), false, "addition",
       "The file \"F.QM3\" could not be read and the addition could not be completed. Error:Invalid file format."},
  };
  // Each case starts from a fresh light and empty alerts, so the one alert and the untouched image
  // belong to that case.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_light(kLight);
    alerts_.clear();
    write_host("F.QM3", c.file);
    tarvek::Operand op;
    EXPECT_FALSE(open(op, "F.QM3", true, c.check_size, c.operation));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], c.message);
    expect_unchanged(kLight);
  }
  alerts_.clear();
  tarvek::Operand missing;
  EXPECT_FALSE(open(missing, "NONE.QM3", true, true, "combining"));
  ASSERT_EQ(alerts_.size(), 1u);
  // Only the text up to "Error:" is compared; rfind from position 0 returns 0 exactly when the
  // alert starts with it.
  EXPECT_EQ(alerts_[0].rfind("The file \"NONE.QM3\" could not be read and the combining could not be completed. Error:", 0),
            0u)
      << alerts_[0];
}

TEST_F(Calibration, ShortOperandPutsTheImageBack) {
  struct Case {
    const char* operation;
    bool (*run)(tarvek::Operand&);
  } cases[] = {
      {"subtraction", [](tarvek::Operand& op) { return tarvek::subtract_dark_file(op, false); }},
      {"subtraction", [](tarvek::Operand& op) { return tarvek::subtract_dark_file(op, true); }},
      {"flat fielding", [](tarvek::Operand& op) { return tarvek::flat_field_file(op); }},
      {"addition", [](tarvek::Operand& op) { return tarvek::co_add_file(op, 0, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    make_light(kLight);
    alerts_.clear();
    auto bytes = native_file("QM-3", 3, 4, 5, Px(12, 500));
    // Three bytes are one and a half pixels, so the final row is incomplete while the header is
    // intact.
    bytes.resize(bytes.size() - 3);  // the last row is cut
    write_host("S.QM3", bytes);
    tarvek::Operand op;
    ASSERT_TRUE(open(op, "S.QM3", true, true, c.operation));
    // Opening succeeds on the intact header; the failure comes from the command reading the rows,
    // which must still leave pixels, pedestal, history and the modified flag as make_light set
    // them.
    EXPECT_FALSE(c.run(op));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], std::string("The file \"S.QM3\" could not be read and the ") + c.operation +
                              " could not be completed. Error:Invalid file format.");
    expect_unchanged(kLight);
  }
}

TEST_F(Calibration, FlatFieldingNormalisesToTheFlatsFirstRow) {
  make_light({1100, 1100, 1100, 1100, 600, 600, 600, 600, 0, 65535, 100, 1100});
  // First row mean 4000 above the offset (the level A); a dim pixel, a dead one.
  write_host("FLAT.QM3", native_file("QM-3", 3, 4, 0, {4100, 4100, 4100, 4100, 2100, 8100, 0, 4100, 4100, 4100, 4100, 100}));
  tarvek::Operand flat;
  ASSERT_TRUE(open(flat, "FLAT.QM3", true, true, "flat fielding"));
  ASSERT_TRUE(tarvek::flat_field_file(flat));
  // The level is 4000, from the flat's first row only. Below it, 600 over 8100 gives 500 * 4000 /
  // 8000 + 100 = 350, and a flat of 0 or 100 divides by 1 and clips to 65535. Image 0 becomes 101,
  // while image 100 stays 100.
  EXPECT_EQ(image_pixels(), (Px{1100, 1100, 1100, 1100, 1100, 350, 65535, 600, 101, 65535, 100, 65535}));
  EXPECT_STREQ(tarvek::image_header().history, "F");
  EXPECT_EQ(tarvek::image_header().pedestal, 0);
  EXPECT_TRUE(logged("Flat fielding completed OK."));
}

TEST_F(Calibration, FlatWithoutLightIsRefused) {
  make_light(kLight);
  write_host("FLAT.QM3", native_file("QM-3", 3, 4, 0, Px(12, 100)));
  tarvek::Operand flat;
  ASSERT_TRUE(open(flat, "FLAT.QM3", true, true, "flat fielding"));
  // The first row sits at the offset of 100, so its mean above the offset is 0 and the flat is
  // unusable.
  EXPECT_FALSE(tarvek::flat_field_file(flat));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "The file \"FLAT.QM3\" holds no light in its first row and can not be used for flat fielding.");
  expect_unchanged(kLight);
}

TEST_F(Calibration, CoAddShiftsAndSumsTheHeader) {
  make_light(Px(12, 1000));
  write_host("A.QM3", native_file("QM-3", 2, 3, 7, {200, 300, 400, 500, 600, 700}, 250));
  tarvek::Operand op;
  ASSERT_TRUE(open(op, "A.QM3", true, false, "addition"));
  // The operand moves two columns right and one row down with z 50: file (0, 0) = 200 lands on
  // image (1, 2) as 1000 + 200 - 50 - 100 = 1050; file column 2 falls outside, and row 0 and
  // columns 0 and 1 stay 1000.
  ASSERT_TRUE(tarvek::co_add_file(op, 2, 1, 50));
  EXPECT_EQ(image_pixels(), (Px{1000, 1000, 1000, 1000, 1000, 1000, 1050, 1150, 1000, 1000, 1350, 1450}));
  const auto& h = tarvek::image_header();
  EXPECT_EQ(h.exposure, 350);
  // Addition adds the operand's pedestal, 0 + 7, where dark subtraction took the dark's away.
  EXPECT_EQ(h.pedestal, 7);
  EXPECT_EQ(h.number_exposures, 2);
  EXPECT_EQ(h.sat_level, 8191);
  EXPECT_STREQ(h.history, "A");
  EXPECT_TRUE(logged("File add completed OK."));
}

TEST_F(Calibration, TrackListCombineAveragesOverTheOffsetsAndCrops) {
  const std::string list =
      "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 2\r\nSnapshot_time =  15.00\r\nTemperature = -10.00\r\n"
      "Height = 4\r\nWidth = 5\r\nOffset = 0\r\n 1, 0\r\n-1,1\r\nEnd\r\n";
  write_host("RUN.TRK", std::vector<uint8_t>(list.begin(), list.end()));
  const tarvek::TrackListRead read = tarvek::read_track_list("D:\\RUN.TRK");
  ASSERT_TRUE(read.ok);
  const tarvek::TrackList& tl = read.list;
  EXPECT_EQ(tl.camera, 4);
  ASSERT_EQ(tl.shifts.size(), 2u);
  EXPECT_EQ(tl.height, 4);
  EXPECT_EQ(tl.width, 5);
  EXPECT_EQ(tl.shifts[0].x, 1);
  EXPECT_EQ(tl.shifts[1].y, 1);
  Px flat(20);
  for (int i = 0; i < 20; ++i) flat[static_cast<size_t>(i)] = static_cast<uint16_t>(100 * i);
  write_host("FLAT.QM3", native_file("QM-3", 4, 5, 3, flat, 1500));
  make_light(kLight);
  tarvek::Operand op;
  // The size check is off; the file is 4 by 5, the light 3 by 4.
  ASSERT_TRUE(open(op, "FLAT.QM3", true, false, "combining"));
  ASSERT_TRUE(tarvek::combine_file(op, {{1, 0}, {-1, 1}}));
  // Offset (1, 0) puts file column c at c + 1; (-1, 1) puts file (r, c) at (r + 1, c - 1).
  // The margins: left 1 and top 1 (the largest non-negative shifts), right 1, bottom 0.
  const auto& h = tarvek::image_header();
  // The kept size is the file's 5 columns less left 1 and right 1, and its 4 rows less top 1 and
  // bottom 0.
  ASSERT_EQ(h.height, 3);
  ASSERT_EQ(h.width, 3);
  // Row 1 of the combine: (1, c) = mean of file (1, c - 1) [first offset] and file (0, c + 1) [second].
  // Kept block rows 1..3, columns 1..3.
  auto px = image_pixels();
  EXPECT_EQ(px[0], (flat[5] + flat[2]) / 2);   // (1,1): file (1,0) then file (0,2)
  EXPECT_EQ(px[2], (flat[7] + flat[4]) / 2);   // (1,3)
  EXPECT_EQ(px[8], (flat[17] + flat[14]) / 2); // (3,3)
  // The header is the file's scaled by the two offsets, 1500 * 2 and pedestal 3 * 2; the light's
  // exposure of 100 plays no part.
  EXPECT_EQ(h.exposure, 3000);
  EXPECT_EQ(h.pedestal, 6);
  EXPECT_EQ(h.number_exposures, 2);
  EXPECT_STREQ(h.history, "Q");
  // The combined picture replaces the image with no name, so it is marked untitled.
  EXPECT_EQ(tarvek::image_state().image_untitled, 1);
  EXPECT_EQ(tarvek::image_state().image_name, "");
  EXPECT_TRUE(logged("Image Combine completed."));
}

TEST_F(Calibration, TrackListFormatFaultsNameTheMissingParameter) {
  struct Case {
    const char* name;
    std::string text;
    int missing;
  } cases[] = {
      {"65 snapshots", "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 65\r\n", 1},
      {"third pair missing",
       "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 3\r\nSnapshot_time = 1\r\nTemperature = 0\r\nHeight = 4\r\n"
       "Width = 5\r\nOffset = 0\r\n1, 2\r\n3, 4\r\nEnd\r\n",
       9},
      {"not a track list", "QM-3 Image\r\n", 0},
  };
  // 65 snapshots stops the read after the Snapshots line, and the second list reaches End where a
  // third pair is due.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    alerts_.clear();
    write_host("L.TRK", std::vector<uint8_t>(c.text.begin(), c.text.end()));
    const tarvek::TrackListRead read = tarvek::read_track_list("D:\\L.TRK");
    EXPECT_FALSE(read.ok);
    // report_track_list_error turns the failed read into the single alert naming the parameter.
    tarvek::report_track_list_error("D:\\L.TRK", read);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "The selected track list doesn't have the correct format to be read.  Missing parameter " +
                              std::to_string(c.missing) + ".");
  }
}

}  // namespace

#include "camera/camera_info.h"
#include "process/dark_upload.h"

namespace {

TEST(DarkPlacement, Table) {
  struct Case {
    const char* name;
    int type, mode, mode_width, mode_height, height, width;
    int row, column;
    bool split, fits;
  } cases[] = {
      {"first model, half-height file at the bottom half", tarvek::cam::kQM1X, 0, 192, 164, 82, 192, 82, 0, false, true},
      {"first model, other sizes centred", tarvek::cam::kQM1X, 0, 192, 164, 100, 100, 32, 46, false, true},
      {"second model centred", tarvek::cam::kQM2, 0, 320, 240, 120, 160, 60, 80, false, true},
      {"odd margins truncate", tarvek::cam::kQM2, 0, 320, 240, 239, 319, 0, 0, false, true},
      {"third model, split mode: twice as wide, half as high", tarvek::cam::kQM3, 0, 375, 241, 120, 750, 0, 0, true, true},
      {"third model, plain mode", tarvek::cam::kQM3, 1, 375, 241, 241, 375, 0, 0, false, true},
      {"too big", tarvek::cam::kQM3, 1, 375, 241, 242, 375, -1, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Smaller files are centred with halved, truncated margins: (164 - 100) / 2 = 32 rows and (192
    // - 100) / 2 = 46 columns; 239 rows in 240 leave a margin of 0.
    auto p = tarvek::dark_placement(c.type, c.mode, c.mode_width, c.mode_height, c.height, c.width);
    EXPECT_EQ(p.fits, c.fits);
    // The offsets of a file that does not fit are not checked.
    if (!c.fits) continue;
    EXPECT_EQ(p.row_offset, c.row);
    EXPECT_EQ(p.column_offset, c.column);
    // In split mode a file 750 wide and 120 high on the 375 by 241 mode is accepted with
    // split_rows set.
    EXPECT_EQ(p.split_rows, c.split);
  }
}

}  // namespace
