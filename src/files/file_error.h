// Messages of file operations: the alert that shows them, and the reason of
// the last failure (a disk error from the critical-error handler, or the
// run-time library's error) that report_file_error appends.
#pragma once
#include <functional>
#include <string>

namespace tarvek {

// Shows a message box. Goes to the toolkit's alert unless a test installed its own sink.
void show_alert(const std::string& text);
using AlertSink = std::function<void(const std::string&)>;
AlertSink set_alert_sink(AlertSink sink);  // returns the previous sink

// The run-time library's invalid-argument code: disk full on saving, a bad
// format otherwise.
constexpr int kLibraryInvalidArgument = 19;

// Starts a file operation: no disk error signalled, no library error.
void begin_file_operation();
// Records the library error of a failed call (the host's errno value).
void note_library_error(int host_errno);
// Records that the file's content, not the system, was at fault.
void note_format_error();
// True when a disk error was signalled since begin_file_operation.
bool disk_error_signalled();

// The reason of the last failure as report_file_error words it.
std::string file_error_reason(bool saving);
// Appends " Error:" and the reason to message and shows it.
void report_file_error(const std::string& message, bool saving);

}  // namespace tarvek
