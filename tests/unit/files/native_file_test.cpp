/*
 * Exercises saving and loading of the native image files, and the file helpers around them, on the
 * temporary drive D: that FilesTest provides. Images are made with make_sample, written with
 * save_image, dropped with free_image_memory and read back through load. The tests then compare
 * pixels and header fields and check the alerts collected in alerts_. Damaged files are made by
 * cutting or patching saved bytes, and FileSizeLimit makes writes fail as on a full disk, to show
 * that a failed save keeps the old file and leaves no temporary one. Name building, operand files,
 * OutputFile's temporary files and buffering, and an image larger than a 16-bit kilobyte count are
 * covered too.
 */
#include "files/native_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "unit/files/files_fixture.h"
#include "files/output_file.h"
#include "files/row_codec.h"
#include "pc/keyboard.h"
#include "core/history.h"
#include "pc/memory.h"
#include "ui/unattended.h"

namespace {

using testing_support::FilesTest;
using tarvek::SaveType;

// While it lives, no file may grow beyond the given size: a write past it
// fails (EFBIG, with SIGXFSZ ignored) as a write to a full disk does.
class FileSizeLimit {
 public:
  // Only the soft limit changes, so the hard limit stays and the destructor can raise the limit
  // back. SIGXFSZ is ignored because its default action ends the process, and ignoring it turns an
  // oversized write into an EFBIG failure.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the saved limit and handler, so later writes in the same process are unlimited again.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would restore the old limit and handler a second time, possibly after a newer limit was
  // set.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

class NativeFile : public FilesTest {
 protected:
  void make_sample(int height, int width) {
    // Values vary with row, column and their product and stay below 65536, so a swapped or shifted
    // row changes the pixels.
    make_image(height, width, [](int r, int c) { return (r * 977 + c * 131 + (r * c) % 300) % 65536; });
    auto& h = tarvek::image_header();
    h.exposure = 100;
    h.focal_length = 80;
    h.aperture = 12;
    h.response_factor = 2;
  }
  bool load(const std::string& name, bool announce = false) {
    // choose_path must come first: load_image reads the chosen path. With announce set, the
    // information screen waits for a key, so callers push one beforehand.
    tarvek::choose_path("D:\\" + name);
    return tarvek::load_image(announce);
  }
  void truncate(const std::string& name, size_t size) { std::filesystem::resize_file(host(name), size); }
  // The names in the test folder, sorted.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // File offset of the start of compressed row r.
  size_t compressed_row_offset(const std::vector<uint8_t>& file, int r) {
    // Each compressed row is a two-byte little-endian length L followed by L bytes, starting right
    // after the header block; walking r lengths gives the offset of row r.
    size_t at = tarvek::kHeaderBlockSize;
    for (int i = 0; i < r; ++i) at += 2 + (file[at] | (file[at + 1] << 8));
    return at;
  }
};

TEST_F(NativeFile, CompressedAndUncompressedRoundTripBitIdentical) {
  for (SaveType type : {SaveType::Compressed, SaveType::Uncompressed}) {
    // Sizes include a single column, a single row and a 20000-wide row, whose compressed length of
    // at most 2 × width = 40000 bytes still fits the 16-bit length field.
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
  // The last file written was the uncompressed 1 × 300 image: the header block plus 2 bytes per
  // pixel, 600 bytes. No M31.$$$ temporary file may remain.
  EXPECT_EQ(file.size(), tarvek::kHeaderBlockSize + 300u * 2);
  EXPECT_FALSE(std::filesystem::exists(host("M31.$$$")));
}

TEST_F(NativeFile, CompressedFileCutInRowTenKeepsNineRows) {
  make_sample(20, 40);
  auto before = image_pixels();
  ASSERT_TRUE(tarvek::save_image("CUT.QM4", SaveType::Compressed, false, true, false));
  auto file = read_host("CUT.QM4");
  // The cut lies 5 bytes into row index 10, after ten complete rows; the load keeps 9 of them,
  // which must equal the first 9 rows saved.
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
    // A cut 3 bytes into row 0 or row 1 fails the whole load and leaves no image present.
    truncate("CUT.QM4", compressed_row_offset(file, row) + 3);
    EXPECT_FALSE(load("CUT.QM4")) << row;
    EXPECT_FALSE(tarvek::image_state().image_present);
  }
  // A row length outside width < L <= 2 x width is damage too.
  auto bad = file;
  size_t at = compressed_row_offset(file, 5);
  // Row 5's length becomes 40, equal to the width and so outside width < L. The load keeps 4 rows.
  bad[at] = 40;
  bad[at + 1] = 0;
  write_host("CUT.QM4", bad);
  ASSERT_TRUE(load("CUT.QM4"));
  EXPECT_EQ(tarvek::image_header().height, 4);
}

TEST_F(NativeFile, UncompressedFileOneByteShortFails) {
  make_sample(10, 10);
  ASSERT_TRUE(tarvek::save_image("RAW.QM4", SaveType::Uncompressed, false, true, false));
  // A 10 × 10 uncompressed file needs 200 data bytes. One byte short fails the load outright, with
  // no partial image, and raises the single alert shown.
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
    // Only the first line and a version line are written, so the alert depends on the kind and
    // camera the first line names. A missing file instead gets the system's error text.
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
  // Background 70000 and range 5 are set before saving. After the load the window is 65535 and 16,
  // and the exposure of 0 comes back as 1 with one alert.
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

// An 8-bit primary colour file (header version 4) as another program wrote it,
// with the colour parameters a and b given as the header's text.
std::vector<uint8_t> primary_colour_file(const char* colour_a, const char* colour_b) {
  std::string text =
      "QM-4 Image\n\rFile_version = 4\n\rData_version = 2\n\rExposure = 100\n\rFocal_length = 80\n\r"
      "Aperture = 12\n\rResponse_factor = 2\n\rNote = -\n\rBackground = 0\n\rRange = 255\n\rHeight = 2\n\r"
      "Width = 3\n\rDate = 01/02/03\n\rTime = 04:05:06\n\rExposure_state = 0\n\rTemperature = 0\n\r"
      "Number_exposures = 1\n\rEach_exposure = 100\n\rHistory = S\n\rObserver = -\n\rX_pixel_size = 0.009\n\r"
      "Y_pixel_size = 0.009\n\rPedestal = 100\n\rE_gain = 2\n\rColour_a = " +
      std::string(colour_a) + "\n\rColour_b = " + colour_b + "\n\rEnd\n\r\x1a";
  std::vector<uint8_t> bytes(tarvek::kHeaderBlockSize, 0);
  std::memcpy(bytes.data(), text.data(), text.size());
  // Six pixel bytes, one byte each, for the 2 × 3 image of this 8-bit header.
  for (uint8_t v : {0, 255, 128, 51, 1, 2}) bytes.push_back(v);
  return bytes;
}

// An 8-bit primary colour file (header version 4) as another program wrote it.
TEST_F(NativeFile, PrimaryColourImageIsConvertedBack) {
  write_host("PRIM.QM4", primary_colour_file("7", "1000"));
  pc::keyboard().push(pc::key::from_char(' '));
  ASSERT_TRUE(load("PRIM.QM4", true));
  auto px = image_pixels();
  // Each byte v becomes Colour_a + Colour_b^(v / 255): v = 0 gives 7 + 1, v = 255 gives 7 + 1000
  // less one from truncation, and v = 128 gives the expression on the next check.
  EXPECT_EQ(px[0], 7 + 1);
  EXPECT_EQ(px[1], 7 + 1000 - 1) << "7 + 1000^(255/255), truncated (rounding error of exp)";
  EXPECT_EQ(px[2], static_cast<uint16_t>(7 + std::exp(128 * std::log(1000.0) / 255)));
  EXPECT_EQ(tarvek::image_header().colour_kind, 0);
  EXPECT_STREQ(tarvek::image_header().history, "T\\[") << "renumbered, Modernize, then Uncompress";
  // After conversion the image is not tied to the file: it is untitled, marked modified and has no
  // name.
  EXPECT_TRUE(tarvek::image_state().image_untitled);
  EXPECT_TRUE(tarvek::image_state().image_modified);
  EXPECT_EQ(tarvek::image_state().image_name, "");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("primary color image"), std::string::npos);
}

// A damaged base of 0: the image still loads, as black.
TEST_F(NativeFile, PrimaryColourImageWithADamagedBaseLoadsAsBlack) {
  write_host("PRIMBAD.QM4", primary_colour_file("0", "0"));
  pc::keyboard().push(pc::key::from_char(' '));
  ASSERT_TRUE(load("PRIMBAD.QM4", true));
  // With base 0 and factor 0 every pixel converts to 0 and the load still succeeds.
  for (uint16_t p : image_pixels()) EXPECT_EQ(p, 0);
  EXPECT_EQ(tarvek::image_header().colour_kind, 0);
}

TEST_F(NativeFile, DiskFullLeavesThePreviousFileIntact) {
  make_sample(30, 200);
  ASSERT_TRUE(tarvek::save_image("KEEP.QM4", SaveType::Compressed, false, true, false));
  auto previous = read_host("KEEP.QM4");
  make_sample(300, 300);
  tarvek::image_state().image_modified = 1;
  for (SaveType type : {SaveType::Compressed, SaveType::Uncompressed, SaveType::Fits, SaveType::Tiff,
                        SaveType::Bitmap, SaveType::Ascii}) {
    alerts_.clear();
    {
      // 20000 bytes is far below each format's size for a 300 × 300 image. Each type must fail
      // with one Disk full alert, leave the old bytes and image_modified, and leave only KEEP.QM4
      // in the folder.
      FileSizeLimit full(20000);  // far less than any of these files
      EXPECT_FALSE(tarvek::save_image("KEEP.QM4", type, false, true, true));
    }
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "An Error occurred while Saving \"D:\\KEEP.QM4\". Error:Disk full.");
    EXPECT_EQ(read_host("KEEP.QM4"), previous);
    EXPECT_TRUE(tarvek::image_state().image_modified);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"KEEP.QM4"}) << "the temporary file is gone";
  }
}

// An unrelated file that happens to carry the stem of the saved file and the
// extension of temporary files is neither written nor removed.
TEST_F(NativeFile, SaveLeavesAnExistingDollarFileAlone) {
  const std::vector<uint8_t> theirs = {'n', 'o', 't', ' ', 'm', 'i', 'n', 'e'};
  write_host("H.$$$", theirs);
  make_sample(20, 30);
  auto pixels = image_pixels();
  // Each save type must leave the unrelated H.$$$ untouched and add only H.QM3.
  for (SaveType type : {SaveType::Compressed, SaveType::Uncompressed, SaveType::Tiff}) {
    ASSERT_TRUE(tarvek::save_image("H.QM3", type, false, true, false));
    EXPECT_EQ(read_host("H.$$$"), theirs);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"H.$$$", "H.QM3"}));
  }
  ASSERT_TRUE(tarvek::save_image("H.QM3", SaveType::Compressed, false, true, false));
  ASSERT_TRUE(load("H.QM3"));
  EXPECT_EQ(image_pixels(), pixels);
}

// A target whose own name looks temporary is written through a temporary file
// of another name, and a failed save of it keeps the file.
TEST_F(NativeFile, SaveOfAFileNamedLikeATemporaryOne) {
  make_sample(20, 30);
  auto pixels = image_pixels();
  // Saving and loading under a .$$$ name must work, and a failed save of it must keep its previous
  // bytes.
  ASSERT_TRUE(tarvek::save_image("K.$$$", SaveType::Compressed, false, true, false));
  ASSERT_TRUE(load("K.$$$"));
  EXPECT_EQ(image_pixels(), pixels);
  auto previous = read_host("K.$$$");
  make_sample(300, 300);
  {
    FileSizeLimit full(20000);
    EXPECT_FALSE(tarvek::save_image("K.$$$", SaveType::Compressed, false, true, true));
  }
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "An Error occurred while Saving \"D:\\K.$$$\". Error:Disk full.");
  EXPECT_EQ(read_host("K.$$$"), previous);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"K.$$$"});
}

// The final rename fails (the name is taken by a folder): the temporary file
// is removed and the folder stays.
TEST_F(NativeFile, FailedRenameRemovesTheTemporaryFile) {
  // A folder holds the target name, so the final rename cannot succeed; only the folder may
  // remain.
  std::filesystem::create_directory(host("DIR.QM4"));
  make_sample(5, 5);
  EXPECT_FALSE(tarvek::save_image("DIR.QM4", SaveType::Compressed, false, true, true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind("An Error occurred while Saving \"D:\\DIR.QM4\". Error:", 0), 0u) << alerts_[0];
  EXPECT_EQ(folder_names(), std::vector<std::string>{"DIR.QM4"});
  EXPECT_TRUE(std::filesystem::is_directory(host("DIR.QM4")));
}

TEST_F(NativeFile, DiskErrorOfAnUnknownDriveIsNamed) {
  make_sample(3, 3);
  // Q: is not mapped, so the save fails with "Unknown Drive" in the alert.
  tarvek::settings().Path = "Q:\\";
  EXPECT_FALSE(tarvek::save_image("X.QM4", SaveType::Compressed, false, true, true));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "An Error occurred while Saving \"Q:\\X.QM4\". Error:Unknown Drive");
}

TEST_F(NativeFile, ReplaceQuestionCanStopTheSave) {
  make_sample(3, 3);
  ASSERT_TRUE(tarvek::save_image("Q.QM4", SaveType::Compressed, true, true, false));
  // No key is queued, and the unattended fixture answers the replace question with Esc, so the
  // save stops; press_enter then answers it with Yes.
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
  // Names are uppercased and the stem cut to eight characters (longername9 gives LONGERNA). A
  // typed extension is kept, otherwise type and camera choose one, and Compressed with camera 0
  // gets none.
  for (const auto& c : cases) EXPECT_EQ(tarvek::save_file_name(c.typed, c.type, c.camera), c.name) << c.typed;
}

TEST_F(NativeFile, SequenceAndColourNames) {
  // With no extension the number fills a three-digit extension (5 gives M.005), and 1234 moves its
  // first digit into the stem (M1.234). With an extension the number is four digits after the stem
  // (M0005.QM4).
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
      // Both the compressed and the uncompressed file give back the same six rows; a seventh read
      // must fail.
      ASSERT_TRUE(tarvek::read_operand_row(op, row.data(), op.identity.kind, 9));
      EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + r * 9)) << name << r;
    }
    EXPECT_FALSE(tarvek::read_operand_row(op, row.data(), op.identity.kind, 9));
  }
  tarvek::image_header().camera = 9;
  tarvek::OperandFile op;
  tarvek::ImageHeader h;
  // The current camera 9 differs from the file's 4, so the open fails, camera_differs is set and h
  // still receives the file's header.
  EXPECT_FALSE(tarvek::open_operand(op, "D:\\A.QM4", true, true, h));
  EXPECT_TRUE(op.camera_differs);
  EXPECT_EQ(h.camera, 4);
  tarvek::image_header().camera = 4;
  // A current width of 10 against the file's 9 fails with size_differs.
  tarvek::image_header().width = 10;
  EXPECT_FALSE(tarvek::open_operand(op, "D:\\A.QM4", true, true, h));
  EXPECT_TRUE(op.size_differs);
}

TEST_F(NativeFile, OutputFileTemporaryNamesAreNewFilesInTheTargetsFolder) {
  std::filesystem::create_directory(host("SUB"));
  write_host("SUB/M31.$$$", {1, 2, 3});
  tarvek::OutputFile a, b;
  // Both temporary names lie in SUB, have the length of "~TV12345.$$$", end in .$$$, exist once
  // created, differ from each other and leave the existing M31.$$$ alone.
  ASSERT_TRUE(a.create("D:\\SUB\\M31.QM4"));
  ASSERT_TRUE(b.create("D:\\SUB\\M31.QM4"));
  for (const tarvek::OutputFile* f : {&a, &b}) {
    const std::string& t = f->temporary_path();
    EXPECT_EQ(t.rfind("D:\\SUB\\", 0), 0u) << t;
    EXPECT_EQ(t.size(), std::string("D:\\SUB\\~TV12345.$$$").size()) << t;
    EXPECT_EQ(t.substr(t.size() - 4), ".$$$") << t;
    EXPECT_TRUE(pc::file_exists(t)) << t;
  }
  EXPECT_NE(a.temporary_path(), b.temporary_path());
  std::string gone = a.temporary_path();
  ASSERT_TRUE(a.write("abc", 3));
  // abandon deletes a's temporary file, and commit moves b's bytes to the target, leaving exactly
  // two files in SUB.
  a.abandon();
  EXPECT_FALSE(pc::file_exists(gone));
  ASSERT_TRUE(b.write("xyz", 3));
  ASSERT_TRUE(b.commit());
  EXPECT_EQ(read_host("SUB/M31.QM4"), (std::vector<uint8_t>{'x', 'y', 'z'}));
  EXPECT_EQ(read_host("SUB/M31.$$$"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("SUB")), {}), 2);
}

// Pieces of every size, written or filled in place, land in order.
TEST_F(NativeFile, OutputFileKeepsTheOrderOfItsPieces) {
  std::vector<uint8_t> expected;
  tarvek::OutputFile out;
  ASSERT_TRUE(out.create("D:\\P.BIN"));
  uint8_t next = 0;
  for (size_t size : {size_t(1), size_t(3000), tarvek::OutputFile::kBufferBytes - 5, size_t(7),
                      tarvek::OutputFile::kBufferBytes + 11, size_t(2), size_t(70000)}) {
    std::vector<uint8_t> piece(size);
    // Byte values count up and wrap at 256, so a piece landing out of order or twice changes the
    // file.
    for (auto& b : piece) b = next++;
    // Pieces up to 70000 bytes go through reserve and append, each asking for 10 bytes more room
    // than it fills; any larger piece goes through write.
    if (size <= 70000) {
      uint8_t* room = out.reserve(size + 10);
      ASSERT_NE(room, nullptr);
      std::copy(piece.begin(), piece.end(), room);
      ASSERT_TRUE(out.append(size));
    } else {
      ASSERT_TRUE(out.write(piece.data(), piece.size()));
    }
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(out.reserve(tarvek::OutputFile::kBufferBytes + 1), nullptr) << "more than the buffer holds";
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(read_host("P.BIN"), expected);
}

// 8192 x 6000 pixels take 96 000 KB, more than a 16-bit count of kilobytes:
// the whole image is held, and a machine that cannot hold it says so.
TEST_F(NativeFile, ImageOver64MegabytesLoadsWholeOrNotAtAll) {
  constexpr int kHeight = 6000, kWidth = 8192;
  auto& h = tarvek::image_header();
  h.height = kHeight;
  h.width = kWidth;
  h.camera = 4;
  h.exposure = 100;
  h.focal_length = 80;
  h.aperture = 12;
  h.response_factor = 2;
  tarvek::HeaderBlock block{};
  tarvek::compose_header(tarvek::FileKind::Compressed, block);
  {
    // Row r: the value r in every pixel (L = width + 1).
    std::ofstream out(host("BIG.QM3"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    // Each row is the length kWidth + 1 = 8193 in little-endian, followed by that many bytes.
    std::vector<char> row(2 + kWidth + 1, 0);
    row[0] = static_cast<char>((kWidth + 1) & 0xFF);
    row[1] = static_cast<char>((kWidth + 1) >> 8);
    for (int r = 0; r < kHeight; ++r) {
      row[2] = static_cast<char>(r & 0xFF);
      row[3] = static_cast<char>(r >> 8);
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  const auto file_size = std::filesystem::file_size(host("BIG.QM3"));
  ASSERT_TRUE(load("BIG.QM3"));
  EXPECT_EQ(tarvek::image_header().height, kHeight);
  EXPECT_EQ(tarvek::image_header().width, kWidth);
  // 6000 × 8192 × 2 = 98304000 bytes, held as one block.
  EXPECT_EQ(tarvek::current_image_block().size, uint32_t(kHeight) * kWidth * 2);
  std::vector<uint16_t> row(kWidth);
  for (int r : {0, 1903, 1904, 4000, kHeight - 1}) {
    ASSERT_TRUE(tarvek::read_image_row(r, row.data())) << r;
    EXPECT_EQ(row[0], r);
    EXPECT_EQ(row[kWidth - 1], r);
  }

  // Extended memory of 65535 KB (and 560 KB of conventional memory) cannot
  // hold it: the load fails with the buffer's insufficient-memory alert.
  tarvek::free_image_memory();
  // 65535 KB of extended memory and the default conventional memory are set, then the image memory
  // is set up anew so the buffer sees only that amount.
  pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, 65535);
  tarvek::image_buffer() = tarvek::ImageBuffer{};
  tarvek::scratch_lines() = tarvek::ScratchLines{};
  ASSERT_TRUE(tarvek::init_image_memory());
  // Clearing the last alert text makes the next check read only this load's alert.
  tarvek::note_alert_text("");
  alerts_.clear();
  EXPECT_FALSE(load("BIG.QM3", true));
  EXPECT_EQ(tarvek::last_alert_text(),
            "Unable to allocate an image buffer for the 8192 x 6000 image due to insufficient memory.");
  EXPECT_TRUE(alerts_.empty()) << "no second, misleading message: " << (alerts_.empty() ? "" : alerts_[0]);
  EXPECT_FALSE(tarvek::image_state().image_present);
  // The failed load must leave the file's size unchanged.
  EXPECT_EQ(std::filesystem::file_size(host("BIG.QM3")), file_size);
}

}  // namespace

namespace {

TEST_F(NativeFile, SequencePatternsFindExistingSeries) {
  EXPECT_EQ(tarvek::sequence_pattern("M", ""), "M???????.???");
  EXPECT_EQ(tarvek::sequence_pattern("M42", ".QM4"), "M42?????.QM4");
  EXPECT_FALSE(tarvek::sequence_names_exist("M", ""));
  write_host("M.005", {1});
  EXPECT_TRUE(tarvek::sequence_names_exist("M", ""));
  // M.005 matches the pattern without an extension but not the .QM4 one, which needs a file like
  // M0001.QM4.
  EXPECT_FALSE(tarvek::sequence_names_exist("M", ".QM4"));
  write_host("M0001.QM4", {1});
  EXPECT_TRUE(tarvek::sequence_names_exist("M", ".QM4"));
}

TEST_F(NativeFile, MakeDirectoryReportsFailure) {
  EXPECT_TRUE(tarvek::make_directory("D:\\NEWDIR"));
  EXPECT_TRUE(std::filesystem::is_directory(host("NEWDIR")));
  // The second call finds the folder already there and fails, with the system's error text in its
  // alert.
  EXPECT_FALSE(tarvek::make_directory("D:\\NEWDIR"));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "The directory \"D:\\NEWDIR\" could not be created. Error:File exists");
}

}  // namespace

namespace {

TEST_F(NativeFile, SaveImageDialogNamesTheFileAndAsksBeforeReplacing) {
  make_sample(5, 5);
  tarvek::image_state().image_name.clear();
  // The typed "m31" and Enter name the file, which is saved as M31.QM3 and becomes the image's
  // name.
  for (char c : std::string("m31")) pc::keyboard().push(pc::key::from_char(c));
  press_enter();
  tarvek::save_image_dialog();
  EXPECT_TRUE(std::filesystem::exists(host("M31.QM3")));
  EXPECT_EQ(tarvek::image_state().image_name, "M31.QM3");
  auto first = read_host("M31.QM3");
  // The same name again: the replace question, answered with Esc, keeps the file.
  make_sample(6, 6);
  // Enter accepts the name form. The replace question then finds no key and is answered with Esc,
  // so the file keeps its first bytes.
  press_enter();
  tarvek::save_image_dialog();
  EXPECT_EQ(read_host("M31.QM3"), first);
}

}  // namespace
