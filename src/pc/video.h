// The video adapter of the virtual PC: a VGA with an optional VESA BIOS, seen
// by the program the way a real one is seen, through its memory windows and
// registers.
//
//   B800h  CGA modes 04h/06h: even scan lines at offset 0, odd at 2000h,
//          80 bytes a line (4 pixels a byte in mode 04h, 8 in mode 06h).
//   A000h  EGA/VGA planar modes 10h/12h: four 64 KB planes behind the graphics
//          controller (write modes 0-2, data rotate/function, bit mask,
//          set/reset, read map, latches) and the sequencer map mask.
//          MCGA mode 13h: one byte a pixel, 320 bytes a line.
//          VESA 256-colour modes: a 64 KB window onto the linear frame memory,
//          moved in granularity units through the window function.
//
// Palettes: the attribute controller's 16 palette registers map a planar
// colour to a DAC entry; the DAC holds 256 entries of 6-bit red, green, blue.
// A mode set reloads the BIOS defaults, as the BIOS does.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/video_output.h"

namespace pc {

// BIOS mode numbers the machine accepts (INT 10h, AH = 00h).
namespace bios_mode {
constexpr int kText = 0x03;
constexpr int kCga4 = 0x04;    // 320 x 200, 4 colours
constexpr int kCga2 = 0x06;    // 640 x 200, 2 colours
constexpr int kEga16 = 0x10;   // 640 x 350, 16 colours
constexpr int kVga16 = 0x12;   // 640 x 480, 16 colours
constexpr int kMcga256 = 0x13; // 320 x 200, 256 colours
}  // namespace bios_mode

enum class VideoKind { Text, Cga4, Cga2, Planar, Linear256, Vesa256 };

// What kind of adapter the virtual PC carries (tests build older machines).
enum class AdapterHardware { Cga, Ega, Vga };

struct VideoConfig {
  AdapterHardware hardware = AdapterHardware::Vga;
  bool vesa = true;
  // VESA 256-colour modes the BIOS reports as supported.
  std::vector<uint16_t> vesa_modes = {0x100, 0x101, 0x103, 0x105, 0x107};
  int granularity_kb = 64;  // window granularity: 64, or 4 on many older boards
};

struct VesaModeSize {
  uint16_t mode;
  int width;
  int height;
};
// The VESA 256-colour modes this machine knows how to show.
constexpr VesaModeSize kVesaModes[] = {
    {0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}, {0x107, 1280, 1024}};

// Graphics controller register indexes (port 3CEh).
namespace gc {
constexpr uint8_t kSetReset = 0;
constexpr uint8_t kEnableSetReset = 1;
constexpr uint8_t kColorCompare = 2;
constexpr uint8_t kDataRotate = 3;  // bits 0-2 rotate count, bits 3-4 function: 0 replace, 1 AND, 2 OR, 3 XOR
constexpr uint8_t kReadMapSelect = 4;
constexpr uint8_t kMode = 5;        // bits 0-1 write mode, bit 3 read mode
constexpr uint8_t kMisc = 6;
constexpr uint8_t kColorDontCare = 7;
constexpr uint8_t kBitMask = 8;
}  // namespace gc
// Sequencer register index of the plane write enable (port 3C4h).
constexpr uint8_t kSeqMapMask = 2;

class Video : public VideoOutput {
 public:
  static constexpr uint16_t kSegCga = 0xB800;
  static constexpr uint16_t kSegGraphics = 0xA000;

  Video();

  // The machine's fitting; also returns to text mode.
  void configure(const VideoConfig& config);
  const VideoConfig& config() const { return config_; }

  // INT 10h AH = 00h. False for a mode the adapter cannot show.
  bool set_mode(int bios_mode);
  int mode() const { return mode_; }
  VideoKind kind() const { return kind_; }
  int mode_width() const { return width_; }
  int mode_height() const { return height_; }
  int bytes_per_line() const { return bytes_per_line_; }

  // VESA BIOS. Each returns AH: 0 success, 1 failure (AL would be 4Fh).
  // 4F01h: fills 256 bytes of mode information (attributes at 0, bit 0 =
  // supported; granularity KB at 4; window size KB at 6; window segment at 8;
  // bytes per scan line at 16; width at 18, height at 20, bits per pixel at 25).
  int vesa_mode_info(uint16_t mode, uint8_t info[256]) const;
  // 4F02h: sets a VESA mode.
  int vesa_set_mode(uint16_t mode);
  // 4F05h BX = 0: moves window A to the position (in granularity units);
  // BX = 0100h: reads the position.
  int vesa_set_window(uint16_t position);
  uint16_t vesa_window() const { return window_pos_; }
  // How often the window was moved since the mode was set (tests count bank switches).
  uint64_t window_moves() const { return window_moves_; }

  // CPU reads and writes of video memory at segment:offset.
  uint8_t read(uint16_t segment, uint16_t offset);
  void write(uint16_t segment, uint16_t offset, uint8_t value);
  // A run of bytes for the byte-per-pixel modes (MCGA, VESA window); the run
  // must stay inside the 64 KB window.
  void write_run(uint16_t segment, uint16_t offset, const uint8_t* bytes, int count);
  void fill_run(uint16_t segment, uint16_t offset, uint8_t value, int count);

  // Register ports.
  void gc_write(uint8_t index, uint8_t value);
  uint8_t gc_read(uint8_t index) const;
  void seq_write(uint8_t index, uint8_t value);
  uint8_t seq_read(uint8_t index) const;

  // Attribute controller palette register (INT 10h AX = 1000h).
  void set_palette_register(int index, uint8_t value);
  uint8_t palette_register(int index) const;
  // DAC block write (INT 10h AX = 1012h) of 6-bit RGB triplets.
  void dac_write(int first, int count, const uint8_t* rgb);
  void dac_read(int first, int count, uint8_t* rgb) const;

  // Direct views for tests and the renderer.
  const uint8_t* plane(int p) const { return planes_[p].data(); }
  const std::vector<uint8_t>& linear() const { return linear_; }
  std::array<uint8_t, 4> latches() const { return latch_; }
  // The colour (palette index) of a pixel as the screen shows it.
  int pixel_colour(int x, int y) const;

  // VideoOutput.
  bool graphics_active() const override;
  int width() const override;
  int height() const override;
  uint64_t generation() const override { return generation_.load(std::memory_order_relaxed); }
  void render_rgba(std::vector<uint32_t>& pixels) const override;

 private:
  void reset_palettes();
  void touch() { generation_.fetch_add(1, std::memory_order_relaxed); }
  void planar_write(uint16_t offset, uint8_t value);
  uint8_t planar_read(uint16_t offset);
  uint32_t colour_rgba(int colour) const;
  size_t vesa_address(uint16_t offset) const {
    return static_cast<size_t>(window_pos_) * static_cast<size_t>(config_.granularity_kb) * 1024 + offset;
  }

  VideoConfig config_;
  int mode_ = bios_mode::kText;
  VideoKind kind_ = VideoKind::Text;
  int width_ = 0;
  int height_ = 0;
  int bytes_per_line_ = 0;
  uint16_t window_pos_ = 0;
  uint64_t window_moves_ = 0;

  std::array<std::vector<uint8_t>, 4> planes_;
  std::vector<uint8_t> linear_;  // CGA (16 KB), MCGA (64000) or VESA frame memory
  std::array<uint8_t, 4> latch_{};
  std::array<uint8_t, 9> gc_{};
  std::array<uint8_t, 5> seq_{};
  std::array<uint8_t, 16> palette_regs_{};
  std::array<uint8_t, 768> dac_{};
  mutable std::mutex render_mutex_;
  std::atomic<uint64_t> generation_{1};
};

Video& video();

// The 6-bit RGB of an EGA colour code (bits: 0 blue, 1 green, 2 red at two
// thirds; 3 blue, 4 green, 5 red at one third).
void ega_code_rgb(uint8_t code, uint8_t rgb[3]);

}  // namespace pc
