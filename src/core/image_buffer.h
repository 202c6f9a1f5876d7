// The image store: four memory blocks of 16-bit pixels, each in conventional
// or extended memory, reached only through whole-row and pixel-run copies; the
// scratch lines; and the flags of the current image.
#pragma once
#include <cstdint>
#include <string>

#include "core/image_header.h"

namespace tarvek {

enum class BlockKind : int16_t { Empty = 0, DimensionsOnly = 1, Conventional = 2, Extended = 4 };

struct MemBlock {
  BlockKind kind = BlockKind::Empty;
  uint16_t* pointer = nullptr;  // storage when Conventional
  uint16_t handle = 0;          // XMS handle when Extended
  int16_t lines = 0;
  int16_t width = 0;
  uint32_t size = 0;            // bytes = lines * width * 2
};

constexpr int kBlockCount = 4;
constexpr int kDarkBlock = 0;     // second image: the kept dark frame
constexpr int kPrimaryBlock = 1;  // primary image
constexpr int kThirdBlock = 2;    // third image of three-image operations
constexpr int kFrameBlock = 3;    // dimensions only: the tracking display's frame size

struct ImageBuffer {
  MemBlock blocks[kBlockCount];
  int16_t current_block = 1;
  int16_t dark_block_lost = 1;
  int16_t light_block = 1;
  int16_t xms_present = 0;
  uint32_t xms_largest_kb = 0;  // 32-bit: extended memory beyond 64 MB is counted in full
  uint32_t xms_total_kb = 0;
};

// The store, and the current image's block.
ImageBuffer& image_buffer();
MemBlock& current_image_block();

// Image state flags and the image's file name.
struct ImageState {
  int16_t image_present = 0;
  int16_t image_untitled = 0;
  int16_t image_modified = 0;
  std::string image_name;
};
ImageState& image_state();

// Conventional memory the rest of the program always keeps free.
constexpr uint32_t kConventionalReserve = 14000;

// Scratch lines: 4 rows of the widest CCD row (2184 pixels).
constexpr int kWidestRow = 2184;
constexpr uint32_t kScratchAreaSize = 4 * kWidestRow * 2;
struct ScratchLines {
  uint16_t* area = nullptr;
  uint32_t area_size = 0;
  int line_width = 0;
  int line_bytes = 0;
  int line_count = 0;
};
ScratchLines& scratch_lines();
int format_scratch(int width);
uint16_t* scratch_pixel(int line, int column);

// Memory blocks. Return codes as documented: 0 success, 1 failure, 2 no storage.
int block_alloc(int block, int lines, int width, bool report);
int block_resize(int block, int lines, int width);
void block_free(int block);
int get_lines(int block, int first_row, int count, uint16_t* destination);
int put_lines(int block, int first_row, int count, const uint16_t* source);
int get_pixels(int block, int row, int first_column, int count, uint16_t* destination);
int put_pixels(int block, int row, int first_column, int count, const uint16_t* source);
// The pixels of rows first_row .. first_row + count - 1 of a block, in place:
// a conventional block directly, an extended block locked by the driver.
// nullptr when the block has no storage or the rows lie outside it. The
// address holds until the block is freed, reallocated or resized.
uint16_t* block_rows_in_place(int block, int first_row, int count);
void set_frame_dims(int lines, int width);

// Image allocation strategies.
struct ImageSize {
  int lines = 0;
  int width = 0;
};
ImageSize image_size_for_readout(int frame_size, int mode, int given_lines = 0);
// The same for a mode of the given geometry: 0 full, 1 half, 2 quarter (plus two
// rows and columns of margin), 3 full width with given_lines rows.
ImageSize frame_size_of(int frame_size, int mode_width, int mode_height, int given_lines);
// The message shown when a block cannot be allocated.
std::string block_alloc_failure_text(int lines, int width);
bool alloc_for_readout(int block, int frame_size, int mode, bool report, int given_lines);
bool alloc_image(int frame_size, int mode, int dark_option, bool separate_dark, int given_lines);
bool alloc_image_pair(int frame_size, int mode, bool separate_dark, int given_lines);
bool alloc_image_trio(int frame_size, int mode, bool separate_dark, bool third_block, int given_lines);
int alloc_image_size(int lines, int width);
int alloc_block0_size(int lines, int width);
void free_image_memory();

// Start-up and status.
bool init_image_memory();
std::string memory_status_line();
// Free conventional memory (the largest block the far heap could give).
uint32_t free_conventional_memory();

// Readout-mode geometry the buffer sizes images from; the camera tables answer
// it. Returns false when the mode does not exist.
bool readout_mode_size(int mode, int& width, int& height);

// Told when block 0 no longer holds the PC's dark frame (the camera module
// keeps the dark frame's record). Set once at start-up.
void set_dark_lost_listener(void (*listener)());

// The image's pixels changed (a download, a load, a flip): whatever was
// measured from them, such as the statistics, is out of date.
void image_data_changed();
// Counts the changes, so that a measurement can tell whether it still holds.
uint32_t image_data_generation();

// The name the information screens give the image ("* New Data *" until it
// has one).
std::string shown_image_name();

}  // namespace tarvek
