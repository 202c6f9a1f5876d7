// A camera on the PC's printer port, seen from the camera's side of the cable.
//
// The interface logic latches the eight data lines into a small register file
// on each rising edge of data bit 7 (bits 4-6 name the register, bits 0-3 are
// the value) and drives the status lines back:
//   register 0  horizontal clock setting; on the tracking CCD also its
//               vertical phases (15 -> 14 moves one row)
//   register 1  vertical phases of the imaging CCD: 8, A, B, A, 8 moves one
//               row (A, B = 9, 10; the QM-7 is wired the other way round);
//               on the QM-2C and QM-420: 6 -> 4 moves one row
//   register 2  the nibble for the controller
//   register 3  bit 0 handshake toggle, bit 1 read request, bit 2 start of
//               packet (and tracking CCD select), bit 3 rising: one
//               horizontal clock and a conversion
//   register 6  bit 0 enables the interface
// Status lines (bits 3-6 a nibble, bit 7 the inverse of BUSY): while the
// read request bit is set, the controller's outgoing nibble and its
// handshake line (reads equal to the toggle when it is ready); otherwise the
// converter's output, the nibble chosen by data bits 4-5, and bit 7 set while
// a conversion runs.
//
// The controller speaks the nibble protocol: A, 5, command, N, then N bytes
// high nibble first; it answers ACK/NAK/CAN as two nibbles or A, 5, command,
// M and M bytes. Its commands:
//   0 start exposure (exposure 24 bits, flags: bits 0-1 antiblooming, 2-3
//     shutter action 1 open 2 closed, 4 CCD)   1 end exposure ([CCD])
//   2 cooler (mode, set point / 16, power) or, on the QM-K with a first byte
//     of 0x10 or more, freeze/resume      3 cooler status (5 bytes)
//   4 relays (four times, scale flag)     5 pulse train (count, width - 9,
//     period rest)    6 identity (family << 12 | firmware)
//   7 EEPROM byte (address | 0x80 to read, data)   8 fan, shutter (1 holds it
//     open, 2 and 3 let it go), LED
//   9 status record   11 auxiliary port   12 prepare readout
// The QM-2C, QM-420 and QM-K controllers clear their CCD when an exposure
// starts; on the others the PC clears it with the clocks.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/ao_unit.h"
#include "sim/ccd.h"
#include "sim/clocked_ccd.h"
#include "sim/cooler.h"
#include "sim/filter_wheel.h"
#include "sim/firmware.h"
#include "sim/models.h"
#include "sim/mount.h"
#include "sim/parallel_wheel.h"
#include "sim/sky.h"

namespace sim {

struct ParallelCameraOptions {
  std::string model = "QM-4";
  uint64_t seed = 1;
  WorldOptions world;
  int busy_polls = 1;  // status reads that see a conversion still running
  AoUnitOptions ao;    // the tip/tilt corrector on the auxiliary port
  // The atmosphere's image motion that the corrector is there to take out.
  double tilt_jitter_arcsec = 0.0;
  double tilt_jitter_hz = 3.0;
  ParallelWheelOptions filter;  // the vane or wheel built into the QM-2C and QM-420
};

// Faults on demand; tests switch them while the camera runs.
struct ParallelFaults {
  bool absent = false;             // nothing answers: the status lines float
  bool no_handshake = false;       // the controller takes no nibble
  int stop_after_reply_nibbles = -1;  // goes quiet after this many reply nibbles
  bool wrong_length = false;       // data replies announce one byte too many
  bool bad_eeprom_checksum = false;
  std::vector<uint8_t> reply_instead;  // nibbles sent in place of every reply
};

class ParallelCamera {
 public:
  static constexpr int kEepromBytes = 32;

  // now_ms: the caller's monotonic clock, asked only when the controller
  // needs the time. An unknown or serial model name gives a QM-4.
  ParallelCamera(const ParallelCameraOptions& o, std::function<uint64_t()> now_ms);
  ~ParallelCamera();
  ParallelCamera(const ParallelCamera&) = delete;
  ParallelCamera& operator=(const ParallelCamera&) = delete;

  // The three port registers.
  void write_data(uint8_t value);
  uint8_t read_status();
  void write_control(uint8_t value);

  ParallelFaults& faults();
  // Ground truth and controls.
  const SimModel& model() const;
  ClockedCcd& imaging_ccd();
  ClockedCcd* tracking_ccd();  // nullptr without one
  std::array<uint8_t, kEepromBytes>& eeprom();
  Cooler& cooler();
  Mount& mount();
  StarField& sky();
  // The telescope's optics and the sky's weather (a cloud on demand).
  OpticsOptions& optics();
  AoUnit& ao_unit();
  ParallelWheel& builtin_filter();
  // Camera seconds since the camera first looked at the clock.
  double now_s();
  Ccd& imaging_physics();
  bool fan_on() const;
  bool cooler_frozen() const;
  uint8_t control_register() const;
  // The last exposure of a CCD as it reached the wells (counts with the
  // bias, image orientation), empty before one.
  const std::vector<uint16_t>& last_exposure(int ccd) const;
  double bias(int ccd) const;
  // When the last exposure of a CCD began and how long it ran (camera seconds).
  struct ExposureSpan {
    double start_s = 0.0, duration_s = 0.0;
  };
  ExposureSpan last_exposure_span(int ccd) const;
  uint64_t micro_commands(int code) const;  // complete packets of each code
  uint64_t register_writes() const;         // strobed writes of the register file
  // The telescope covered (cameras without a shutter take darks this way).
  void set_covered(bool covered);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

bool is_parallel_model(const std::string& name);

}  // namespace sim
