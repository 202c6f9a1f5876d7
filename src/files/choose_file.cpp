// choose_file: the listing of each purpose presented in the toolkit's file
// chooser, moving through drives and folders until a file (or, for Select
// Path, a folder) is chosen. Also the commands built on it.
#include <cctype>

#include "core/image_buffer.h"
#include "core/settings.h"
#include "files/export_options.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "ui/boxes.h"
#include "ui/file_chooser.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

int drive_number(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? std::toupper(static_cast<unsigned char>(path[0])) - 'A' : -1;
}

}  // namespace

std::string choose_file(ChooserPurpose purpose, const std::string& prompt) {
  std::string path = image_path();
  if (purpose == ChooserPurpose::LoadColourTable) {
    std::string cwd = pc::current_directory();
    if (cwd.empty() || !pc::change_directory(cwd)) {
      show_alert("Color tables can not be loaded from the current working directory.");
      return "";
    }
    path = cwd.back() == '\\' ? cwd : cwd + "\\";
  }
  for (;;) {
    Listing listing;
    std::string message;
    if (!build_listing(purpose, path, settings().File_filter, listing, message)) {
      report_file_error(message, false);
      return "";
    }
    FileEntry chosen;
    int mode = static_cast<int>(purpose);
    if (!run_file_chooser(chooser_title(purpose), path, listing.entries, drive_number(path), mode, prompt, chosen)) {
      // Select Path ends with Done on the folder shown.
      return purpose == ChooserPurpose::SelectPath ? path : "";
    }
    const FileEntry& e = chosen;
    if (!e.is_file()) {
      path = path_after_choosing(path, e);
      reset_chooser_position();
      continue;
    }
    if (purpose == ChooserPurpose::DeleteFiles) {
      begin_file_operation();
      report_file_error("The file \"" + path + e.name + "\" could not be deleted.", false);
      return "";
    }
    // A size too large for the entry is measured again when the file is read.
    choose_path(path + e.name, e.size == FileEntry::file("", UINT64_MAX).size ? -1 : e.size);
    return path + e.name;
  }
}

void open_image() {
  if (choose_file(ChooserPurpose::OpenImage, "Select the Image to Open").empty()) return;
  log_message("Loading file \"" + chosen_file().name + "\"...");
  load_image(true);
}

void delete_files() { choose_file(ChooserPurpose::DeleteFiles, ""); }

bool check_sequence_names(const std::string& base, const std::string& extension) {
  if (!sequence_names_exist(base, extension)) return true;
  return question(sequence_pattern(base, extension) + ". Do you want to proceed?", "", "Proceed", true,
                  "A file already exist with the name") == kAnswerYes;
}

}  // namespace tarvek
