#include "ui/status.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "ui_fixture.h"

namespace {

class StatusTest : public ui_test::UiTest {};

TEST_F(StatusTest, SeventhMessageDropsTheOldest) {
  tarvek::clear_log();
  for (int i = 1; i <= 7; ++i) tarvek::log_message("message " + std::to_string(i));
  ASSERT_EQ(tarvek::log_lines().size(), 6u);
  EXPECT_EQ(tarvek::log_lines().front(), "message 2");
  EXPECT_EQ(tarvek::screen_text(14, 3, 11), "message 2");
  EXPECT_EQ(tarvek::screen_text(19, 3, 11), "message 7");
  EXPECT_EQ(tarvek::screen_text(19, 12, 79), std::string(68, ' '));
  tarvek::clear_log();
  EXPECT_EQ(tarvek::screen_text(14, 3, 79), std::string(77, ' '));
}

TEST_F(StatusTest, LogMessagesKeepsTheLastSix) {
  tarvek::log_messages({"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_EQ(tarvek::log_lines(), (std::vector<std::string>{"c", "d", "e", "f", "g", "h"}));
}

TEST_F(StatusTest, DataLineWithAnImage) {
  tarvek::toolkit_hooks().image_status = [] {
    tarvek::ImageStatus s;
    s.camera_name = "QM-4";
    s.colour_tables[1] = true;
    return s;
  };
  tarvek::image_state().image_present = 1;
  tarvek::image_state().image_name = "M42.QM4";
  tarvek::status_data_line();
  EXPECT_EQ(tarvek::screen_text(21, 3, 32), "Name:[QM-4]M42.QM4            ");
  EXPECT_EQ(tarvek::screen_text(21, 36, 44), "Saved:Yes");
  EXPECT_EQ(tarvek::screen_text(21, 53, 69), "Color Tables:-M--");
  tarvek::image_state().image_modified = 1;
  tarvek::status_data_line();
  EXPECT_EQ(tarvek::screen_text(21, 36, 44), "Saved:No ");
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

TEST_F(StatusTest, DataLineCutsALongNameBeforeSaved) {
  tarvek::toolkit_hooks().image_status = [] {
    tarvek::ImageStatus s;
    s.camera_name = "QM-4";
    return s;
  };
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
  EXPECT_EQ(tarvek::screen_text(21, 3, 35), "Name:[QM-4]M42.QM4" + std::string(15, ' '));
  tarvek::image_state().image_present = 0;
  tarvek::status_data_line();
  EXPECT_EQ(tarvek::screen_text(21, 3, 35), "Name:No data present" + std::string(13, ' '));
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

TEST_F(StatusTest, CameraLines) {
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 25), "Link:Not found         ");
  EXPECT_EQ(tarvek::screen_text(23, 29, 52), std::string(24, ' '));
  EXPECT_EQ(tarvek::screen_text(24, 4, 22), "Res:-              ");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:-         ");

  tarvek::toolkit_hooks().camera_status = [] {
    tarvek::CameraStatus c;
    c.link_up = true;
    c.identified = true;
    c.model_name = "QM-4";
    c.has_tracking_ccd = true;
    c.resolution_mode = 2;
    c.reuse_darks = true;
    c.filter_state = 1;
    c.filter_name = "Green";
    return c;
  };
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(24, 4, 25), "Res:Imaging-Low       ");
  EXPECT_EQ(tarvek::screen_text(24, 30, 44), "Reuse Darks:Yes");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:Green     ");
  tarvek::toolkit_hooks().camera_status = [] {
    tarvek::CameraStatus c;
    c.link_up = c.identified = c.has_vane = true;
    c.filter_state = -1;
    return c;
  };
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "  Vane:Unknown   ");
  tarvek::toolkit_hooks() = tarvek::ToolkitHooks{};
}

}  // namespace
