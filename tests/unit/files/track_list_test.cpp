#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "files/colour_table_file.h"
#include "files/track_list.h"
#include "files_fixture.h"

namespace tarvek {
namespace {

// The header lines in the writer's order, each ending in CRLF. Snapshot_time shows 15.00 for a
// snapshot_time of 1500.
std::string head(const std::string& camera, int snapshots) {
  return camera + " Track List\r\nVersion = 1\r\nSnapshots = " + std::to_string(snapshots) +
         "\r\nSnapshot_time =  15.00\r\nTemperature = -10.25\r\nHeight = 240\r\nWidth = 320\r\nOffset = 1234\r\n";
}

TEST(TrackListFormat, WritesTheLinesInOrder) {
  TrackList l;
  // Camera 2 is written with the QM-3 header.
  l.camera = 2;
  l.snapshot_time = 1500;
  l.temperature = -10.25;
  l.height = 240;
  l.width = 320;
  l.offset = 1234;
  l.shifts = {{0, 0}, {-4, 2}};
  EXPECT_EQ(track_list_text(l), head("QM-3", 2) + "0, 0\r\n-4, 2\r\nEnd\r\n");
}

TEST(TrackListFormat, ReadsAListOfSixtyFourPairs) {
  std::string t = head("QM-3", 64);
  for (int i = 0; i < 64; ++i) t += std::to_string(i - 32) + ", " + std::to_string(32 - i) + "\r\n";
  t += "End\r\n";
  TrackListRead r = parse_track_list(t);
  ASSERT_TRUE(r.ok);
  // Five header parameters plus one per number: 64 pairs × 2 = 128.
  EXPECT_EQ(r.parameters, 5 + 128);
  ASSERT_EQ(r.list.shifts.size(), 64u);
  EXPECT_EQ(r.list.shifts[0], (TrackShift{-32, 32}));
  EXPECT_EQ(r.list.shifts[63], (TrackShift{31, -31}));
  EXPECT_EQ(r.list.height, 240);
  EXPECT_EQ(r.list.width, 320);
  EXPECT_EQ(r.list.offset, 1234);
  EXPECT_EQ(r.list.snapshot_time, 1500);
}

TEST(TrackListFormat, DamagedListsTellWhichParameterIsMissing) {
  struct Case {
    const char* name;
    std::string text;
    int parameter;
  };
  // The count covers what was read before the failure: 5 for the header plus 2 for each whole
  // pair. Two pairs before a missing third give 9, and one number before a blank and a comma gives
  // 6. A rejected first line, such as a QM-R header or empty text, gives 0.
  const Case cases[] = {
      {"65 snapshots", head("QM-3", 65) + "End\r\n", 1},
      {"third pair missing", head("QM-3", 3) + "1, 2\r\n3, 4\r\nEnd\r\n", 9},
      {"cut after the width", "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 1\r\nSnapshot_time = 1.00\r\n"
                              "Temperature = 0.00\r\nHeight = 10\r\nWidth = 10\r\n", 4},
      {"no height", "QM-3 Track List\r\nVersion = 1\r\nSnapshots = 1\r\nx\r\ny\r\nHeigth = 10\r\n", 2},
      {"not a track list", "QM-3 Color Table\r\nVGA 1 0 0 0 End\r\n", 0},
      {"written by the QM-R", head("QM-R", 1) + "0, 0\r\nEnd\r\n", 0},
      {"blank between number and comma", head("QM-3", 1) + "3 , 4\r\nEnd\r\n", 6},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackListRead r = parse_track_list(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.parameters, c.parameter);
  }
}

TEST(TrackListFormat, LineFeedsAloneAndBlanksAroundNumbersRead) {
  // QM-2 headers, bare line feeds, padding after an equals sign, blanks before a pair and no blank
  // after the comma all read.
  TrackListRead r = parse_track_list(
      "QM-2 Track List\nVersion = 1\nSnapshots = 2\nSnapshot_time =   1.00\nTemperature =   0.00\n"
      "Height = 100\nWidth = 120\nOffset = 0\n  -3,  5\n2,-1\nEnd\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.list.shifts[0], (TrackShift{-3, 5}));
  EXPECT_EQ(r.list.shifts[1], (TrackShift{2, -1}));
}

// The fixture supplies dir_ and alerts_.
class TrackListFiles : public testing_support::FilesTest {};

TEST_F(TrackListFiles, SavedAndReadBackWhole) {
  TrackList l;
  l.camera = 1;
  l.snapshot_time = 250;
  l.height = 60;
  l.width = 80;
  l.offset = 77;
  l.shifts = {{0, 0}, {1, -1}, {-2, 3}};
  ASSERT_TRUE(save_track_list(l, "M31.TRK", false, false));
  TrackListRead r = read_track_list("D:\\M31.TRK");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.list.shifts, l.shifts);
  EXPECT_EQ(r.list.offset, 77);
  EXPECT_EQ(r.list.snapshot_time, 250);
}

TEST_F(TrackListFiles, AMissingFileIsUnreadableAndADamagedOneKeepsNothing) {
  TrackListRead missing = read_track_list("D:\\NONE.TRK");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.unreadable);
  report_track_list_error("D:\\NONE.TRK", missing);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind("The track list \"D:\\NONE.TRK\" could not be read.", 0), 0u);
  // Two of the three pairs and no End: the read fails, keeps no shifts, and the alert quotes
  // parameter 9.
  std::ofstream(dir_ / "CUT.TRK") << head("QM-3", 3) << "1, 2\r\n3, 4\r\n";
  TrackListRead cut = read_track_list("D:\\CUT.TRK");
  EXPECT_FALSE(cut.ok);
  EXPECT_TRUE(cut.list.shifts.empty());
  report_track_list_error("D:\\CUT.TRK", cut);
  EXPECT_EQ(alerts_.back(),
            "The selected track list doesn't have the correct format to be read.  Missing parameter 9.");
}

// Colour tables.
TEST(ColourTableFormat, FamiliesAndLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    ColourFamily family;
    int count;
  };
  std::string vga16 = "QM-3 Color Table VGA 16";
  for (int i = 0; i < 16; ++i) vga16 += " 1 2 3";
  std::string vga17 = "QM-3 Color Table VGA 17";
  for (int i = 0; i < 17; ++i) vga17 += " 1 2 3";
  // VGA holds at most 16 entries, MCGA numbers stay below 64, and an EGA entry is one number.
  // Blanks and line breaks both separate tokens. On failure count is 0, but a family already read
  // is still reported.
  const Case cases[] = {
      {"VGA of 16", vga16 + " End", true, ColourFamily::Vga, 16},
      {"VGA of 17", vga17 + " End", false, ColourFamily::Vga, 0},
      {"XVGA white", "QM-3 Color Table\r\nXVGA\r\n1\r\n255 255 255\r\nEnd\r\n", true, ColourFamily::Xvga, 1},
      {"MCGA of 64", "QM-3 Color Table MCGA 1 64 0 0 End", false, ColourFamily::Mcga, 0},
      {"EGA codes", "QM-3 Color Table EGA 2 63 7 End", true, ColourFamily::Ega, 2},
      {"long header", "TARVEK Color Table VGA 1 1 2 3 End", true, ColourFamily::Vga, 1},
      {"no End", "QM-3 Color Table VGA 1 1 2 3", false, ColourFamily::Vga, 0},
      {"cut in an entry", "QM-3 Color Table VGA 2 1 2 3 4 5", false, ColourFamily::Vga, 0},
      {"unknown family", "QM-3 Color Table CGA 1 1 End", false, ColourFamily::Unknown, 0},
      {"wrong header", "QM-2 Color Table VGA 1 1 2 3 End", false, ColourFamily::Unknown, 0},
      {"negative number", "QM-3 Color Table VGA 1 -1 2 3 End", false, ColourFamily::Vga, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColourTableRead r = parse_colour_table(c.bytes);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.table.family, c.family);
    EXPECT_EQ(r.table.count, c.count);
  }
  // rgb[0] holds the first entry's numbers in the order written.
  ColourTableRead white = parse_colour_table("QM-3 Color Table XVGA 1 255 254 253 End");
  EXPECT_EQ(white.table.rgb[0][0], 255);
  EXPECT_EQ(white.table.rgb[0][2], 253);
}

}  // namespace
}  // namespace tarvek
