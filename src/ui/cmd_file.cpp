/*
 * Walks the file chooser through drives and folders for three callers: opening an image, deleting
 * files and picking a folder. browse builds the listing for the current path, turns each entry
 * into a chooser row and runs the chooser. Choosing a drive or folder rewrites the path and lists
 * again; choosing a file, or leaving the chooser, ends the walk. Open and Delete pass
 * settings().Path itself by reference, so the folder the user reached stays in the settings for
 * the next time.
 */
#include "ui/cmd_file.h"

#include <cctype>

#include "core/settings.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/native_file.h"
#include "ui/file_chooser.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Directories and drives get the FileEntry sentinel sizes in place of a byte count, so the chooser
// can tell the kinds apart; a file's size is narrowed to int32_t.
FileEntry chooser_entry(const ListedEntry& e) {
  FileEntry f;
  f.name = e.name;
  f.date = e.dos_date;
  f.time = e.dos_time;
  switch (e.kind) {
    case ListedEntry::Kind::Directory: f.size = FileEntry::kDirectorySize; break;
    case ListedEntry::Kind::Drive: f.size = FileEntry::kDriveSize; break;
    case ListedEntry::Kind::File: f.size = static_cast<int32_t>(e.size); break;
  }
  return f;
}

// Drive number from the letter before a colon, in either case: "c:\IMAGES\" gives 2. A path
// without a colon as its second character gives -1.
int drive_of(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  return -1;
}

enum class Browse { File, Ended, Failed };

// Shows the listing of a purpose for `path`; choosing a drive or a folder
// lists that one (and makes it the path), choosing a file ends with it.
Browse browse(ChooserPurpose purpose, std::string& path, const std::string& prompt, ListedEntry& file) {
  for (;;) {
    Listing listing;
    std::string message;
    if (!build_listing(purpose, path, settings().File_filter, listing, message)) {
      report_file_error(message, false);
      return Browse::Failed;
    }
    FileListing shown;
    for (const auto& e : listing.entries) shown.push_back(chooser_entry(e));
    FileEntry chosen;
    if (!run_file_chooser(chooser_title(purpose), listing.path, shown, drive_of(listing.path),
                          static_cast<int>(purpose), prompt, chosen))
      return Browse::Ended;
    // A chosen name that matches no entry falls out of this loop, and the outer loop lists the
    // same path again.
    for (const auto& e : listing.entries) {
      if (e.name != chosen.name) continue;
      if (e.kind == ListedEntry::Kind::File) {
        file = e;
        return Browse::File;
      }
      path = path_after_choosing(listing.path, e);
      reset_chooser_position();
      break;
    }
  }
}

}  // namespace

void open_image_command() {
  ListedEntry file;
  if (browse(ChooserPurpose::OpenImage, settings().Path, "Select the Image to Open", file) != Browse::File) return;
  log_message("Loading file \"" + file.name + "\"...");
  // The full path is the folder path with the chosen name appended, so settings().Path is expected
  // to end in a separator.
  choose_path(settings().Path + file.name, file.size);
  load_image(true);
}

void delete_files_command() {
  ListedEntry file;
  // The chooser deletes as the user asks; it ends on a file only when that
  // file could not be deleted.
  if (browse(ChooserPurpose::DeleteFiles, settings().Path, "", file) != Browse::File) return;
  report_file_error("The file \"" + settings().Path + file.name + "\" could not be deleted.", false);
}

bool choose_directory(const std::string& start, std::string& chosen) {
  std::string path = start;
  ListedEntry file;
  // Both Done and Esc end as Ended, so the folder reached is returned either way; only a listing
  // that cannot be built gives false.
  if (browse(ChooserPurpose::SelectPath, path, "Select Path then hit Done", file) == Browse::Failed) return false;
  chosen = path;
  return true;
}

}  // namespace tarvek
