// The simulated parallel camera from the cable's side: charge moves only
// with the right clock sequence, and the converter's nibbles come back on
// the status lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/parallel_camera.h"

namespace {

class ParallelCameraSim : public ::testing::Test {
 protected:
  void make(const char* model) {
    sim::ParallelCameraOptions o;
    o.model = model;
    camera_ = std::make_unique<sim::ParallelCamera>(o, [] { return uint64_t{0}; });
    strobe(6, 1);
  }
  // Register write as the interface latches it: value up, strobe up, down.
  void strobe(int reg, int value) {
    const uint8_t v = static_cast<uint8_t>(reg << 4 | value);
    camera_->write_data(v);
    camera_->write_data(v | 0x80);
    camera_->write_data(v);
  }
  void vertical(std::initializer_list<int> seq, int times) {
    for (int t = 0; t < times; ++t)
      for (int v : seq) strobe(1, v);
  }
  void clocks(int n) {
    for (int i = 0; i < n; ++i) {
      strobe(3, 8);
      strobe(3, 0);
    }
  }
  // One bright pixel at image column 3 of row 0 on an otherwise dark chip.
  void one_star() {
    const auto& g = camera_->imaging_ccd().geometry();
    std::vector<uint16_t> frame(static_cast<size_t>(g.width) * g.height, static_cast<uint16_t>(camera_->bias(0)));
    frame[3] = static_cast<uint16_t>(camera_->bias(0) + 5000);
    camera_->imaging_ccd().add_image(frame);
  }
  std::unique_ptr<sim::ParallelCamera> camera_;
};

TEST_F(ParallelCameraSim, RightPhaseOrderBringsTheRowOutAfterTheConverterPipeline) {
  make("QM-4");  // 5 rows above the image, 15 cells before it
  one_star();
  vertical({8, 9, 10, 9, 8, 0}, 6);
  strobe(0, 0);
  clocks(20);
  EXPECT_LT(camera_->imaging_ccd().conversion(), camera_->bias(0) + 200);
  clocks(1);  // cell 18 left the register two clocks ago
  EXPECT_GT(camera_->imaging_ccd().conversion(), camera_->bias(0) + 4500);
  clocks(1);
  EXPECT_LT(camera_->imaging_ccd().conversion(), camera_->bias(0) + 200);
}

TEST_F(ParallelCameraSim, WrongPhaseOrderPushesChargeAway) {
  make("QM-4");
  one_star();
  vertical({8, 10, 9, 10, 8, 0}, 6);  // the QM-7's wiring on a QM-4
  strobe(0, 0);
  uint32_t peak = 0;
  for (int i = 0; i < 40; ++i) {
    clocks(1);
    peak = std::max(peak, camera_->imaging_ccd().conversion());
  }
  EXPECT_LT(peak, camera_->bias(0) + 200);
  EXPECT_EQ(camera_->imaging_ccd().image_charge(3, 0), 0.0);  // pushed off the image's row 0
}

TEST_F(ParallelCameraSim, TheQm7IsWiredTheOtherWayRound) {
  make("QM-7");  // 34 rows above the image, 46 cells before it
  one_star();
  vertical({8, 10, 9, 10, 8, 0}, 35);
  strobe(0, 0);
  clocks(46 + 3 + 3);  // cell 49 out with clock 50, converted by clock 52
  EXPECT_GT(camera_->imaging_ccd().conversion(), camera_->bias(0) + 4500);
}

TEST_F(ParallelCameraSim, ConverterNibblesOnTheStatusLines) {
  make("QM-4");
  one_star();
  vertical({8, 9, 10, 9, 8, 0}, 6);
  clocks(21);
  uint32_t value = 0;
  for (int nibble = 0; nibble < 4; ++nibble) {
    camera_->write_data(static_cast<uint8_t>(nibble << 4));
    uint8_t s = camera_->read_status();
    while (s & 0x80) s = camera_->read_status();  // conversion still running
    value |= static_cast<uint32_t>((s >> 3) & 0x0F) << (4 * nibble);
  }
  EXPECT_EQ(value, camera_->imaging_ccd().conversion());
}

TEST_F(ParallelCameraSim, HorizontalBinningSumsCells) {
  make("QM-4");
  const auto& g = camera_->imaging_ccd().geometry();
  std::vector<uint16_t> frame(static_cast<size_t>(g.width) * g.height, static_cast<uint16_t>(camera_->bias(0)));
  frame[0] = frame[1] = static_cast<uint16_t>(camera_->bias(0) + 1000);
  camera_->imaging_ccd().add_image(frame);
  vertical({8, 9, 10, 9, 8, 0}, 6);
  strobe(0, 0);
  clocks(15);  // the leading cells
  strobe(0, 4);  // binning 2
  clocks(3);
  EXPECT_GT(camera_->imaging_ccd().conversion(), camera_->bias(0) + 1900);
}

TEST_F(ParallelCameraSim, ADisabledInterfaceFloats) {
  sim::ParallelCameraOptions o;
  sim::ParallelCamera camera(o, [] { return uint64_t{0}; });
  EXPECT_EQ(camera.read_status(), 0x7F);
  EXPECT_TRUE(sim::is_parallel_model("qm-7"));
  EXPECT_FALSE(sim::is_parallel_model("QM-3"));
}

}  // namespace
