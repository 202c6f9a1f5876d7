// Cooling a parallel camera through the command layer: the set point goes to
// the camera's controller, the camera regulates, and the program reads the
// regulation and the CCD temperature back.
#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "camera/temperature.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "link/camera_command.h"
#include "support/fake_machine.h"
#include "support/parallel_camera.h"

namespace {

using namespace tarvek;

class ParallelCoolingTest : public testing_support::FakeMachine {};

TEST_F(ParallelCoolingTest, SetPointIsRegulatedAndPolled) {
  for (const char* name : {"QM-4", "QM-2C", "QM-420", "QM-7"}) {
    SCOPED_TRACE(name);
    testing_support::reset_program_state();
    init_camera_models();
    sim::ParallelCamera* camera = testing_support::attach_parallel_camera(name);
    link_state().type = LinkType::Parallel;
    ASSERT_EQ(identify_camera(1), err::kNoError);
    const int type = camera_info().camera_type;
    settings().Setpoint_temperature = 0.0;
    temperature_regulation() = 1;
    ASSERT_EQ(program_temperature(type), err::kNoError);
    EXPECT_TRUE(camera->cooler().regulating());
    EXPECT_NEAR(camera->cooler().setpoint(), 0.0, 1.0);  // the set point's 12 bits cost a little
    clock_.advance_ms(600000);
    temperature_regulation() = 0;
    settings().Setpoint_temperature = 25.0;
    ASSERT_EQ(read_temperature_status(), err::kNoError);
    EXPECT_EQ(temperature_regulation(), 1);
    EXPECT_NEAR(settings().Setpoint_temperature, 0.0, 1.0);
    update_temperature();
    EXPECT_NEAR(ccd_temperature(), 0.0, 1.5);
    pc::release_lpt_ports();
  }
}

}  // namespace
