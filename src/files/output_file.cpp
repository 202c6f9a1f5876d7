#include "files/output_file.h"

#include <cerrno>

#include "files/file_error.h"
#include "pc/dosfs.h"

namespace tarvek {

OutputFile::~OutputFile() { abandon(); }

std::string OutputFile::temporary_path_for(const std::string& final_path) {
  size_t cut = final_path.find_last_of("\\/:");
  size_t base_start = cut == std::string::npos ? 0 : cut + 1;
  size_t dot = final_path.find('.', base_start);
  std::string stem = final_path.substr(0, dot == std::string::npos ? final_path.size() : dot);
  return stem + ".$$$";
}

bool OutputFile::create(const std::string& final_path) {
  abandon();
  final_path_ = final_path;
  temp_path_ = temporary_path_for(final_path);
  failed_ = false;
  file_ = pc::dos_fopen(temp_path_, "wb");
  if (!file_) {
    note_library_error(errno);
    failed_ = true;
    return false;
  }
  return true;
}

void OutputFile::fail() {
  if (!failed_) {
    note_library_error(errno);
    pc::note_io_error(true);
  }
  failed_ = true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (failed_ || !file_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) fail();
  if (disk_error_signalled()) failed_ = true;
  return !failed_;
}

bool OutputFile::commit() {
  if (!file_) return false;
  if (!failed_ && std::fflush(file_) != 0) fail();
  FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0 && !failed_) fail();
  if (!failed_ && !disk_error_signalled() && pc::rename_file(temp_path_, final_path_)) return true;
  if (!failed_) note_library_error(errno);
  failed_ = true;
  pc::remove_file(temp_path_);
  return false;
}

void OutputFile::abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  failed_ = true;
  pc::remove_file(temp_path_);
}

}  // namespace tarvek
