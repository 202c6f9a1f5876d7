// The parallel glue: the command layer's camera commands on a parallel
// camera, translated into driver commands. Commands the driver has no
// counterpart for are answered CAN, as a serial camera answers a command it
// does not know.
#include <algorithm>
#include <array>
#include <vector>

#include "core/program.h"
#include "core/settings.h"
#include "link/camera_command.h"
#include "link/parallel_driver.h"
#include "pc/parallel_port.h"

namespace tarvek {

namespace {

// Byte offset where mode entries begin in the CPU-info reply.
constexpr size_t kCpuInfoHeader = 56;
// Byte offset of the first mode entry in the driver's CCD-info reply.
constexpr size_t kCcdInfoModes = 70;
constexpr size_t kModeBytes = 16;
constexpr size_t kMaxModes = 20;
constexpr size_t kCpuNameBytes = 32;

// row_counter holds, per CCD, the next row the driver will deliver. subtract comes from the last
// TakeImage. The peak fields track the largest pixel read since the last End Exposure.
struct GlueState {
  std::array<int, 2> row_counter{};
  bool subtract = false;
  uint16_t peak = 0, peak_column = 0, peak_row = 0;
};

GlueState& glue() {
  static GlueState g;
  return g;
}

// Entries left null fall back to the defaults used at each call site.
ParallelCameraView g_view;

uint16_t param(std::span<const uint16_t> p, size_t i) { return i < p.size() ? p[i] : 0; }

void put_word(std::span<uint8_t> out, size_t at, uint16_t v) {
  if (at < out.size()) out[at] = static_cast<uint8_t>(v & 0xFF);
  if (at + 1 < out.size()) out[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian; 0 when both bytes are not in the buffer.
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// The active CCD comes from the camera view; 0 means imaging and 1 tracking.
int ccd() { return g_view.active_ccd ? g_view.active_ccd() : 0; }

// Antiblooming gate parameter 1 enables it, and the rate picks the level. For example, 1000 gives
// 2, 600 gives 3 and 7000 gives 1.
int abg_state(uint16_t gate, uint16_t rate) {
  if (gate != 1) return 0;
  if (rate <= 600) return 3;
  if (rate > 6000) return 1;
  return 2;
}

int driver(int command, std::span<const uint16_t> p, std::span<uint8_t> results = {}) {
  return driver_command(command, p, results);
}

int get_cpu_info(std::span<uint8_t> results) {
  // Sized for the CCD-info header plus 20 mode entries (390 bytes).
  std::vector<uint8_t> info(kCcdInfoModes + kMaxModes * kModeBytes, 0);
  const std::array<uint16_t, 1> request = {static_cast<uint16_t>(ccd())};
  if (int s = driver(dcmd::kCcdInfo, request, info)) return s;
  std::fill(results.begin(), results.end(), 0);
  put_word(results, 0, 1);
  put_word(results, 2, word_at(info, 2));
  put_word(results, 4, word_at(info, 0));
  // Copies the name until its zero byte, at most 31 characters.
  for (size_t i = 0; i < kCpuNameBytes - 1 && 6 + i < results.size() && info[4 + i]; ++i) results[6 + i] = info[4 + i];
  put_word(results, 38, 1);
  put_word(results, 46, 1);
  put_word(results, 48, 255);
  // At most 20 mode entries are copied, each 16 bytes unchanged, from offset 70 of the CCD info to
  // offset 56 here.
  const uint16_t modes = std::min<uint16_t>(word_at(info, 68), kMaxModes);
  put_word(results, 54, modes);
  for (size_t i = 0; i < modes; ++i)
    for (size_t b = 0; b < kModeBytes; ++b)
      if (kCpuInfoHeader + kModeBytes * i + b < results.size())
        results[kCpuInfoHeader + kModeBytes * i + b] = info[kCcdInfoModes + kModeBytes * i + b];
  return drv::kOk;
}

uint16_t readout_mode_word(int active) {
  int mode = g_view.readout_mode ? g_view.readout_mode() : 0;
  // A negative mode is treated as mode 0.
  if (mode < 0) mode = 0;
  const bool imaging = active == 0 || driver_state().camera_kind == 9;
  if (imaging && g_view.binning_in_mode && g_view.binning_in_mode()) {
    // Modes 3 to 5 carry the vertical binning setting in the high byte; mode 4 with binning 2
    // gives 0x0204.
    if (mode >= 3 && mode <= 5) return static_cast<uint16_t>(mode | (settings().Vertical_binning & 0xFF) << 8);
    return static_cast<uint16_t>(mode);
  }
  // Imaging modes 0 to 2 with destreak on are sent as 6 to 8. This is only reached when binning is
  // not part of the mode.
  if (active == 0 && mode <= 2 && g_view.destreak && g_view.destreak()) return static_cast<uint16_t>(mode + 6);
  return static_cast<uint16_t>(mode);
}

int get_line(std::span<const uint16_t> p, std::span<uint8_t> results) {
  GlueState& g = glue();
  const int active = ccd();
  const int row = param(p, 1);
  const uint16_t first = param(p, 2);
  // Count is limited to the words the results buffer holds.
  const uint16_t count = std::min<uint16_t>(param(p, 3), static_cast<uint16_t>(results.size() / 2));
  int& counter = g.row_counter[static_cast<size_t>(active)];
  // A row already passed cannot be read again, since rows only move forward, so it is returned as
  // zeros.
  if (row < counter) {
    std::fill(results.begin(), results.begin() + count * 2, 0);
    return drv::kOk;
  }
  const uint16_t mode = readout_mode_word(active);
  // Rows ahead of the counter are skipped first. For example, with the counter at 10, a request
  // for row 14 skips 4, reads row 14 and leaves the counter at 15.
  if (row > counter) {
    const std::array<uint16_t, 3> skip = {static_cast<uint16_t>(active), mode, static_cast<uint16_t>(row - counter)};
    if (int s = driver(dcmd::kSkipRows, skip)) return s;
    counter = row;
  }
  const std::array<uint16_t, 4> read = {static_cast<uint16_t>(active), mode, first, count};
  if (int s = driver(g.subtract ? dcmd::kReadRowSubtract : dcmd::kReadRow, read, results.first(count * 2u))) return s;
  // Tracks the largest value and its position across every row read since the last End Exposure.
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>(results[2 * i] | results[2 * i + 1] << 8);
    if (v > g.peak) {
      g.peak = v;
      g.peak_column = static_cast<uint16_t>(first + i);
      g.peak_row = static_cast<uint16_t>(row);
    }
  }
  ++counter;
  return drv::kOk;
}

int dispatch(CameraCommand command, std::span<const uint16_t> p, std::span<uint8_t> results, bool& unsupported) {
  GlueState& g = glue();
  const int active = ccd();
  switch (command) {
    case CameraCommand::TakeImage: {
      const uint16_t light = param(p, 10);
      const bool has_shutter = g_view.has_shutter ? g_view.has_shutter() : true;
      // A dark frame on a camera without a shutter sends shutter 0; otherwise parameter 13 picks 1
      // (nonzero) or 2 (zero).
      const uint16_t shutter = (!light && !has_shutter) ? 0 : (param(p, 13) ? 1 : 2);
      const std::array<uint16_t, 5> start = {static_cast<uint16_t>(active), param(p, 0), param(p, 1),
                                             static_cast<uint16_t>(abg_state(param(p, 8), param(p, 9))), shutter};
      // Reading starts over at row 0 for the new frame.
      g.row_counter[static_cast<size_t>(active)] = 0;
      g.subtract = param(p, 11) != 0;
      return driver(dcmd::kStartExposure, start);
    }
    case CameraCommand::EndExposure: {
      const bool tracking_runs = g_view.tracking_runs && g_view.tracking_runs();
      // Bit 15 tells the driver to skip its shutter settling wait, set only when ending the
      // tracking CCD while a guiding loop runs.
      const std::array<uint16_t, 1> c = {static_cast<uint16_t>(active | (active == 1 && tracking_runs ? 0x8000 : 0))};
      g.peak = g.peak_column = g.peak_row = 0;
      return driver(dcmd::kEndExposure, c);
    }
    case CameraCommand::GetReadoutPeak:
      put_word(results, 0, g.peak);
      put_word(results, 2, g.peak_column);
      put_word(results, 4, g.peak_row);
      return drv::kOk;
    case CameraCommand::ShutterControl: {
      const int kind = driver_state().camera_kind;
      // Kinds 8 and 9 take the fan from the setting; every other kind keeps the fan on.
      const uint16_t fan = (kind == 8 || kind == 9) ? static_cast<uint16_t>(settings().Enable_fan) : 1;
      // Request 0 maps to shutter 1 and request 2 to shutter 3; any other value maps to 2.
      const uint16_t s = param(p, 0) == 0 ? 1 : param(p, 0) == 2 ? 3 : 2;
      const std::array<uint16_t, 3> misc = {fan, s, 1};
      return driver(dcmd::kMiscControl, misc);
    }
    case CameraCommand::GetActivityStatus: {
      const uint16_t request = param(p, 0);
      std::array<uint8_t, 2> word{};
      uint16_t state = 0;
      if (request == 1) {
        const std::array<uint16_t, 1> q = {1};
        if (int s = driver(dcmd::kCommandStatus, q, word)) return s;
        const uint16_t w = static_cast<uint16_t>(word[0] | word[1] << 8);
        // Picks the 2-bit state of the active CCD: bits 0-1 for imaging, 2-3 for tracking.
        const int st = (w >> (active == 1 ? 2 : 0)) & 3;
        if (w & 0x8000) {
          // 10 while a deferred start is still held.
          state = 10;
        } else if (st == 3) {
          // The camera's own end of the exposure is an End Exposure like any
          // other: the next readout's peak starts over.
          const std::array<uint16_t, 1> c = {static_cast<uint16_t>(active)};
          g.peak = g.peak_column = g.peak_row = 0;
          if (int s = driver(dcmd::kEndExposure, c)) return s;
          state = 0;
        } else {
          // Idle reads as 0 and exposing as 4.
          state = st == 0 ? 0 : 4;
        }
      } else if (request == 13 || request == 38) {
        // Requests 13 and 38 return the driver's relay word (7) and pulse word (8).
        const std::array<uint16_t, 1> q = {static_cast<uint16_t>(request == 13 ? 7 : 8)};
        if (int s = driver(dcmd::kCommandStatus, q, word)) return s;
        state = static_cast<uint16_t>(word[0] | word[1] << 8);
      } else {
        // Other requests are reported as an unknown command, not as CAN.
        return drv::kNoSuchCommand;
      }
      put_word(results, 0, request);
      put_word(results, 2, state);
      return drv::kOk;
    }
    case CameraCommand::GetLine:
    case CameraCommand::GetUncompressedLine:
      return get_line(p, results);
    case CameraCommand::ActivateRelay: {
      const std::array<uint16_t, 4> t = {param(p, 0), param(p, 1), param(p, 2), param(p, 3)};
      return driver(dcmd::kRelays, t);
    }
    case CameraCommand::RegulateTemp: {
      // Any nonzero parameter 0 turns regulation on (mode 1); 0 sends mode 0.
      const std::array<uint16_t, 2> t = {static_cast<uint16_t>(param(p, 0) != 0), param(p, 1)};
      return driver(dcmd::kTemperature, t);
    }
    case CameraCommand::OutputTemp: {
      const std::array<uint16_t, 2> t = {2, param(p, 0)};
      return driver(dcmd::kTemperature, t);
    }
    case CameraCommand::ReadBlankVideo: {
      const std::array<uint16_t, 1> c = {static_cast<uint16_t>(active)};
      return driver(dcmd::kReadOffset, c, results);
    }
    case CameraCommand::GetRomVersion: {
      const int lpt = link_state().lpt_port;
      // Re-establishes the link at the address for the configured port, which resets the driver's
      // link state, then reports the firmware word.
      const std::array<uint16_t, 2> link = {0, pc::lpt_bios_address(lpt)};
      std::array<uint8_t, 2> code{};
      if (int s = driver(dcmd::kEstablishLink, link, code)) return s;
      std::vector<uint8_t> info(kCcdInfoModes + kMaxModes * kModeBytes, 0);
      const std::array<uint16_t, 1> request = {0};
      if (int s = driver(dcmd::kCcdInfo, request, info)) return s;
      put_word(results, 0, word_at(info, 0));
      return drv::kOk;
    }
    case CameraCommand::ReadThermistor:
    case CameraCommand::GetTempStatus: {
      std::array<uint8_t, 10> t{};
      if (int s = driver(dcmd::kTemperatureStatus, {}, t)) return s;
      if (command == CameraCommand::ReadThermistor) {
        // Bytes 6-7 hold the driver's temperature word 3.
        put_word(results, 0, static_cast<uint16_t>(t[6] | t[7] << 8));
      } else {
        std::fill(results.begin(), results.end(), 0);
        // Bit 15, the driver's frozen flag, is removed.
        put_word(results, 0, static_cast<uint16_t>((t[0] | t[1] << 8) & 0x7FFF));
        put_word(results, 2, static_cast<uint16_t>(t[2] | t[3] << 8));
        put_word(results, 4, static_cast<uint16_t>(t[4] | t[5] << 8));
        put_word(results, 6, 10);
        put_word(results, 8, 100);
        put_word(results, 10, 100);
        put_word(results, 12, 0);
      }
      return drv::kOk;
    }
    case CameraCommand::GetCpuInfo:
      return get_cpu_info(results);
    case CameraCommand::PulseOut: {
      const bool unscaled = g_view.has_filter_query && g_view.has_filter_query();
      // Pulse lengths are scaled by the relay factor unless the camera has a filter query.
      // Products are cut to 16 bits.
      const int factor = unscaled || !g_view.relay_factor ? 1 : g_view.relay_factor();
      const std::array<uint16_t, 3> pulses = {param(p, 1), static_cast<uint16_t>(param(p, 2) * factor),
                                              static_cast<uint16_t>(param(p, 3) * factor)};
      return driver(dcmd::kPulses, pulses);
    }
    case CameraCommand::SetHeadOffset:
    case CameraCommand::Reset:
    case CameraCommand::FlushCcd:
      // Accepted and ignored.
      return drv::kOk;
    default:
      // No driver counterpart; parallel_command turns this into a CAN response.
      unsupported = true;
      return drv::kOk;
  }
}

}  // namespace

void set_parallel_camera_view(ParallelCameraView view) { g_view = view; }

void reset_parallel_glue() { glue() = GlueState{}; }

CameraError parallel_command(CameraCommand command, std::span<const uint16_t> params, std::span<uint8_t> results,
                             DataBlock) {
  bool unsupported = false;
  const int status = dispatch(command, params, results, unsupported);
  if (unsupported) return err::kCanResponse;
  const CameraError e = driver_status_to_error(status);
  // A pending ESC turns only a successful command into a user abort.
  if (e == err::kNoError && esc_pending()) return err::kUserAbort;
  return e;
}

}  // namespace tarvek
