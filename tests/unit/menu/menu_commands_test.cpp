// The menu tree through the keyboard: the global Alt keys, the image guards,
// the Camera menu by camera, and the Path/Filter dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <utility>

#include "ui/toolkit.h"
#include "camera/camera_info.h"
#include "core/settings.h"
#include "core/link_state.h"
#include "pc/dosfs.h"
#include "unit/ui/ui_fixture.h"
#include "menu/dialogs_file.h"

namespace {

using pc::key::alt_digit;
using pc::key::alt_letter;
using tarvek::Command;

// Command::Count follows the last command, so it is the number of commands.
constexpr size_t kCommandCount = static_cast<size_t>(Command::Count);

// The handlers are plain functions with no captures, so they report through this global list.
std::vector<Command> g_ran;

// Each instance records its own index as a Command, so the entry in g_ran shows which handler ran.
template <size_t N>
void record() {
  g_ran.push_back(static_cast<Command>(N));
}

// Expands into record<0> up to record<Count - 1>, so element i records Command i.
template <size_t... N>
constexpr std::array<tarvek::CommandHandler, kCommandCount> recorders(std::index_sequence<N...>) {
  return {record<N>...};
}

class MenuCommandsTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tarvek::init_camera_models();
    // The camera type is also set, so guards that check the link or the camera let commands
    // through.
    tarvek::link_state().link_ok = 1;  // the link guard passes
    tarvek::camera_info().camera_type = tarvek::cam::kQM3;
    g_ran.clear();
    tarvek::redraw_screen();
  }
  void TearDown() override {
    tarvek::link_state() = tarvek::LinkState{};
    tarvek::camera_info() = tarvek::CameraInfo{};
    UiTest::TearDown();
  }
  // Every command records that it ran, but the one left out (an unbuilt command).
  void record_every_command(Command left_out = Command::Count) {
    auto all = recorders(std::make_index_sequence<kCommandCount>{});
    tarvek::registry().clear();
    for (size_t i = 0; i < kCommandCount; ++i)
      if (static_cast<Command>(i) != left_out) tarvek::registry().bind(static_cast<Command>(i), all[i], "test");
  }
  // The pull-down's rows as drawn (between its frame's side bars); a
  // separator row is empty.
  static std::vector<std::string> pull_down_items(const std::string& screen) {
    std::vector<std::string> items;
    for (int r = 3; r <= 25; ++r) {
      std::string line = row_of(screen, r);
      if (line.find("├") != std::string::npos) {
        items.emplace_back();
        continue;
      }
      size_t a = line.find("│");
      if (a == std::string::npos) break;
      size_t b = line.find("│", a + 1);
      items.push_back(line.substr(a + 4, b - a - 4));
    }
    return items;
  }
};

struct AltCase {
  uint16_t key;
  Command command;
};

// The global Alt keys as the user's documentation lists them: the key and
// the name of the command it runs.
constexpr std::pair<const char*, const char*> kDocumentedAltKeys[] = {
    {"Alt-U", "Eyepiece"},        {"Alt-S", "Save"},          {"Alt-X", "Exit"},
    {"Alt-G", "Grab"},            {"Alt-F", "Focus"},         {"Alt-T", "Track and Accumulate"},
    {"Alt-D", "Display Image"},   {"Alt-H", "Histogram"},     {"Alt-E", "Edit Parameters"},
    {"Alt-A", "Co-Add"},          {"Alt-B", "Dark Subtract"}, {"Alt-C", "Camera Setup"},
    {"Alt-I", "Parameters"},      {"Alt-M", "Modifications"}, {"Alt-O", "Open"},
    {"Alt-P", "Print"},           {"Alt-W", "Switch CCDs"},   {"Alt-1", "Filter 1"},
    {"Alt-2", "Filter 2"},        {"Alt-3", "Filter 3"},      {"Alt-4", "Filter 4"},
    {"Alt-5", "Filter 5"},        {"Alt-6", "Filter 6"},      {"Alt-Y", "Self Guide"},
    {"Alt-L", "Open"},
};

// Built once on first use. key[4] is the character after "Alt-", and the command is the one whose
// command_name matches; if two commands shared a name, the last one would win. Alt-O and Alt-L
// both name Open, so two keys can lead to one command.
const std::vector<AltCase>& alt_table() {
  static const std::vector<AltCase> table = [] {
    std::vector<AltCase> t;
    for (const auto& [key, name] : kDocumentedAltKeys) {
      char c = key[4];
      // Digits and letters are turned into key words by different helpers.
      uint16_t word = c >= '1' && c <= '9' ? alt_digit(c) : alt_letter(c);
      Command command = Command::Count;
      for (size_t i = 0; i < kCommandCount; ++i)
        if (tarvek::command_name(static_cast<Command>(i)) == name) command = static_cast<Command>(i);
      // A name that no command carries fails the test and leaves Command::Count in the table.
      EXPECT_NE(command, Command::Count) << "no command named " << name;
      t.push_back({word, command});
    }
    return t;
  }();
  return table;
}

TEST_F(MenuCommandsTest, EveryAltKeyReachesItsCommandFromTheBarAndFromAnOpenPullDown) {
  record_every_command();
  // An image is marked present so the image guard lets every image command through.
  tarvek::image_state().image_present = 1;
  for (const auto& c : alt_table()) {
    SCOPED_TRACE(tarvek::command_name(c.command));
    g_ran.clear();
    tarvek::menu_bar_key(c.key);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0], c.command);
    for (int title = 0; title < tarvek::kMenuTitles; ++title) {
      g_ran.clear();
      tarvek::set_current_menu_title(title);
      // The key is queued before the pull-down opens, so the open menu reads it as its first key.
      type({c.key});
      tarvek::open_current_menu();
      ASSERT_EQ(g_ran.size(), 1u) << "title " << title;
      EXPECT_EQ(g_ran[0], c.command) << "title " << title;
    }
  }
  // A key outside the table runs nothing.
  g_ran.clear();
  tarvek::menu_bar_key(alt_letter('Q'));
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(MenuCommandsTest, ImageCommandsWithoutAnImageShowOnlyTheImageDataAlert) {
  // Also unbuilt commands: the missing image is what the user hears about.
  record_every_command(Command::Smooth);
  const Command image_commands[] = {
      Command::DisplayImage, Command::Histogram,    Command::Parameters,       Command::Modifications,
      Command::DarkSubtract, Command::CoAdd,        Command::Smooth,           Command::Sharpen,
      Command::FlatField,    Command::Scale,        Command::RemoveCoolPixels, Command::KillWarmPixels,
      Command::InvertPixels, Command::ResamplePixels, Command::PixelMath,     Command::Enlarge,
      Command::Reduce,       Command::ColumnRowRepair, Command::Pseudo3D,     Command::EditParameters,
      Command::Save};
  for (Command c : image_commands) {
    SCOPED_TRACE(tarvek::command_name(c));
    typing_.screens.clear();
    g_ran.clear();
    // One Enter closes the alert, so exactly one screen is captured for each command.
    type({pc::key::kEnter});
    tarvek::run_command(c);
    EXPECT_TRUE(g_ran.empty());
    ASSERT_EQ(typing_.screens.size(), 1u);  // one box, one key
    const std::string& s = typing_.screens[0];
    EXPECT_NE(s.find("That command could not be completed since it requires the"), std::string::npos);
    EXPECT_EQ(s.find("not available"), std::string::npos);
  }
  // Items 16 and 17 of the Utility menu work on files, not on the image.
  tarvek::run_command(Command::AverageImages);
  EXPECT_EQ(g_ran, std::vector<Command>{Command::AverageImages});
}

TEST_F(MenuCommandsTest, CameraMenuHasThirteenItemsOnlyWithATrackingCcd) {
  struct Case {
    int16_t camera;
    bool tracking;
    const char* last;
  };
  const Case cases[] = {{tarvek::cam::kQM3, false, "Upload Dark Frame..."},
                        {tarvek::cam::kQM4, true, "Switch CCDs"},
                        {tarvek::cam::kQMK, true, "Switch Preamps"}};
  for (const auto& c : cases) {
    tarvek::camera_info().camera_type = c.camera;
    // The model's tracking flag is saved and forced for this case, then restored at the end of the
    // loop so later cases and tests see the real table.
    bool kept = tarvek::model(c.camera).has_tracking_ccd;
    tarvek::model_for_update(c.camera).has_tracking_ccd = c.tracking;
    typing_.screens.clear();
    type({pc::key::kEsc});
    // Esc closes the pull-down; the one captured screen shows its items.
    tarvek::run_menu(2);
    ASSERT_EQ(typing_.screens.size(), 1u);
    std::vector<std::string> items = pull_down_items(typing_.screens[0]);
    // The thirteenth item appears only when the model has a tracking CCD, and only then does it
    // carry Alt-W.
    ASSERT_EQ(items.size(), c.tracking ? 13u : 12u);
    EXPECT_EQ(items.front().find("Grab..."), 0u);
    EXPECT_NE(items.front().find("Alt-G"), std::string::npos);
    EXPECT_EQ(items.back().find(c.last), 0u) << items.back();
    EXPECT_EQ(items.back().find("Alt-W") != std::string::npos, c.tracking);
    tarvek::model_for_update(c.camera).has_tracking_ccd = kept;
  }
}

TEST_F(MenuCommandsTest, PathFilterDialogStoresWhatTheUserTyped) {
  struct Case {
    const char* path;
    const char* filter;
    const char* stored_path;
    const char* stored_filter;
  };
  // The stored path is uppercased and, for a directory, gains a trailing backslash; a bare drive
  // like "a:" stays "A:". An emptied filter becomes "*.*".
  const Case cases[] = {{"a:", "*.qm4", "A:", "*.QM4"}, {"c:\\images\\m42", "", "C:\\IMAGES\\M42\\", "*.*"}};
  for (const auto& c : cases) {
    tarvek::settings().Path = "C:\\OLD\\";
    tarvek::settings().File_filter = "*.OLD";
    type_text(c.path);
    type({pc::key::kTab});
    if (*c.filter)
      type_text(c.filter);
    else
      type({pc::key::kDel});
    type({pc::key::kEnter});
    tarvek::path_filter_command();
    EXPECT_EQ(tarvek::settings().Path, c.stored_path);
    EXPECT_EQ(tarvek::settings().File_filter, c.stored_filter);
  }
  // Esc keeps both.
  type({pc::key::from_char('x'), pc::key::kEsc});
  tarvek::path_filter_command();
  EXPECT_EQ(tarvek::settings().Path, "C:\\IMAGES\\M42\\");
}

TEST_F(MenuCommandsTest, CreateDirectoryMakesTodaysFolderAndMovesThePathThere) {
  namespace fs = std::filesystem;
  // The process id keeps the folder apart from other runs, and drive E maps onto it.
  fs::path dir = fs::temp_directory_path() / ("tarvek_menu_mkdir_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  pc::map_drive('E', dir.string());
  tarvek::settings().Path = "E:\\NIGHT\\DATA0101\\";
  // Only NIGHT exists beforehand, so the command itself must create the DATA folder beside
  // DATA0101.
  fs::create_directories(dir / "NIGHT");
  type({pc::key::kEnter});  // the preset: today's folder beside the one made earlier
  tarvek::create_directory_command();
  // The preset name comes from the fake clock's date, and Path moves into the new folder with a
  // trailing backslash.
  EXPECT_EQ(tarvek::settings().Path, "E:\\NIGHT\\DATA0314\\");
  EXPECT_TRUE(fs::is_directory(dir / "NIGHT" / "DATA0314"));
  EXPECT_EQ(tarvek::log_lines().back(), "Directory created OK.");
  // A name typed with blanks and small letters.
  type_text("e:\\night\\m 31");
  type({pc::key::kEnter});
  tarvek::create_directory_command();
  // The blank becomes an underscore and the letters are uppercased.
  EXPECT_EQ(tarvek::settings().Path, "E:\\NIGHT\\M_31\\");
  EXPECT_TRUE(fs::is_directory(dir / "NIGHT" / "M_31"));
  pc::unmap_all_drives();
  fs::remove_all(dir);
}

}  // namespace
