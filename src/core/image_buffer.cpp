/*
 * Keeps the image store of four blocks of 16-bit pixels, each held either on the far heap or in
 * extended memory through the pc::memory driver. block_alloc places a block, trying extended
 * memory first. The alloc_image family decides which of blocks 0, 1 and 2 to fill and sets
 * current_block, light_block and dark_block_lost. Whenever block 0 can no longer be counted on for
 * the dark frame, the registered listener is told. Every pixel access goes through block_copy's
 * bounds check. init_image_memory must run first: it allocates the scratch area, and it sets
 * xms_present, which decides whether extended memory is tried at all.
 */
#include "core/image_buffer.h"

#include <cstdio>
#include <cstring>

#include "core/registry.h"
#include "pc/memory.h"

namespace tarvek {

namespace {
// These three globals hold the state shared by every function here. The allocation strategies read
// and rewrite the indexes in g_buffer between calls.
ImageBuffer g_buffer;
ImageState g_state;
ScratchLines g_scratch;

// Kilobytes for the driver, rounded up; 32-bit, as every size of the store.
uint32_t kb_for(uint32_t bytes) { return bytes / 1024 + (bytes % 1024 ? 1 : 0); }

// Empty and DimensionsOnly blocks own no bytes, so block_copy and block_rows_in_place refuse them.
bool has_storage(const MemBlock& b) {
  return b.kind == BlockKind::Conventional || b.kind == BlockKind::Extended;
}

// Every successful allocation or resize of any block, including block 0 or 2, also overwrites the
// shared header's height and width.
void set_block(MemBlock& b, BlockKind kind, int lines, int width, uint32_t size) {
  b.kind = kind;
  b.lines = static_cast<int16_t>(lines);
  b.width = static_cast<int16_t>(width);
  b.size = size;
  image_header().height = static_cast<int16_t>(lines);
  image_header().width = static_cast<int16_t>(width);
}

// Copies bytes between a block and a buffer at a byte offset of the block.
// Extended blocks go through the driver, whose move length is a signed 16-bit
// count: callers hand over at most one row at a time.
int block_copy(int block, uint32_t offset, uint32_t bytes, void* out, const void* in) {
  // Return codes are 2 for a bad index or no storage, 1 for out of range or a driver failure, and
  // 0 for done. For example, a 100 x 200 block is 40000 bytes: offset 39600 with 400 bytes passes,
  // but one byte more fails. The 64-bit sum keeps a large offset from wrapping past the check.
  if (block < 0 || block >= kBlockCount) return 2;
  MemBlock& b = g_buffer.blocks[block];
  if (!has_storage(b)) return 2;
  if (uint64_t(offset) + bytes > b.size) return 1;
  // out chooses the direction: non-null reads the block into out, and null writes in into the
  // block.
  if (b.kind == BlockKind::Conventional) {
    auto* base = reinterpret_cast<uint8_t*>(b.pointer) + offset;
    if (out) std::memmove(out, base, bytes);
    else std::memmove(base, in, bytes);
    return 0;
  }
  // On the block side the driver is given a handle and offset; on the caller's side it is given a
  // plain address.
  pc::XmsMove m;
  m.length = bytes;  // the driver refuses more than a signed 16-bit count
  if (out) {
    m.source_handle = b.handle;
    m.source_offset = offset;
    m.dest_pointer = out;
  } else {
    m.source_pointer = in;
    m.dest_handle = b.handle;
    m.dest_offset = offset;
  }
  return pc::memory().xms_move(m) ? 0 : 1;
}

// Every alloc_image and alloc_image_trio call starts here, so a third image left from an earlier
// operation gives its memory back first.
void free_block2_first() { block_free(kThirdBlock); }

// Whoever keeps the PC's dark frame in block 0 is told when it is lost.
void (*g_dark_lost)() = nullptr;
// Does nothing until set_dark_lost_listener has supplied a listener.
void invalidate() {
  if (g_dark_lost) g_dark_lost();
}

// The quiet form is the first attempt. The loud form is the retry after memory has been freed, so
// only a final failure shows an alert.
bool alloc_quiet(int block, int frame_size, int mode, int given_lines) {
  return alloc_for_readout(block, frame_size, mode, false, given_lines);
}
bool alloc_loud(int block, int frame_size, int mode, int given_lines) {
  return alloc_for_readout(block, frame_size, mode, true, given_lines);
}

// Uses the same sizing as allocation. For example, a 400 x 300 mode at half size gives 150 * 200 *
// 2 = 60000 bytes.
uint32_t bytes_for(int frame_size, int mode, int given_lines) {
  ImageSize s = image_size_for_readout(frame_size, mode, given_lines);
  return static_cast<uint32_t>(s.lines) * static_cast<uint32_t>(s.width) * 2;
}

// Step 2 of the single-image strategy: the image goes to block 1 and any dark
// frame in block 0 is given up if memory is short.
bool alloc_single(int frame_size, int mode, int given_lines) {
  // When dark_block_lost is already 1, the listener is told again. When the first try fails, block
  // 0 is freed to make room and marked lost before the reported retry.
  bool ok = alloc_quiet(kPrimaryBlock, frame_size, mode, given_lines);
  if (g_buffer.dark_block_lost == 1) invalidate();
  if (!ok) {
    invalidate();
    block_free(kDarkBlock);
    g_buffer.dark_block_lost = 1;
    ok = alloc_loud(kPrimaryBlock, frame_size, mode, given_lines);
  }
  // Both indexes point at block 1 whether or not the allocation succeeded.
  g_buffer.current_block = kPrimaryBlock;
  g_buffer.light_block = kPrimaryBlock;
  return ok;
}
}  // namespace

ImageBuffer& image_buffer() { return g_buffer; }
MemBlock& current_image_block() { return g_buffer.blocks[g_buffer.current_block]; }
ImageState& image_state() { return g_state; }
// As a function-local static, the header exists before the first set_block writes into it.
ImageHeader& image_header() {
  static ImageHeader h;
  return h;
}
ScratchLines& scratch_lines() { return g_scratch; }

uint32_t free_conventional_memory() { return pc::memory().far_free_bytes(); }

// line_count is area_size / (width * 2). The scratch area is 4 * 2184 * 2 = 17472 bytes, so width
// 2184 gives 4 lines and width 1000 gives 8. A width of zero or less is treated as 1.
int format_scratch(int width) {
  if (width <= 0) width = 1;
  g_scratch.line_width = width;
  g_scratch.line_bytes = width * 2;
  g_scratch.line_count = static_cast<int>(g_scratch.area_size / static_cast<uint32_t>(g_scratch.line_bytes));
  return g_scratch.line_count;
}

// No bounds check is made: line and column must lie within the line_count and line_width of the
// last format_scratch.
uint16_t* scratch_pixel(int line, int column) {
  auto* base = reinterpret_cast<uint8_t*>(g_scratch.area);
  return reinterpret_cast<uint16_t*>(base + line * g_scratch.line_bytes + column * 2);
}

// A block that already has storage of the same dimensions is kept with its pixels and returns 0.
// Otherwise the block is freed first, so a failed call leaves it Empty. Extended memory is asked
// for in whole kilobytes, rounded up.
int block_alloc(int block, int lines, int width, bool report) {
  MemBlock& b = g_buffer.blocks[block];
  if (has_storage(b) && b.lines == lines && b.width == width) return 0;
  block_free(block);
  uint32_t size = static_cast<uint32_t>(lines) * static_cast<uint32_t>(width) * 2;
  if (g_buffer.xms_present && size > 0) {
    uint16_t h = pc::memory().xms_alloc(kb_for(size));
    if (h != 0) {
      b.handle = h;
      set_block(b, BlockKind::Extended, lines, width, size);
      return 0;
    }
  }
  if (size > 0) {
    void* p = pc::memory().far_alloc(size);
    // A far-heap block is kept only if at least kConventionalReserve bytes remain free after it.
    // Otherwise the block is given back and the call fails.
    if (p && pc::memory().far_free_bytes() >= kConventionalReserve) {
      b.pointer = static_cast<uint16_t*>(p);
      set_block(b, BlockKind::Conventional, lines, width, size);
      return 0;
    }
    if (p) pc::memory().far_free(p);
  }
  // A size of zero, from zero lines or zero width, also ends here with 1.
  if (report) registry().alert(block_alloc_failure_text(lines, width));
  return 1;
}

// The text puts width first, e.g. "the 375 x 241 image" for 241 lines of 375 pixels.
std::string block_alloc_failure_text(int lines, int width) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Unable to allocate an image buffer for the %d x %d image due to insufficient memory.",
                width, lines);
  return buf;
}

// An Empty block returns 2. A DimensionsOnly block returns 0 with its dimensions unchanged. On
// failure the block keeps its old storage and size.
int block_resize(int block, int lines, int width) {
  MemBlock& b = g_buffer.blocks[block];
  if (b.kind == BlockKind::Empty) return 2;
  if (b.kind == BlockKind::DimensionsOnly) return 0;
  uint32_t size = static_cast<uint32_t>(lines) * static_cast<uint32_t>(width) * 2;
  if (b.kind == BlockKind::Conventional) {
    void* p = pc::memory().far_realloc(b.pointer, size);
    if (!p) return 1;
    b.pointer = static_cast<uint16_t*>(p);
  } else {
    if (!pc::memory().xms_realloc(b.handle, kb_for(size))) return 1;
  }
  set_block(b, b.kind, lines, width, size);
  return 0;
}

// Whatever its kind, including Empty, the block ends as a default MemBlock.
void block_free(int block) {
  MemBlock& b = g_buffer.blocks[block];
  if (b.kind == BlockKind::Conventional && b.pointer) pc::memory().far_free(b.pointer);
  if (b.kind == BlockKind::Extended && b.handle) pc::memory().xms_free(b.handle);
  b = MemBlock{};
}

// Row size comes from the block's own width. With width 375, first_row 10 starts at 7500 bytes,
// and count 2 moves 1500 bytes.
int get_lines(int block, int first_row, int count, uint16_t* destination) {
  const MemBlock& b = g_buffer.blocks[block];
  uint32_t row_bytes = static_cast<uint32_t>(b.width) * 2;
  return block_copy(block, static_cast<uint32_t>(first_row) * row_bytes, static_cast<uint32_t>(count) * row_bytes,
                    destination, nullptr);
}

int put_lines(int block, int first_row, int count, const uint16_t* source) {
  const MemBlock& b = g_buffer.blocks[block];
  uint32_t row_bytes = static_cast<uint32_t>(b.width) * 2;
  return block_copy(block, static_cast<uint32_t>(first_row) * row_bytes, static_cast<uint32_t>(count) * row_bytes,
                    nullptr, source);
}

// The offset is (row * width + first_column) * 2. For example, row 2, column 5 of a 375-wide block
// gives 1510.
int get_pixels(int block, int row, int first_column, int count, uint16_t* destination) {
  const MemBlock& b = g_buffer.blocks[block];
  uint32_t offset = (static_cast<uint32_t>(row) * static_cast<uint32_t>(b.width) + static_cast<uint32_t>(first_column)) * 2;
  return block_copy(block, offset, static_cast<uint32_t>(count) * 2, destination, nullptr);
}

int put_pixels(int block, int row, int first_column, int count, const uint16_t* source) {
  const MemBlock& b = g_buffer.blocks[block];
  uint32_t offset = (static_cast<uint32_t>(row) * static_cast<uint32_t>(b.width) + static_cast<uint32_t>(first_column)) * 2;
  return block_copy(block, offset, static_cast<uint32_t>(count) * 2, nullptr, source);
}

// Bounds are checked in 64 bits. An extended block is locked through the driver rather than
// copied.
uint16_t* block_rows_in_place(int block, int first_row, int count) {
  if (block < 0 || block >= kBlockCount) return nullptr;
  const MemBlock& b = g_buffer.blocks[block];
  if (!has_storage(b) || first_row < 0 || count < 0) return nullptr;
  const uint64_t row_bytes = static_cast<uint64_t>(b.width) * 2;
  const uint64_t offset = static_cast<uint64_t>(first_row) * row_bytes;
  if (offset + static_cast<uint64_t>(count) * row_bytes > b.size) return nullptr;
  uint8_t* base = b.kind == BlockKind::Conventional ? reinterpret_cast<uint8_t*>(b.pointer)
                                                    : pc::memory().xms_lock(b.handle);
  return base ? reinterpret_cast<uint16_t*>(base + offset) : nullptr;
}

// Only block 3's kind and dimensions are set: it gets no storage, and unlike set_block it leaves
// the image header alone.
void set_frame_dims(int lines, int width) {
  MemBlock& b = g_buffer.blocks[kFrameBlock];
  b = MemBlock{};
  b.kind = BlockKind::DimensionsOnly;
  b.lines = static_cast<int16_t>(lines);
  b.width = static_cast<int16_t>(width);
}

ImageSize image_size_for_readout(int frame_size, int mode, int given_lines) {
  int width = 0, height = 0;
  readout_mode_size(mode, width, height);
  return frame_size_of(frame_size, width, height, given_lines);
}

// For a 400 x 300 mode, size 1 gives 150 x 200 and size 2 gives 77 lines by 102 pixels (300/4+2 by
// 400/4+2). Size 3 keeps the full width with given_lines rows, and any other value keeps the full
// frame.
ImageSize frame_size_of(int frame_size, int width, int height, int given_lines) {
  ImageSize s{height, width};
  switch (frame_size) {
    case 1:
      s.lines = height / 2;
      s.width = width / 2;
      break;
    case 2:
      s.lines = height / 4 + 2;
      s.width = width / 4 + 2;
      break;
    case 3:
      s.lines = given_lines;
      break;
    default:
      break;
  }
  return s;
}

// image_present is cleared before the attempt, so no image is marked present whatever the outcome.
// block_alloc is always called without its own alert; report controls only the message here.
bool alloc_for_readout(int block, int frame_size, int mode, bool report, int given_lines) {
  ImageSize s = image_size_for_readout(frame_size, mode, given_lines);
  g_state.image_present = 0;
  registry().status_line(memory_status_line());
  if (block_alloc(block, s.lines, s.width, false) == 0) return true;
  if (report)
    registry().alert("There is insufficient memory to hold an image of the selected size.  You might try reducing the image size or reducing the camera resolution.");
  return false;
}

// Without separate_dark the single-block path is used. Option 1 fills block 1 and then block 0,
// option 2 fills block 0 and falls back to block 1, and any other value fills block 1 alone.
bool alloc_image(int frame_size, int mode, int dark_option, bool separate_dark, int given_lines) {
  free_block2_first();
  if (!separate_dark) return alloc_single(frame_size, mode, given_lines);
  switch (dark_option) {
    case 1: {
      block_free(kPrimaryBlock);
      if (g_buffer.dark_block_lost == 1) invalidate();
      g_buffer.dark_block_lost = 0;
      g_buffer.current_block = kPrimaryBlock;
      g_buffer.light_block = kPrimaryBlock;
      MemBlock& dark = g_buffer.blocks[kDarkBlock];
      // An existing block 0 is kept only if it holds at least a full-frame image's bytes
      // (given_lines 0); otherwise it is dropped and the listener told.
      if (has_storage(dark) && dark.size < bytes_for(frame_size, mode, 0)) {
        block_free(kDarkBlock);
        invalidate();
      }
      bool ok = alloc_quiet(kPrimaryBlock, frame_size, mode, 0);
      if (!ok) {
        block_free(kDarkBlock);
        invalidate();
        g_buffer.dark_block_lost = 1;
        ok = alloc_loud(kPrimaryBlock, frame_size, mode, 0);
      }
      if (ok && !has_storage(g_buffer.blocks[kDarkBlock])) {
        // When block 0 cannot be filled, dark_block_lost takes light_block, which is 1 here.
        if (!alloc_quiet(kDarkBlock, frame_size, mode, 0)) g_buffer.dark_block_lost = g_buffer.light_block;
      }
      // So current_block ends as 0 when block 0 is still counted as the dark frame, and as 1 when
      // it was lost.
      g_buffer.current_block = g_buffer.dark_block_lost;
      return ok;
    }
    case 2: {
      // Block 0 becomes current and is reallocated for the new image, so the listener is told even
      // on success.
      g_buffer.current_block = kDarkBlock;
      g_buffer.dark_block_lost = 0;
      bool ok = alloc_quiet(kDarkBlock, frame_size, mode, 0);
      invalidate();
      if (!ok) {
        ok = alloc_loud(kPrimaryBlock, frame_size, mode, given_lines);
        g_buffer.current_block = kPrimaryBlock;
        g_buffer.dark_block_lost = 1;
      }
      return ok;
    }
    default: {
      // Unlike option 1, block 0 is only freed here when the first attempt fails.
      bool ok = alloc_quiet(kPrimaryBlock, frame_size, mode, given_lines);
      g_buffer.current_block = kPrimaryBlock;
      g_buffer.light_block = kPrimaryBlock;
      if (g_buffer.dark_block_lost == 1) invalidate();
      if (!ok) {
        block_free(kDarkBlock);
        invalidate();
        ok = alloc_loud(kPrimaryBlock, frame_size, mode, given_lines);
        g_buffer.dark_block_lost = 1;
      }
      return ok;
    }
  }
}

// When a third block is wanted it is allocated first and loudly; if that fails, nothing else is
// touched. Every later allocation also reports, and a block 0 that cannot be filled makes the
// whole call fail.
bool alloc_image_trio(int frame_size, int mode, bool separate_dark, bool third_block, int given_lines) {
  free_block2_first();
  if (!(separate_dark || third_block)) return alloc_single(frame_size, mode, given_lines);
  if (third_block && !alloc_loud(kThirdBlock, frame_size, mode, given_lines)) return false;
  block_free(kPrimaryBlock);
  if (g_buffer.dark_block_lost == 1) invalidate();
  g_buffer.dark_block_lost = 0;
  g_buffer.current_block = kPrimaryBlock;
  g_buffer.light_block = kPrimaryBlock;
  MemBlock& dark = g_buffer.blocks[kDarkBlock];
  if (has_storage(dark) && dark.size < bytes_for(frame_size, mode, given_lines)) {
    block_free(kDarkBlock);
    invalidate();
  }
  bool ok = alloc_loud(kPrimaryBlock, frame_size, mode, given_lines);
  if (ok && !has_storage(g_buffer.blocks[kDarkBlock])) ok = alloc_loud(kDarkBlock, frame_size, mode, given_lines);
  return ok;
}

bool alloc_image_pair(int frame_size, int mode, bool separate_dark, int given_lines) {
  return alloc_image_trio(frame_size, mode, separate_dark, false, given_lines);
}

// current_block is set before the attempt, so it points at block 1 even when the allocation fails.
int alloc_image_size(int lines, int width) {
  g_buffer.current_block = kPrimaryBlock;
  if (g_buffer.dark_block_lost == 1) invalidate();
  return block_alloc(kPrimaryBlock, lines, width, true);
}

// Block 0 becomes current and is given arbitrary dimensions, with block_alloc's alert on failure.
int alloc_block0_size(int lines, int width) {
  g_buffer.current_block = kDarkBlock;
  if (g_buffer.dark_block_lost == 1) invalidate();
  return block_alloc(kDarkBlock, lines, width, true);
}

void free_image_memory() {
  block_free(kPrimaryBlock);
  block_free(kDarkBlock);
  block_free(kThirdBlock);
}

// The scratch area is allocated only once; later calls keep it and only refresh the XMS figures
// and reset the indexes. dark_block_lost starts at 1, so block 0 is not counted as holding a dark
// frame.
bool init_image_memory() {
  if (!g_scratch.area) {
    void* p = pc::memory().far_alloc(kScratchAreaSize);
    if (!p) return false;
    g_scratch.area = static_cast<uint16_t*>(p);
    g_scratch.area_size = kScratchAreaSize;
  }
  g_buffer.xms_present = pc::memory().xms_present() ? 1 : 0;
  if (g_buffer.xms_present) pc::memory().xms_query(g_buffer.xms_largest_kb, g_buffer.xms_total_kb);
  g_buffer.current_block = kPrimaryBlock;
  g_buffer.dark_block_lost = 1;
  g_buffer.light_block = kPrimaryBlock;
  return true;
}

// DOS memory is shown in kilobytes with one decimal, and XMS as its largest free figure, or 0
// without a driver.
std::string memory_status_line() {
  if (g_buffer.xms_present) pc::memory().xms_query(g_buffer.xms_largest_kb, g_buffer.xms_total_kb);
  char buf[80];
  std::snprintf(buf, sizeof buf, "Free memory = %1.1lfK DOS, %.0lfK XMS",
                static_cast<double>(free_conventional_memory()) / 1024.0,
                static_cast<double>(g_buffer.xms_present ? g_buffer.xms_largest_kb : 0));
  return buf;
}

void set_dark_lost_listener(void (*listener)()) { g_dark_lost = listener; }

namespace {
uint32_t g_data_generation = 0;
}  // namespace

// The counter wraps at 2^32. A measurement saves the value and compares it later for equality.
void image_data_changed() { ++g_data_generation; }
uint32_t image_data_generation() { return g_data_generation; }

// The untitled flag takes precedence over a stored name.
std::string shown_image_name() {
  const ImageState& st = image_state();
  return st.image_untitled || st.image_name.empty() ? "* New Data *" : st.image_name;
}

}  // namespace tarvek
