// The file chooser: a page of 40 listing entries, the file information pane
// and the free space of the drive. The listing itself is built by the caller
// (the image files module's choose_file); the chooser only presents it.
#pragma once
#include <string>

#include "ui/file_entry.h"

namespace tarvek {

// Modes are the caller's purposes; these change the chooser's behaviour.
constexpr int kChooserDeleteMode = 3;   // Ctrl-D deletes, only folders and drives can be chosen
constexpr int kChooserAverageMode = 10;
constexpr int kChooserPathMode = 11;

// Presents the listing; returns 1 with the chosen entry (Enter, or a failed
// Ctrl-D deletion), else 0. The file at path + name is deleted through
// toolkit_hooks().delete_file, and its information shown through
// toolkit_hooks().file_info. drive: 0 = A, -1 the current drive.
int run_file_chooser(const std::string& title, const std::string& path, FileListing& listing, int drive, int mode,
                     const std::string& message, FileEntry& chosen);

// The page and entry remembered for the next call.
void reset_chooser_position();
int chooser_remembered_entry();

// Texts of the listing (for the listing builder's checks and the tests).
std::string chooser_entry_text(const FileEntry& e);
std::string chooser_details_text(const FileEntry& e);
std::string chooser_path_text(const std::string& path);

}  // namespace tarvek
