// The Print command's dialogs as a user types them: the printer and its
// destination, the print file's name, the FotoFun's width question and its
// settings; and the print settings kept within their ranges.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "menu/dialogs_output.h"
#include "output/output_module.h"
#include "ui/status.h"
#include "unit/files/files_fixture.h"

namespace {

using pc::key::kEnter;
using pc::key::kEsc;
using pc::key::kTab;
using testing_support::TypingFilesTest;

// Dialog tests run on drive D: with a fixed contrast window. The print file name is preset, so the
// test can see which name the save dialog offers first.
class PrintDialog : public TypingFilesTest {
 protected:
  void SetUp() override {
    TypingFilesTest::SetUp();
    ASSERT_TRUE(pc::set_current_drive(3));
    ASSERT_TRUE(pc::change_directory("D:\\"));
    tarvek::settings().Contrast_range = 4096;
    tarvek::settings().Auto_contrast = 0;
    tarvek::print_file_name() = "PRINT.TXT";
  }
  // Joins every screen the typing showed, so one find can match text from any dialog of the run.
  std::string screens() const {
    std::string all;
    for (const auto& s : typing_.screens) all += s;
    return all;
  }
};

TEST_F(PrintDialog, PostScriptIntoANamedFile) {
  make_image(10, 10, [](int r, int c) { return r * c; });
  // In each field a letter picks an option and Tab moves on. The settings checked below (type 2,
  // port 2, negative 1) show what these keys chose.
  type({pc::key::from_char('p'), kTab, pc::key::from_char('f'), kTab, pc::key::from_char('n'), kEnter});
  type_text("page.ps");
  type({kEnter});
  tarvek::print_command();
  // The name was typed in lower case; the file is looked for under its upper-case name.
  auto page = read_host("PAGE.PS");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(std::string(page.begin(), page.begin() + 14), "%!PS-Adobe 2.0");
  EXPECT_EQ(tarvek::settings().Printer_type, 2);
  EXPECT_EQ(tarvek::settings().Printer_port, 2);
  EXPECT_EQ(tarvek::settings().Printer_negative, 1);
  EXPECT_EQ(tarvek::print_file_name(), "PAGE.PS") << "remembered for the next print";
  EXPECT_NE(screens().find("Save Print File"), std::string::npos);
  EXPECT_NE(screens().find("PRINT.TXT"), std::string::npos) << "the name offered first";
}

TEST_F(PrintDialog, ExistingPrintFileIsKeptUnlessReplaced) {
  make_image(10, 10, [](int, int) { return 5; });
  write_host("OLD.PRN", {'k', 'e', 'e', 'p'});
  type({pc::key::from_char('h'), kTab, pc::key::from_char('f'), kEnter});
  type_text("old.prn");
  // Enter accepts the name. Then 'n' and Enter answer the replace question, so the old bytes must
  // survive.
  type({kEnter, pc::key::from_char('n'), kEnter});  // "Replace It": No
  tarvek::print_command();
  EXPECT_EQ(read_host("OLD.PRN"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_NE(screens().find("A file with the name \"OLD.PRN\" exists."), std::string::npos);
}

TEST_F(PrintDialog, EscapeCancelsBeforeAnythingIsWritten) {
  make_image(10, 10, [](int, int) { return 5; });
  tarvek::settings().Printer_type = 1;
  // Esc at the first dialog ends the command before any setting is stored, so the earlier
  // Printer_type stays and the folder stays empty.
  type({pc::key::from_char('p'), kEsc});
  tarvek::print_command();
  EXPECT_EQ(tarvek::settings().Printer_type, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(PrintDialog, WideImageForTheFotoFunMustBeConfirmed) {
  // The single byte 'X' of this file is expected as the first byte of the output below.
  write_host("FFOTO.FZP", {'X'});
  // 800 columns is wide enough to raise the FotoFun width question.
  make_image(2, 800, [](int, int) { return 5; });
  // FotoFun to a file; the width question answered No.
  type({pc::key::from_char('f'), kTab, pc::key::from_char('f'), kEnter});
  type_text("foto.prn");
  type({kEnter, pc::key::from_char('n'), kEnter});
  tarvek::print_command();
  EXPECT_NE(screens().find("The image is too wide for the FotoFun"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(host("FOTO.PRN")));

  // Yes (the question offers No first), then darkness 150 without the overlay.
  typing_.screens.clear();
  type({pc::key::from_char('f'), kTab, pc::key::from_char('f'), kEnter});
  type_text("foto.prn");
  type({kEnter, pc::key::from_char('y'), kEnter});
  type_text("150");
  // Tab moves to the overlay field, where 'n' turns the overlay off; the stored Print_overlay 0
  // shows it.
  type({kTab, pc::key::from_char('n'), kEnter});
  tarvek::print_command();
  auto bytes = read_host("FOTO.PRN");
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes[0], 'X');
  // 150 x 80 / 100 = 120.
  EXPECT_EQ(bytes[5], 120) << "darkness 150 x 80 / 100";
  EXPECT_EQ(bytes.back(), 0x87);
  EXPECT_EQ(tarvek::settings().Print_darkness, 150);
  EXPECT_EQ(tarvek::settings().Print_overlay, 0);
  EXPECT_NE(screens().find("Print overlay"), std::string::npos);
}

TEST_F(PrintDialog, RgbImageHasNoPolarity) {
  make_image(4, 4, [](int, int) { return 1; });
  // With this colour kind the dialog must leave out the positive or negative choice; Esc then ends
  // it after its first screen.
  tarvek::image_header().colour_kind = 2;
  type({kEsc});
  tarvek::print_command();
  ASSERT_FALSE(typing_.screens.empty());
  EXPECT_NE(screens().find("Printer type"), std::string::npos);
  EXPECT_EQ(screens().find("Positive"), std::string::npos);
}

// limit_output_settings clamps each value into its range: type and port to 0..2, darkness to
// 50..200, interval to 0..99.9. Slide_loop 5 becomes 1 in every case.
TEST(OutputSettings, LoadedValuesAreKeptInTheirRanges) {
  struct Case {
    const char* what;
    int16_t type, port, darkness;
    double interval;
    int16_t want_type, want_port, want_darkness;
    double want_interval;
  };
  const Case cases[] = {
      {"in range", 2, 1, 120, 5.5, 2, 1, 120, 5.5},
      {"too high", 7, 9, 999, 500.0, 2, 2, 200, 99.9},
      {"too low", -1, -3, 10, -2.0, 0, 0, 50, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarvek::Settings& s = tarvek::settings();
    // Each case starts from default settings, so no value is carried over from the case before.
    s = tarvek::Settings{};
    s.Printer_type = c.type;
    s.Printer_port = c.port;
    s.Print_darkness = c.darkness;
    s.Slide_interval = c.interval;
    s.Slide_loop = 5;
    tarvek::limit_output_settings();
    EXPECT_EQ(s.Printer_type, c.want_type);
    EXPECT_EQ(s.Printer_port, c.want_port);
    EXPECT_EQ(s.Print_darkness, c.want_darkness);
    EXPECT_DOUBLE_EQ(s.Slide_interval, c.want_interval);
    EXPECT_EQ(s.Slide_loop, 1);
  }
  // Restores the defaults for the tests that follow, since settings() is shared state.
  tarvek::settings() = tarvek::Settings{};
}

}  // namespace

namespace {

class SlideShowDialog : public TypingFilesTest {};

TEST_F(SlideShowDialog, UnsavedImageMustBeGivenUpFirst) {
  make_image(4, 4, [](int, int) { return 1; });
  tarvek::image_state().image_modified = 1;
  // Enter takes the default No, so the show must not start and the image must stay.
  type({kEnter});  // the question offers No first
  tarvek::slide_show_command();
  ASSERT_EQ(typing_.screens.size(), 1u) << "nothing after the question";
  EXPECT_NE(typing_.screens[0].find("been saved. Do you want to proceed?"), std::string::npos);
  EXPECT_TRUE(tarvek::image_state().image_present);
}

TEST_F(SlideShowDialog, MakingAShowEndsWithTheNumberOfSlides) {
  // Esc at the first choice: the show is made empty.
  type_text("night");
  type({kEnter, kEsc});
  tarvek::make_slide_show_command();
  EXPECT_EQ(read_host("NIGHT.SLD"), std::vector<uint8_t>{});
  EXPECT_EQ(tarvek::slide_base_name(), "NIGHT.SLD");
  bool told = false;
  for (const auto& l : tarvek::log_lines()) told |= l == "Slide show created with 0 slides.";
  EXPECT_TRUE(told);
}

}  // namespace
