// A file being written. The bytes go to a temporary file in the same folder,
// which replaces the file of the final name only when everything was written,
// so that a failed save (disk full, a write error, a killed program) leaves
// any previous file of that name as it was.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvek {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an uncommitted file is abandoned

  // Creates the temporary file for final_path (a DOS path); false on failure.
  bool create(const std::string& final_path);
  // Appends bytes; false once any write failed or a disk error was signalled.
  bool write(const void* data, size_t size);
  bool write_text(const std::string& text) { return write(text.data(), text.size()); }
  bool failed() const { return failed_; }
  // Flushes, closes and moves the file to its final name; false on failure
  // (the temporary file is then removed).
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

  static std::string temporary_path_for(const std::string& final_path);

 private:
  void fail();
  FILE* file_ = nullptr;
  std::string final_path_, temp_path_;
  bool failed_ = false;
};

}  // namespace tarvek
