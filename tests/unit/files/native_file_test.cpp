#include "files/native_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "unit/files/files_fixture.h"
#include "files/output_file.h"
#include "files/row_codec.h"
#include "pc/keyboard.h"
#include "core/history.h"

namespace {

using testing_support::FilesTest;
using tarvek::SaveType;

class NativeFile : public FilesTest {
 protected:
  void make_sample(int height, int width) {
    make_image(height, width, [](int r, int c) { return (r * 977 + c * 131 + (r * c) % 300) % 65536; });
    auto& h = tarvek::image_header();
    h.exposure = 100;
    h.focal_length = 80;
    h.aperture = 12;
    h.response_factor = 2;
  }
  bool load(const std::string& name, bool announce = false) {
    tarvek::choose_path("D:\\" + name);
    return tarvek::load_image(announce);
  }
  void truncate(const std::string& name, size_t size) { std::filesystem::resize_file(host(name), size); }
  // File offset of the start of compressed row r.
  size_t compressed_row_offset(const std::vector<uint8_t>& file, int r) {
    size_t at = tarvek::kHeaderBlockSize;
    for (int i = 0; i < r; ++i) at += 2 + (file[at] | (file[at + 1] << 8));
    return at;
  }
};

TEST_F(NativeFile, CompressedAndUncompressedRoundTripBitIdentical) {
  for (SaveType type : {SaveType::Compressed, SaveType::Uncompressed}) {
    for (auto [h, w] : {std::pair{37, 53}, std::pair{5, 1}, std::pair{300, 64}, std::pair{3, 20000}, std::pair{1, 300}}) {
      make_sample(h, w);
      auto before = image_pixels();
      tarvek::image_header().exposure = 4200;
      ASSERT_TRUE(tarvek::save_image("M31.QM4", type, false, true, false));
      tarvek::free_image_memory();
      ASSERT_TRUE(load("M31.QM4"));
      EXPECT_EQ(tarvek::image_header().height, h);
      EXPECT_EQ(tarvek::image_header().width, w);
      EXPECT_EQ(tarvek::image_header().file_kind, static_cast<int>(type));
      EXPECT_EQ(tarvek::image_header().exposure, 4200);
      EXPECT_EQ(image_pixels(), before);
      EXPECT_TRUE(tarvek::image_state().image_present);
      EXPECT_FALSE(tarvek::image_state().image_modified);
      EXPECT_EQ(tarvek::image_state().image_name, "M31.QM4");
    }
  }
  auto file = read_host("M31.QM4");
  EXPECT_EQ(file.size(), tarvek::kHeaderBlockSize + 300u * 2);
  EXPECT_FALSE(std::filesystem::exists(host("M31.$$$")));
}

TEST_F(NativeFile, CompressedFileCutInRowTenKeepsNineRows) {
  make_sample(20, 40);
  auto before = image_pixels();
  ASSERT_TRUE(tarvek::save_image("CUT.QM4", SaveType::Compressed, false, true, false));
  auto file = read_host("CUT.QM4");
  truncate("CUT.QM4", compressed_row_offset(file, 10) + 5);
  pc::keyboard().push(pc::key::from_char(' '));  // for the information screen
  ASSERT_TRUE(load("CUT.QM4", true));
  EXPECT_EQ(tarvek::image_header().height, 9);
  auto after = image_pixels();
  ASSERT_EQ(after.size(), 9u * 40);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The entire image could not be read due to a problem with the file.  The image's height has been "
            "reduced to the portion of the image that could be read.");
}

TEST_F(NativeFile, DamageInTheFirstRowsFailsTheLoad) {
  make_sample(20, 40);
  ASSERT_TRUE(tarvek::save_image("CUT.QM4", SaveType::Compressed, false, true, false));
  auto file = read_host("CUT.QM4");
  for (int row : {0, 1}) {
    write_host("CUT.QM4", file);
    truncate("CUT.QM4", compressed_row_offset(file, row) + 3);
    EXPECT_FALSE(load("CUT.QM4")) << row;
    EXPECT_FALSE(tarvek::image_state().image_present);
  }
  // A row length outside width < L <= 2 x width is damage too.
  auto bad = file;
  size_t at = compressed_row_offset(file, 5);
  bad[at] = 40;
  bad[at + 1] = 0;
  write_host("CUT.QM4", bad);
  ASSERT_TRUE(load("CUT.QM4"));
  EXPECT_EQ(tarvek::image_header().height, 4);
}

TEST_F(NativeFile, UncompressedFileOneByteShortFails) {
  make_sample(10, 10);
  ASSERT_TRUE(tarvek::save_image("RAW.QM4", SaveType::Uncompressed, false, true, false));
  truncate("RAW.QM4", tarvek::kHeaderBlockSize + 200 - 1);
  EXPECT_FALSE(load("RAW.QM4", true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The file \"RAW.QM4\" is an image from an QM-3 camera which is not supported by this software. "
            "Error:Invalid file format.");
}

TEST_F(NativeFile, LoadFailureMessagesNameTheKind) {
  struct Case {
    const char* first_line;
    const char* message;
  } cases[] = {
      {"XYZ Image", "The file \"F.X\" is an unknown/unsupported image file format. Error:Invalid file format."},
      {"QM-4 Track_Log Image",
       "The file \"F.X\" is a Track Log file and needs to be converted first. Error:Invalid file format."},
      {"QM-4 Spectroscopy Data",
       "The file \"F.X\" is spectroscopy data which can only be processed with commands in the Spect menu. "
       "Error:Invalid file format."},
      {"QM-2C Image",
       "The file \"F.X\" is an image from an QM-2C camera which is not supported by this software. Error:Invalid file "
       "format."},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(tarvek::kHeaderBlockSize + 10, 0);
    std::string text = std::string(c.first_line) + "\n\rFile_version = 3\n\r";
    std::memcpy(bytes.data(), text.data(), text.size());
    write_host("F.X", bytes);
    alerts_.clear();
    EXPECT_FALSE(load("F.X", true));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], c.message);
  }
  alerts_.clear();
  EXPECT_FALSE(load("NOFILE.X", true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0],
            "The file \"NOFILE.X\" is an unknown/unsupported image file format. Error:No such file or directory");
}

TEST_F(NativeFile, LoadRepairsHeaderAndSetsDisplayWindow) {
  make_sample(4, 4);
  tarvek::image_header().exposure = 0;
  tarvek::set_display_window(70000, 5);
  ASSERT_TRUE(tarvek::save_image("REP.QM4", SaveType::Compressed, false, true, false));
  pc::keyboard().push(pc::key::from_char(' '));
  ASSERT_TRUE(load("REP.QM4", true));
  EXPECT_EQ(tarvek::image_header().exposure, 1);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "The image header needed some minor modifications.");
  EXPECT_EQ(tarvek::display_background(), 65535);
  EXPECT_EQ(tarvek::display_range(), 16);
}

// An 8-bit primary colour file (header version 4) as another program wrote it.
TEST_F(NativeFile, PrimaryColourImageIsConvertedBack) {
  std::string text =
      "QM-4 Image\n\rFile_version = 4\n\rData_version = 2\n\rExposure = 100\n\rFocal_length = 80\n\r"
      "Aperture = 12\n\rResponse_factor = 2\n\rNote = -\n\rBackground = 0\n\rRange = 255\n\rHeight = 2\n\r"
      "Width = 3\n\rDate = 01/02/03\n\rTime = 04:05:06\n\rExposure_state = 0\n\rTemperature = 0\n\r"
      "Number_exposures = 1\n\rEach_exposure = 100\n\rHistory = S\n\rObserver = -\n\rX_pixel_size = 0.009\n\r"
      "Y_pixel_size = 0.009\n\rPedestal = 100\n\rE_gain = 2\n\rColour_a = 7\n\rColour_b = 1000\n\rEnd\n\r\x1a";
  std::vector<uint8_t> bytes(tarvek::kHeaderBlockSize, 0);
  std::memcpy(bytes.data(), text.data(), text.size());
  for (uint8_t v : {0, 255, 128, 51, 1, 2}) bytes.push_back(v);
  write_host("PRIM.QM4", bytes);
  pc::keyboard().push(pc::key::from_char(' '));
  ASSERT_TRUE(load("PRIM.QM4", true));
  auto px = image_pixels();
  EXPECT_EQ(px[0], 7 + 1);
  EXPECT_EQ(px[1], 7 + 1000 - 1) << "7 + 1000^(255/255), truncated (rounding error of exp)";
  EXPECT_EQ(px[2], static_cast<uint16_t>(7 + std::exp(128 * std::log(1000.0) / 255)));
  EXPECT_EQ(tarvek::image_header().colour_kind, 0);
  EXPECT_STREQ(tarvek::image_header().history, "T\\[") << "renumbered, Modernize, then Uncompress";
  EXPECT_TRUE(tarvek::image_state().image_untitled);
  EXPECT_TRUE(tarvek::image_state().image_modified);
  EXPECT_EQ(tarvek::image_state().image_name, "");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("primary color image"), std::string::npos);
}

TEST_F(NativeFile, DiskFullLeavesThePreviousFileIntact) {
  make_sample(30, 200);
  ASSERT_TRUE(tarvek::save_image("KEEP.QM4", SaveType::Compressed, false, true, false));
  auto previous = read_host("KEEP.QM4");
  // The temporary file of the next save lands on a device that is always full.
  std::filesystem::create_symlink("/dev/full", host("KEEP.$$$"));
  make_sample(300, 300);
  tarvek::image_state().image_modified = 1;
  for (SaveType type : {SaveType::Compressed, SaveType::Uncompressed, SaveType::Fits, SaveType::Tiff,
                        SaveType::Bitmap, SaveType::Ascii}) {
    alerts_.clear();
    if (!std::filesystem::is_symlink(host("KEEP.$$$"))) std::filesystem::create_symlink("/dev/full", host("KEEP.$$$"));
    EXPECT_FALSE(tarvek::save_image("KEEP.QM4", type, false, true, true));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "An Error occurred while Saving \"D:\\KEEP.QM4\". Error:Disk full.");
    EXPECT_EQ(read_host("KEEP.QM4"), previous);
    EXPECT_TRUE(tarvek::image_state().image_modified);
  }
}

TEST_F(NativeFile, DiskErrorOfAnUnknownDriveIsNamed) {
  make_sample(3, 3);
  tarvek::settings().Path = "Q:\\";
  EXPECT_FALSE(tarvek::save_image("X.QM4", SaveType::Compressed, false, true, true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "An Error occurred while Saving \"Q:\\X.QM4\". Error:Unknown Drive");
}

TEST_F(NativeFile, ReplaceQuestionCanStopTheSave) {
  make_sample(3, 3);
  ASSERT_TRUE(tarvek::save_image("Q.QM4", SaveType::Compressed, true, true, false));
  EXPECT_FALSE(tarvek::save_image("Q.QM4", SaveType::Compressed, true, true, false)) << "Esc on the question";
  press_enter();
  EXPECT_TRUE(tarvek::save_image("Q.QM4", SaveType::Compressed, true, true, false)) << "Replace It: Yes";
}

TEST_F(NativeFile, SaveFileNames) {
  struct Case {
    const char* typed;
    SaveType type;
    int camera;
    const char* name;
  } cases[] = {
      {"m31", SaveType::Fits, 6, "M31.FIT"},      {"m31.new", SaveType::Compressed, 6, "M31.NEW"},
      {"m31", SaveType::Compressed, 6, "M31.QM4"}, {"longername9", SaveType::Tiff, 4, "LONGERNA.TIF"},
      {"a", SaveType::Bitmap, 4, "A.BMP"},         {"a", SaveType::Ascii, 4, "A.TXT"},
      {"a", SaveType::Uncompressed, 8, "A.510"},   {"a", SaveType::Uncompressed, 13, "A.QMX"},
      {"a", SaveType::Uncompressed, 14, "A.QMK"},  {"a", SaveType::Compressed, 0, "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarvek::save_file_name(c.typed, c.type, c.camera), c.name) << c.typed;
}

TEST_F(NativeFile, SequenceAndColourNames) {
  EXPECT_EQ(tarvek::sequence_name("M", "", 5), "M.005");
  EXPECT_EQ(tarvek::sequence_name("M", "", 1234), "M1.234");
  EXPECT_EQ(tarvek::sequence_name("M", ".QM4", 5), "M0005.QM4");
  EXPECT_EQ(tarvek::colour_name("M", "", 'R'), "M.R");
  EXPECT_EQ(tarvek::colour_name("M", ".QM4", 'G'), "MG.QM4");
}

TEST_F(NativeFile, OperandRowsAndChecks) {
  make_sample(6, 9);
  auto pixels = image_pixels();
  ASSERT_TRUE(tarvek::save_image("A.QM4", SaveType::Compressed, false, true, false));
  ASSERT_TRUE(tarvek::save_image("B.QM4", SaveType::Uncompressed, false, true, false));
  for (const char* name : {"D:\\A.QM4", "D:\\B.QM4"}) {
    tarvek::OperandFile op;
    tarvek::ImageHeader h;
    ASSERT_TRUE(tarvek::open_operand(op, name, true, true, h)) << name;
    std::vector<uint16_t> row(9);
    for (int r = 0; r < 6; ++r) {
      ASSERT_TRUE(tarvek::read_operand_row(op, row.data(), op.identity.kind, 9));
      EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + r * 9)) << name << r;
    }
    EXPECT_FALSE(tarvek::read_operand_row(op, row.data(), op.identity.kind, 9));
  }
  tarvek::image_header().camera = 9;
  tarvek::OperandFile op;
  tarvek::ImageHeader h;
  EXPECT_FALSE(tarvek::open_operand(op, "D:\\A.QM4", true, true, h));
  EXPECT_TRUE(op.camera_differs);
  EXPECT_EQ(h.camera, 4);
  tarvek::image_header().camera = 4;
  tarvek::image_header().width = 10;
  EXPECT_FALSE(tarvek::open_operand(op, "D:\\A.QM4", true, true, h));
  EXPECT_TRUE(op.size_differs);
}

TEST_F(NativeFile, OutputFileTemporaryName) {
  EXPECT_EQ(tarvek::OutputFile::temporary_path_for("D:\\IMG\\M31.QM4"), "D:\\IMG\\M31.$$$");
  EXPECT_EQ(tarvek::OutputFile::temporary_path_for("D:\\A.B\\NOEXT"), "D:\\A.B\\NOEXT.$$$");
}

}  // namespace

namespace {

TEST_F(NativeFile, SequencePatternsFindExistingSeries) {
  EXPECT_EQ(tarvek::sequence_pattern("M", ""), "M???????.???");
  EXPECT_EQ(tarvek::sequence_pattern("M42", ".QM4"), "M42?????.QM4");
  EXPECT_FALSE(tarvek::sequence_names_exist("M", ""));
  write_host("M.005", {1});
  EXPECT_TRUE(tarvek::sequence_names_exist("M", ""));
  EXPECT_FALSE(tarvek::sequence_names_exist("M", ".QM4"));
  write_host("M0001.QM4", {1});
  EXPECT_TRUE(tarvek::sequence_names_exist("M", ".QM4"));
}

TEST_F(NativeFile, MakeDirectoryReportsFailure) {
  EXPECT_TRUE(tarvek::make_directory("D:\\NEWDIR"));
  EXPECT_TRUE(std::filesystem::is_directory(host("NEWDIR")));
  EXPECT_FALSE(tarvek::make_directory("D:\\NEWDIR"));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "The directory \"D:\\NEWDIR\" could not be created. Error:File exists");
}

}  // namespace

namespace {

TEST_F(NativeFile, SaveImageDialogNamesTheFileAndAsksBeforeReplacing) {
  make_sample(5, 5);
  tarvek::image_state().image_name.clear();
  for (char c : std::string("m31")) pc::keyboard().push(pc::key::from_char(c));
  press_enter();
  tarvek::save_image_dialog();
  EXPECT_TRUE(std::filesystem::exists(host("M31.QM3")));
  EXPECT_EQ(tarvek::image_state().image_name, "M31.QM3");
  auto first = read_host("M31.QM3");
  // The same name again: the replace question, answered with Esc, keeps the file.
  make_sample(6, 6);
  press_enter();
  tarvek::save_image_dialog();
  EXPECT_EQ(read_host("M31.QM3"), first);
}

}  // namespace
