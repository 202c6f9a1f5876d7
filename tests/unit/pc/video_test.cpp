/*
 * Exercises the emulated display adapter returned by pc::video(). It covers planar writes in
 * graphics-controller write mode 2, combined with the read latches and the bit mask, and plane
 * reads chosen by read map select. It also covers VESA bank windows and mode information, refusal
 * of modes the configured hardware lacks, RGBA rendering through the palette register and DAC, and
 * the graphics state of pc::video_output(). Every test works on that one shared adapter, so SetUp
 * and TearDown both give it a default VideoConfig.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include "pc/graphics.h"

namespace {

using pc::Video;

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::video().configure(pc::VideoConfig{}); }
  void TearDown() override { pc::video().configure(pc::VideoConfig{}); }
};

TEST_F(VideoTest, PlanarWriteModeTwoChangesOnlyMaskedBits) {
  Video& v = pc::video();
  ASSERT_TRUE(v.set_mode(pc::bios_mode::kVga16));
  // Fill byte 0 with colour 5 everywhere, then colour 10 under mask 0x18.
  v.gc_write(pc::gc::kMode, 2);
  v.gc_write(pc::gc::kBitMask, 0xFF);
  v.read(Video::kSegGraphics, 0);
  v.write(Video::kSegGraphics, 0, 5);
  v.gc_write(pc::gc::kBitMask, 0x18);
  // This read reloads the latches from byte 0, now colour 5 throughout; the masked write below
  // then keeps colour 5 in every pixel outside 0x18.
  v.read(Video::kSegGraphics, 0);
  v.write(Video::kSegGraphics, 0, 10);
  // Bit 7 of the mask is pixel 0, so 0x18 (bits 4 and 3) selects pixels 3 and 4 only.
  const int expected[8] = {5, 5, 5, 10, 10, 5, 5, 5};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(v.pixel_colour(x, 0), expected[x]) << x;
  EXPECT_EQ(v.plane(0)[0], 0xE7);  // colour 5 = planes 0 and 2
  EXPECT_EQ(v.plane(1)[0], 0x18);  // colour 10 = planes 1 and 3
}

TEST_F(VideoTest, PlanarWriteWithoutLatchReadUsesStaleLatches) {
  Video& v = pc::video();
  ASSERT_TRUE(v.set_mode(pc::bios_mode::kVga16));
  v.gc_write(pc::gc::kMode, 2);
  v.gc_write(pc::gc::kBitMask, 0xFF);
  v.write(Video::kSegGraphics, 1, 15);  // byte 1 all colour 15
  v.read(Video::kSegGraphics, 0);       // latches now hold byte 0 (colour 0)
  v.gc_write(pc::gc::kBitMask, 0x80);
  v.write(Video::kSegGraphics, 1, 3);
  // Unmasked bits come from the latches, not from the byte written to.
  EXPECT_EQ(v.pixel_colour(8, 0), 3);
  // Mask 0x80 reaches pixel 8 alone, and pixel 9 drops from 15 to 0.
  EXPECT_EQ(v.pixel_colour(9, 0), 0);
}

TEST_F(VideoTest, PlanarReadModeZeroReadsSelectedPlane) {
  Video& v = pc::video();
  ASSERT_TRUE(v.set_mode(pc::bios_mode::kEga16));
  v.gc_write(pc::gc::kMode, 2);
  v.write(Video::kSegGraphics, 7, 6);
  v.gc_write(pc::gc::kReadMapSelect, 1);
  // Colour 6 is binary 0110, so plane 1 gets all ones and plane 0 all zeros, with the bit mask as
  // set_mode leaves it.
  EXPECT_EQ(v.read(Video::kSegGraphics, 7), 0xFF);
  v.gc_write(pc::gc::kReadMapSelect, 0);
  EXPECT_EQ(v.read(Video::kSegGraphics, 7), 0x00);
}

TEST_F(VideoTest, VesaWindowMovesInGranularityUnits) {
  pc::VideoConfig c;
  c.granularity_kb = 4;
  pc::video().configure(c);
  Video& v = pc::video();
  ASSERT_EQ(v.vesa_set_mode(0x101), 0);
  ASSERT_EQ(v.vesa_set_window(16), 0);  // 16 x 4 KB = the second 64 KB bank
  v.write(Video::kSegGraphics, 5, 77);
  EXPECT_EQ(v.linear()[0x10005], 77);
  EXPECT_EQ(v.vesa_window(), 16);
  // 0x10005 is 65541, which at 640 pixels a line is x 261, y 102.
  EXPECT_EQ(v.pixel_colour(0x10005 % 640, 0x10005 / 640), 77);
}

TEST_F(VideoTest, VesaModeInfoReportsSupportGranularityAndLineLength) {
  pc::VideoConfig c;
  c.vesa_modes = {0x101};
  c.granularity_kb = 4;
  pc::video().configure(c);
  uint8_t info[256];
  ASSERT_EQ(pc::video().vesa_mode_info(0x101, info), 0);
  // Byte 0 holds the mode attributes, whose bit 0 marks the mode supported; bytes 4 and 16 to 17
  // carry the window granularity in KB and the bytes per line, as in the VESA mode information
  // block.
  EXPECT_EQ(info[0] & 1, 1);
  EXPECT_EQ(info[4], 4);
  EXPECT_EQ(info[16] | info[17] << 8, 640);
  // A mode missing from vesa_modes still yields a block with the supported bit clear, but setting
  // it returns 1; with vesa off the query itself returns 1.
  ASSERT_EQ(pc::video().vesa_mode_info(0x107, info), 0);
  EXPECT_EQ(info[0] & 1, 0);
  EXPECT_EQ(pc::video().vesa_set_mode(0x107), 1);
  c.vesa = false;
  pc::video().configure(c);
  EXPECT_EQ(pc::video().vesa_mode_info(0x101, info), 1);
}

TEST_F(VideoTest, ModesTheHardwareLacksAreRefused) {
  struct Case {
    pc::AdapterHardware hw;
    int mode;
    bool ok;
  } cases[] = {
      {pc::AdapterHardware::Cga, pc::bios_mode::kCga4, true},  {pc::AdapterHardware::Cga, pc::bios_mode::kEga16, false},
      {pc::AdapterHardware::Ega, pc::bios_mode::kEga16, true}, {pc::AdapterHardware::Ega, pc::bios_mode::kVga16, false},
      {pc::AdapterHardware::Ega, pc::bios_mode::kMcga256, false}, {pc::AdapterHardware::Vga, pc::bios_mode::kMcga256, true},
  };
  for (const auto& c : cases) {
    pc::VideoConfig cfg;
    cfg.hardware = c.hw;
    pc::video().configure(cfg);
    EXPECT_EQ(pc::video().set_mode(c.mode), c.ok) << c.mode;
  }
}

TEST_F(VideoTest, RendererUsesPaletteRegisterThenDac) {
  Video& v = pc::video();
  ASSERT_TRUE(v.set_mode(pc::bios_mode::kVga16));
  pc::graphics::set_color(0);
  v.set_palette_register(3, 3);
  const uint8_t rgb[3] = {63, 0, 32};
  v.dac_write(3, 1, rgb);
  v.gc_write(pc::gc::kMode, 2);
  v.read(Video::kSegGraphics, 0);
  v.write(Video::kSegGraphics, 0, 3);
  std::vector<uint32_t> px;
  v.render_rgba(px);
  ASSERT_EQ(px.size(), 640u * 480u);
  // Read as 0xAARRGGBB: DAC red 63 becomes 0xFF and blue 32 becomes 0x81, that is 8160 / 63 =
  // 129.5 with the fraction dropped.
  EXPECT_EQ(px[0], 0xFFFF0081u);
  // Pixel 8 lies in byte 1, never written, so it shows colour 0 as opaque black.
  EXPECT_EQ(px[8], 0xFF000000u);
}

TEST_F(VideoTest, McgaDefaultPaletteStartsWithTheStandardColours) {
  Video& v = pc::video();
  ASSERT_TRUE(v.set_mode(pc::bios_mode::kMcga256));
  uint8_t rgb[3];
  v.dac_read(15, 1, rgb);
  EXPECT_EQ(rgb[0], 63);
  v.dac_read(1, 1, rgb);
  EXPECT_EQ(rgb[2], 42);
  EXPECT_EQ(rgb[0], 0);
}

TEST_F(VideoTest, TextModeHasNoGraphicsPicture) {
  // The default configuration is expected to leave a text mode, where the output reports no
  // graphics and width 0.
  EXPECT_FALSE(pc::video_output().graphics_active());
  EXPECT_EQ(pc::video_output().width(), 0);
  uint64_t g = pc::video_output().generation();
  pc::video().set_mode(pc::bios_mode::kMcga256);
  EXPECT_TRUE(pc::video_output().graphics_active());
  EXPECT_EQ(pc::video_output().width(), 320);
  EXPECT_NE(pc::video_output().generation(), g);
}

}  // namespace
