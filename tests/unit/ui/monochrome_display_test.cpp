// A display without colour shows the monochrome scheme whatever the
// "Video_color" setting says, at start-up and at every redraw.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "pc/text_screen.h"
#include "support/fake_machine.h"
#include "ui/screen.h"
#include "ui/toolkit.h"

namespace {

class MonochromeDisplayTest : public testing_support::FakeMachine {
 protected:
  void TearDown() override {
    pc::text_screen().set_monochrome(false);
    tarvek::select_colour_scheme(0);
    FakeMachine::TearDown();
  }
};

TEST_F(MonochromeDisplayTest, NoColourForcesTheMonochromeScheme) {
  for (int setting : {0, 1, 2}) {
    SCOPED_TRACE(setting);
    tarvek::settings().Video_color = setting;
    pc::text_screen().set_monochrome(true);
    tarvek::init_text_screen();
    EXPECT_EQ(tarvek::colour_scheme_index(), 1);
    tarvek::select_colour_scheme(setting);
    tarvek::redraw_screen();
    EXPECT_EQ(tarvek::colour_scheme_index(), 1);
    // Monochrome menu bar: black background, grey text.
    EXPECT_EQ(pc::text_screen().get(40, 0).attr, 0x07);
  }
}

TEST_F(MonochromeDisplayTest, AColourDisplayFollowsTheSetting) {
  for (int setting : {0, 1, 2}) {
    SCOPED_TRACE(setting);
    tarvek::settings().Video_color = setting;
    pc::text_screen().set_monochrome(false);
    tarvek::init_text_screen();
    EXPECT_EQ(tarvek::colour_scheme_index(), setting);
    tarvek::redraw_screen();
    EXPECT_EQ(tarvek::colour_scheme_index(), setting);
  }
}

}  // namespace
