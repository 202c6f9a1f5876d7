// One entry of a file listing: the directory listing builds it, the file
// chooser shows it, and the chosen one comes back as it is.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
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

  static FileEntry drive(std::string name) { return {0, 0, kDriveSize, std::move(name)}; }
  static FileEntry directory(std::string name, uint16_t date = 0, uint16_t time = 0) {
    return {time, date, kDirectorySize, std::move(name)};
  }
  // Sizes past the largest the entry can hold are shown as that largest.
  static FileEntry file(std::string name, uint64_t size, uint16_t date = 0, uint16_t time = 0) {
    constexpr uint64_t kLargest = 0x7FFFFFFF;
    return {time, date, static_cast<int32_t>(size < kLargest ? size : kLargest), std::move(name)};
  }
};

// The chooser holds at most this many entries.
constexpr int kChooserCapacity = 400;

using FileListing = std::vector<FileEntry>;

}  // namespace tarvek
