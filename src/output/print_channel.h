// The channel a print job's bytes travel: a file created for the job, or a
// printer port leading where the host options say. Every send answers with
// the job's error code; the first failure sticks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pc/print_port.h"

namespace tarvek {

// Results of a print job; each failure has its text (print_error_text).
enum PrintResult : int {
  kPrintOk = 0,
  kPrintAborted = 1,
  kPrintFileOpenError = 2,
  kPrintFileReadError = 3,
  kPrintPaperEmpty = 4,
  kPrintTimeout = 5,
  kPrintIoError = 6,
  kPrintFileWriteError = 7,
  kPrintOffline = 8,
  kPrintUnknownError = 9,
  kPrintUnsupportedPrinter = 10,
  kPrintMissingDriverFile = 11,
};
const char* print_error_text(int code);
// The job's code for a printer port's fault.
int print_code_of(pc::PrintFault fault);

class PrintChannel {
 public:
  PrintChannel() = default;
  PrintChannel(const PrintChannel&) = delete;
  PrintChannel& operator=(const PrintChannel&) = delete;
  ~PrintChannel();

  // A file created anew ("wb"); kPrintFileOpenError when it cannot be.
  int open_file(const std::string& dos_path);
  // Printer port LPT1 (1) or LPT2 (2); a printer driven register by
  // register takes each byte with the handshake given.
  int open_port(int lpt, pc::PortHandshake handshake = pc::PortHandshake::Bios);

  int send_text(std::string_view text);
  int send_bytes(const void* data, size_t count);
  // Ends the job; its result is that of every byte having reached the
  // destination (a file's last block, a command's exit status).
  int close();
  bool to_port() const { return port_ != nullptr; }

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<pc::PrintSink> port_;
  int error_ = kPrintOk;
};

}  // namespace tarvek
