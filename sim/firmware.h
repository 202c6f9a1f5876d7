// The firmware inside a serial camera: it takes one request packet at a time
// and answers it, runs exposures and digitizing on its own clock, keeps a dark
// frame, a light frame and an accumulation frame in its memory, measures stars
// there, and drives the relays, the cooler and the filter wheel.
//
// Replies by command (parameter words are 16-bit little-endian):
//   1  Take Image (exposure 32-bit hundredths [bits 0-23], top, height, left,
//      width, readout flag 1, readout flag 2, abg gate, abg rate, light,
//      use dark, readout mode, open shutter): ACK; CAN while busy.
//      The window is in readout rows and columns of the mode (split-row
//      modes always read the whole chip). "light" 1 puts the frame in
//      buffer 1, 0 in buffer 0; "open shutter" decides whether light reaches
//      the chip. QM-3 readout flag 1 = 0 is the quick, noisier readout; an
//      abg gate of 1 stops blooming.
//   2  End Exposure (flags): ACK. Bit 0 set abandons the exposure; clear, the
//      exposure ends now and is digitized.
//   3  Get Readout Peak: words peak, column, row of the last digitized window
//      (readout coordinates; buffer 1 read with its dark subtracted).
//   4  Shutter Control (state): ACK; exposures still open and close the
//      shutter themselves.
//   5  Get Activity Status (kind): words kind, state. Kind 13: relays still
//      closed (+X 8, -X 4, +Y 2, -Y 1, auxiliary 16). Kind 38: wheel turning
//      (1) + 2 x position. Any other kind: 0 idle, 2 exposing, 8 shutter
//      closing, 100 + row while digitizing that row, 9 while an in-camera
//      computation (Clr Buf, Get MinMax, Cal Cent, Cal Width, Accum Image,
//      Sub Offset) runs.
//   6  Clr Buf (buffer): ACK. Buffers: 0 dark, 1 light, 2 accumulation.
//   7  Get Line (buffer, row, first column, count): compressed line reply.
//   31 Get Uncompressed Line (same): raw little-endian pixels. Both line
//      replies start with the row number (2 bytes). Buffer 1 of an exposure
//      taken with "use dark" comes back as light - dark + 100.
//   8  Cal Cent (buffer, top, left, height, width): ACK; result (14 bytes):
//      x and y as 32-bit 16.16 fixed point (readout coordinates, pixel
//      centres at whole numbers), brightness above background (32-bit),
//      background (16-bit).
//   10 Accum Image (dx, dy signed): ACK; buffer 2 += buffer 1 shifted by
//      (dx, dy) (dark subtracted as above).
//   11 Sub Offset (buffer, value 32-bit): ACK; subtracts value from every
//      pixel of the buffer (at least 0).
//   12 Get MinMax (buffer, top, left, height, width): ACK; result (18 bytes):
//      max, max column, max row, min, min column, min row, mean, pixel count
//      (32-bit).
//   30 Cal Width (buffer, top, left, height, width): ACK; result (6 bytes):
//      FWHM in x and y in hundredths of a pixel, peak.
//   21 Get Result Buf: the result of the last of 8, 12, 30 (CAN if none).
//   13 Activate Relay (+X, -X, +Y, -Y, aux hundredths): ACK.
//   14 Regulate Temp (on, setpoint counts, p3, p4, p5, p6): ACK.
//   16 Output Temp (drive): ACK; the drive used while regulation is off.
//   29 Read Thermistor: the CCD thermistor counts.
//   32 Get Temp Status: words regulation on, setpoint counts, drive, then
//      p3, p4, p5 of the last Regulate Temp, then 1 when the supply is low.
//   15 Set Head Offset (offset): ACK. 18 Read Blank Video (averaged, offset):
//      the video level of an empty readout.
//   25 Get ROM Version: the firmware word. 37 Get CPU Info: the information
//      block (CAN on old firmware). 26 Set COM Baud (rate 32-bit): ACK at the
//      old rate, NAK for a rate the camera lacks.
//   34 Put Line / 35 Put Uncompressed Line (buffer, row, first column,
//      count, data): ACK; NAK when the data does not hold count pixels.
//   38 Pulse Out (1, count, width us, period): ACK; moves the filter wheel.
//   27 Reset, 39 Flush CCD: ACK. Other commands of the set: CAN. Codes
//   outside it, wrong lengths and bad checksums: NAK.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/ccd.h"
#include "sim/cooler.h"
#include "sim/filter_wheel.h"
#include "sim/models.h"
#include "sim/mount.h"
#include "sim/sky.h"
#include "sim/wire.h"

namespace sim {

struct WorldOptions {
  MountOptions mount;
  OpticsOptions optics;
  double ambient_c = 20.0;
  double stars_per_sq_degree = 1500.0;
};

// What truly happened in one exposure: its window and timing, the light
// that passed the filter and the clouds, and the stars that fell in it.
struct FrameRecord {
  double start_s = 0.0, duration_s = 0.0;
  int mode = 0, top = 0, left = 0, height = 0, width = 0;
  bool light = true;
  double transmission = 1.0;
  std::vector<StarTruth> stars;  // image-grid pixels of the mode, mean over the exposure
};

struct Reply {
  enum class Kind { None, Ack, Nak, Can, Frame };
  Kind kind = Kind::None;
  std::vector<uint8_t> bytes;  // what goes on the line
  bool line_data = false;      // an image line (more exposed to line noise)
  int new_baud = 0;            // switch to this rate once the reply is out
};

// A frame in camera memory, addressed in readout rows and columns.
struct CameraFrame {
  int mode = -1;               // -1: never written (uploaded rows fit any mode)
  int width = 0, height = 0;   // readout size of that mode
  std::vector<uint32_t> pixels;
  bool subtract_dark = false;  // buffer 1 of an exposure with "use dark"
};

class Firmware {
 public:
  enum class Phase { Idle, Exposing, Closing, Digitizing };

  Firmware(const SimModel& model, uint16_t firmware_word, bool old_firmware, uint64_t seed,
           const WorldOptions& world = {});

  Reply handle(const Request& request, double now_s);
  void advance(double now_s);

  // Ground truth and controls for tests.
  const SimModel& model() const { return model_; }
  Phase phase() const { return phase_; }
  int activity(double now_s) const;
  double ccd_temperature() const { return cooler_.temperature(); }
  Cooler& cooler() { return cooler_; }
  Mount& mount() { return mount_; }
  FilterWheel& wheel() { return wheel_; }
  StarField& sky() { return sky_; }
  Ccd& ccd() { return ccd_; }
  OpticsOptions& optics() { return world_.optics; }
  // Stars of the last exposure as they truly fell (image-grid pixels of its
  // mode, mean over the exposure), and where a star stands at time t_s (no
  // seeing jitter) in a mode's image grid.
  const std::vector<StarTruth>& last_stars() const { return last_stars_; }
  // Every exposure digitized so far, oldest first (the oldest are dropped
  // after many thousands).
  const std::vector<FrameRecord>& frames() const { return frames_; }
  StarTruth locate(const Star& star, int mode, double t_s) const;
  double now() const { return now_s_; }
  int last_exposure_mode() const { return last_setup_.mode; }
  double last_exposure_start() const { return last_setup_.start_s; }
  const CameraFrame& frame(int buffer) const { return buffers_[static_cast<size_t>(buffer)]; }
  uint16_t pixel(int buffer, int row, int col) const;
  int head_offset() const { return head_offset_; }
  int shutter_state() const { return shutter_state_; }
  bool shutter_open() const { return shutter_open_; }
  uint32_t commands_seen(int code) const { return counts_[static_cast<size_t>(code & 0xFF)]; }
  // The shifts of every Accum Image, in order.
  const std::vector<std::pair<int, int>>& accumulated_shifts() const { return accum_shifts_; }

 private:
  Reply ack() const;
  Reply can() const;
  Reply nak() const;
  Reply data(uint8_t command, const std::vector<uint8_t>& bytes) const;
  Reply take_image(const Request& r, double now_s);
  Reply end_exposure(const Request& r, double now_s);
  Reply line(const Request& r, bool compressed);
  Reply put_line(const Request& r, bool compressed);
  Reply measure(const Request& r, double now_s);
  Reply accumulate(const Request& r, double now_s);
  void start_digitizing(double at_s);
  void busy_for(double pixels, double now_s);
  void ensure_frame(int buffer, int mode);

  const SimModel& model_;
  uint16_t firmware_word_;
  bool old_firmware_;
  WorldOptions world_;
  StarField sky_;
  Mount mount_;
  Cooler cooler_;
  FilterWheel wheel_;
  Ccd ccd_;
  Rng rng_;

  Phase phase_ = Phase::Idle;
  ExposureSetup setup_, last_setup_;
  int target_buffer_ = 1;
  bool use_dark_ = false;
  double exposure_end_s_ = 0.0, closing_end_s_ = 0.0, digitize_end_s_ = 0.0, row_time_s_ = 0.0;
  double start_temp_c_ = 0.0;
  std::array<CameraFrame, 3> buffers_;
  std::vector<StarTruth> last_stars_;
  static constexpr size_t kFramesKept = 20000;
  std::vector<FrameRecord> frames_;
  uint16_t peak_ = 0, peak_col_ = 0, peak_row_ = 0;
  std::vector<uint8_t> result_;
  double processing_until_s_ = 0.0;
  int head_offset_ = 0;
  int shutter_state_ = 0;
  bool shutter_open_ = false;
  std::array<uint16_t, 6> regulate_{};
  std::array<uint32_t, 256> counts_{};
  std::vector<std::pair<int, int>> accum_shifts_;
  double now_s_ = 0.0;
};

}  // namespace sim
