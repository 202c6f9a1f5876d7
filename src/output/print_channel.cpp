/*
 * Carries a print job's bytes to a DOS file or an LPT printer port and turns port faults into job
 * codes. A PrintChannel holds at most one destination, and each open closes the previous one
 * first. Its error code is sticky: after the first failure, sends do nothing but return that code,
 * and close keeps it over later codes.
 */
#include "output/print_channel.h"

#include "pc/dosfs.h"
#include "pc/host_ports.h"

namespace tarvek {

const char* print_error_text(int code) {
  static constexpr const char* kTexts[] = {
      "",                   "",                  "File Open Error",     "File Read Error",
      "Paper Empty",        "Timeout Error",     "I/O Error",           "File Write Error",
      "Printer Offline",    "Unknown Error",     "Unsupported Printer", "Missing FFOTO.FZP file",
  };
  // Codes 0, 1 and anything above 11 read as Unknown Error; code 4 reads as Paper Empty.
  if (code < 2 || code > kPrintMissingDriverFile) return kTexts[kPrintUnknownError];
  return kTexts[code];
}

int print_code_of(pc::PrintFault fault) {
  switch (fault) {
    case pc::PrintFault::None: return kPrintOk;
    case pc::PrintFault::Offline: return kPrintOffline;
    case pc::PrintFault::PaperOut: return kPrintPaperEmpty;
    case pc::PrintFault::Timeout: return kPrintTimeout;
    case pc::PrintFault::IoError: return kPrintIoError;
    case pc::PrintFault::Unknown: break;
  }
  return kPrintUnknownError;
}

PrintChannel::~PrintChannel() { close(); }

// Closing first ends any job still open, and the reset then clears its error, so a new job starts
// at kPrintOk.
int PrintChannel::open_file(const std::string& dos_path) {
  close();
  error_ = kPrintOk;
  file_ = pc::dos_fopen(dos_path, "wb");
  if (!file_) error_ = kPrintFileOpenError;
  return error_;
}

int PrintChannel::open_port(int lpt, pc::PortHandshake handshake) {
  close();
  pc::PrintFault fault = pc::PrintFault::None;
  port_ = pc::open_print_destination(pc::lpt_device(lpt), fault);
  if (port_) port_->set_handshake(handshake);
  // A failed open keeps the fault reported by open_print_destination as the job's code.
  error_ = port_ ? kPrintOk : print_code_of(fault);
  return error_;
}

int PrintChannel::send_text(std::string_view text) { return send_bytes(text.data(), text.size()); }

int PrintChannel::send_bytes(const void* data, size_t count) {
  if (error_ != kPrintOk) return error_;
  if (file_) {
    if (std::fwrite(data, 1, count, file_) != count) {
      pc::note_io_error(true);
      error_ = kPrintFileWriteError;
    }
  } else if (port_) {
    error_ = print_code_of(port_->write(static_cast<const uint8_t*>(data), count));
  } else {
    // A channel with no destination, whether never opened or already closed, fails with
    // kPrintFileWriteError.
    error_ = kPrintFileWriteError;
  }
  return error_;
}

// A file counts as written only if both the flush and fclose succeed. A port's close result counts
// only when nothing failed earlier.
int PrintChannel::close() {
  if (file_) {
    bool flushed = std::fflush(file_) == 0;
    if (std::fclose(file_) != 0) flushed = false;
    file_ = nullptr;
    if (!flushed && error_ == kPrintOk) error_ = kPrintFileWriteError;
  }
  if (port_) {
    int code = print_code_of(port_->close());
    port_.reset();
    if (error_ == kPrintOk) error_ = code;
  }
  return error_;
}

}  // namespace tarvek
