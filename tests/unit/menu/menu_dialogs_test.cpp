// The dialogs of the processing and guiding commands: what they store.
#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "core/settings.h"
#include "menu/dialogs_guide.h"
#include "menu/dialogs_process.h"
#include "unit/ui/ui_fixture.h"

namespace {

using pc::key::kEnter;
using pc::key::kEsc;
using pc::key::kRight;
using pc::key::kTab;

// Each test starts with the camera models initialised and every setting back at its default, so
// values stored by one test cannot be read by the next.
class MenuDialogsTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tarvek::init_camera_models();
    tarvek::settings() = tarvek::Settings{};
  }
};

TEST_F(MenuDialogsTest, StrengthIsSharedByTheFilterDialogs) {
  tarvek::filter_strength() = tarvek::FilterStrength::Medium;
  // The keys are queued before the dialog runs, and the dialog then reads them as if they were
  // typed.
  type({kRight, kRight, kEnter});  // Medium -> Hard -> Saturated Only
  ASSERT_TRUE(tarvek::strength_dialog(tarvek::StrengthForm::KillWarmPixel));
  EXPECT_EQ(tarvek::filter_strength(), tarvek::FilterStrength::SaturatedOnly);
  // Sharpen has no "Saturated Only": it offers the strongest it has.
  tarvek::SharpenMode mode = tarvek::SharpenMode::Nebulae;
  // Right moves the first choice from Nebulae to Lunar/Planetary, and Tab then Enter accept the
  // strength shown; that strength is Hard, because Saturated Only is not among Sharpen's choices.
  type({kRight, kTab, kEnter});
  ASSERT_TRUE(tarvek::sharpen_dialog(mode));
  EXPECT_EQ(mode, tarvek::SharpenMode::LunarPlanetary);
  EXPECT_EQ(tarvek::filter_strength(), tarvek::FilterStrength::Hard);
  // typing_.screens records each screen drawn, so back() is the last screen the dialog showed.
  EXPECT_NE(typing_.screens.back().find("Lunar/Planetary"), std::string::npos);
  // Esc keeps the strength.
  type({pc::key::from_char('s'), kEsc});
  // The 's' is typed into the dialog, but Esc then cancels it: the dialog returns false and the
  // stored strength stays Hard.
  EXPECT_FALSE(tarvek::strength_dialog(tarvek::StrengthForm::Smooth));
  EXPECT_EQ(tarvek::filter_strength(), tarvek::FilterStrength::Hard);
}

TEST_F(MenuDialogsTest, TrackAndAccumulateStoresHundredthsAndColourGrabAsTwo) {
  // The first field is the snapshot time and Tab moves to the count; five more Tabs reach the
  // processing choice, where 'c' picks colour grab, which is stored as 2.
  tarvek::AccumulateProcessing p = tarvek::AccumulateProcessing::None;
  type_text("2.555");
  type({kTab});
  type_text("10");
  for (int i = 0; i < 5; ++i) type({kTab});
  type({pc::key::from_char('c'), kEnter});
  ASSERT_TRUE(tarvek::track_accumulate_dialog(p));
  EXPECT_EQ(tarvek::settings().Snapshot_time, 256);  // 2.555 s rounds up to the next hundredth
  EXPECT_EQ(tarvek::settings().Number_snapshots, 10);
  EXPECT_EQ(static_cast<int>(p), 2);
  // The first screen is drawn before any typing, so it shows the default of 15.00 seconds.
  EXPECT_NE(typing_.screens.front().find("Snapshot time (0.01-600.00): 15.00"), std::string::npos);

  // A second run that ends in Esc must leave the 256 from the accepted run in place.
  type_text("99");
  type({kEsc});
  EXPECT_FALSE(tarvek::track_accumulate_dialog(p));
  EXPECT_EQ(tarvek::settings().Snapshot_time, 256);
}

TEST_F(MenuDialogsTest, SelfGuideStoresBothTimes) {
  type_text("120");
  type({kTab});
  type_text("2.5");
  type({kEnter});
  ASSERT_TRUE(tarvek::self_guide_dialog());
  // Both times are stored in hundredths: 120 s gives 12000 and 2.5 s gives 250.
  EXPECT_EQ(tarvek::settings().Imaging_time, 12000);
  EXPECT_EQ(tarvek::settings().Tracking_time, 250);
}

}  // namespace
