/*
 * Exercises the file chooser: how entries and their details are rendered in fixed-width slots, how
 * keys move the highlight over a page of four columns and forty entries, and what it returns on
 * choice, Esc and deletion. The listing is passed by reference, so deletions blank names in the
 * test's own listing_. The position persists between calls until reset_chooser_position is called.
 * Every test that replaces a toolkit hook restores the defaults before it ends.
 */
#include "ui/file_chooser.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using tarvek::FileEntry;

FileEntry file(const std::string& name, int32_t size = 1234) {
  FileEntry e;
  e.name = name;
  e.size = size;
  // 1997-06-21 13:45:30
  e.date = static_cast<uint16_t>(((1997 - 1980) << 9) | (6 << 5) | 21);
  // The stamp is packed in the DOS layout: years since 1980 from bit 9, the month from bit 5 and
  // the day in the low bits. Time has hours from bit 11, minutes from bit 5 and seconds halved, so
  // 15 shows as 30.
  e.time = static_cast<uint16_t>((13 << 11) | (45 << 5) | 15);
  return e;
}

FileEntry directory(const std::string& name) {
  FileEntry e = file(name);
  // Directories and drives differ from files only by their sentinel sizes.
  e.size = FileEntry::kDirectorySize;
  return e;
}

FileEntry drive(char letter) {
  FileEntry e;
  e.name = std::string(" Drive ") + letter + ": ";
  e.size = FileEntry::kDriveSize;
  return e;
}

class FileChooserTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tarvek::reset_chooser_position();
    // The listing holds a drive, the parent, one directory and 42 files M00 to M41, at indices 0
    // to 44.
    listing_ = {drive('C'), directory(" .."), directory("DATA0612")};
    for (int i = 0; i < 42; ++i) listing_.push_back(file(tarvek::format("M%02d.QM4", i)));
  }
  int run(int mode = 0) {
    // Returns 1 with the entry copied into chosen_, or 0 on Esc.
    return tarvek::run_file_chooser("Open Image", "C:\\IMAGES\\", listing_, -1, mode, "", chosen_);
  }
  tarvek::FileListing listing_;
  FileEntry chosen_;
};

TEST_F(FileChooserTest, EntryAndDetailTexts) {
  // Entries fill 14 characters. Directories are in angle brackets, the parent is <Parent Dir>,
  // files follow a blank, and an emptied name reads - deleted -.
  EXPECT_EQ(tarvek::chooser_entry_text(directory(" ..")), "<Parent Dir>  ");
  EXPECT_EQ(tarvek::chooser_entry_text(directory("DATA0612")), "<DATA0612>    ");
  EXPECT_EQ(tarvek::chooser_entry_text(drive('A')), "< Drive A: >  ");
  EXPECT_EQ(tarvek::chooser_entry_text(file("M42.QM4")), " M42.QM4      ");
  EXPECT_EQ(tarvek::chooser_entry_text(file("")), " - deleted -  ");
  EXPECT_EQ(tarvek::chooser_details_text(file("M42.QM4", 70144)), "06/21/97  13:45:30  70144    ");
  EXPECT_EQ(tarvek::chooser_details_text(directory("DATA")), "06/21/97  13:45:30  Directory");
  EXPECT_EQ(tarvek::chooser_details_text(drive('C')), "-         -         DiskDrive");
  EXPECT_EQ(tarvek::chooser_details_text(file("")), "-         -         -        ");
  // A 60-character path is cut to 54 characters plus three dots, with a blank on each side.
  EXPECT_EQ(tarvek::chooser_path_text(std::string(60, 'A')), " " + std::string(54, 'A') + "... ");
}

TEST_F(FileChooserTest, LongNamesAreCutInTheirSlotWithAMark) {
  EXPECT_EQ(tarvek::chooser_entry_text(file("M42_LUMI.QM4")), " M42_LUMI.QM4 ") << "12 characters fit";
  // Up to 12 characters fit. Longer names keep 11 and end with byte 0xAF, which screen rows show
  // as ».
  EXPECT_EQ(tarvek::chooser_entry_text(file("m42_luminance_2024-03-14.fits")), " m42_luminan\xAF ");
  EXPECT_EQ(tarvek::chooser_entry_text(directory("observing_session_2024")), "<observing_s\xAF>");
  EXPECT_EQ(tarvek::chooser_entry_text(directory("ABCDEFGHIJKL")), "<ABCDEFGHIJKL>");
  for (const char* name : {"x", "m42_luminance_2024-03-14.fits", "a name with blanks and more.qm4"}) {
    EXPECT_EQ(tarvek::chooser_entry_text(file(name)).size(), 14u) << name;
    EXPECT_EQ(tarvek::chooser_entry_text(directory(name)).size(), 14u) << name;
  }
}

TEST_F(FileChooserTest, LongNamesStayInsideTheWindowAndLeaveNothingBehind) {
  const std::string long1 = "m42_luminance_stack_2024-03-14_session_two.qm4";
  const std::string long2 = "ngc7000_halpha_300s_bin1_minus20C_0001.fits";
  listing_ = {directory(" .."), directory("a_folder_with_a_long_name"), file(long1), file(long2), file("M42.QM4")};
  // Nine entries fill two rows of four and one slot of a third.
  for (int i = 0; i < 4; ++i) listing_.push_back(file(long2 + std::to_string(i)));
  // The menu bar's clock shows before the chooser opens, as it does in the
  // program; what the chooser leaves is compared with that screen.
  tarvek::invalidate_clock();
  tarvek::update_clock();
  // The reference screen includes the clock drawn just before.
  const std::string before = pc::text_screen().text();
  type({pc::key::kEsc});
  EXPECT_EQ(run(), 0);
  const std::string& s = typing_.screens[0];
  EXPECT_EQ(ui_test::columns_text(s, 5, 10, 70),
            "│<Parent Dir>   <a_folder_wi»>  m42_luminan»   ngc7000_hal» ▲") << s;
  EXPECT_EQ(ui_test::columns_text(s, 6, 10, 70),
            "│ M42.QM4        ngc7000_hal»   ngc7000_hal»   ngc7000_hal» │") << s;
  EXPECT_EQ(ui_test::columns_text(s, 7, 10, 70),
            "│ ngc7000_hal»                                              │") << s;
  // Beside the window (and its shadow) the screen is as it was.
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(ui_test::columns_text(s, r, 1, 8), ui_test::columns_text(before, r, 1, 8)) << "row " << r;
    EXPECT_EQ(ui_test::columns_text(s, r, 73, 80), ui_test::columns_text(before, r, 73, 80)) << "row " << r;
  }
  EXPECT_EQ(pc::text_screen().text(), before) << "nothing stays after Esc";
}

TEST_F(FileChooserTest, LongNamesAreChosenAndDeletedWhole) {
  const std::string long1 = "m42_luminance_stack_2024-03-14_session_two.qm4";
  const std::string long2 = "m42_luminance_stack_2024-03-14_session_one.qm4";  // the same in its slot
  listing_ = {directory(" .."), file(long1), file(long2)};
  // Both names truncate to the same slot text. Right twice from the parent reaches index 2, and
  // chosen_ gets that entry's full name.
  type({pc::key::kRight, pc::key::kRight, pc::key::kEnter});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(chosen_.name, long2);
  std::vector<std::string> deleted;
  tarvek::toolkit_hooks().delete_file = [&](const std::string& f) {
    deleted.push_back(f);
    return true;
  };
  tarvek::reset_chooser_position();
  type({pc::key::kRight, pc::key::ctrl_letter('D'), pc::key::kEsc});
  EXPECT_EQ(run(tarvek::kChooserDeleteMode), 0);
  // In delete mode the hook gets the path joined to the full name of entry 1.
  EXPECT_EQ(deleted, (std::vector<std::string>{"C:\\IMAGES\\" + long1}));
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

TEST_F(FileChooserTest, FirstPageLayout) {
  type({pc::key::kEsc});
  EXPECT_EQ(run(), 0);
  const std::string& s = typing_.screens[0];
  EXPECT_NE(row_of(s, 3).find("═ Open Image ═"), std::string::npos);
  EXPECT_NE(row_of(s, 4).find(" C:\\IMAGES\\ "), std::string::npos);
  EXPECT_NE(row_of(s, 5).find("< Drive C: >   <Parent Dir>   <DATA0612>      M00.QM4"), std::string::npos);
  // 45 entries at 40 per page make two pages.
  EXPECT_NE(row_of(s, 15).find(" Page  1 of  2 "), std::string::npos);
  EXPECT_NE(row_of(s, 15).find("Free space: "), std::string::npos);
  EXPECT_NE(row_of(s, 17).find("Date      Time      Size"), std::string::npos);
  EXPECT_NE(row_of(s, 18).find("File Info: "), std::string::npos);
  EXPECT_NE(row_of(s, 18).find("DiskDrive"), std::string::npos);
  EXPECT_NE(row_of(s, 20).find("[ Enter ]"), std::string::npos);
  EXPECT_NE(row_of(s, 20).find("[  Esc  ]"), std::string::npos);
}

TEST_F(FileChooserTest, Keys) {
  struct Case {
    std::vector<uint16_t> keys;
    int chosen;  // index of the chosen entry, -1 none
  };
  const std::vector<Case> cases = {
      {{pc::key::kEnter}, 0},
      {{pc::key::kShiftTab, pc::key::kEnter}, 44},  // wraps to the last
      {{pc::key::kEnd, pc::key::kTab, pc::key::kEnter}, 0},
      {{pc::key::kDown, pc::key::kDown, pc::key::kEnter}, 8},
      {{pc::key::kUp, pc::key::kEnter}, 0},  // no entry four back
      {{pc::key::kPgDn, pc::key::kEnter}, 40},
      {{pc::key::kRight, pc::key::kPgDn, pc::key::kPgDn, pc::key::kEnter}, 40},  // first of the last page
      {{pc::key::kEnd, pc::key::kPgUp, pc::key::kEnter}, 4},
      {{pc::key::from_char('m'), pc::key::kEnter}, 3},
      {{pc::key::kEsc}, -1},
  };
  for (const auto& c : cases) {
    tarvek::reset_chooser_position();
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    int r = run();
    EXPECT_EQ(r, c.chosen >= 0 ? 1 : 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(chosen_.name, listing_[static_cast<size_t>(c.chosen)].name);
    }
  }
}

TEST_F(FileChooserTest, RemembersThePositionForTheNextCall) {
  type({pc::key::kPgDn, pc::key::kTab, pc::key::kEsc});
  run();
  // PgDn and Tab reach 41, and Esc keeps that position even though nothing was chosen.
  EXPECT_EQ(tarvek::chooser_remembered_entry(), 41);
  type({pc::key::kEnter});
  run();
  EXPECT_EQ(chosen_.name, listing_[41].name);
  // With only 10 entries the remembered 41 is out of range, so the chooser starts at 0.
  listing_.resize(10);  // no longer fits: back to the first entry
  type({pc::key::kEnter});
  run();
  EXPECT_EQ(chosen_.name, listing_[0].name);
}

TEST_F(FileChooserTest, DeleteModeDeletesAndAdvances) {
  std::vector<std::string> deleted;
  tarvek::toolkit_hooks().delete_file = [&](const std::string& f) {
    deleted.push_back(f);
    return true;
  };
  // Three Tabs reach M00 at index 3. Each Ctrl-D deletes the entry and moves on, so M00 then M01
  // go. Enter on a file does nothing here, and Esc ends the run with 0.
  type({pc::key::kTab, pc::key::kTab, pc::key::kTab, pc::key::ctrl_letter('D'), pc::key::ctrl_letter('D'),
        pc::key::kEnter, pc::key::kEsc});
  EXPECT_EQ(run(tarvek::kChooserDeleteMode), 0);  // Enter on a file is refused in delete mode
  EXPECT_EQ(deleted, (std::vector<std::string>{"C:\\IMAGES\\M00.QM4", "C:\\IMAGES\\M01.QM4"}));
  // Deleted entries are emptied in the caller's listing and drawn as - deleted -.
  EXPECT_TRUE(listing_[3].name.empty());
  EXPECT_TRUE(listing_[4].name.empty());
  const std::string& s = typing_.screens.back();
  EXPECT_NE(row_of(s, 16).find("Select File(s) and hit Ctrl-D"), std::string::npos);
  EXPECT_NE(row_of(s, 6).find(" - deleted - "), std::string::npos);
  EXPECT_NE(row_of(s, 20).find("[  Del  ]"), std::string::npos);
  EXPECT_NE(row_of(s, 20).find("[ Info? ]"), std::string::npos);
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

TEST_F(FileChooserTest, FailedDeletionEndsTheChooserWithTheEntry) {
  tarvek::toolkit_hooks().delete_file = [](const std::string&) { return false; };
  type({pc::key::kEnd, pc::key::ctrl_letter('D')});
  // A failing delete ends the chooser with 1 and the entry it failed on, M41 at index 44.
  EXPECT_EQ(run(tarvek::kChooserDeleteMode), 1);
  EXPECT_EQ(chosen_.name, "M41.QM4");
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

TEST_F(FileChooserTest, FileInformationAlerts) {
  struct Case {
    const char* name;
    tarvek::FileInfoResult result;
    const char* text;
  };
  const Case cases[] = {
      {"OLD.QM1", tarvek::FileInfoResult::QM1Image, "\"OLD.QM1\" is probably an QM-1 image"},
      {"OLD.QM3", tarvek::FileInfoResult::OldQM3Image, "\"OLD.QM3\" is probably a very old QM-3 image"},
      {"M42.TRK", tarvek::FileInfoResult::Unreadable, "\"M42.TRK\" is a track list from a Track and Accumulate"},
      {"SPEC.QM4", tarvek::FileInfoResult::Spectroscopy, "\"SPEC.QM4\" is spectroscopy data"},
      {"README.TXT", tarvek::FileInfoResult::Unreadable, "\"README.TXT\" is not an image file format"},
  };
  for (const auto& c : cases) {
    // The lambda captures nothing, so each case's result reaches it through this static.
    static tarvek::FileInfoResult result;
    result = c.result;
    tarvek::toolkit_hooks().file_info = [](const std::string&, const FileEntry&) { return result; };
    listing_ = {file(c.name)};
    typing_.screens.clear();
    // Space, then Enter, then Esc leave the shown alert's text in last_alert_text. It must begin
    // with the expected sentence.
    type({pc::key::kSpace, pc::key::kEnter, pc::key::kEsc});
    run();
    EXPECT_EQ(tarvek::last_alert_text().find(c.text), 0u) << c.name;
  }
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

}  // namespace
