// The vane and the wheel built into the QM-2C and QM-420 heads, moved through
// the parallel driver against the simulated camera: what the camera reports
// at the link, the position each move sends and where the hardware ends up,
// the colour and dark positions, a wheel that never arrives, and a colour
// exposure through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_info.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "frontend/sim_backend.h"
#include "link/camera_command.h"
#include "link/lpt_protocol.h"
#include "pc/memory.h"
#include "pc/parallel_port.h"
#include "sim/parallel_camera.h"
#include "support/program_state.h"
#include "support/typing_clock.h"
#include "ui/unattended.h"

namespace {

using namespace tarvek;

// A camera on the parallel port is asked without the program ever sleeping
// (an exposure is polled in a tight loop), so this clock moves a millisecond
// each time the program reads it, as a real one would go on meanwhile.
class RunningClock : public testing_support::TypingClock {
 public:
  uint32_t bios_ticks() override {
    advance_ms(1);
    return TypingClock::bios_ticks();
  }
};

class ParallelWheelSim : public ::testing::Test {
 protected:
  void start(const std::string& model, sim::BuiltInFilter hardware, bool jammed = false) {
    clock_.only_when_asked = true;
    pc::install_clock(&clock_);
    clock_.set(pc::Date{2026, 3, 9}, 22, 10, 0, 0);
    pc::memory().configure(pc::Memory::kDefaultConventionalFree, true, pc::Memory::kDefaultXmsKb);
    pc::keyboard().flush();
    testing_support::reset_program_state();
    set_unattended(false);
    reset_exposure_state();
    set_exposure_filter(kKeepFilter);
    free_image_memory();
    scratch_lines().area = nullptr;
    ASSERT_TRUE(init_image_memory());
    init_camera_models();
    sim::ParallelCameraOptions o;
    o.model = model;
    o.seed = 11;
    o.filter.hardware = hardware;
    o.filter.jammed = jammed;
    pc::lpt_port(0).attach(pc::make_parallel_simulator_backend(o, &camera_));
    lpt::set_base(pc::lpt_bios_address(0));
    link_state().type = LinkType::Parallel;
    ASSERT_EQ(identify_camera(1), err::kNoError);
    link_state().link_ok = 1;
  }
  void TearDown() override {
    pc::release_lpt_ports();
    link_state() = LinkState{};
    camera_info() = CameraInfo{};
    free_image_memory();
    reset_exposure_state();
    pc::keyboard().flush();
    set_unattended(true);
    pc::install_clock(nullptr);
  }
  sim::ParallelWheel& hw() { return camera_->builtin_filter(); }
  // The commands the hardware got since `from`: count and position + 1.
  std::vector<std::pair<int, int>> commands_since(size_t from) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = from; i < hw().commands().size(); ++i) out.push_back({hw().commands()[i].count, hw().commands()[i].target});
    return out;
  }

  RunningClock clock_;
  sim::ParallelCamera* camera_ = nullptr;
};

TEST_F(ParallelWheelSim, TheCameraTellsWhichHardwareItCarries) {
  struct Row {
    const char* model;
    sim::BuiltInFilter hardware;
    int16_t kind;
  };
  const Row rows[] = {{"QM-2C", sim::BuiltInFilter::Wheel, wheel::kBuiltIn},
                      {"QM-420", sim::BuiltInFilter::Vane, wheel::kVane},
                      {"QM-420A", sim::BuiltInFilter::None, wheel::kNone},
                      {"QM-2C", sim::BuiltInFilter::ByModel, wheel::kBuiltIn},
                      {"QM-420", sim::BuiltInFilter::ByModel, wheel::kVane}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model + std::string(" kind ") + std::to_string(r.kind));
    start(r.model, r.hardware);
    settings().Filter_desired = 4;
    ASSERT_EQ(query_filter_hardware(), err::kNoError);
    EXPECT_EQ(settings().Filter_wheel, r.kind);
    // A vane starts open; a wheel where it stands (the clear filter).
    if (r.kind != wheel::kNone) {
      EXPECT_EQ(settings().Filter_desired, 0);
    }
    EXPECT_EQ(filter_wheel_motorized(), r.kind != wheel::kNone);
    TearDown();
  }
}

TEST_F(ParallelWheelSim, EveryMoveSendsThePositionAndWaitsUntilTheWheelIsThere) {
  start("QM-2C", sim::BuiltInFilter::Wheel);
  ASSERT_EQ(query_filter_hardware(), err::kNoError);
  // The FiLter menu of a built-in wheel lists red, green, blue, clear, opaque.
  struct Row {
    int item;        // menu item (Alt-1 .. Alt-5)
    int position;    // wheel position
    const char* name;
  };
  const Row rows[] = {{0, 2, "Red"}, {1, 3, "Green"}, {2, 4, "Blue"}, {3, 0, "Clear"}, {4, 1, "Opaque"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t before = hw().commands().size();
    menu_select_filter(r.item);
    EXPECT_EQ(commands_since(before), (std::vector<std::pair<int, int>>{{1, r.position + 1}}));
    EXPECT_EQ(hw().position(), r.position);
    EXPECT_FALSE(hw().moving(camera_->now_s())) << "the move ended before the program went on";
    EXPECT_EQ(filter_position(), r.position);
    EXPECT_EQ(current_filter_name(), r.name);
  }
  // Menu items past the fifth do nothing on this wheel.
  const size_t before = hw().commands().size();
  menu_select_filter(5);
  EXPECT_EQ(hw().commands().size(), before);
}

TEST_F(ParallelWheelSim, ColourPositionsAreTwoToFourAndTheDarkOneIsOpaque) {
  start("QM-2C", sim::BuiltInFilter::Wheel);
  ASSERT_EQ(query_filter_hardware(), err::kNoError);
  const int colours[3] = {kRedFilter, kGreenFilter, kBlueFilter};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(select_filter(colours[c], false, true), err::kNoError);
    EXPECT_EQ(hw().position(), 2 + c);
  }
  ASSERT_EQ(select_filter(kDarkPosition, false, true), err::kNoError);
  EXPECT_EQ(hw().position(), 1);
  EXPECT_TRUE(telescope_covered());
  // The fifth filter does not exist on a built-in wheel: nothing is sent.
  const size_t before = hw().commands().size();
  EXPECT_EQ(select_filter(5, false, true), err::kNoError);
  EXPECT_EQ(hw().commands().size(), before);
}

TEST_F(ParallelWheelSim, TheVaneOpensAndClosesAndStandsInForTheShutter) {
  start("QM-420", sim::BuiltInFilter::Vane);
  ASSERT_EQ(query_filter_hardware(), err::kNoError);
  ASSERT_TRUE(filter_has_dark_position());
  ASSERT_EQ(filter_cover(false), err::kNoError);  // a dark frame comes next
  EXPECT_EQ(hw().position(), 1);
  EXPECT_EQ(filter_status_name(), "Closed");
  EXPECT_TRUE(telescope_covered());
  ASSERT_EQ(filter_cover(true), err::kNoError);
  EXPECT_EQ(hw().position(), 0);
  EXPECT_EQ(filter_status_name(), "Open");
  EXPECT_FALSE(telescope_covered());
  // The FiLter menu has no filters for a vane; positions 2 to 5 do nothing.
  const size_t before = hw().commands().size();
  menu_select_filter(0);
  EXPECT_EQ(select_filter(3, false, true), err::kNoError);
  EXPECT_EQ(hw().commands().size(), before);
}

TEST_F(ParallelWheelSim, AWheelThatNeverArrivesIsStoppedAndReported) {
  start("QM-2C", sim::BuiltInFilter::Wheel, true);
  ASSERT_EQ(query_filter_hardware(), err::kNoError);
  // The failure's message comes after the 360 ticks (19.77 s), not before:
  // the screen is kept at 19 s and at 22 s, then Enter answers the message.
  const uint64_t t0 = clock_.monotonic_ms();
  clock_.snapshot_at = {t0 + 19000, t0 + 22000};
  clock_.timed = {{t0 + 23000, pc::key::kEnter}};
  const size_t before = hw().commands().size();
  EXPECT_EQ(select_filter(kRedFilter, true, true), err::kFilterWheelFailure);
  // The move, then the stop with the same position.
  EXPECT_EQ(commands_since(before), (std::vector<std::pair<int, int>>{{1, 3}, {6, 3}}));
  EXPECT_FALSE(hw().moving(camera_->now_s()));
  EXPECT_EQ(filter_position(), kUnknownFilter);
  ASSERT_EQ(clock_.snapshots.size(), 2u);
  EXPECT_EQ(clock_.snapshots[0].find("FILTER WHEEL FAILURE"), std::string::npos) << clock_.snapshots[0];
  EXPECT_NE(clock_.snapshots[0].find("Selecting the Red Filter at the filter wheel."), std::string::npos)
      << clock_.snapshots[0];
  EXPECT_NE(clock_.snapshots[1].find("FILTER WHEEL FAILURE"), std::string::npos) << clock_.snapshots[1];
}

TEST_F(ParallelWheelSim, AColourExposureWaitsForItsFilterAndFailsWithoutIt) {
  start("QM-2C", sim::BuiltInFilter::Wheel);
  ASSERT_EQ(query_filter_hardware(), err::kNoError);
  settings().Grab_dark = 0;
  settings().Imaging_time = 50;
  ASSERT_TRUE(alloc_image(kFullFrame, camera_info().readout_mode, 0, false, 0));
  set_exposure_filter(kGreenFilter);
  ASSERT_EQ(grab(kFullFrame, false, "green"), err::kNoError);
  EXPECT_EQ(hw().position(), 3);
  EXPECT_STREQ(image_header().filter, "Green");
  // The same with the wheel jammed: the failure, and no exposure.
  hw().options().jammed = true;
  clock_.timed = {{clock_.monotonic_ms() + 23000, pc::key::kEnter}};
  const uint64_t starts = camera_->micro_commands(0);
  set_exposure_filter(kBlueFilter);
  EXPECT_EQ(grab(kFullFrame, false, "blue"), err::kFilterWheelFailure);
  EXPECT_EQ(camera_->micro_commands(0), starts);
  set_exposure_filter(kKeepFilter);
}

}  // namespace
