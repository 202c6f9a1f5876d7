/*
 * Simulates a far heap and an XMS driver on top of the host allocator. Far blocks map each host
 * pointer to its requested size, and conventional_used_ sums these sizes against a configured byte
 * capacity. XMS blocks map each handle to host bytes and a size, and xms_used_kb_ sums kilobytes
 * against a kilobyte capacity. A failing driver call stores a driver error code in xms_error_, and
 * several successful calls reset it to 0. configure and the destructor both free every host block
 * still recorded.
 */
#include "pc/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
constexpr uint8_t kXmsInvalidHandle = 0xA2;
constexpr uint8_t kXmsInvalidLength = 0xA7;
constexpr uint8_t kXmsOutOfMemory = 0xA0;
constexpr uint8_t kXmsOutOfHandles = 0xA1;
constexpr uint8_t kXmsInvalidOffset = 0xA8;
// Rounds up to whole kilobytes: 1 byte gives 1, 1024 gives 1, and 1025 gives 2. XMS block sizes
// are always multiples of 1024, so this is exact for them.
uint32_t kb_of(size_t bytes) { return static_cast<uint32_t>((bytes + 1023) / 1024); }
}  // namespace

Memory& memory() {
  static Memory m;
  return m;
}

Memory::Memory() = default;

Memory::~Memory() {
  for (auto& [p, size] : far_blocks_) std::free(p);
  for (auto& [h, b] : xms_blocks_) std::free(b.bytes);
}

void Memory::configure(uint32_t conventional_free, bool xms_present, uint32_t xms_kb) {
  // Frees every host block before the counters are reset, so no earlier allocation survives a
  // reconfiguration.
  for (auto& [p, size] : far_blocks_) std::free(p);
  far_blocks_.clear();
  for (auto& [h, b] : xms_blocks_) std::free(b.bytes);
  xms_blocks_.clear();
  conventional_capacity_ = conventional_free;
  conventional_used_ = 0;
  xms_present_ = xms_present;
  xms_capacity_kb_ = xms_kb;
  xms_used_kb_ = 0;
  next_handle_ = 1;
  xms_error_ = 0;
}

void* Memory::far_alloc(uint32_t bytes) {
  // Zero-byte requests and requests above the remaining capacity are refused before the host is
  // asked. The capacity counts the bytes requested, not any overhead of the host allocator.
  if (bytes == 0 || bytes > far_free_bytes()) return nullptr;
  void* p = std::malloc(bytes);
  if (!p) return nullptr;
  far_blocks_[p] = bytes;
  conventional_used_ += bytes;
  return p;
}

void Memory::far_free(void* p) {
  auto it = far_blocks_.find(p);
  // An unknown pointer, nullptr included, is ignored and the counters stay as they were.
  if (it == far_blocks_.end()) return;
  conventional_used_ -= it->second;
  far_blocks_.erase(it);
  std::free(p);
}

void* Memory::far_realloc(void* p, uint32_t bytes) {
  if (!p) return far_alloc(bytes);
  auto it = far_blocks_.find(p);
  // An unknown pointer or a size of 0 returns nullptr and leaves the existing block and its
  // accounting untouched.
  if (it == far_blocks_.end() || bytes == 0) return nullptr;
  uint32_t old = it->second;
  // Only growth is checked. With capacity 1000 and 900 bytes used, growing a 100-byte block to 250
  // needs 150 more, which exceeds the 100 free, so the call is refused.
  if (bytes > old && bytes - old > far_free_bytes()) return nullptr;
  void* q = std::realloc(p, bytes);
  if (!q) return nullptr;
  // realloc may move the block, so the map entry is re-keyed under the new pointer.
  far_blocks_.erase(it);
  far_blocks_[q] = bytes;
  conventional_used_ = conventional_used_ - old + bytes;
  return q;
}

uint32_t Memory::far_free_bytes() const {
  // Saturates at 0 when usage has reached or passed the capacity, for example after configure
  // lowers the limit.
  return conventional_used_ >= conventional_capacity_ ? 0 : conventional_capacity_ - conventional_used_;
}

bool Memory::xms_query(uint32_t& largest_kb, uint32_t& total_kb) const {
  if (!xms_present_) return false;
  uint64_t free_kb = xms_capacity_kb_ > xms_used_kb_ ? xms_capacity_kb_ - xms_used_kb_ : 0;
  largest_kb = static_cast<uint32_t>(free_kb);
  // The free amount is reported as both the largest block and the total.
  total_kb = largest_kb;
  return true;
}

uint16_t Memory::xms_alloc(uint32_t kb) {
  if (!xms_present_) return 0;
  // xms_used_kb_ is 64-bit, so this sum cannot wrap even for requests close to the 4 GB default.
  if (xms_used_kb_ + kb > xms_capacity_kb_) {
    xms_error_ = kXmsOutOfMemory;
    return 0;
  }
  // Handles count up from 1 in 16 bits and are never reused. Once 65535 has been handed out, the
  // counter wraps to 0, which is the failure value, and from then on every allocation is refused.
  if (next_handle_ == 0) {
    xms_error_ = kXmsOutOfHandles;
    return 0;
  }
  XmsBlock b;
  b.size = size_t(kb) * 1024;
  // A zero-kilobyte block gets a handle but has no bytes.
  if (b.size) {
    b.bytes = static_cast<uint8_t*>(std::calloc(b.size, 1));
    if (!b.bytes) {  // the host has not got it
      xms_error_ = kXmsOutOfMemory;
      return 0;
    }
  }
  // The handle is taken only after the host memory is obtained, so a failed calloc uses up no
  // handle.
  uint16_t h = next_handle_++;
  xms_blocks_[h] = b;
  xms_used_kb_ += kb;
  xms_error_ = 0;
  return h;
}

bool Memory::xms_free(uint16_t handle) {
  auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) {
    xms_error_ = kXmsInvalidHandle;
    return false;
  }
  // The block's kilobytes return to the pool, and its handle number is not handed out again.
  xms_used_kb_ -= kb_of(it->second.size);
  std::free(it->second.bytes);
  xms_blocks_.erase(it);
  return true;
}

bool Memory::xms_realloc(uint16_t handle, uint32_t kb) {
  auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) {
    xms_error_ = kXmsInvalidHandle;
    return false;
  }
  XmsBlock& b = it->second;
  uint32_t old_kb = kb_of(b.size);
  // As in far_realloc, only growth is checked against the capacity.
  if (kb > old_kb && xms_used_kb_ + (kb - old_kb) > xms_capacity_kb_) {
    xms_error_ = kXmsOutOfMemory;
    return false;
  }
  size_t size = size_t(kb) * 1024;
  if (size != b.size) {
    // A new size of 0 frees the bytes and leaves the pointer null. If realloc fails, the old bytes
    // stay valid and nothing is counted.
    uint8_t* bytes = size ? static_cast<uint8_t*>(std::realloc(b.bytes, size)) : nullptr;
    if (size && !bytes) {
      xms_error_ = kXmsOutOfMemory;
      return false;
    }
    if (!size) std::free(b.bytes);
    // The grown tail is zero-filled so that the block reads as a freshly calloc'ed one would.
    if (size > b.size) std::memset(bytes + b.size, 0, size - b.size);
    b.bytes = bytes;
    b.size = size;
  }
  xms_used_kb_ = xms_used_kb_ - old_kb + kb;
  return true;
}

uint8_t* Memory::xms_lock(uint16_t handle) {
  auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) {
    xms_error_ = kXmsInvalidHandle;
    return nullptr;
  }
  xms_error_ = 0;
  // Hands out the host bytes as they are; no lock count is kept.
  return it->second.bytes;
}

uint8_t* Memory::xms_address(uint16_t handle, uint32_t offset, uint32_t length) {
  auto it = xms_blocks_.find(handle);
  if (it == xms_blocks_.end()) {
    xms_error_ = kXmsInvalidHandle;
    return nullptr;
  }
  // The 64-bit sum keeps an offset such as 0xFFFFFFFF plus a length of 2 from wrapping past the
  // check.
  if (uint64_t(offset) + length > it->second.size) {
    xms_error_ = kXmsInvalidOffset;
    return nullptr;
  }
  return it->second.bytes + offset;
}

bool Memory::xms_move(const XmsMove& m) {
  if (!xms_present_) return false;
  // Odd lengths and lengths above kMaxMove are refused with 0xA7. Since 32767 is odd, 32766 is the
  // longest move accepted.
  if (m.length > kMaxMove || (m.length & 1) != 0) {
    xms_error_ = kXmsInvalidLength;
    return false;
  }
  // A handle of 0 selects the raw pointer, which is checked only for null.
  const uint8_t* src = m.source_handle == 0 ? static_cast<const uint8_t*>(m.source_pointer)
                                            : xms_address(m.source_handle, m.source_offset, m.length);
  uint8_t* dst = m.dest_handle == 0 ? static_cast<uint8_t*>(m.dest_pointer)
                                    : xms_address(m.dest_handle, m.dest_offset, m.length);
  // xms_address has already stored the error for a bad handle or range; a null raw pointer fails
  // with xms_error_ unchanged.
  if (!src || !dst) return false;
  // memmove copies overlapping ranges within one block correctly.
  std::memmove(dst, src, m.length);
  xms_error_ = 0;
  return true;
}

}  // namespace pc
