// A printer on a printer port driven register by register (a ppdev port):
// data register, strobe in the control register, and the status lines.
#pragma once
#include <memory>
#include <string>

#include "pc/parallel_port.h"
#include "pc/print_port.h"

namespace pc {

// Status register bits as the port reads them.
namespace lpt_status {
constexpr uint8_t kNotBusy = 0x80;   // the BUSY pin, inverted by the port
constexpr uint8_t kNotAck = 0x40;
constexpr uint8_t kPaperOut = 0x20;
constexpr uint8_t kSelected = 0x10;
constexpr uint8_t kNotError = 0x08;
}  // namespace lpt_status

// The BIOS printer service's status byte for a status register value: busy,
// paper-out and selected as read, acknowledge and error turned active-high.
constexpr uint8_t bios_printer_status(uint8_t status) { return static_cast<uint8_t>((status & 0xF8) ^ 0x48); }

// How many polls the FotoFun handshake waits for the busy line to drop.
constexpr long kDataFirstPolls = 16000000;

// A print sink on a port the caller keeps (it must outlive the sink). Each
// byte is handed over with the sink's handshake (BIOS unless told otherwise).
std::unique_ptr<PrintSink> make_port_printer(ParallelPort& port);

// The port printer for a ppdev device path: the printer port whose device is
// already open on that path (it cannot be claimed twice), else the device
// opened for this job alone and released when the job ends. Offline when
// the device cannot be opened.
std::unique_ptr<PrintSink> open_port_printer(const std::string& path, PrintFault& fault);

}  // namespace pc
