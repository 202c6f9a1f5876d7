// A file being written. The bytes go to a temporary file of a new, unique name
// in the same folder, which replaces the file of the final name only when
// everything was written, so that a failed save (disk full, a write error, a
// killed program) leaves any previous file of that name as it was, and no file
// but the one it created is ever written or removed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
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
  // Room for up to size bytes (at most kBufferBytes) at the end of the file,
  // to be filled in place and then kept with append(); nullptr after a failure.
  uint8_t* reserve(size_t size);
  bool append(size_t size);
  bool failed() const { return failed_; }
  // Flushes, closes and moves the file to its final name; false on failure
  // (the temporary file is then removed).
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

  // The temporary file's DOS path while the file is open (empty otherwise).
  const std::string& temporary_path() const { return temp_path_; }

  // Bytes gathered before they go to the file in one write.
  static constexpr size_t kBufferBytes = size_t(1) << 20;

 private:
  void fail();
  bool flush_buffer();
  FILE* file_ = nullptr;
  std::string final_path_, temp_path_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  bool failed_ = false;
};

}  // namespace tarvek
