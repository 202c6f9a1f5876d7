// What the file chooser does on behalf of the module that owns image files:
// deleting a file and showing its information. The files module fills them
// in when it registers; an empty entry means nobody offers it, and the
// chooser says so.
#pragma once
#include <functional>
#include <string>

#include "ui/file_entry.h"

namespace tarvek {

// What file information found for a chooser entry.
enum class FileInfoResult { Shown, QM1Image, OldQM3Image, Spectroscopy, Unreadable };

struct ToolkitHooks {
  // Deletion of path + name (true on success) and file information.
  std::function<bool(const std::string& file)> delete_file;
  std::function<FileInfoResult(const std::string& file, const FileEntry& entry)> file_info;
};

ToolkitHooks& toolkit_hooks();

}  // namespace tarvek
