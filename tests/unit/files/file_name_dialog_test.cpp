// The file name dialog: capitals, the extension in place of one typed, the
// question before an existing file is replaced, Esc.
#include <gtest/gtest.h>

#include "files/file_name_dialog.h"
#include "unit/files/files_fixture.h"

namespace {

using pc::key::kEnter;
using pc::key::kEsc;
using testing_support::TypingFilesTest;

// Keys queued by type or type_text are given out by the typing clock whenever the dialog waits, so
// they must be queued before the ask_file_name call that reads them.
class FileNameDialog : public TypingFilesTest {};

TEST_F(FileNameDialog, NameIsCapitalisedAndTakesTheExtension) {
  struct Case {
    const char* typed;
    const char* extension;
    const char* path;
  };
  // Each case traces typed text to a path. "night.txt" with ".SLD" gives D:\NIGHT.SLD, the typed
  // extension replaced, while with an empty extension "page.ps" keeps its own .PS.
  const Case cases[] = {
      {"show", ".SLD", "D:\\SHOW.SLD"},
      {"night.txt", ".SLD", "D:\\NIGHT.SLD"},
      {"page.ps", "", "D:\\PAGE.PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_text(c.typed);
    type({kEnter});
    std::string path;
    ASSERT_TRUE(tarvek::ask_file_name("Title", "OLD.SLD", 12, c.extension, path));
    EXPECT_EQ(path, c.path);
  }
}

TEST_F(FileNameDialog, PresetLosesItsExtensionAndEscCancels) {
  type({kEsc});
  std::string path = "untouched";
  EXPECT_FALSE(tarvek::ask_file_name("Make Slide Show", "SLIDE.SLD", 8, ".SLD", path));
  EXPECT_EQ(path, "untouched");
  ASSERT_FALSE(typing_.screens.empty());
  EXPECT_NE(typing_.screens[0].find("Make Slide Show"), std::string::npos);
  // The preset SLIDE.SLD is shown without its extension.
  EXPECT_NE(typing_.screens[0].find("SLIDE "), std::string::npos);
  EXPECT_EQ(typing_.screens[0].find("SLIDE.SLD"), std::string::npos);
}

TEST_F(FileNameDialog, ExistingFileMustBeReplaced) {
  write_host("SHOW.SLD", {'x'});
  std::string path;
  type_text("show");
  // Enter, then 'n' and Enter on the replace question, refuses, so this call returns false; the
  // second call answers the question with Enter alone.
  type({kEnter, pc::key::from_char('n'), kEnter});
  EXPECT_FALSE(tarvek::ask_file_name("Make Slide Show", "", 8, ".SLD", path));
  type_text("show");
  type({kEnter, kEnter});
  EXPECT_TRUE(tarvek::ask_file_name("Make Slide Show", "", 8, ".SLD", path));
  EXPECT_EQ(path, "D:\\SHOW.SLD");
}

}  // namespace
