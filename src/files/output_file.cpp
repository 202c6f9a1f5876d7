#include "files/output_file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "files/file_error.h"
#include "pc/dosfs.h"

namespace tarvek {

namespace {

// Temporary names are "~TV" and five letters or digits with the extension
// ".$$$" that marks temporary files, in the folder of the final file. A name
// is taken only if no file of that name exists (the file is created
// exclusively), so an existing file is never opened, truncated or removed.
constexpr int kNameAttempts = 100;

std::string folder_of(const std::string& dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : dos_path.substr(0, cut + 1);
}

std::string random_temporary_name() {
  static std::mt19937 random{std::random_device{}()};
  static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uniform_int_distribution<int> pick(0, 35);
  std::string name = "~TV";
  for (int i = 0; i < 5; ++i) name += kChars[pick(random)];
  return name + ".$$$";
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::create(const std::string& final_path) {
  abandon();
  final_path_ = final_path;
  temp_path_.clear();
  failed_ = true;
  buffered_ = 0;
  const std::string folder = folder_of(final_path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = folder + random_temporary_name();
    file_ = pc::dos_fopen(candidate, "wbx");
    if (file_) {
      temp_path_ = candidate;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (!file_) {
    note_library_error(errno);
    return false;
  }
  // Writes go out from the buffer below, each in one call.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (!buffer_) buffer_.reset(new uint8_t[kBufferBytes]);
  failed_ = false;
  return true;
}

void OutputFile::fail() {
  if (!failed_) {
    note_library_error(errno);
    pc::note_io_error(true);
  }
  failed_ = true;
}

bool OutputFile::flush_buffer() {
  if (failed_ || !file_) return false;
  if (buffered_ && std::fwrite(buffer_.get(), 1, buffered_, file_) != buffered_) fail();
  buffered_ = 0;
  if (disk_error_signalled()) failed_ = true;
  return !failed_;
}

bool OutputFile::write(const void* data, size_t size) {
  if (failed_ || !file_) return false;
  if (buffered_ + size <= kBufferBytes) {
    if (size) std::memcpy(buffer_.get() + buffered_, data, size);
    buffered_ += size;
    if (disk_error_signalled()) failed_ = true;
    return !failed_;
  }
  if (!flush_buffer()) return false;
  if (size >= kBufferBytes) {
    // Large pieces go straight from the caller's memory.
    if (std::fwrite(data, 1, size, file_) != size) fail();
    if (disk_error_signalled()) failed_ = true;
    return !failed_;
  }
  std::memcpy(buffer_.get(), data, size);
  buffered_ = size;
  return true;
}

uint8_t* OutputFile::reserve(size_t size) {
  if (failed_ || !file_ || size > kBufferBytes) return nullptr;
  if (buffered_ + size > kBufferBytes && !flush_buffer()) return nullptr;
  return buffer_.get() + buffered_;
}

bool OutputFile::append(size_t size) {
  if (failed_ || !file_ || buffered_ + size > kBufferBytes) return false;
  buffered_ += size;
  if (disk_error_signalled()) failed_ = true;
  return !failed_;
}

bool OutputFile::commit() {
  if (!file_) return false;
  flush_buffer();
  if (!failed_ && std::fflush(file_) != 0) fail();
  FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0 && !failed_) fail();
  if (!failed_ && !disk_error_signalled() && pc::rename_file(temp_path_, final_path_)) {
    temp_path_.clear();
    return true;
  }
  if (!failed_) note_library_error(errno);
  failed_ = true;
  pc::remove_file(temp_path_);
  temp_path_.clear();
  return false;
}

void OutputFile::abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  failed_ = true;
  buffered_ = 0;
  pc::remove_file(temp_path_);
  temp_path_.clear();
}

}  // namespace tarvek
