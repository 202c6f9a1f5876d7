// Where a printer port's bytes go on this host. A DOS program wrote its
// printer's bytes to LPT1 or LPT2; here each port leads to what the host
// options name: a character device (a USB printer's /dev/usb/lp0, /dev/null),
// a command that reads the bytes on its standard input, written "|command"
// (so that a job reaches the system's print spooler: "|lp -d office"), or a
// plain file. A ppdev port (/dev/parportN) is a printer port driven register
// by register; it is reached through the port printer installed for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pc {

// How a printer destination failed, in the printer port's own terms.
enum class PrintFault : int {
  None = 0,
  Offline,   // nobody takes the bytes: no such device, the command did not start
  PaperOut,  // the device says it has no room (the lp driver's paper-out)
  Timeout,   // the destination took no byte for half a minute
  IoError,   // the device failed, or the command stopped or failed
  Unknown,
};

// How a printer on a ppdev port is handed each byte: as the BIOS printer
// service does it (wait until the printer is ready, then data and strobe),
// or data first, then wait for the busy line and strobe, as the FotoFun
// driver does it.
enum class PortHandshake { Bios, DataFirst };

// A byte sink for one print job. Writes are collected and passed on in
// blocks; the first fault sticks, and every later call returns it.
class PrintSink {
 public:
  virtual ~PrintSink() = default;
  virtual PrintFault write(const uint8_t* data, size_t count) = 0;
  // Passes on what is left and ends the job; for a command, waits for it and
  // judges its exit status. A job counts as printed only when this succeeds.
  virtual PrintFault close() = 0;
  // Only a printer driven register by register cares; others take bytes as
  // they come.
  virtual void set_handshake(PortHandshake) {}
};

// Opens the destination named by a host option (see above); nullptr with the
// fault when it cannot be opened.
std::unique_ptr<PrintSink> open_print_destination(const std::string& destination, PrintFault& fault);

// The printer behind a ppdev port. The parallel port device installs one when
// it can drive a printer (strobe, busy and paper-out lines); until then such
// a port answers Offline.
using PortPrinterFactory = std::function<std::unique_ptr<PrintSink>(const std::string& path, PrintFault& fault)>;
void set_port_printer_factory(PortPrinterFactory factory);

// A port printer's status byte as the BIOS printer service reports it, read
// when the printer has not become ready (exactly 0x90: not busy, selected)
// within the time-out: what the job then fails with.
constexpr uint8_t kPrinterReady = 0x90;
PrintFault fault_of_printer_status(uint8_t status);

// How long a destination may refuse bytes before the job times out: the
// printer port's 540 ticks, about 30 s.
constexpr int kPrintTimeoutMs = 29660;

}  // namespace pc
