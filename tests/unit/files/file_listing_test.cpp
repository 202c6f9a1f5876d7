/*
 * Tests the file chooser against a host folder listed as drive D:, with five small files and two
 * folders created in SetUp. build_listing is checked for its order (drive entries, then folders,
 * then files, each sorted without regard to case), for its file patterns by purpose, and for its
 * messages when nothing matches. path_after_choosing is checked for how a path moves into drives,
 * folders and " ..". ChooseFile queues keys on the emulated keyboard before choose_file,
 * delete_files or check_sequence_names runs, and those calls consume the keys in order.
 */
#include "ui/unattended.h"
#include "support/typing_clock.h"
#include "files/file_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "unit/files/files_fixture.h"

namespace {

using tarvek::ChooserPurpose;
using tarvek::FileEntry;
using testing_support::FilesTest;

class FileListing : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // Mixed-case names test ordering and matching that ignore case. Each file is 3 bytes long.
    for (const char* f : {"M42.QM4", "a31.qm4", "B.TRK", "C.SLD", "notes.txt"}) write_host(f, {1, 2, 3});
    std::filesystem::create_directories(dir_ / "zeta");
    std::filesystem::create_directories(dir_ / "Alpha");
  }
  static std::vector<std::string> names(const tarvek::Listing& l) {
    std::vector<std::string> n;
    for (const auto& e : l.entries) n.push_back(e.name);
    return n;
  }
};

TEST_F(FileListing, ImagePurposesListDrivesDirectoriesThenFiles) {
  tarvek::Listing l;
  std::string message;
  // a31.qm4 matches *.QM4 and sorts before M42.QM4, and Alpha sorts before zeta, so case is
  // ignored in both matching and sorting.
  ASSERT_TRUE(tarvek::build_listing(ChooserPurpose::OpenImage, "D:\\", "*.QM4", l, message));
  EXPECT_EQ(names(l), (std::vector<std::string>{" Drive C: ", " Drive D: ", "Alpha", "zeta", "a31.qm4", "M42.QM4"}));
  EXPECT_EQ(l.entries[4].size, 3);
  EXPECT_TRUE(l.entries[2].is_directory());
  // The empty Alpha folder lists the parent entry " .." after the drives. Like the drive names, it
  // has a leading space.
  ASSERT_TRUE(tarvek::build_listing(ChooserPurpose::SelectPath, "D:\\Alpha\\", "*.*", l, message));
  EXPECT_EQ(names(l), (std::vector<std::string>{" Drive C: ", " Drive D: ", " .."}));
}

// The pattern passed in is *.*, yet each purpose lists only its own file type. Track lists show no
// drives or folders, while slide shows keep both.
TEST_F(FileListing, FixedPatternsListFilesOnly) {
  struct Case {
    ChooserPurpose purpose;
    std::vector<std::string> names;
  } cases[] = {
      {ChooserPurpose::LoadTrackList, {"B.TRK"}},
      {ChooserPurpose::SelectSlideShow, {" Drive C: ", " Drive D: ", "Alpha", "zeta", "C.SLD"}},
  };
  for (const auto& c : cases) {
    tarvek::Listing l;
    std::string message;
    ASSERT_TRUE(tarvek::build_listing(c.purpose, "D:\\", "*.*", l, message));
    EXPECT_EQ(names(l), c.names) << tarvek::chooser_title(c.purpose);
  }
}

// An empty folder yields a message naming the file type and the path. A drive that does not exist
// yields a different message.
TEST_F(FileListing, MessagesWhenNothingIsFound) {
  struct Case {
    ChooserPurpose purpose;
    std::string path;
    std::string message;
  } cases[] = {
      {ChooserPurpose::LoadTrackList, "D:\\zeta\\", "There were no track list files (*.TRK) found in the path:\"D:\\zeta\\\""},
      {ChooserPurpose::LoadColourTable, "D:\\zeta\\",
       "There were no color table files (*.TBL) found in the current working directory:\"D:\\zeta\\\""},
      {ChooserPurpose::LoadTrackList, "Q:\\", "The path \"Q:\\\" could not be found."},
  };
  for (const auto& c : cases) {
    tarvek::Listing l;
    std::string message;
    EXPECT_FALSE(tarvek::build_listing(c.purpose, c.path, "*.*", l, message));
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(FileListing, WhereChoosingLeads) {
  EXPECT_EQ(tarvek::path_after_choosing("D:\\IMG\\", FileEntry::drive(" Drive C: ")), "C:\\");
  EXPECT_EQ(tarvek::path_after_choosing("D:\\IMG\\", FileEntry::directory("M42")), "D:\\IMG\\M42\\");
  EXPECT_EQ(tarvek::path_after_choosing("D:\\IMG\\M42\\", FileEntry::directory(" ..")), "D:\\IMG\\");
  EXPECT_EQ(tarvek::path_after_choosing("D:\\IMG\\", FileEntry::directory(" ..")), "D:\\");
}

}  // namespace

#include "files/native_file.h"
#include "pc/keyboard.h"
#include "ui/file_chooser.h"

namespace {

// The chooser position is reset so each test starts on the first entry, and the image filter is
// *.QM4.
class ChooseFile : public FileListing {
 protected:
  void SetUp() override {
    FileListing::SetUp();
    tarvek::reset_chooser_position();
    tarvek::settings().File_filter = "*.QM4";
  }
  static void type(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) pc::keyboard().push(k);
  }
};

TEST_F(ChooseFile, ChoosingAFileGivesItsPathAndSize) {
  // End moves to the last entry, M42.QM4, which sorts after a31.qm4.
  type({pc::key::kEnd, pc::key::kEnter});
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::OpenImage, "Select the Image to Open"), "D:\\M42.QM4");
  EXPECT_EQ(tarvek::chosen_file().name, "M42.QM4");
  EXPECT_EQ(tarvek::chosen_file().size, 3);
}

TEST_F(ChooseFile, DirectoriesAreEnteredAndLeft) {
  write_host("Alpha/INNER.QM4", {1, 2, 3, 4});
  // Alpha (third entry), then in it: drives, " ..", INNER.QM4.
  type({pc::key::kRight, pc::key::kRight, pc::key::kEnter, pc::key::kEnd, pc::key::kEnter});
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::OpenImage, ""), "D:\\Alpha\\INNER.QM4");
  EXPECT_EQ(tarvek::chosen_file().size, 4);
}

TEST_F(ChooseFile, SelectPathEndsOnTheFolderShown) {
  // In SelectPath, Esc returns the folder being shown. No keys remain queued for the second call,
  // which the test's message treats as Esc.
  type({pc::key::kRight, pc::key::kRight, pc::key::kEnter, pc::key::kEsc});
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::SelectPath, "Select Path then hit Done"), "D:\\Alpha\\");
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::OpenImage, ""), "") << "Esc chooses nothing";
}

// The first call finds B.TRK despite the *.XYZ filter, because the track list pattern is fixed, so
// only the empty zeta folder raises an alert.
TEST_F(ChooseFile, NothingFoundIsReported) {
  tarvek::settings().File_filter = "*.XYZ";
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::LoadTrackList, ""), "");
  tarvek::settings().Path = "D:\\zeta\\";
  EXPECT_EQ(tarvek::choose_file(ChooserPurpose::LoadTrackList, ""), "");
  ASSERT_EQ(alerts_.size(), 1u);
  // The alert adds " Error:" and the system's error text to build_listing's message.
  EXPECT_EQ(alerts_[0],
            "There were no track list files (*.TRK) found in the path:\"D:\\zeta\\\" Error:No such file or directory");
}

TEST_F(ChooseFile, DeleteModeRemovesFiles) {
  // End selects M42.QM4, Ctrl+D deletes it, and Esc leaves delete mode.
  type({pc::key::kEnd, pc::key::ctrl_letter('D'), pc::key::kEsc});
  tarvek::delete_files();
  EXPECT_FALSE(std::filesystem::exists(host("M42.QM4")));
  EXPECT_TRUE(std::filesystem::exists(host("a31.qm4")));
}

TEST_F(ChooseFile, SeriesQuestion) {
  // No file matches NEW, so no question is asked. M42.QM4 exists, so the second call asks, and
  // with nothing queued the answer is Esc.
  EXPECT_TRUE(tarvek::check_sequence_names("NEW", ""));
  EXPECT_FALSE(tarvek::check_sequence_names("M42", ".QM4")) << "Esc on the question";
  // The question box, titled with the start of its sentence, is what the
  // user answers.
  testing_support::TypingClock typing;
  typing.keys = {pc::key::kEnter};
  pc::install_clock(&typing);
  tarvek::set_unattended(false);
  EXPECT_TRUE(tarvek::check_sequence_names("M42", ".QM4"));
  // Unattended mode and the clock are restored before the ASSERTs below, because a failing ASSERT
  // returns early and would otherwise leave them in place for later tests.
  tarvek::set_unattended(true);
  pc::install_clock(nullptr);
  ASSERT_EQ(typing.screens.size(), 1u);
  const std::string& s = typing.screens[0];
  EXPECT_NE(s.find("A file already exist with the name"), std::string::npos) << s;
  EXPECT_NE(s.find("M42?????.QM4. Do you want to proceed?"), std::string::npos) << s;
  EXPECT_NE(s.find("Proceed: Yes  No"), std::string::npos) << s;
}

}  // namespace
