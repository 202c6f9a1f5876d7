/*
 * Keeps the state of the current file operation and turns it into alert text. begin_file_operation
 * clears both the critical-error code and the library error; the operation then records an errno
 * or a format error. file_error_reason prefers a disk error over the library error.
 */
#include "files/file_error.h"

#include <cerrno>
#include <cstring>

#include "core/program.h"
#include "ui/boxes.h"

namespace tarvek {

namespace {
AlertSink& sink() {
  static AlertSink s;
  return s;
}
int g_library_error = 0;

// Host error numbers the run-time library of the PC reported as its
// invalid-argument code: a write that found no room, or unusable data.
bool is_invalid_argument(int err) {
  return err == kLibraryInvalidArgument || err == EINVAL || err == ENOSPC || err == EFBIG;
}

constexpr const char* kCriticalReasons[] = {"Write Protected",        "Unknown Drive", "Drive not Ready",
                                            "Data Error",             "Track/Sector not Found",
                                            "Write Error",            "Read Error",    "General Error"};
}  // namespace

void show_alert(const std::string& text) {
  if (sink()) sink()(text);
  else alert(text);
}

AlertSink set_alert_sink(AlertSink s) {
  AlertSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

void begin_file_operation() {
  program_state().critical_error_code = -1;
  g_library_error = 0;
}

void note_library_error(int host_errno) { g_library_error = host_errno; }
void note_format_error() { g_library_error = kLibraryInvalidArgument; }
bool disk_error_signalled() { return program_state().critical_error_code != -1; }

std::string file_error_reason(bool saving) {
  int code = program_state().critical_error_code;
  if (code == -1) {
    // No recorded error at all is worded the same way as the invalid-argument error.
    if (is_invalid_argument(g_library_error) || g_library_error == 0)
      return saving ? "Disk full." : "Invalid file format.";
    return std::strerror(g_library_error);
  }
  // Codes 0..7 index the reason table in order. Any other code is shown as its number; for
  // example, 12 gives "12".
  if (code >= 0 && code <= 7) return kCriticalReasons[code];
  return std::to_string(code);
}

void report_file_error(const std::string& message, bool saving) {
  show_alert(message + " Error:" + file_error_reason(saving));
}

}  // namespace tarvek
