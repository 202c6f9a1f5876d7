/*
 * Checks the text header block of the native image files. compose_header_from writes a first line
 * naming camera and kind, then "Name = value" lines each ended by "\n\r", an End line and one 0x1A
 * byte, with zeros up to the block size. parse_header reads such a block back for a given camera
 * index and kind, and returns whether the block is valid for its File_version. block_of builds
 * blocks by hand from line lists, and v3_lines supplies a full version-3 set whose entries the
 * tests overwrite by index. identify, check_dimensions, repair_header, default_sat_level,
 * clear_header and build_grey_map are each checked on their own.
 */
#include "files/header_block.h"

#include "camera/camera_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tarvek::FileKind;
using tarvek::HeaderBlock;
using tarvek::ImageHeader;

// Joins the lines with the same "\n\r" ending and End/0x1A tail a composed block has. Text longer
// than the block is cut, and the zeroed block keeps everything after the text zero, which also
// ends it as a C string.
HeaderBlock block_of(const std::vector<std::string>& lines) {
  HeaderBlock b{};
  std::string text;
  for (const auto& l : lines) text += l + "\n\r";
  text += "End\n\r\x1a";
  std::memcpy(b.data(), text.data(), std::min(text.size(), b.size()));
  return b;
}

// Indices matter: 1 File_version, 2 Data_version, 7 Note, 12 Date, 20 and 21 the pixel sizes, 23
// E_gain (the last of 24). Tests replace entries by these indices, so reordering the list silently
// changes what they test.
std::vector<std::string> v3_lines(const char* first = "QM-4 Compressed Image") {
  return {first,
          "File_version = 3",     "Data_version = 1",       "Exposure = 1500",     "Focal_length = 80.000",
          "Aperture = 12.5664",   "Response_factor = 2.000", "Note = M42 core",    "Background = 120",
          "Range = 900",          "Height = 50",            "Width = 60",          "Date = 12/31/79",
          "Time = 23:59:58",      "Exposure_state = 85",    "Temperature = -20.50", "Number_exposures = 2",
          "Each_exposure = 750",  "History = 0",            "Observer = Ann",      "X_pixel_size = 0.0090",
          "Y_pixel_size = 0.0090", "Pedestal = 100",        "E_gain = 2.30"};
}

// Every field gets a distinct value. The note holds two blanks in a row and user_3 is empty, so
// the round trip shows that inner spaces and empty strings survive. user_4 carries a Y2KYear line
// that the parser takes the century from.
ImageHeader sample_header() {
  ImageHeader h;
  tarvek::clear_header(h);
  h.camera = 6;
  h.exposure = 123456;
  h.focal_length = 78.123f;
  h.aperture = 12.3456f;
  h.response_factor = 1.234f;
  tarvek::set_text(h.note, "A note with  two blanks");
  h.height = 512;
  h.width = 768;
  tarvek::set_text(h.date, "03/04/05");
  tarvek::set_text(h.time, "06:07:08");
  h.exposure_state = 0x155;
  h.temperature = -25.37;
  h.number_exposures = 7;
  h.each_exposure = 1000;
  tarvek::set_text(h.history, "ABD");
  tarvek::set_text(h.observer, "Observer Name");
  h.x_pixel_size = 0.0090;
  h.y_pixel_size = 0.0123;
  h.pedestal = 100;
  h.e_gain = 2.34;
  tarvek::set_text(h.user_1, "TARVEK for DOS Version 3.97");
  tarvek::set_text(h.user_2, "second");
  tarvek::set_text(h.user_3, "");
  tarvek::set_text(h.user_4, "Y2KYear = 2005");
  tarvek::set_text(h.filter, "Red");
  h.readout_mode = 2;
  h.track_time = 250;
  h.sat_level = 40000;
  return h;
}

TEST(HeaderBlock, ComposedBlockLayout) {
  struct Case {
    FileKind kind;
    const char* first_line;
  } cases[] = {{FileKind::Compressed, "QM-4 Compressed Image"},
               {FileKind::Uncompressed, "QM-4 Image"},
               {FileKind::TrackLog, "QM-4 Track_Log Image"}};
  for (const auto& c : cases) {
    HeaderBlock b{};
    tarvek::compose_header_from(sample_header(), c.kind, 10, 2000, b);
    std::string text(reinterpret_cast<const char*>(b.data()));
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    EXPECT_EQ(text.substr(text.find('\n'), 2), "\n\r");
    size_t end = text.find("End\n\r");
    ASSERT_NE(end, std::string::npos);
    // "End\n\r" is five characters, so a C-string length of end + 6 leaves exactly one byte after
    // it, checked next to be 0x1A; every byte past it to the block size must then be zero.
    EXPECT_EQ(text.size(), end + 6) << "one 0x1A byte follows End";
    EXPECT_EQ(static_cast<uint8_t>(text.back()), 0x1A);
    for (size_t i = text.size(); i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    // Background and Range come from the arguments 10 and 2000, not from the header, and Sat_level
    // is the last line before End.
    EXPECT_NE(text.find("\n\rBackground = 10\n\rRange = 2000\n\r"), std::string::npos);
    EXPECT_NE(text.find("\n\rFocal_length = 78.123\n\rAperture = 12.3456\n\r"), std::string::npos);
    EXPECT_NE(text.find("\n\rSat_level = 40000\n\rEnd"), std::string::npos);
  }
}

TEST(HeaderBlock, ComposeParseRoundTripAtWrittenPrecision) {
  for (int camera : {1, 4, 6, 8, 9, 14}) {
    ImageHeader h = sample_header();
    h.camera = static_cast<uint16_t>(camera);
    HeaderBlock b{};
    // The camera index travels only in the first line, so identify must return each camera
    // unchanged for parse_header to be given the right one.
    tarvek::compose_header_from(h, FileKind::Compressed, 33, 4444, b);
    auto id = tarvek::identify(b, 99999);
    EXPECT_EQ(id.kind, FileKind::Compressed);
    EXPECT_EQ(id.camera, camera);
    ImageHeader r;
    ASSERT_TRUE(tarvek::parse_header(b, id.camera, id.kind, r)) << camera;
    EXPECT_EQ(r.exposure, h.exposure);
    // Each tolerance is half a unit in the last decimal written for that field, e.g. 0.0005 for
    // focal length written as 78.123 and 0.00005 for aperture written as 12.3456.
    EXPECT_NEAR(r.focal_length, h.focal_length, 0.0005);
    EXPECT_NEAR(r.aperture, h.aperture, 0.00005);
    EXPECT_NEAR(r.response_factor, h.response_factor, 0.0005);
    EXPECT_STREQ(r.note, h.note);
    EXPECT_EQ(r.background, 33);
    EXPECT_EQ(r.range, 4444);
    EXPECT_EQ(r.height, h.height);
    EXPECT_EQ(r.width, h.width);
    EXPECT_STREQ(r.date, h.date);
    EXPECT_STREQ(r.time, h.time);
    EXPECT_EQ(r.exposure_state, h.exposure_state);
    EXPECT_NEAR(r.temperature, h.temperature, 0.005);
    EXPECT_EQ(r.number_exposures, h.number_exposures);
    EXPECT_EQ(r.each_exposure, h.each_exposure);
    EXPECT_STREQ(r.history, h.history);
    EXPECT_STREQ(r.observer, h.observer);
    EXPECT_NEAR(r.x_pixel_size, h.x_pixel_size, 0.00005);
    EXPECT_NEAR(r.y_pixel_size, h.y_pixel_size, 0.00005);
    EXPECT_EQ(r.pedestal, h.pedestal);
    EXPECT_NEAR(r.e_gain, h.e_gain, 0.005);
    EXPECT_STREQ(r.user_1, h.user_1);
    EXPECT_STREQ(r.user_2, h.user_2);
    EXPECT_STREQ(r.user_3, "");
    EXPECT_STREQ(r.user_4, h.user_4);
    EXPECT_STREQ(r.filter, h.filter);
    EXPECT_EQ(r.readout_mode, h.readout_mode);
    EXPECT_EQ(r.track_time, h.track_time);
    EXPECT_EQ(r.sat_level, h.sat_level);
    // The date "03/04/05" reads as month/day/two-digit year, and the "Y2KYear = 2005" line in
    // user_4 supplies the full year, giving 2005-03-04.
    EXPECT_STREQ(r.iso_date, "2005-03-04");
    EXPECT_EQ(r.camera, camera);
    EXPECT_EQ(r.file_kind, 0);
    EXPECT_EQ(r.colour_kind, 0);
  }
}

TEST(HeaderBlock, EmptyStringsAreWrittenAsDashAndReadBackEmpty) {
  ImageHeader h = sample_header();
  tarvek::set_text(h.note, "");
  tarvek::set_text(h.observer, "");
  tarvek::set_text(h.filter, "");
  HeaderBlock b{};
  tarvek::compose_header_from(h, FileKind::Uncompressed, 0, 100, b);
  std::string text(reinterpret_cast<const char*>(b.data()));
  // Only Note's dash is checked in the text; the other empty fields show it only by reading back
  // as empty.
  EXPECT_NE(text.find("\n\rNote = -\n\r"), std::string::npos);
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(b, 6, FileKind::Uncompressed, r));
  EXPECT_STREQ(r.note, "");
  EXPECT_STREQ(r.observer, "");
  EXPECT_STREQ(r.filter, "");
  EXPECT_STREQ(r.user_3, "");
}

TEST(HeaderBlock, LongNoteIsCutAt78) {
  auto lines = v3_lines();
  // Index 7 is the Note line; 90 characters come back as the first 78.
  lines[7] = "Note = " + std::string(90, 'x');
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(block_of(lines), 6, FileKind::Compressed, r));
  EXPECT_EQ(std::string(r.note), std::string(78, 'x'));
}

TEST(HeaderBlock, TwoDigitYearAndY2KYear) {
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(block_of(v3_lines()), 6, FileKind::Compressed, r));
  // With no Y2KYear line, "12/31/79" gives 2079.
  EXPECT_STREQ(r.iso_date, "2079-12-31");
  auto lines = v3_lines();
  // These four User lines follow E_gain; the fourth carries "Y2KYear = 1979", which overrides the
  // century and gives 1979.
  for (const char* l : {"User_1 = a", "User_2 = b", "User_3 = c", "User_4 = Y2KYear = 1979"}) lines.push_back(l);
  ASSERT_TRUE(tarvek::parse_header(block_of(lines), 6, FileKind::Compressed, r));
  EXPECT_STREQ(r.iso_date, "1979-12-31");
  // "01/02/85" with a User_4 that names no year gives 1985. Next to 79 giving 2079, this shows
  // that the century without Y2KYear depends on the two digits.
  lines[12] = "Date = 01/02/85";
  lines.back() = "User_4 = anything";
  ASSERT_TRUE(tarvek::parse_header(block_of(lines), 6, FileKind::Compressed, r));
  EXPECT_STREQ(r.iso_date, "1985-01-02");
}

TEST(HeaderBlock, OptionalLinesMayBeMissing) {
  auto lines = v3_lines();
  // Index 20 is X_pixel_size. The appended Filter and Sat_level lines are read, while the absent
  // Track_time and User lines leave 0 and "".
  lines[20] = "X_pixel_size = 0.0777";  // a size no readout mode has
  lines.push_back("Filter = Blue");
  lines.push_back("Sat_level = 1234");
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(block_of(lines), 6, FileKind::Compressed, r));
  EXPECT_STREQ(r.filter, "Blue");
  EXPECT_EQ(r.sat_level, 1234);
  EXPECT_EQ(r.readout_mode, -1);
  EXPECT_EQ(r.track_time, 0);
  EXPECT_STREQ(r.user_1, "");
  // Without a Sat_level line the camera's default applies.
  lines.pop_back();
  // Camera 8 with Number_exposures = 2 gets 65535, the same as the {8, 2, 0, ...} row of
  // DefaultSaturationLevel.
  ASSERT_TRUE(tarvek::parse_header(block_of(lines), 8, FileKind::Compressed, r));
  EXPECT_EQ(r.sat_level, 65535) << "camera 8 with two exposures";
}

TEST(HeaderBlock, MissingReadoutModeIsFoundFromThePixelSize) {
  tarvek::init_camera_models();
  int checked = 0;
  for (int type = 0; type < tarvek::kModelCount; ++type) {
    const auto& m = tarvek::model(type);
    int camera = tarvek::header_camera_index(type);
    // Camera index 1 is checked separately at the end as having no mode table, and a model with
    // one mode has no mode 1 to use.
    if (camera < 2 || m.mode_count < 2) continue;
    // The first mode of the first model of this camera index with these sizes.
    const auto& mode = m.modes[1];
    // parse_header has only the camera index and the sizes to go on, so the expected mode is the
    // first matching one in the lowest-numbered model sharing this camera index. The break stops
    // the search after that first model whether or not it matched.
    int expected = -1;
    for (int t = 0; t < tarvek::kModelCount && expected < 0; ++t) {
      if (tarvek::header_camera_index(t) != camera) continue;
      const auto& mm = tarvek::model(t);
      for (int i = 0; i < mm.mode_count && expected < 0; ++i)
        if (std::fabs(mm.modes[i].pixel_width - mode.pixel_width) < 0.0001 &&
            std::fabs(mm.modes[i].pixel_height - mode.pixel_height) < 0.0001)
          expected = i;
      break;
    }
    auto lines = v3_lines();
    char buf[64];
    // The sizes are written with four decimals, as in the header's own "0.0090".
    std::snprintf(buf, sizeof buf, "X_pixel_size = %1.4f", mode.pixel_width);
    lines[20] = buf;
    std::snprintf(buf, sizeof buf, "Y_pixel_size = %1.4f", mode.pixel_height);
    lines[21] = buf;
    ImageHeader r;
    ASSERT_TRUE(tarvek::parse_header(block_of(lines), camera, FileKind::Compressed, r));
    EXPECT_EQ(r.readout_mode, expected) << "camera type " << type;
    EXPECT_GE(expected, 0);
    ++checked;
  }
  // More than three model types must have been checked, so the loop cannot pass by skipping every
  // model.
  EXPECT_GT(checked, 3);
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(block_of(v3_lines("QM-1 Image")), 1, FileKind::Uncompressed, r));
  EXPECT_EQ(r.readout_mode, -1) << "camera 1 has no mode table";
}

TEST(HeaderBlock, ValidityByVersion) {
  auto v3 = v3_lines();
  // Version 2 keeps the first 20 lines (through Observer) and version 1 the first 10 (through
  // Range), so older versions are valid with fewer lines; version 3 without its last line, E_gain,
  // is not.
  auto v2 = std::vector<std::string>(v3.begin(), v3.begin() + 20);
  v2[1] = "File_version = 2";
  auto v1 = std::vector<std::string>(v3.begin(), v3.begin() + 10);
  v1[1] = "File_version = 1";
  auto v3_short = std::vector<std::string>(v3.begin(), v3.end() - 1);
  auto v3_data2 = v3;
  v3_data2[2] = "Data_version = 2";
  // Version 4 needs Data_version 2 and the Colour_a and Colour_b lines. Version 5 needs
  // Data_version 3 plus Entries and First, and Entries = 0 makes it invalid.
  auto v4 = v3;
  v4[1] = "File_version = 4";
  v4[2] = "Data_version = 2";
  v4.push_back("Colour_a = 10");
  v4.push_back("Colour_b = 4000");
  auto v5 = v4;
  v5[1] = "File_version = 5";
  v5[2] = "Data_version = 3";
  v5.push_back("Entries = 15");
  v5.push_back("First = 16");
  auto v5_zero = v5;
  v5_zero[v5.size() - 2] = "Entries = 0";
  auto v7 = v3;
  v7[1] = "File_version = 7";
  auto v100 = v3;
  v100[1] = "File_version = 100";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool valid;
  } cases[] = {
      {"version 1", v1, true},        {"version 2", v2, true},
      {"version 3", v3, true},        {"version 3 without E_gain", v3_short, false},
      {"version 3, data 2", v3_data2, false}, {"version 4", v4, true},
      {"version 5", v5, true},        {"version 5 without palette groups", v5_zero, false},
      {"version 7", v7, true},        {"version 100", v100, false},
      {"only a first line", {"QM-4 Image"}, false},
  };
  for (const auto& c : cases) {
    ImageHeader r;
    EXPECT_EQ(tarvek::parse_header(block_of(c.lines), 6, FileKind::Compressed, r), c.valid) << c.what;
  }
  ImageHeader r;
  ASSERT_TRUE(tarvek::parse_header(block_of(v1), 6, FileKind::Compressed, r));
  // A version-1 block has no Height or Width line, so r keeps the 241 x 375 that clearing gives.
  EXPECT_EQ(r.height, 241) << "a version-1 header keeps the cleared size";
  EXPECT_EQ(r.width, 375);
  ASSERT_TRUE(tarvek::parse_header(block_of(v4), 6, FileKind::Compressed, r));
  EXPECT_TRUE(r.eight_bit);
  EXPECT_EQ(r.colour_kind, 1);
  EXPECT_EQ(r.colour_param_a, 10);
  EXPECT_EQ(r.colour_param_b, 4000u);
  ASSERT_TRUE(tarvek::parse_header(block_of(v5), 6, FileKind::Compressed, r));
  EXPECT_EQ(r.colour_kind, 2);
  EXPECT_EQ(r.palette_entries, 15);
  EXPECT_EQ(r.palette_first, 16);
  // Worked: (256 - First) / Entries = (256 - 16) / 15 = 16 steps per group.
  EXPECT_EQ(r.palette_steps, (256 - 16) / 15);
  EXPECT_FALSE(r.full_palette);
}

TEST(HeaderBlock, OldVersionOneOfCameras2And3CountsAsVersion3) {
  auto lines = v3_lines("QM-1X Image");
  lines[1] = "File_version = 1";
  ImageHeader r;
  // "QM-1X" is camera 2. With File_version = 1 its block is still read as version 3, so the Height
  // of 50 and the E_gain lines are taken.
  EXPECT_TRUE(tarvek::parse_header(block_of(lines), 2, FileKind::Uncompressed, r));
  EXPECT_EQ(r.height, 50);
  EXPECT_NEAR(r.e_gain, 2.3, 1e-9);
}

TEST(HeaderBlock, Identify) {
  struct Case {
    const char* first;
    uint32_t size;
    FileKind kind;
    int camera;
  } cases[] = {
      {"QM-2C Compressed Image", 5000, FileKind::Compressed, 8},
      {"QM-420 Image", 5000, FileKind::Uncompressed, 9},
      {"Orvo510 Image", 5000, FileKind::Uncompressed, 8},
      {"QM-8K Track_Log Image", 5000, FileKind::TrackLog, 14},
      {"QM-4 Track List", 5000, FileKind::TrackList, 6},
      {"QM-4 Spectroscopy Data", 5000, FileKind::Spectroscopy, 6},
      {"QM-4 Something", 5000, FileKind::Uncompressed, 6},
      {"Unknown Image", 5000, FileKind::Unknown, 0},
      {"qm-4 Image", 5000, FileKind::Unknown, 0},
      {"", 31872, FileKind::OldHeaderless, 1},
      {"", 182736, FileKind::OldHeaderless, 4},
      {"", 31873, FileKind::Unknown, 0},
      {" QM-4 Image", 31872, FileKind::OldHeaderless, 1},
  };
  // The model name in the first line picks the camera, and the words after it pick the kind; any
  // other tail counts as Uncompressed. An unknown or lower-case name gives Unknown and camera 0.
  // An empty block, or text led by a blank, is judged by file size: 31872 gives camera 1 and
  // 182736 camera 4, while one byte more than 31872 gives Unknown.
  for (const auto& c : cases) {
    HeaderBlock b{};
    std::string text = c.first;
    // An empty first line gets no "\n\r", so its block stays all zero.
    if (!text.empty()) text += "\n\r";
    std::memcpy(b.data(), text.data(), text.size());
    auto id = tarvek::identify(b, c.size);
    EXPECT_EQ(id.kind, c.kind) << c.first;
    EXPECT_EQ(id.camera, c.camera) << c.first;
  }
}

TEST(HeaderBlock, CheckDimensions) {
  ImageHeader current;
  tarvek::clear_header(current);  // 241 x 375
  auto v3 = v3_lines();
  auto v1 = std::vector<std::string>(v3.begin(), v3.begin() + 10);
  v1[1] = "File_version = 1";
  // The version-1 block has no size lines and so matches the current 241 x 375. A headerless old
  // file passes against that size too, and the 50 x 60 of v3 does not.
  EXPECT_TRUE(tarvek::check_dimensions(block_of(v1), FileKind::Compressed, current));
  EXPECT_TRUE(tarvek::check_dimensions(HeaderBlock{}, FileKind::OldHeaderless, current));
  EXPECT_FALSE(tarvek::check_dimensions(block_of(v3_lines()), FileKind::Compressed, current));
  // Once current is 50 x 60, v3 matches, and both the size-less v1 and an empty Compressed block
  // fail.
  current.height = 50;
  current.width = 60;
  EXPECT_TRUE(tarvek::check_dimensions(block_of(v3_lines()), FileKind::Compressed, current));
  EXPECT_FALSE(tarvek::check_dimensions(block_of(v1), FileKind::Compressed, current));
  EXPECT_FALSE(tarvek::check_dimensions(HeaderBlock{}, FileKind::Compressed, current));
}

TEST(HeaderBlock, RepairClampsEachField) {
  struct Case {
    const char* what;
    void (*set)(ImageHeader&);
    bool (*check)(const ImageHeader&);
  } cases[] = {
      {"exposure 0", [](ImageHeader& h) { h.exposure = 0; }, [](const ImageHeader& h) { return h.exposure == 1; }},
      {"exposure high", [](ImageHeader& h) { h.exposure = 400000; },
       [](const ImageHeader& h) { return h.exposure == 360000; }},
      {"focal length NaN", [](ImageHeader& h) { h.focal_length = NAN; },
       [](const ImageHeader& h) { return h.focal_length == 0.5f; }},
      {"aperture high", [](ImageHeader& h) { h.aperture = 1e6f; },
       [](const ImageHeader& h) { return h.aperture == 250000.0f; }},
      {"response low", [](ImageHeader& h) { h.response_factor = 0.2f; },
       [](const ImageHeader& h) { return h.response_factor == 1.0f; }},
      {"e_gain high", [](ImageHeader& h) { h.e_gain = 5000; }, [](const ImageHeader& h) { return h.e_gain == 1000.0; }},
      {"x pixel low", [](ImageHeader& h) { h.x_pixel_size = 0; },
       [](const ImageHeader& h) { return h.x_pixel_size == 0.001; }},
      {"y pixel NaN", [](ImageHeader& h) { h.y_pixel_size = NAN; },
       [](const ImageHeader& h) { return h.y_pixel_size == 0.001; }},
  };
  ImageHeader good = sample_header();
  // A header already in range needs no change, so repair_header reports false.
  EXPECT_FALSE(tarvek::repair_header(good));
  // Each case breaks one field of a good header; repair must report a change and set the bound
  // shown. Exposure 400000 becomes 360000, while a NaN focal length becomes 0.5 and a NaN y pixel
  // size 0.001, the low bounds.
  for (const auto& c : cases) {
    ImageHeader h = sample_header();
    c.set(h);
    EXPECT_TRUE(tarvek::repair_header(h)) << c.what;
    EXPECT_TRUE(c.check(h)) << c.what;
  }
}

TEST(HeaderBlock, DefaultSaturationLevel) {
  struct Case {
    int camera, exposures, mode;
    double e_gain;
    uint16_t level;
  } cases[] = {
      {2, 1, 0, 6, 16383}, {3, 3, 0, 6, 49151}, {3, 4, 0, 6, 65535}, {8, 1, 0, 6, 32767},
      {8, 1, 1, 6, 65535}, {8, 2, 0, 6, 65535}, {9, 1, 0, 6, 4095},  {9, 2, 1, 6, 16383},
      {9, 1, 2, 6, 12287}, {9, 1, 0, 0.5, 16383}, {9, 9, 2, 0.5, 65535}, {6, 1, 0, 6, 65535},
  };
  // Several rows fit n × step − 1 for n exposures: camera 3 gives 3 × 16384 − 1 = 49151 for three
  // exposures and 65535 for four, and camera 8 gives 32767 for one and 65535 for two. The
  // nine-exposure camera 9 row stops at 65535, the largest uint16_t.
  for (const auto& c : cases) {
    ImageHeader h;
    h.camera = static_cast<uint16_t>(c.camera);
    h.number_exposures = static_cast<int16_t>(c.exposures);
    h.e_gain = c.e_gain;
    EXPECT_EQ(tarvek::default_sat_level(h, c.mode), c.level) << c.camera << " " << c.exposures << " " << c.mode;
  }
}

TEST(HeaderBlock, ClearHeaderKeepsDescriptiveFields) {
  ImageHeader h = sample_header();
  tarvek::clear_header(h);
  EXPECT_STREQ(h.date, "?\?/?\?/?\?");
  EXPECT_STREQ(h.iso_date, "?\?\?\?-?\?-?\?");
  EXPECT_STREQ(h.history, "@");
  EXPECT_EQ(h.height, 241);
  EXPECT_EQ(h.camera, 4);
  EXPECT_EQ(h.readout_mode, -1);
  EXPECT_EQ(h.exposure, 123456);
  EXPECT_STREQ(h.note, "A note with  two blanks");
}

TEST(HeaderBlock, GreyMapRampsAndFullPalette) {
  ImageHeader h;
  tarvek::clear_header(h);  // 15 groups of 16 steps from index 2
  std::vector<uint8_t> palette(tarvek::kPaletteBytes, 63);
  tarvek::GreyMap map{};
  tarvek::build_grey_map(h, palette.data(), map);
  // Indices 0 and 1 lie before the ramps and map to 0. Index 2 starts a group at one step, 255 /
  // 16 = 15, index 17 ends it at 255, and 18 starts the next. 241, the last of the 15 × 16 entries
  // from 2, is 255, and 242 lies outside.
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[2], 255 / 16);
  EXPECT_EQ(map[17], 255);
  EXPECT_EQ(map[18], 255 / 16);
  EXPECT_EQ(map[241], 255);
  EXPECT_EQ(map[242], 0);
  // With full_palette the map comes from the palette colours instead. White (all 63) reaches the
  // limit of 255, and entry 5 made pure red (63, 0, 0) maps to 255 × 63 / 109.119, truncated.
  h.full_palette = 1;
  palette[3 * 5] = 63;
  palette[3 * 5 + 1] = 0;
  palette[3 * 5 + 2] = 0;
  tarvek::build_grey_map(h, palette.data(), map);
  EXPECT_EQ(map[0], 255) << "white reaches the top, limited to 255";
  EXPECT_EQ(map[5], static_cast<int>(255.0 * 63 / 109.119));
}

}  // namespace
