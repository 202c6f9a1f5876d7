// The Eyepiece command on a machine without the VESA modes it needs.
#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "display/display.h"
#include "focus/focus.h"
#include "menu/focus_commands.h"
#include "pc/video.h"
#include "unit/ui/ui_fixture.h"

namespace {

class EyepieceRefusalTest : public ui_test::UiTest {
 protected:
  // Camera models are loaded and settings reset so eyepiece_mode_available sees a known camera
  // table.
  void SetUp() override {
    UiTest::SetUp();
    tarvek::init_camera_models();
    tarvek::settings() = tarvek::Settings{};
  }
  void TearDown() override {
    // The default video config goes back so later tests see the usual adapter.
    pc::video().configure(pc::VideoConfig{});
    UiTest::TearDown();
  }
};

TEST_F(EyepieceRefusalTest, WithoutVesaTheEyepieceRefuses) {
  pc::VideoConfig no_vesa;
  no_vesa.vesa = false;
  pc::video().configure(no_vesa);
  EXPECT_FALSE(tarvek::eyepiece_mode_available());
  type({pc::key::kEnter, pc::key::kEnter});  // accept the dialog, then close the alert
  // The two Enter keys were queued first, so the command's dialog and alert read them without
  // waiting.
  tarvek::eyepiece_command();
  bool shown = false;
  // The refusal text wraps over three screen rows, so each row is looked for separately in any
  // captured screen.
  for (const std::string& s : typing_.screens)
    if (s.find("The Eyepiece mode requires that you have a graphics adapter that") != std::string::npos &&
        s.find("supports the VESA 640x480 or 800x600 modes with 256 colors.  Your") != std::string::npos &&
        s.find("system does not.") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown) << (typing_.screens.empty() ? std::string("no screen") : typing_.screens.back());
  // The refusal leaves the program in menu mode.
  EXPECT_EQ(tarvek::program_mode(), tarvek::ProgramMode::Menu);
}

TEST_F(EyepieceRefusalTest, VesaSixFortyServesTheSingleCcdModels) {
  pc::VideoConfig only_640;
  // The adapter offers only this single listed mode, which is enough for a single-CCD camera but
  // not for a dual-CCD one.
  only_640.vesa_modes = {0x101};
  pc::video().configure(only_640);
  tarvek::camera_info().camera_type = tarvek::cam::kQM3;
  EXPECT_TRUE(tarvek::eyepiece_mode_available());
  tarvek::camera_info().camera_type = tarvek::cam::kQM4;  // dual CCD: 800 x 600 needed
  EXPECT_FALSE(tarvek::eyepiece_mode_available());
  // The camera type goes back to none so later tests start without a camera.
  tarvek::camera_info().camera_type = tarvek::cam::kNone;
}

}  // namespace
