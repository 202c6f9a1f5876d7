// The directory listings behind the file chooser: for each purpose, which
// drives, directories and files are offered, the message when nothing is
// found, and where choosing an entry leads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/file_entry.h"

namespace tarvek {

enum class ChooserPurpose : int {
  OpenImage = 0, CoAdd = 1, DarkSubtract = 2, DeleteFiles = 3, FlatField = 4, LoadTrackList = 5,
  LoadColourTable = 6, Combine = 7, LoadSpectroscopy = 8, UploadDark = 9, Average = 10, SelectPath = 11,
  SelectNextSlide = 12, SelectSlideShow = 13,
};
const char* chooser_title(ChooserPurpose purpose);

constexpr size_t kListingCapacity = 400;

struct Listing {
  std::string path;     // the folder listed, ending with a backslash (or "X:")
  std::string pattern;  // the file pattern searched in it
  std::vector<FileEntry> entries;
};

// Builds the listing of a purpose for the folder path (the image path, or for
// colour tables the working directory). When nothing is listed, message
// holds the text report_file_error completes, and the result is false.
bool build_listing(ChooserPurpose purpose, const std::string& path, const std::string& file_filter, Listing& out,
                   std::string& message);

// The folder to list after choosing a drive, " .." or a directory entry.
std::string path_after_choosing(const std::string& path, const FileEntry& entry);

// Lists the files of a purpose in the file chooser and returns the chosen
// full path (the chosen file also becomes chosen_file()), or "" when nothing
// was chosen. Select Path returns the folder shown when the user is done.
std::string choose_file(ChooserPurpose purpose, const std::string& prompt);
// The File menu's Open command.
void open_image();
// The File menu's Delete command: the chooser in its deleting mode.
void delete_files();
// Warns when files of a grab series already exist; true to proceed.
bool check_sequence_names(const std::string& base, const std::string& extension);

}  // namespace tarvek
