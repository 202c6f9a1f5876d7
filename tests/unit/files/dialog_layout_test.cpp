// The file dialogs as the user sees them, read back from the emulated text
// screen while they wait for a key: nothing drawn over another field or over
// the frame, and a long (host) file name saved whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/exports.h"
#include "files/native_file.h"
#include "unit/files/files_fixture.h"
#include "unit/ui/ui_fixture.h"

namespace {

using ui_test::columns_of;
using ui_test::columns_text;

class DialogLayout : public testing_support::TypingFilesTest {
 protected:
  // Every side cell of a form window from (left, top) to (right, bottom) is
  // still a frame character.
  static void expect_frame(const std::string& screen, int left, int top, int right, int bottom) {
    const std::u32string sides = U"║╔╗╚╝╟╢";
    for (int r = top; r <= bottom; ++r) {
      std::u32string cells = columns_of(screen, r);
      ASSERT_GE(cells.size(), static_cast<size_t>(right));
      EXPECT_NE(sides.find(cells[static_cast<size_t>(left - 1)]), std::u32string::npos) << "row " << r << "\n" << screen;
      EXPECT_NE(sides.find(cells[static_cast<size_t>(right - 1)]), std::u32string::npos) << "row " << r << "\n" << screen;
    }
  }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DialogLayout, TiffByteOrderAndBitsPerPixelSideBySide) {
  make_image(4, 4, [](int, int) { return 100; });
  tarvek::settings().Tiff_order = 1;  // Macintosh chosen
  type({pc::key::kEsc});
  EXPECT_TRUE(tarvek::tiff_dialog(tarvek::ExportDialogKind::Save));
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  // The form from (12,4) to (68,13): fields from column 15, row 5.
  EXPECT_EQ(columns_text(s, 5, 15, 45), "Byte order: IBM PC  Macintosh  ") << s;
  EXPECT_EQ(columns_text(s, 5, 46, 67), "Bits per pixel: 8  16 ") << s;
  EXPECT_NE(ui_test::screen_row(s, 10).find("Comment: "), std::string::npos) << s;
  expect_frame(s, 12, 4, 68, 15);
}

TEST_F(DialogLayout, SaveImageNoteStaysInsideItsWindow) {
  make_image(4, 4, [](int, int) { return 100; });
  std::string note;
  for (int i = 0; i < 78; ++i) note += static_cast<char>('a' + i % 26);
  tarvek::set_text(tarvek::image_header().note, note.c_str());
  tarvek::image_state().image_name = "M42.QM3";
  type({pc::key::kEsc});
  tarvek::save_image_dialog();
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  EXPECT_NE(ui_test::screen_row(s, 4).find("═ Save Image ═"), std::string::npos) << s;
  // The whole note in two rows of 40, from column 19 ("Note: " at 13).
  EXPECT_EQ(columns_text(s, 7, 13, 59), "Note: " + note.substr(0, 40) + " ") << s;
  EXPECT_EQ(columns_text(s, 8, 19, 59), note.substr(40) + std::string(3, ' ')) << s;
  EXPECT_EQ(columns_text(s, 9, 13, 18), "Path: ") << s;
  expect_frame(s, 10, 4, 70, 12);
}

TEST_F(DialogLayout, SaveImageEditsTheWholeNote) {
  make_image(4, 4, [](int, int) { return 100; });
  tarvek::image_state().image_name = "M42.QM3";
  const std::string note(78, 'n');
  type({pc::key::kTab, pc::key::kTab});
  type_text(note);
  type({pc::key::kEsc});
  tarvek::save_image_dialog();
  const std::string& s = typing_.screens.back();
  EXPECT_EQ(columns_text(s, 7, 19, 58), std::string(40, 'n')) << s;
  EXPECT_EQ(columns_text(s, 8, 19, 56), std::string(38, 'n')) << s;
  expect_frame(s, 10, 4, 70, 12);
}

TEST_F(DialogLayout, SaveImageKeepsALongFileNameWhole) {
  // An image opened from a host file with a long name is saved back over it.
  make_image(4, 4, [](int r, int c) { return 100 + r * 4 + c; });
  const std::string name = "m42_luminance_stack_2024-03-14_session_two.qm3";
  { std::ofstream(dir_ / name) << "old"; }
  tarvek::image_state().image_name = name;
  type({pc::key::kEnter});  // the dialog as it is
  type({pc::key::kEnter});  // "Replace It": Yes
  tarvek::save_image_dialog();
  ASSERT_GE(typing_.screens.size(), 2u);
  const std::string& dialog = typing_.screens[0];
  // The field shows the end of the name (the cursor's end), marked where it goes on.
  EXPECT_EQ(columns_text(dialog, 5, 13, 23), "File name: ") << dialog;
  EXPECT_EQ(columns_text(dialog, 5, 24, 55), "«" + name.substr(name.size() - 30) + " ") << dialog;
  expect_frame(dialog, 10, 4, 70, 12);
  const std::string& warning = typing_.screens[1];
  int row = 0;
  for (int r = 1; r <= 25 && !row; ++r)
    if (ui_test::screen_row(warning, r).find("A file with the name") != std::string::npos) row = r;
  ASSERT_GT(row, 0) << warning;
  std::string upper = name;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Too long for one row of the widest window (78 columns): cut and marked.
  EXPECT_NE(ui_test::screen_row(warning, row).find("A file with the name \"" + upper.substr(0, 42) + "»\" exists."),
            std::string::npos)
      << warning;
  expect_frame(warning, 1, 5, 79, 10);
  EXPECT_EQ(tarvek::image_state().image_name, upper);
  EXPECT_EQ(folder_names(), std::vector<std::string>{name}) << "saved over the file it came from";
  EXPECT_GT(std::filesystem::file_size(dir_ / name), 2048u);
}

TEST_F(DialogLayout, SaveImageTakesATypedLongName) {
  make_image(4, 4, [](int, int) { return 100; });
  tarvek::image_state().image_name = "M42.QM3";
  const std::string typed = "ngc7000_halpha_300s_bin1_minus20C_0001_final_stack.qm3";
  type({pc::key::kDel});
  type_text(typed);
  type({pc::key::kEnter});
  tarvek::save_image_dialog();
  std::string upper = typed;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(tarvek::image_state().image_name, upper);
  ASSERT_EQ(folder_names().size(), 1u);
  std::string written = folder_names()[0];
  for (auto& c : written) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(written, upper);
  const std::string& s = typing_.screens.back();
  expect_frame(s, 10, 4, 70, 12);
}

}  // namespace
