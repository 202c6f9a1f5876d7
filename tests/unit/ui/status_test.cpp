/*
 * Checks what the status area writes to the text screen: the six-line message log, the image data
 * line and the two camera rows, plus the text builders those rows use. Most tests set the image,
 * link and settings records directly, call a status routine, and compare fixed column ranges of a
 * screen row. Because the same routine is called again after a record changes, the tests also show
 * that shorter texts overwrite longer ones with blanks.
 */
#include "ui/status.h"

#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "display/display.h"
#include "link/camera_command.h"
#include "ui_fixture.h"

namespace {

class StatusTest : public ui_test::UiTest {};

TEST_F(StatusTest, SeventhMessageDropsTheOldest) {
  tarvek::clear_log();
  for (int i = 1; i <= 7; ++i) tarvek::log_message("message " + std::to_string(i));
  // Only six lines are kept, so the seventh pushes out message 1 and rows 14 to 19 show messages 2
  // to 7.
  ASSERT_EQ(tarvek::log_lines().size(), 6u);
  EXPECT_EQ(tarvek::log_lines().front(), "message 2");
  EXPECT_EQ(tarvek::screen_text(14, 3, 11), "message 2");
  EXPECT_EQ(tarvek::screen_text(19, 3, 11), "message 7");
  // Past the text, row 19 is blank: 68 columns, from 12 to 79.
  EXPECT_EQ(tarvek::screen_text(19, 12, 79), std::string(68, ' '));
  tarvek::clear_log();
  EXPECT_EQ(tarvek::screen_text(14, 3, 79), std::string(77, ' '));
}

TEST_F(StatusTest, LogMessagesKeepsTheLastSix) {
  tarvek::log_messages({"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_EQ(tarvek::log_lines(), (std::vector<std::string>{"c", "d", "e", "f", "g", "h"}));
}

TEST_F(StatusTest, DataLineWithAnImage) {
  tarvek::image_header().camera = 6;  // written as "QM-4"
  // A count of 16 in the MCGA table shows as the M in the second slot of "-M--".
  tarvek::colour_tables().mcga.count = 16;
  tarvek::image_state().image_present = 1;
  tarvek::image_state().image_name = "M42.QM4";
  tarvek::status_data_line();
  EXPECT_EQ(tarvek::screen_text(21, 3, 32), "Name:[QM-4]M42.QM4            ");
  EXPECT_EQ(tarvek::screen_text(21, 36, 44), "Saved:Yes");
  EXPECT_EQ(tarvek::screen_text(21, 53, 69), "Color Tables:-M--");
  tarvek::image_state().image_modified = 1;
  tarvek::status_data_line();
  // "No " is padded to the width of "Yes", so the old last letter is cleared.
  EXPECT_EQ(tarvek::screen_text(21, 36, 44), "Saved:No ");
}

TEST_F(StatusTest, DataLineCutsALongNameBeforeSaved) {
  tarvek::image_header().camera = 6;  // written as "QM-4"
  tarvek::image_state().image_present = 1;
  tarvek::image_state().image_name = "m42_luminance_stack_2024-03-14_session_two.qm4";
  tarvek::status_data_line();
  // Columns 3 to 34 hold the name, cut and marked '\xAF'; 35 stays blank.
  EXPECT_EQ(tarvek::screen_text(21, 3, 35), "Name:[QM-4]m42_luminance_stack_\xAF ");
  EXPECT_EQ(tarvek::screen_text(21, 36, 52), "Saved:Yes        ");
  EXPECT_EQ(tarvek::screen_text(21, 53, 80), "Color Tables:----" + std::string(11, ' '));
  // A short name after it leaves nothing of the long one.
  tarvek::image_state().image_name = "M42.QM4";
  tarvek::status_data_line();
  // 18 characters of text plus 15 blanks fill columns 3 to 35, so no trace of the long name or its
  // marker is left.
  EXPECT_EQ(tarvek::screen_text(21, 3, 35), "Name:[QM-4]M42.QM4" + std::string(15, ' '));
  tarvek::image_state().image_present = 0;
  tarvek::status_data_line();
  // With image_present at 0, "No data present" is shown whatever image_name holds.
  EXPECT_EQ(tarvek::screen_text(21, 3, 35), "Name:No data present" + std::string(13, ' '));
}

TEST_F(StatusTest, CameraLinesWithoutACamera) {
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 25), "Link:Not found         ");
  EXPECT_EQ(tarvek::screen_text(23, 29, 52), std::string(24, ' '));
  EXPECT_EQ(tarvek::screen_text(24, 4, 22), "Res:-              ");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:-         ");
}

// Both camera rows come from the camera, link and settings records through
// the fields the camera module registered: what one row says of the camera,
// the other cannot contradict.
TEST_F(StatusTest, CameraRowsAgreeOnTheCameraTheProgramKnows) {
  // Camera models are set up first and released at the end of the test.
  tarvek::init_camera_models();
  tarvek::link_state().link_ok = 1;
  tarvek::link_state().type = tarvek::LinkType::Serial;
  tarvek::camera_info().camera_type = tarvek::cam::kQM4;
  tarvek::settings().Resolution_mode[tarvek::cam::kQM4] = 2;
  tarvek::settings().Reuse_dark[tarvek::cam::kQM4] = 1;
  tarvek::settings().Filter[1] = "Green";
  tarvek::filter_position() = 1;
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 13), "Link:[QM-4]");
  // Resolution mode 2 of the QM-4 is shown as "Imaging-Low", and filter position 1 takes its name
  // from Filter[1].
  EXPECT_EQ(tarvek::screen_text(24, 4, 25), "Res:Imaging-Low       ");
  EXPECT_EQ(tarvek::screen_text(24, 30, 44), "Reuse Darks:Yes");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:Green     ");

  // The link drops: both rows forget the camera together.
  tarvek::reset_link_state();
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 25), "Link:Not found         ");
  EXPECT_EQ(tarvek::screen_text(24, 4, 22), "Res:-              ");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:-         ");
  tarvek::release_camera_models();
}

TEST(CameraStatusTexts, FilterField) {
  struct Case {
    const char* name;
    bool vane;
    int state;
    const char* filter;
    const char* text;
  };
  // Every expected text is 17 characters wide. State 0 with no name reads "None". With a vane, the
  // label becomes "Vane" behind two blanks, and state -1 reads "Unknown".
  const Case cases[] = {
      {"a filter", false, 1, "Green", "Filter:Green     "},
      {"none selected", false, 0, "", "Filter:None      "},
      {"vane, unknown", true, -1, "", "  Vane:Unknown   "},
  };
  for (const Case& c : cases) {
    // Tags any failure with the name of the case being checked.
    SCOPED_TRACE(c.name);
    tarvek::CameraStatus s;
    s.link_up = s.identified = true;
    s.has_vane = c.vane;
    s.filter_state = c.state;
    s.filter_name = c.filter;
    EXPECT_EQ(tarvek::filter_text(s), c.text);
  }
}

TEST(CameraStatusTexts, ModelNameOfTheLowGainQm420) {
  tarvek::CameraStatus s;
  s.link_up = s.identified = true;
  // For kQM420 the display name gets an A suffix at 0.5 but not at 2.0, and at 0.5 the QM-4 name
  // stays unchanged.
  s.model_name = tarvek::model_display_name(tarvek::cam::kQM420, 0.5);
  s.baud_name = "115K";
  EXPECT_EQ(tarvek::link_text(s), "Link:[QM-420A]COM1-115K     ");
  EXPECT_EQ(tarvek::model_display_name(tarvek::cam::kQM420, 2.0), "QM-420");
  EXPECT_EQ(tarvek::model_display_name(tarvek::cam::kQM4, 0.5), "QM-4");
}

}  // namespace
