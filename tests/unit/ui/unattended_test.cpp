#include "ui/unattended.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

// Nobody types in the unit tests: boxes shown by any module's code under test
// give up at once instead of waiting for a key that never comes. The toolkit's
// own tests type their keys and switch this off (ui_fixture.h).
const bool kUnattendedTests = [] {
  tarvek::set_unattended(true);
  return true;
}();

class UnattendedTest : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    tarvek::set_unattended(true);
  }
};

TEST_F(UnattendedTest, BoxesAnswerAtOnceAsEsc) {
  ASSERT_TRUE(kUnattendedTests);
  tarvek::alert("The camera did not respond.");
  EXPECT_EQ(tarvek::last_alert_text(), "The camera did not respond.");
  EXPECT_EQ(tarvek::question("line one", "line two", "Proceed", true), tarvek::kAnswerEsc);
  EXPECT_EQ(tarvek::wait_key(), 1);
  EXPECT_EQ(tarvek::window_depth(), 0);
}

TEST_F(UnattendedTest, KeysAlreadyTypedAreUsedFirst) {
  pc::keyboard().push(pc::key::kEnter);
  EXPECT_EQ(tarvek::question("line one", "line two", "Proceed", true), tarvek::kAnswerYes);
}

}  // namespace
