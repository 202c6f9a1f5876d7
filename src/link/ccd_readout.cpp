// The CCD clocking of the parallel cameras: clearing with the bias
// measurement, bringing the first image row to the serial register, reading a
// row (binning, dark subtraction, saturation, hot-pixel repair), skipping
// rows and reading the offset. Every step is a count of register writes and
// port reads; no sequence depends on wall-clock time.
#include <algorithm>
#include <vector>

#include "link/parallel_driver.h"
#include "pc/clock.h"

namespace tarvek {

using namespace lpt;

namespace {

// Status polls before wait_converter gives up with kNotReady.
constexpr int kConverterPolls = 500;
constexpr int kShortWait = 10;  // port reads between vertical clock writes
constexpr int kLongWait = 100;  // the same on the QM-8K
// Conversions averaged for the offsets of the dual-CCD clearing, the kind 8 and 9 clearing, and
// read_offset respectively.
constexpr int kOffsetConversions = 100;
constexpr int kCode8OffsetConversions = 25;
constexpr int kReadOffsetConversions = 128;
// Stored pixels carry this pedestal so that a small negative dark difference is not lost;
// measured_offset takes it off the measured means.
constexpr int kPedestal = 100;
constexpr uint16_t kSaturated = 65535;
// A value above this is stored as 65535.
constexpr int kSaturationLimit = 63000;
constexpr int kIdleSettleMs = 200;
constexpr int kMaxImagingCount = 2184;
// A tracking clear within 7 driver ticks of the last one makes a single pass.
constexpr uint32_t kTrackingRecentTicks = 7;

DriverState& d() { return driver_state(); }
int kind() { return d().camera_kind; }
bool code6or8() { return kind() == 6 || kind() == 8; }
// The imaging CCD clocked with the dual-CCD family's sequences.
bool telling_member(int ccd) { return ccd == 0 && (dual_ccd_camera(kind()) || kind() == 9); }
int wait_reads() { return kind() == 13 ? kLongWait : kShortWait; }
// The two middle phases of a vertical shift; the QM-7's are wired the other way.
uint8_t phase_a() { return kind() == 12 ? 10 : 9; }
uint8_t phase_b() { return kind() == 12 ? 9 : 10; }
const CcdGeometry& geo(int ccd) { return d().ccd[static_cast<size_t>(ccd)]; }
// 47 gives 50, 50 stays 50.
int round_up_10(int n) { return (n + 9) / 10 * 10; }

// Register 0 for a horizontal binning of the imaging CCD.
uint8_t binning_setting(int binning) { return binning == 2 ? 4 : binning == 3 ? 12 : 0; }

// Ready when status bit 0x10 is clear.
int wait_converter() {
  for (int i = 0; i < kConverterPolls; ++i)
    if (!(status_read(0) & 0x10)) return lpt::kOk;
  return kNotReady;
}

int clock_and_wait(int ccd) {
  pixel_clock(ccd);
  return wait_converter();
}

// Moves n pixels out of the serial register. With a binning the last n mod
// 10 clocks are made with it selected (register 0 keeps that setting).
int pixel_skip(int ccd, int n, int binning = 1) {
  // For n = 47 on the imaging CCD with binning 2: 4 clocks are made with register 0 at 8, then 7
  // with it at 4. For n of 0 or less nothing is written.
  if (n <= 0) return lpt::kOk;
  const bool tracking = ccd == 1;
  if (tracking) {
    reg_write(kRegHandshake, 4);
    reg_write(kRegClock, 8);
  } else if (code6or8()) {
    reg_write(kRegClock, 1);
  } else {
    reg_write(kRegHandshake, 0);
    reg_write(kRegClock, 8);
  }
  for (int i = 0; i < n / 10; ++i)
    if (int s = clock_and_wait(ccd)) return s;
  reg_write(kRegClock, tracking || code6or8() ? 0 : binning_setting(binning));
  for (int i = 0; i < n % 10; ++i)
    if (int s = clock_and_wait(ccd)) return s;
  return lpt::kOk;
}

// The extra clocks of a window skip, one cell (or one binned group) each.
int extra_pixels(int ccd, int count, int binning) {
  // Only the imaging CCD of kinds other than 6 and 8 selects a binning here.
  reg_write(kRegClock, ccd == 0 && !code6or8() ? binning_setting(binning) : 0);
  for (int i = 0; i < count; ++i)
    if (int s = clock_and_wait(ccd)) return s;
  return lpt::kOk;
}

// One conversion of the next pixel.
int convert(int ccd, uint16_t& value, bool twelve_bits = false) {
  // Waits for the pixel, clocks it and reads the converter at 12 or full width.
  if (int s = wait_pixel()) return s;
  pixel_clock(ccd);
  value = twelve_bits ? read_conversion12() : read_conversion();
  return lpt::kOk;
}

// The imaging CCD's vertical shift as the clearing makes it.
int clearing_shift(bool clock_each) {
  const uint8_t seq[6] = {8, phase_a(), phase_b(), phase_a(), 8, 0};
  for (int w = 0; w < 6; ++w) {
    reg_write(kRegVertical, seq[w]);
    // On kind 13, with clock_each, two pixel clocks follow each of the first five writes instead
    // of a delay. On other kinds each write gets a short delay, and one pixel clock follows the
    // whole sequence.
    if (kind() == 13) {
      if (clock_each && w < 5)
        for (int c = 0; c < 2; ++c)
          if (int s = clock_and_wait(0)) return s;
    } else {
      io_delay(kShortWait);
    }
  }
  if (clock_each && kind() != 13) return clock_and_wait(0);
  return lpt::kOk;
}

// The four-write shift of the imaging CCD with the idle bit set.
void idle_shift() {
  const uint8_t seq12[4] = {14, 13, 14, 12}, seq[4] = {13, 14, 13, 12};
  // Kind 12 uses its own order of the same four values.
  const uint8_t* s = kind() == 12 ? seq12 : seq;
  for (int w = 0; w < 4; ++w) {
    reg_write(kRegVertical, s[w]);
    io_delay(wait_reads());
  }
}

// Shifts rows of the imaging CCD out with the idle bit set, emptying the
// serial register after every fifth row and after each of the last three.
int imaging_rows_out(int rows, int shifts_per_row) {
  reg_write(kRegHandshake, 0);
  for (int r = 1; r <= rows; ++r) {
    reg_write(kRegVertical, 12);
    io_delay(wait_reads());
    for (int v = 0; v < shifts_per_row; ++v) idle_shift();
    reg_write(kRegVertical, 12);
    // With 12 rows, the register is emptied after rows 5, 10, 11 and 12.
    if (r % 5 == 0 || r > rows - 3)
      if (int s = pixel_skip(0, round_up_10(geo(0).serial_length()))) return s;
  }
  return lpt::kOk;
}

// Rounded mean: a sum of 10050 over 100 gives 101. count must not be 0.
uint16_t offset_mean(uint32_t sum, int count) { return static_cast<uint16_t>((sum + count / 2) / count); }

// 101 gives 1; 80 gives 0.
uint16_t measured_offset(uint16_t mean) { return mean < kPedestal ? 0 : static_cast<uint16_t>(mean - kPedestal); }

// A stored pixel: the saturation value stays, otherwise value - old + 100
// within 0 and the saturation limit.
uint16_t store(uint32_t value, uint16_t old, uint16_t sat_value, int sat_limit) {
  // With old as the dark: 1200 over 1150 stores 150, and 50 over 200 stores 0. With old at the
  // pedestal the value is stored as it is.
  if (value == sat_value) return sat_value;
  const int32_t v = static_cast<int32_t>(value) - old + kPedestal;
  if (v < 0) return 0;
  if (v > sat_limit) return sat_value;
  return static_cast<uint16_t>(v);
}

void repair_hot_pixels(uint16_t* buffer, int count, const uint16_t* dark, const uint16_t* previous_dark,
                       int threshold) {
  // The first and last pixels are never repaired, as they lack two neighbours. A hot pixel takes
  // the mean of its neighbours, and its left neighbour may already be repaired.
  for (int i = 1; i + 1 < count; ++i) {
    const bool hot = dark[i] >= threshold || (previous_dark && previous_dark[i] >= threshold);
    if (hot) buffer[i] = static_cast<uint16_t>((buffer[i - 1] + buffer[i + 1]) / 2);
  }
}

int tracking_clear(bool one_pass) {
  DriverState& st = d();
  reg_write(kRegHandshake, 4);
  const uint32_t now = driver_ticks();
  // A CCD never cleared also counts as long ago. Unless one_pass is set, such a clear makes four
  // passes over all rows.
  const bool long_ago = !st.tracking_cleared || now - st.last_tracking_clear >= kTrackingRecentTicks;
  const int rows = geo(1).total_rows() * (long_ago && !one_pass ? 4 : 1);
  for (int r = 0; r < rows; ++r) {
    for (uint8_t v : {11, 15, 14, 8}) reg_write(kRegClock, v);
    if (int s = clock_and_wait(1)) return s;
  }
  // The time is taken after the clearing, so the 7-tick window runs from its end.
  st.last_tracking_clear = driver_ticks();
  st.tracking_cleared = true;
  return lpt::kOk;
}

int imaging_clear(bool one_pass) {
  DriverState& st = d();
  const CcdGeometry& g = geo(0);
  reg_write(kRegHandshake, 0);
  reg_write(kRegClock, 8);
  const int shifts = g.total_rows() * (one_pass ? 1 : 4);
  for (int i = 0; i < shifts; ++i)
    if (int s = clearing_shift(true)) return s;
  // The bias: an empty row read past its leading pixels.
  set_idle_bit(false);
  if (int s = pixel_skip(0, g.serial_length())) return s;
  const uint8_t seq[6] = {8, phase_a(), phase_b(), phase_a(), 8, 0};
  for (uint8_t v : seq) {
    reg_write(kRegVertical, v);
    io_delay(wait_reads());
  }
  if (int s = pixel_skip(0, g.leading)) return s;
  if (int s = extra_pixels(0, 2, 1)) return s;
  uint32_t sum = 0;
  for (int i = 0; i < kOffsetConversions; ++i) {
    uint16_t v = 0;
    if (int s = convert(0, v)) return s;
    sum += v;
  }
  // read_imaging_row subtracts this offset.
  st.imaging_offset = measured_offset(offset_mean(sum, kOffsetConversions));
  set_idle_bit(true);
  return lpt::kOk;
}

int controller_cleared_offset() {
  DriverState& st = d();
  reg_write(kRegClock, 4);
  MicroReply r;
  if (int s = micro_command(micro::kPrepareReadout, kind(), std::vector<uint8_t>{1, 0}, r)) return s;
  // Two rows' worth of serial register plus two cells.
  if (int s = pixel_skip(0, 2 * geo(0).serial_length() + 2)) return s;
  uint32_t sum = 0;
  for (int i = 0; i < kCode8OffsetConversions; ++i) {
    uint16_t v = 0;
    // Twelve-bit conversions; the result feeds kind 8 readout and kind 9 imaging readout.
    if (int s = convert(0, v, true)) return s;
    sum += v;
  }
  st.code8_offset = measured_offset(offset_mean(sum, kCode8OffsetConversions));
  return lpt::kOk;
}

struct ModeWord {
  // mode is the low byte of the mode word and vbin the high byte.
  int mode, vbin;
};

bool mode_accepted(int ccd, ModeWord m) {
  // The tracking CCD and kind 6 take modes 0 and 1. Kind 8 takes 0 to 5, with 3 to 5 needing a
  // vbin. Others take 0 to 8, with 3 to 5 needing a non-zero vbin, so mode 3 with vbin 0 is
  // refused.
  if (ccd == 1 || kind() == 6) return m.mode <= 1;
  if (kind() == 8) return m.mode <= 5 && (m.mode < 3 || m.vbin != 0);
  return m.mode <= 8 && (m.mode < 3 || m.mode > 5 || m.vbin != 0);
}

int check_ccd(int ccd) {
  if (ccd < 0 || ccd > d().max_ccd) return drv::kOutOfRange;
  // A CCD still exposing cannot be read.
  if (d().ccd_state[static_cast<size_t>(ccd)] != 0) return drv::kStillExposing;
  return lpt::kOk;
}

// The offset the imaging readout subtracts: the dual-CCD clearing's, or on
// the QM-K the one its own clearing measured.
uint16_t imaging_offset_for_readout() { return kind() == 9 ? d().code8_offset : d().imaging_offset; }

int read_imaging_row(const ModeWord& m, int first, int count, uint16_t* buffer, bool subtract) {
  DriverState& st = d();
  const CcdGeometry& g = geo(0);
  // Mode 7 gives a horizontal binning of 2, one vertical shift and 2 rows added in software. Modes
  // 0 to 2 shift mode+1 times and modes 3 to 5 shift vbin times.
  const int hb = m.mode % 3 + 1;
  const int v = m.mode <= 2 ? m.mode + 1 : m.mode <= 5 ? m.vbin : 1;
  const int digital_rows = m.mode >= 6 ? m.mode - 5 : 1;
  set_idle_bit(false);
  if (st.freeze_on_readout) freeze_cooler(true);
  std::vector<uint32_t> sum(static_cast<size_t>(count), 0);
  const uint16_t offset = imaging_offset_for_readout();
  for (int row = 0; row < digital_rows; ++row) {
    if (int s = pixel_skip(0, g.serial_length())) return s;
    reg_write(kRegHandshake, 0);
    reg_write(kRegVertical, 8);
    for (int i = 0; i < v; ++i) {
      for (uint8_t phase : {phase_a(), phase_b(), phase_a(), uint8_t{8}}) {
        reg_write(kRegVertical, phase);
        io_delay(wait_reads());
      }
    }
    reg_write(kRegVertical, 0);
    if (int s = pixel_skip(0, g.leading + first * hb)) return s;
    if (int s = extra_pixels(0, 2, hb)) return s;
    for (int i = 0; i < count; ++i) {
      uint16_t raw = 0;
      if (int s = convert(0, raw)) return s;
      // Offset removed with a floor of 0, then saturated above the limit; accumulated rows are
      // capped at 65535.
      uint32_t value = raw < offset ? 0 : raw - offset;
      if (value > kSaturationLimit) value = kSaturated;
      uint32_t& acc = sum[static_cast<size_t>(i)];
      acc = std::min<uint32_t>(kSaturated, acc + value);
      // A single row is stored at once. With subtract, the buffer holds the dark row and store
      // keeps the difference plus the pedestal.
      if (digital_rows == 1) buffer[i] = store(acc, subtract ? buffer[i] : kPedestal, kSaturated, kSaturationLimit);
    }
    if (int s = wait_converter()) return s;
    // The rest of the row is clocked out, rounded up to tens.
    if (int s = pixel_skip(0, round_up_10(g.serial_length() - g.leading - count * hb))) return s;
  }
  if (digital_rows > 1)
    for (int i = 0; i < count; ++i)
      buffer[i] = store(sum[static_cast<size_t>(i)], subtract ? buffer[i] : kPedestal, kSaturated, kSaturationLimit);
  return lpt::kOk;
}

int read_tracking_row(const ModeWord& m, int first, int count, uint16_t* buffer, bool subtract) {
  const CcdGeometry& g = geo(1);
  // Modes 0 and 1 give a binning of 1 or 2.
  const int b = m.mode + 1;
  if (int s = pixel_skip(1, g.serial_length())) return s;
  reg_write(kRegHandshake, 4);
  reg_write(kRegClock, 10);
  reg_write(kRegHandshake, 4);
  for (uint8_t v : {2, 10, 11}) reg_write(kRegClock, v);
  for (int i = 0; i < b; ++i) {
    reg_write(kRegClock, 15);
    reg_write(kRegClock, 14);
  }
  reg_write(kRegClock, 10);
  reg_write(kRegClock, 0);
  // The window is reached from the far end: width 192, b 2, first 10 and count 20 skip leading + 2
  // × (96 - 10 - 20), which is leading + 132. Pixels are then stored from the end of the buffer
  // backwards.
  if (int s = pixel_skip(1, g.leading + b * (g.width / b - first - count))) return s;
  if (int s = extra_pixels(1, 2, 1)) return s;
  for (int i = 0; i < count; ++i) {
    uint32_t total = 0;
    for (int k = 0; k < b; ++k) {
      uint16_t raw = 0;
      if (int s = convert(1, raw)) return s;
      total += raw;
    }
    // The b conversions are averaged, not summed.
    uint32_t value = total / b;
    if (value > kSaturationLimit) value = kSaturated;
    uint16_t& out = buffer[count - 1 - i];
    out = store(value, subtract ? out : kPedestal, kSaturated, kSaturationLimit);
  }
  if (int s = wait_converter()) return s;
  return pixel_skip(1, round_up_10(g.serial_length() - g.leading - count * b));
}

int read_code6_row(const ModeWord& m, int first, int count, uint16_t* buffer, bool subtract) {
  DriverState& st = d();
  const CcdGeometry& g = geo(0);
  const int n = m.mode + 1;
  // The buffer's dark row is kept for the hot-pixel repair; without subtract it is zeros.
  std::vector<uint16_t> dark(buffer, buffer + count);
  if (!subtract) std::fill(dark.begin(), dark.end(), 0);
  if (int s = pixel_skip(0, g.serial_length())) return s;
  reg_write(kRegClock, 0);
  // A binning of 2 makes two vertical shifts per row.
  const std::vector<uint8_t> shift = n == 2 ? std::vector<uint8_t>{2, 6, 4, 6, 4, 0} : std::vector<uint8_t>{2, 6, 4, 0};
  for (uint8_t v : shift) reg_write(kRegVertical, v);
  if (int s = pixel_skip(0, g.leading + first * n)) return s;
  if (int s = extra_pixels(0, 2, 1)) return s;
  // Unbinned rows saturate at 32767 above 32760; binned rows at 65535 above 63000.
  const uint16_t sat_value = n == 1 ? 32767 : kSaturated;
  const int sat_limit = n == 1 ? 32760 : kSaturationLimit;
  for (int i = 0; i < count; ++i) {
    uint32_t total = 0;
    for (int k = 0; k < n; ++k) {
      uint16_t raw = 0;
      if (int s = convert(0, raw)) return s;
      total += raw;
    }
    uint32_t value = std::min<uint32_t>(total, kSaturated);
    if (static_cast<int>(value) > sat_limit) value = sat_value;
    buffer[i] = store(value, subtract ? buffer[i] : kPedestal, sat_value, sat_limit);
  }
  if (int s = wait_converter()) return s;
  // The previous row's dark is used only when its length matches; the current dark is then kept
  // for the next row.
  const bool have_previous = st.previous_dark.size() == static_cast<size_t>(count);
  repair_hot_pixels(buffer, count, dark.data(), have_previous ? st.previous_dark.data() : nullptr, 8000);
  st.previous_dark = dark;
  return pixel_skip(0, round_up_10(g.serial_length() - g.leading - count * n));
}

int read_code8_row(const ModeWord& m, int first, int count, uint16_t* buffer, bool subtract) {
  DriverState& st = d();
  const CcdGeometry& g = geo(0);
  const int n = m.mode % 3 + 1;
  const int rows = m.mode <= 2 ? m.mode + 1 : m.vbin;
  const bool a = st.variant_a;
  std::vector<uint16_t> dark(buffer, buffer + count);
  if (!subtract) std::fill(dark.begin(), dark.end(), 0);
  if (int s = pixel_skip(0, g.serial_length())) return s;
  reg_write(kRegClock, 0);
  reg_write(kRegVertical, 2);
  for (int r = 0; r < rows; ++r) {
    reg_write(kRegVertical, 6);
    reg_write(kRegVertical, 4);
  }
  reg_write(kRegVertical, 0);
  const int before = g.leading + first * n;
  // Both paths reach the same cell, since 10 fewer skipped cells are made up by 10 more extra
  // clocks.
  if (a) {
    if (int s = pixel_skip(0, before - 10)) return s;
    if (int s = extra_pixels(0, 12, 1)) return s;
  } else {
    if (int s = pixel_skip(0, before)) return s;
    if (int s = extra_pixels(0, 2, 1)) return s;
  }
  // Each table is indexed by the horizontal binning minus one.
  static constexpr uint16_t kSat[3] = {4095, 8191, 12287}, kSatA[3] = {16383, 32767, 49151};
  static constexpr int kLimit[3] = {4094, 8190, 12285}, kLimitA[3] = {16380, 32760, 49140};
  static constexpr int kHot[3] = {600, 3500, 5000}, kHotA[3] = {1800, 10500, 15000};
  const uint16_t sat_value = (a ? kSatA : kSat)[n - 1];
  const int sat_limit = (a ? kLimitA : kLimit)[n - 1];
  // An offset of 20 with n 3 gives 3 × 120 - 100 = 260, so the summed conversions lose three
  // offset-and-pedestal amounts and keep one pedestal.
  const int32_t offset = n * (st.code8_offset + kPedestal) - kPedestal;
  for (int i = 0; i < count; ++i) {
    uint32_t total = 0;
    for (int k = 0; k < n; ++k) {
      uint16_t raw = 0;
      // Variant a reads full-width conversions, the other variant 12-bit ones.
      if (int s = convert(0, raw, !a)) return s;
      total += raw;
    }
    if (total > kSaturated) total = kSaturated;
    int32_t v = static_cast<int32_t>(total) - offset;
    uint32_t value = v < 0 ? 0 : static_cast<uint32_t>(v);
    if (static_cast<int>(value) > sat_limit) value = sat_value;
    buffer[i] = store(value, subtract ? buffer[i] : kPedestal, sat_value, sat_limit);
  }
  if (int s = wait_converter()) return s;
  // Only this row's dark decides hot pixels here, with a threshold set by binning and variant.
  repair_hot_pixels(buffer, count, dark.data(), nullptr, (a ? kHotA : kHot)[n - 1]);
  return pixel_skip(0, round_up_10(g.serial_length() - g.leading - count * n));
}

}  // namespace

void set_idle_bit(bool on) {
  if (on) {
    reg_write(kRegVertical, 4);
    return;
  }
  // A value of 4 in the shadow means the idle bit was on; only that case pays the 200 ms pause.
  const bool was_idle = port_state().reg1_shadow == 4;
  reg_write(kRegVertical, 0);
  // The vertical drivers settle when they leave the idle state.
  if (was_idle) pc::clock().sleep_ms(kIdleSettleMs);
}

int clear_ccd(int ccd, bool one_pass) {
  DriverState& st = d();
  // Dual-CCD cameras get a control write per CCD (2 imaging, 3 tracking) before clearing.
  if (dual_ccd_camera(kind()))
    if (int s = misc_control(st.fan, 0, ccd == 0 ? 2 : 3)) return s;
  if (ccd == 1) return tracking_clear(one_pass);
  if (dual_ccd_camera(kind())) return imaging_clear(one_pass);
  // Kinds 8 and 9 only measure the offset here.
  if (kind() == 8 || kind() == 9) return controller_cleared_offset();
  return lpt::kOk;  // the QM-2C's controller clears its own CCD
}

int to_first_row(int ccd) {
  const CcdGeometry& g = geo(ccd);
  if (ccd == 1) {
    reg_write(kRegHandshake, 4);
    reg_write(kRegClock, 10);
    for (int r = 0; r < g.top; ++r)
      for (uint8_t v : {15, 14, 10}) reg_write(kRegClock, v);
    reg_write(kRegClock, 0);
    return pixel_skip(1, g.serial_length());
  }
  // Imaging CCDs of the dual-CCD family and kind 9 shift rows with the idle bit set.
  if (telling_member(0)) return imaging_rows_out(g.top, 1);
  reg_write(kRegClock, 0);
  for (int r = 0; r < g.top; ++r)
    for (uint8_t v : {2, 6, 4, 0}) reg_write(kRegVertical, v);
  return pixel_skip(0, g.serial_length());
}

int read_row(int ccd, uint16_t mode_word, int first, int count, uint16_t* buffer, bool subtract) {
  if (int s = check_ccd(ccd)) return s;
  const ModeWord m{mode_word & 0xFF, mode_word >> 8};
  if (!mode_accepted(ccd, m)) return drv::kOutOfRange;
  // A count of 0 or less reads nothing and writes no register.
  if (count <= 0) return lpt::kOk;
  if (ccd == 1) return read_tracking_row(m, first, count, buffer, subtract);
  if (kind() == 6) return read_code6_row(m, first, count, buffer, subtract);
  if (kind() == 8) return read_code8_row(m, first, count, buffer, subtract);
  // At most 2184 pixels are read; the buffer past them is left as it was.
  return read_imaging_row(m, first, std::min(count, kMaxImagingCount), buffer, subtract);
}

int skip_rows(int ccd, uint16_t mode_word, int rows) {
  if (int s = check_ccd(ccd)) return s;
  const int mode = mode_word & 0xFF, vbin = mode_word >> 8;
  if (mode > 8) return drv::kOutOfRange;
  // The tracking CCD takes modes above 1 only on kind 9.
  if (ccd == 1 && kind() != 9 && mode > 1) return drv::kOutOfRange;
  // Unlike readout, modes 6 to 8 shift mode-5 times per row here: mode 7 over 10 rows makes 20
  // shifts.
  const int v = mode <= 2 ? mode + 1 : mode <= 5 ? vbin : mode - 5;
  if (rows <= 0) return lpt::kOk;
  if (telling_member(ccd)) return imaging_rows_out(rows, v);
  const CcdGeometry& g = geo(ccd);
  if (ccd == 1) {
    reg_write(kRegHandshake, 4);
    reg_write(kRegClock, 10);
    for (int r = 0; r < rows * v; ++r)
      for (uint8_t x : {15, 14, 10}) reg_write(kRegClock, x);
    reg_write(kRegClock, 0);
  } else {
    reg_write(kRegClock, 0);
    for (int r = 0; r < rows * v; ++r)
      for (uint8_t x : {2, 6, 4, 0}) reg_write(kRegVertical, x);
  }
  // Empties the serial register of the charge moved into it.
  return pixel_skip(ccd, g.serial_length());
}

int read_offset(int ccd, uint16_t& mean) {
  DriverState& st = d();
  const CcdGeometry& g = geo(ccd);
  uint32_t sum = 0;
  auto take = [&](int on, bool cut12) {
    for (int i = 0; i < kReadOffsetConversions; ++i) {
      uint16_t v = 0;
      if (int s = convert(on, v)) return s;
      // The mask keeps the low 12 bits of each conversion.
      sum += cut12 ? (v & 0x0FFF) : v;
    }
    return lpt::kOk;
  };
  if (ccd == 1) {
    if (int s = clear_ccd(1, true)) return s;
    if (int s = pixel_skip(1, g.serial_length())) return s;
    if (int s = extra_pixels(1, 2, 1)) return s;
    if (int s = take(1, false)) return s;
  } else if (dual_ccd_camera(kind())) {
    if (int s = clear_ccd(0, true)) return s;
    set_idle_bit(false);
    if (int s = pixel_skip(0, g.serial_length())) return s;
    if (int s = extra_pixels(0, 2, 1)) return s;
    if (int s = take(0, false)) return s;
    if (int s = wait_converter()) return s;
    set_idle_bit(true);
  } else {
    MicroReply r;
    if (kind() == 8) {
      reg_write(kRegClock, 4);
      if (int s = micro_command(micro::kPrepareReadout, kind(), std::vector<uint8_t>{1, 0}, r)) return s;
    }
    // Other kinds run a start and end exposure through the controller; the start's result is not
    // checked. Ten rows' worth of cells are then skipped before sampling.
    const StartRecord start{0, 1, 0, 0};
    (void)micro_command(micro::kStartExposure, kind(), start_payload(kind(), start), r);
    std::vector<uint8_t> end;
    if (!code6or8()) end.push_back(0);
    if (int s = micro_command(micro::kEndExposure, kind(), end, r)) return s;
    if (int s = pixel_skip(0, 10 * g.serial_length())) return s;
    if (int s = extra_pixels(0, 2, 1)) return s;
    // Kind 9, and kind 8 without variant a, are masked to 12 bits.
    if (int s = take(0, kind() == 9 || (kind() == 8 && !st.variant_a))) return s;
  }
  // Unlike the clearing offsets, this mean keeps its pedestal.
  mean = offset_mean(sum, kReadOffsetConversions);
  return lpt::kOk;
}

}  // namespace tarvek
