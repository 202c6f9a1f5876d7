// One entry of a file listing, as the directory listing builds it for the file
// chooser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

struct FileEntry {
  uint16_t time = 0;   // DOS packed time
  uint16_t date = 0;   // DOS packed date
  int32_t size = 0;    // kDirectorySize for a directory, kDriveSize for a drive
  std::string name;    // up to 12 characters; empty marks a deleted file

  // The size word pairs -1/-1 and -1/-2 of the packed form.
  static constexpr int32_t kDirectorySize = -1;                       // 0xFFFF:0xFFFF
  static constexpr int32_t kDriveSize = static_cast<int32_t>(0xFFFEFFFFu);  // high -2, low -1
  bool is_directory() const { return size == kDirectorySize; }
  bool is_drive() const { return size == kDriveSize; }
  bool is_file() const { return !is_directory() && !is_drive(); }
  bool is_parent() const { return is_directory() && name == " .."; }
};

// The chooser holds at most this many entries.
constexpr int kChooserCapacity = 400;

using FileListing = std::vector<FileEntry>;

}  // namespace tarvek
