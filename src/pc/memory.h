// The PC's memory as the program sees it: conventional memory, a far heap with
// a fixed amount free, and an extended-memory (XMS) driver with handles, moves
// and reallocation. Capacities are settings of the machine so that shortages
// can be produced on purpose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

namespace pc {

// One driver move. A handle of 0 means the offset side is a conventional pointer.
struct XmsMove {
  uint32_t length = 0;
  uint16_t source_handle = 0;
  uint32_t source_offset = 0;
  const void* source_pointer = nullptr;
  uint16_t dest_handle = 0;
  uint32_t dest_offset = 0;
  void* dest_pointer = nullptr;
};

class Memory {
 public:
  static constexpr uint32_t kDefaultConventionalFree = 560 * 1024;
  // Extended memory of the host machine: 4 GB less 1 KB, the most a driver
  // with 32-bit sizes (XMS 3.0) can report, so that any image the 16-bit
  // dimensions of the format allow can be held.
  static constexpr uint32_t kDefaultXmsKb = 0xFFFFFFFFu / 1024;
  // The driver refuses moves longer than a signed 16-bit count.
  static constexpr uint32_t kMaxMove = 32767;

  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  // Resets the machine's memory: every allocation is forgotten.
  void configure(uint32_t conventional_free, bool xms_present, uint32_t xms_kb);

  // Conventional far heap. far_free_bytes is the largest block that could be had.
  void* far_alloc(uint32_t bytes);
  void far_free(void* p);
  void* far_realloc(void* p, uint32_t bytes);
  uint32_t far_free_bytes() const;

  // The XMS driver. Sizes are 32-bit kilobyte counts, as the driver's
  // functions for any extended memory (88h, 89h, 8Fh) take them.
  bool xms_present() const { return xms_present_; }
  bool xms_query(uint32_t& largest_kb, uint32_t& total_kb) const;
  uint16_t xms_alloc(uint32_t kb);  // 0 on failure
  bool xms_free(uint16_t handle);
  bool xms_move(const XmsMove& m);
  bool xms_realloc(uint16_t handle, uint32_t kb);
  // Locks a block in place (function 0Ch): its bytes as the program may read
  // and write them directly, or nullptr for an unknown handle. The address
  // holds until the block is freed or reallocated.
  uint8_t* xms_lock(uint16_t handle);
  // Last driver error code (0xA7 invalid length, 0xA0 all memory in use, ...).
  uint8_t xms_error() const { return xms_error_; }

 private:
  uint8_t* xms_address(uint16_t handle, uint32_t offset, uint32_t length);
  uint32_t conventional_capacity_ = kDefaultConventionalFree;
  uint32_t conventional_used_ = 0;
  std::map<void*, uint32_t> far_blocks_;
  bool xms_present_ = true;
  uint64_t xms_capacity_kb_ = kDefaultXmsKb;
  uint64_t xms_used_kb_ = 0;
  uint16_t next_handle_ = 1;
  struct XmsBlock {
    uint8_t* bytes = nullptr;  // calloc'ed, so a host that cannot give it fails the allocation
    size_t size = 0;
  };
  std::map<uint16_t, XmsBlock> xms_blocks_;
  uint8_t xms_error_ = 0;
};

Memory& memory();

}  // namespace pc
