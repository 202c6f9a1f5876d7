// DOS file services on host files. DOS paths ("C:\IMAGES\M42.QM4", "m42.qm4")
// are mapped to host paths: a drive letter stands for a host folder (C: is "/"
// unless configured), "\" and "/" both separate, and names are matched without
// regard to case. Each drive keeps its own current directory; the process's
// own working directory is never changed. Failures that DOS would have sent to
// its critical-error handler (write-protected media, an unknown drive, device
// errors) are passed to the installed handler with the DOS code 0..7.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum DosAttr : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// DOS critical-error codes passed to the handler.
enum CriticalError : int {
  kCritWriteProtected = 0,
  kCritUnknownDrive = 1,
  kCritDriveNotReady = 2,
  kCritDataError = 3,
  kCritSectorNotFound = 4,
  kCritWriteError = 5,
  kCritReadError = 6,
  kCritGeneralError = 7,
};

struct DosFindData {
  std::string name;  // the host's name of the entry
  uint8_t attrib = 0;
  uint32_t size = 0;
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Drive letters: 'A'..'Z'. Drive numbers as DOS counts them: 0 = A, 2 = C.
void map_drive(char letter, const std::string& host_folder);
void unmap_all_drives();  // back to C: = "/" only
bool drive_exists(char letter);
// Makes the current drive the one whose folder holds the host's working
// directory and points its current directory there (done once at start-up).
void start_in_host_directory();

int current_drive();                 // 0 = A
bool set_current_drive(int drive);   // false for an unmapped drive
// "C:\WORK\IMAGES" style current directory of a drive (0 = A, -1 = current).
std::string current_directory(int drive = -1);
bool change_directory(std::string_view dos_path);
bool make_directory(std::string_view dos_path);
bool remove_file(std::string_view dos_path);
bool rename_file(std::string_view from, std::string_view to);
bool file_exists(std::string_view dos_path);

// The host path a DOS path stands for; nullopt for an unmapped drive.
std::optional<std::string> to_host(std::string_view dos_path);

// fopen through the mapping. On failure errno is set and, for a device-type
// error, the critical-error handler is told.
FILE* dos_fopen(std::string_view dos_path, const char* mode);
// After a failed read or write: tells the critical-error handler when errno
// names a device fault.
void note_io_error(bool writing);

// The drive a path names with its letter (0 = A); -1 when it names none, which
// free_space and the others read as the current drive.
int drive_of(std::string_view dos_path);
// Free bytes on a drive (0 = A, -1 = current); -1 when it cannot be read.
int64_t free_space(int drive = -1);

// Directory search with DOS wildcards ("*.*", "M42*.QM?") in the folder of the
// pattern. Normal files are always found; hidden, system and directory entries
// only when asked for in attrib. Entries come sorted by name.
class DosFind {
 public:
  bool first(std::string_view dos_pattern, uint8_t attrib, DosFindData& out);
  bool next(DosFindData& out);

 private:
  std::vector<DosFindData> entries_;
  size_t pos_ = 0;
};

// True when a file name matches a DOS wildcard pattern (case-insensitive; "*.*"
// matches every name, also one without an extension).
bool wildcard_match(std::string_view pattern, std::string_view name);

using CriticalErrorHandler = std::function<void(int code)>;
void install_critical_error_handler(CriticalErrorHandler h);
// The DOS code an errno stands for, or -1 when it is an ordinary failure.
int critical_code_of_errno(int err, bool writing);

}  // namespace pc
