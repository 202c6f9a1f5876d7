// Start-up puts the modules together in one place; a wiring fault stops the
// program before it shows anything, with a message that names the culprit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ao/ao_module.h"
#include "core/registry.h"
#include "program/entry.h"
#include "program/modules.h"
#include "support/fake_machine.h"

namespace {

using tarvek::Command;
using tarvek::Registry;

void grab_again(Registry& r) {
  r.bind(Command::Grab, [] {}, "a second grab module");
}

void display_mode_again(Registry& r) {
  r.set_mode(tarvek::ProgramMode::Display, {[] {}, nullptr}, "a second display module");
}

class WiringTest : public testing_support::FakeMachine {};

TEST_F(WiringTest, TheProgramsModulesWireWithoutFaults) {
  std::string message;
  EXPECT_TRUE(tarvek::wire_modules(tarvek::program_modules(), message)) << message;
  EXPECT_EQ(message, "");
}

TEST_F(WiringTest, ASecondBindingStopsStartUpNamingTheCommand) {
  std::vector<tarvek::ModuleRegistration> modules(tarvek::program_modules().begin(), tarvek::program_modules().end());
  modules.push_back(grab_again);
  pc::text_screen().clear();
  testing::internal::CaptureStdout();
  int status = tarvek::program_main(modules);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_NE(printed.find("The command \"Grab\" is bound twice (by menu and by a second grab module)."),
            std::string::npos)
      << printed;
  // Nothing ran: no screen was drawn.
  EXPECT_EQ(pc::text_screen().row_text(0), std::string(80, ' '));
  // The first binding is kept.
  EXPECT_NE(tarvek::registry().handler(Command::Grab), nullptr);
}

TEST_F(WiringTest, ASecondModeHandlerIsAFaultToo) {
  std::vector<tarvek::ModuleRegistration> modules(tarvek::program_modules().begin(), tarvek::program_modules().end());
  modules.push_back(display_mode_again);
  std::string message;
  EXPECT_FALSE(tarvek::wire_modules(modules, message));
  EXPECT_NE(message.find("\"Display\" is run twice (by display and by a second display module)"), std::string::npos)
      << message;
}

TEST_F(WiringTest, AModuleLeftOutLeavesItsCommandsUnbound) {
  // Without the AO module its commands have no handler (the menus then say
  // they are not available); the others' commands are bound as ever.
  std::vector<tarvek::ModuleRegistration> modules;
  for (tarvek::ModuleRegistration m : tarvek::program_modules())
    if (m != tarvek::register_ao) modules.push_back(m);
  std::string message;
  ASSERT_TRUE(tarvek::wire_modules(modules, message)) << message;
  EXPECT_EQ(tarvek::registry().handler(Command::AoSetup), nullptr);
  EXPECT_NE(tarvek::registry().handler(Command::Open), nullptr);
}

}  // namespace
