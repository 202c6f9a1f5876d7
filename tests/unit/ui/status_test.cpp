#include "ui/status.h"

#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/settings.h"
#include "link/link_state.h"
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

TEST_F(StatusTest, CameraLines) {
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 25), "Link:Not found         ");
  EXPECT_EQ(tarvek::screen_text(24, 4, 22), "Res:-              ");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:-         ");

  tarvek::link_state().link_ok = 1;
  tarvek::init_camera_models();
  tarvek::camera_info().camera_type = tarvek::cam::kQM4;
  ASSERT_TRUE(tarvek::model(tarvek::cam::kQM4).has_tracking_ccd);
  tarvek::settings().Resolution_mode[tarvek::cam::kQM4] = 2;
  tarvek::settings().Reuse_dark[tarvek::cam::kQM4] = 1;
  tarvek::filter_position() = 1;
  tarvek::status_camera_lines();
  EXPECT_EQ(tarvek::screen_text(23, 3, 3 + static_cast<int>(tarvek::status_link_line().size()) - 1),
            tarvek::status_link_line());
  EXPECT_EQ(tarvek::screen_text(23, 3, 13), "Link:[QM-4]");
  EXPECT_EQ(tarvek::screen_text(24, 4, 25), "Res:Imaging-Low       ");
  EXPECT_EQ(tarvek::screen_text(24, 30, 44), "Reuse Darks:Yes");
  EXPECT_EQ(tarvek::screen_text(24, 59, 75), "Filter:Green     ");

  tarvek::link_state().link_ok = 0;
  tarvek::camera_info().camera_type = tarvek::cam::kNone;
  tarvek::settings() = tarvek::Settings{};
  tarvek::filter_position() = -2;
}

}  // namespace
