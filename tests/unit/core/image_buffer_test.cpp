/*
 * Tests the image store: numbered pixel blocks held in extended memory when an XMS driver is
 * present and in conventional memory otherwise, plus the scratch line area and the size helpers.
 * The machine helper rebuilds the fake memory and runs init_image_memory, which comes before any
 * block_alloc. Pixels are 16-bit. They move as whole rows through put_lines and get_lines, as runs
 * through put_pixels and get_pixels, or directly through block_rows_in_place. Transfers return 0
 * on success and 2 for a block without pixels.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/image_buffer.h"
#include "support/fake_machine.h"
#include "ui/unattended.h"

namespace {

using namespace tarvek;

class ImageStore : public testing_support::FakeMachine {
 protected:
  void SetUp() override {
    FakeMachine::SetUp();
    // Clears blocks left by an earlier test. The frame block is freed on its own call, apart from
    // free_image_memory.
    free_image_memory();
    block_free(kFrameBlock);
  }
  void TearDown() override {
    free_image_memory();
    block_free(kFrameBlock);
    FakeMachine::TearDown();
  }
  // A machine with the given conventional memory free and, optionally, XMS.
  void machine(uint32_t conventional, bool xms, uint32_t xms_kb = 65535) {
    free_image_memory();
    pc::memory().configure(conventional, xms, xms_kb);
    ScratchLines& s = scratch_lines();
    s.area = nullptr;  // the old area went with the old memory
    // The scratch area is set up here, before any image. ConventionalFallbackKeepsTheReserve
    // counts kScratchAreaSize as already taken.
    ASSERT_TRUE(init_image_memory());
  }
  static std::vector<uint16_t> ramp(int n, uint16_t start) {
    std::vector<uint16_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
  }
};

TEST_F(ImageStore, LargeImageGoesToExtendedMemoryLeavingConventionalAlone) {
  machine(200000, true);
  uint32_t before = pc::memory().far_free_bytes();
  ASSERT_EQ(block_alloc(kPrimaryBlock, 1472, 2184, false), 0);
  const MemBlock& b = image_buffer().blocks[kPrimaryBlock];
  EXPECT_EQ(b.kind, BlockKind::Extended);
  EXPECT_EQ(b.size, 1472u * 2184u * 2u);
  // An extended block takes nothing from conventional memory.
  EXPECT_EQ(pc::memory().far_free_bytes(), before);
  uint32_t largest = 0, total = 0;
  pc::memory().xms_query(largest, total);
  // Here the division is exact: 6279 × 1024 = 6 429 696.
  EXPECT_EQ(65535u - largest, 6279u);  // ceil(6 429 696 / 1024) kilobytes
  EXPECT_EQ(image_header().height, 1472);
  EXPECT_EQ(image_header().width, 2184);
}

TEST_F(ImageStore, ConventionalFallbackKeepsTheReserve) {
  // Without a driver, an image may only take conventional memory while 14000 bytes stay free.
  const uint32_t image = 100 * 100 * 2;
  struct Case {
    uint32_t spare;  // what would be left after the image
    int result;
  };
  // With 14000 spare bytes the image fits. One byte fewer would break the reserve, so block_alloc
  // returns 1.
  for (Case c : {Case{14000, 0}, Case{13999, 1}}) {
    machine(kScratchAreaSize + image + c.spare, false);
    EXPECT_EQ(block_alloc(kPrimaryBlock, 100, 100, false), c.result) << c.spare;
    if (c.result == 0) {
      EXPECT_EQ(image_buffer().blocks[kPrimaryBlock].kind, BlockKind::Conventional);
      // Only the image was taken, because machine had already allocated the scratch area.
      EXPECT_EQ(pc::memory().far_free_bytes(), c.spare);
    } else {
      EXPECT_EQ(image_buffer().blocks[kPrimaryBlock].kind, BlockKind::Empty);
      EXPECT_EQ(pc::memory().far_free_bytes(), image + c.spare) << "the failed allocation was released";
    }
  }
}

TEST_F(ImageStore, SameSizeAllocationKeepsPixels) {
  machine(400000, true);
  ASSERT_EQ(block_alloc(kPrimaryBlock, 10, 20, false), 0);
  auto row = ramp(20, 1000);
  ASSERT_EQ(put_lines(kPrimaryBlock, 3, 1, row.data()), 0);
  // A second allocation with the same dimensions keeps the block's contents, so row 3 still holds
  // the ramp.
  ASSERT_EQ(block_alloc(kPrimaryBlock, 10, 20, false), 0);
  std::vector<uint16_t> back(20);
  ASSERT_EQ(get_lines(kPrimaryBlock, 3, 1, back.data()), 0);
  EXPECT_EQ(back, row);
}

TEST_F(ImageStore, RowsAndPixelRunsInBothKindsOfMemory) {
  for (bool xms : {true, false}) {
    machine(400000, xms);
    ASSERT_EQ(block_alloc(kDarkBlock, 8, 50, false), 0);
    EXPECT_EQ(image_buffer().blocks[kDarkBlock].kind, xms ? BlockKind::Extended : BlockKind::Conventional);
    for (int r = 0; r < 8; ++r) {
      auto row = ramp(50, static_cast<uint16_t>(r * 100));
      ASSERT_EQ(put_lines(kDarkBlock, r, 1, row.data()), 0);
    }
    std::vector<uint16_t> px(5);
    // Row 6 was written as 600 + column, so columns 10 to 14 read 610 to 614.
    ASSERT_EQ(get_pixels(kDarkBlock, 6, 10, 5, px.data()), 0);
    EXPECT_EQ(px, (std::vector<uint16_t>{610, 611, 612, 613, 614}));
    const std::vector<uint16_t> patch{1, 2, 3};
    ASSERT_EQ(put_pixels(kDarkBlock, 2, 47, 3, patch.data()), 0);
    std::vector<uint16_t> rows(100);
    ASSERT_EQ(get_lines(kDarkBlock, 2, 2, rows.data()), 0);
    // Two rows of 50 are read into one buffer. Index 46 is row 2, column 46 (200 + 46), indices 47
    // to 49 are the patch, and index 50 starts row 3 at 300.
    EXPECT_EQ(rows[46], 246);
    EXPECT_EQ(rows[47], 1);
    EXPECT_EQ(rows[49], 3);
    EXPECT_EQ(rows[50], 300);
  }
}

TEST_F(ImageStore, EmptyAndDimensionOnlyBlocksMoveNothing) {
  std::vector<uint16_t> buf(16);
  // Result 2 marks a block without pixels: the third block was never allocated, and set_frame_dims
  // gives the frame block dimensions only.
  EXPECT_EQ(get_lines(kThirdBlock, 0, 1, buf.data()), 2);
  set_frame_dims(120, 160);
  EXPECT_EQ(image_buffer().blocks[kFrameBlock].kind, BlockKind::DimensionsOnly);
  EXPECT_EQ(get_lines(kFrameBlock, 0, 1, buf.data()), 2);
  EXPECT_EQ(put_pixels(kFrameBlock, 0, 0, 4, buf.data()), 2);
  // Resizing a dimensions-only block reports success but leaves its 120 lines.
  EXPECT_EQ(block_resize(kFrameBlock, 10, 10), 0);
  EXPECT_EQ(image_buffer().blocks[kFrameBlock].lines, 120);
  EXPECT_EQ(block_resize(kThirdBlock, 10, 10), 2);
}

TEST_F(ImageStore, ExtendedMoveCarriesAtMost32767Bytes) {
  machine(400000, true);
  // One row of 16384 pixels is 32768 bytes: one move too many for the driver.
  ASSERT_EQ(block_alloc(kPrimaryBlock, 2, 16384, false), 0);
  std::vector<uint16_t> row(16384, 7);
  // A one-row move of 32768 bytes is refused. 16383 pixels (32766 bytes) go through, both as a
  // pixel run and as a whole row of a block 16383 wide.
  EXPECT_NE(put_lines(kPrimaryBlock, 0, 1, row.data()), 0);
  EXPECT_EQ(put_pixels(kPrimaryBlock, 0, 0, 16383, row.data()), 0);
  ASSERT_EQ(block_alloc(kDarkBlock, 2, 16383, false), 0);
  EXPECT_EQ(put_lines(kDarkBlock, 1, 1, row.data()), 0);
}

TEST_F(ImageStore, ResizeKeepsThePixelsItStillHolds) {
  for (bool xms : {true, false}) {
    machine(400000, xms);
    ASSERT_EQ(block_alloc(kPrimaryBlock, 4, 10, false), 0);
    for (int r = 0; r < 4; ++r) {
      auto row = ramp(10, static_cast<uint16_t>(r * 10));
      put_lines(kPrimaryBlock, r, 1, row.data());
    }
    // Growing from 4 to 8 rows keeps rows 0 to 3 and updates image_header. Shrinking to 2 keeps
    // the first two rows.
    ASSERT_EQ(block_resize(kPrimaryBlock, 8, 10), 0);
    EXPECT_EQ(image_header().height, 8);
    std::vector<uint16_t> all(40);
    ASSERT_EQ(get_lines(kPrimaryBlock, 0, 4, all.data()), 0);
    EXPECT_EQ(all, ramp(40, 0));
    ASSERT_EQ(block_resize(kPrimaryBlock, 2, 10), 0);
    std::vector<uint16_t> two(20);
    ASSERT_EQ(get_lines(kPrimaryBlock, 0, 2, two.data()), 0);
    EXPECT_EQ(two, ramp(20, 0));
  }
}

TEST_F(ImageStore, FailedResizeKeepsTheOldBlock) {
  machine(kScratchAreaSize + 20000, false);
  ASSERT_EQ(block_alloc(kPrimaryBlock, 2, 1000, false), 0);
  // 100 × 1000 × 2 = 200 000 bytes do not fit the 20 000 spare bytes. The result is 1, and the
  // block and header still describe 2 rows.
  EXPECT_EQ(block_resize(kPrimaryBlock, 100, 1000), 1);
  EXPECT_EQ(image_buffer().blocks[kPrimaryBlock].lines, 2);
  EXPECT_EQ(image_header().height, 2);
}

TEST_F(ImageStore, ScratchLinesFitFourWidestRows) {
  machine(100000, false);
  struct Case {
    int width, lines;
  };
  // The cases agree with lines = 17 472 / (2 × width) rounded down, 17 472 being four rows of
  // 2184. Width 765 gives 11.4, so 11, and width 100 gives 87.36, so 87.
  for (Case c : {Case{2184, 4}, Case{765, 11}, Case{8736, 1}, Case{100, 87}}) {
    EXPECT_EQ(format_scratch(c.width), c.lines) << c.width;
    EXPECT_EQ(scratch_lines().line_bytes, c.width * 2);
  }
  format_scratch(100);
  auto* base = reinterpret_cast<uint8_t*>(scratch_lines().area);
  // Row 2 starts 2 × 200 bytes in, and pixel 3 is 6 bytes into that row.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(scratch_pixel(2, 3)), base + 2 * 200 + 6);
}

// 8192 x 6000 pixels are 98 304 000 bytes, 96 000 KB: more than a 16-bit count
// of kilobytes holds. The driver is asked for all of it, every row can be
// reached, and a resize counts in full too.
TEST_F(ImageStore, ImagesOver64MegabytesGetTheirWholeSize) {
  machine(200000, true, 200000);
  ASSERT_EQ(block_alloc(kPrimaryBlock, 6000, 8192, false), 0);
  const MemBlock& b = image_buffer().blocks[kPrimaryBlock];
  EXPECT_EQ(b.kind, BlockKind::Extended);
  EXPECT_EQ(b.size, 98304000u);
  uint32_t largest = 0, total = 0;
  pc::memory().xms_query(largest, total);
  // 96 000 KB were taken from the driver's 200 000 KB.
  EXPECT_EQ(largest, 200000u - 96000u);
  auto row = ramp(8192, 3);
  ASSERT_EQ(put_pixels(kPrimaryBlock, 5999, 0, 8192, row.data()), 0);
  std::vector<uint16_t> back(8192);
  ASSERT_EQ(get_pixels(kPrimaryBlock, 5999, 0, 8192, back.data()), 0);
  EXPECT_EQ(back, row);
  ASSERT_EQ(block_resize(kPrimaryBlock, 7000, 8192), 0);
  pc::memory().xms_query(largest, total);
  // 7000 × 8192 × 2 = 114 688 000 bytes, or 112 000 KB, so the resize charged the full new size.
  EXPECT_EQ(largest, 200000u - 112000u);
  ASSERT_EQ(get_pixels(kPrimaryBlock, 5999, 0, 8192, back.data()), 0);
  EXPECT_EQ(back, row) << "the resize kept the pixels";
  EXPECT_EQ(put_pixels(kPrimaryBlock, 6999, 0, 8192, row.data()), 0);
  // 88 000K is the 200 000 less the 112 000 now in use.
  EXPECT_NE(memory_status_line().find(", 88000K XMS"), std::string::npos) << memory_status_line();
}

TEST_F(ImageStore, ImageBeyondAllMemoryIsRefusedWithTheAlert) {
  machine(200000, true, 65535);
  const bool was_unattended = unattended();
  set_unattended(true);  // the alert answers itself
  note_alert_text("");
  // 96 000 KB is more than the driver's 65 535 KB and more than the conventional memory, so
  // block_alloc returns 1 and the block stays empty.
  EXPECT_EQ(block_alloc(kPrimaryBlock, 6000, 8192, true), 1);
  EXPECT_EQ(image_buffer().blocks[kPrimaryBlock].kind, BlockKind::Empty);
  EXPECT_EQ(last_alert_text(), "Unable to allocate an image buffer for the 8192 x 6000 image due to insufficient memory.");
  uint32_t largest = 0, total = 0;
  pc::memory().xms_query(largest, total);
  EXPECT_EQ(largest, 65535u) << "nothing was taken";
  // The allocation of a file load reports it the same way.
  note_alert_text("");
  // alloc_image_size takes lines first, like block_alloc, while the alert names the width first.
  EXPECT_EQ(alloc_image_size(6000, 8192), 1);
  EXPECT_EQ(last_alert_text(), "Unable to allocate an image buffer for the 8192 x 6000 image due to insufficient memory.");
  set_unattended(was_unattended);
}

TEST_F(ImageStore, RowsInPlaceAreTheBlocksOwnPixels) {
  for (bool xms : {true, false}) {
    machine(400000, xms);
    ASSERT_EQ(block_alloc(kPrimaryBlock, 6, 30, false), 0);
    // The pointer starts at row 2, so rows + 30 is row 3.
    uint16_t* rows = block_rows_in_place(kPrimaryBlock, 2, 3);
    ASSERT_NE(rows, nullptr) << xms;
    auto row = ramp(30, 500);
    ASSERT_EQ(put_lines(kPrimaryBlock, 3, 1, row.data()), 0);
    // The pointer and the transfer functions see the same pixels in both kinds of memory.
    EXPECT_TRUE(std::equal(row.begin(), row.end(), rows + 30)) << xms;
    rows[2 * 30 + 5] = 4242;  // row 4, pixel 5
    std::vector<uint16_t> px(1);
    ASSERT_EQ(get_pixels(kPrimaryBlock, 4, 5, 1, px.data()), 0);
    EXPECT_EQ(px[0], 4242) << xms;
    EXPECT_NE(block_rows_in_place(kPrimaryBlock, 0, 6), nullptr);
    // Rows 4 to 6 would run past row 5, the last of the block's 6 rows.
    EXPECT_EQ(block_rows_in_place(kPrimaryBlock, 4, 3), nullptr) << "past the last row";
    EXPECT_EQ(block_rows_in_place(kPrimaryBlock, -1, 1), nullptr);
  }
  EXPECT_EQ(block_rows_in_place(kThirdBlock, 0, 1), nullptr);
  set_frame_dims(10, 10);
  EXPECT_EQ(block_rows_in_place(kFrameBlock, 0, 1), nullptr);
}

TEST_F(ImageStore, MemoryStatusLine) {
  machine(600000, true, 8000);
  // The DOS figure is the free conventional memory in kilobytes to one decimal. The XMS figure is
  // the driver's free kilobytes, and 0 with no driver.
  EXPECT_EQ(memory_status_line(), "Free memory = 568.9K DOS, 8000K XMS");
  machine(600000, false);
  EXPECT_EQ(memory_status_line(), "Free memory = 568.9K DOS, 0K XMS");
}

}  // namespace

namespace {

TEST(ImageSizes, FrameSizesOfAReadoutMode) {
  struct Case {
    int frame_size, given, lines, width;
  };
  // Mode 0 is the full 765 × 510 frame. Mode 1 halves both sides, rounding down (382). Mode 2 is a
  // quarter plus 2 each way. Mode 3 keeps the full width with the given line count.
  const Case cases[] = {
      {0, 0, 510, 765},
      {1, 0, 255, 382},
      {2, 0, 129, 193},  // (510 / 4) + 2 rows of (765 / 4) + 2 pixels
      {3, 40, 40, 765},
  };
  for (const auto& c : cases) {
    tarvek::ImageSize s = tarvek::frame_size_of(c.frame_size, 765, 510, c.given);
    EXPECT_EQ(s.lines, c.lines) << c.frame_size;
    EXPECT_EQ(s.width, c.width) << c.frame_size;
  }
}

TEST(ImageSizes, FailureMessageNamesWidthFirst) {
  // The arguments are lines then width, while the text names the width first.
  EXPECT_EQ(tarvek::block_alloc_failure_text(512, 765),
            "Unable to allocate an image buffer for the 765 x 512 image due to insufficient memory.");
}

}  // namespace
