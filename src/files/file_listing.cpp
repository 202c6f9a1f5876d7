/*
 * Builds the file chooser's listings. For each purpose it picks a file pattern, then gathers drive
 * entries, subdirectories and matching files through the DOS find calls. Directories and files are
 * sorted by name without regard to case and placed after the drives. When nothing is found, it
 * words a message from the disk-error flag and the find call's errno, and records that errno for
 * report_file_error. path_after_choosing and the private absolute_path turn a chosen entry into
 * the next folder to list.
 */
#include "files/file_listing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "files/file_error.h"
#include "pc/dosfs.h"

namespace tarvek {

namespace {

// Indexed by the ChooserPurpose value, so the order must follow the enum's 0..13.
constexpr const char* kTitles[] = {"Open Image",     "Co-Add Image",           "Dark Subtract Image",
                                   "Delete File(s)", "Flat Field Image",       "Load Track List",
                                   "Load Color Table", "Combine Image",        "Load Spectroscopy Data",
                                   "Upload Dark Frame", "Average Images",      "Select Path",
                                   "Select Next Slide", "Select Slide Show"};

// Track lists and colour tables show no drives or folders, and Select Path shows no files.
bool with_folders(ChooserPurpose p) {
  return p != ChooserPurpose::LoadTrackList && p != ChooserPurpose::LoadColourTable;
}
bool with_files(ChooserPurpose p) { return p != ChooserPurpose::SelectPath; }

std::string pattern_of(ChooserPurpose p, const std::string& filter) {
  switch (p) {
    case ChooserPurpose::LoadTrackList: return "*.TRK";
    case ChooserPurpose::LoadColourTable: return "*.tbl";
    case ChooserPurpose::SelectSlideShow: return "*.SLD";
    default: return filter.empty() ? "*.*" : filter;
  }
}

// Packs the date as DOS does: years since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4.
// For example, year offset 10, month 3, day 4 gives 5120+96+4 = 5220.
uint16_t dos_date(const pc::DosFindData& d) {
  return static_cast<uint16_t>(((d.year - 1980) << 9) | (d.month << 5) | d.day);
}
// Seconds are halved to fit five bits; for example, 59 seconds is stored as 29.
uint16_t dos_time(const pc::DosFindData& d) {
  return static_cast<uint16_t>((d.hour << 11) | (d.minute << 5) | (d.second / 2));
}

FileEntry entry_of(const pc::DosFindData& d, bool directory, const std::string& name) {
  if (directory) return FileEntry::directory(name, dos_date(d), dos_time(d));
  return FileEntry::file(name, d.size, dos_date(d), dos_time(d));
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool by_name(const FileEntry& a, const FileEntry& b) { return upper(a.name) < upper(b.name); }

// "X:\\A\\B\\" for a path that may be relative to the current drive and directory.
std::string absolute_path(const std::string& path) {
  std::string full = path;
  // A path without a drive letter is resolved against the current directory. A leading backslash
  // keeps only the current drive's "X:".
  if (full.size() < 2 || full[1] != ':') {
    std::string cwd = pc::current_directory();
    full = (!full.empty() && full[0] == '\\') ? cwd.substr(0, 2) + full : cwd + "\\" + full;
  } else if (full.size() == 2 || full[2] != '\\') {
    int drive = std::toupper(static_cast<unsigned char>(full[0])) - 'A';
    full = pc::current_directory(drive) + "\\" + full.substr(2);
  }
  std::vector<std::string> parts;
  std::string part;
  // Starting after "X:\", the path is split on backslashes. ".." drops the previous component but
  // never the root; for example, "C:\A\..\..\B" becomes "C:\B\". Only the drive letter is
  // uppercased.
  for (size_t i = 3; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == '\\') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += full[i];
    }
  }
  std::string out = upper(full.substr(0, 2)) + "\\";
  for (const auto& p : parts) out += p + "\\";
  return out;
}

// A root is "X:\" with nothing after it.
bool is_drive_root(const std::string& path) { return absolute_path(path).size() == 3; }

}  // namespace

const char* chooser_title(ChooserPurpose purpose) { return kTitles[static_cast<int>(purpose)]; }

bool build_listing(ChooserPurpose purpose, const std::string& path, const std::string& file_filter, Listing& out,
                   std::string& message) {
  begin_file_operation();
  out = Listing{};
  out.path = path;
  out.pattern = pattern_of(purpose, file_filter);
  message.clear();
  std::vector<FileEntry> dirs, files;
  if (with_folders(purpose)) {
    // A and B are listed whenever they exist. From C onward, listing stops at the first missing
    // drive.
    for (char d : {'A', 'B'})
      if (pc::drive_exists(d)) out.entries.push_back(FileEntry::drive(std::string(" Drive ") + d + ": "));
    for (char d = 'C'; d <= 'Z' && pc::drive_exists(d); ++d)
      out.entries.push_back(FileEntry::drive(std::string(" Drive ") + d + ": "));
    pc::DosFind find;
    pc::DosFindData fd;
    for (bool more = find.first(path + "*.*", pc::kAttrDirectory, fd); more; more = find.next(fd)) {
      // "." is always skipped, and ".." is skipped at a drive root. Otherwise ".." is listed as "
      // .." with a leading space, which path_after_choosing recognises.
      if (!(fd.attrib & pc::kAttrDirectory) || fd.name == "." || (fd.name == ".." && is_drive_root(path))) continue;
      dirs.push_back(entry_of(fd, true, fd.name == ".." ? " .." : fd.name));
    }
  }
  int search_error = 0;
  if (with_files(purpose)) {
    pc::DosFind find;
    pc::DosFindData fd;
    // errno is cleared so that only the first find call's error is captured.
    errno = 0;
    bool more = find.first(path + out.pattern, 0, fd);
    if (!more) search_error = errno;
    // Files stop being added once drives, folders and files together reach 400. For example, with
    // 10 drives and 50 folders, at most 340 files are listed.
    for (; more && out.entries.size() + dirs.size() + files.size() < kListingCapacity; more = find.next(fd))
      if (!(fd.attrib & pc::kAttrDirectory)) files.push_back(entry_of(fd, false, fd.name));
  }
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  out.entries.insert(out.entries.end(), dirs.begin(), dirs.end());
  out.entries.insert(out.entries.end(), files.begin(), files.end());
  // Any entry counts as success, even if only drives are listed.
  if (!out.entries.empty()) return true;

  // A disk error signalled during the search is worded as the path not being found.
  if (disk_error_signalled()) {
    message = "The path \"" + path + "\" could not be found.";
  } else if (search_error != 0 && search_error != ENOENT) {
    note_library_error(search_error);
    message = "An unknown error occurred while trying to read the disk directory (" + std::to_string(search_error) + ").";
  } else {
    // Nothing matched: the library's "no more files".
    note_library_error(ENOENT);
    switch (purpose) {
      case ChooserPurpose::LoadColourTable:
        message = "There were no color table files (*.TBL) found in the current working directory:\"" + path + "\"";
        break;
      case ChooserPurpose::LoadTrackList:
        message = "There were no track list files (*.TRK) found in the path:\"" + path + "\"";
        break;
      case ChooserPurpose::SelectSlideShow:
        message = "There were no slide show files (*.SLD) found in the path:\"" + path + "\"";
        break;
      default:
        message = "There were no files found matching \"" + out.pattern + "\" in the path \"" + path +
                  "\". Try changing the File filter or Path.";
    }
  }
  return false;
}

std::string path_after_choosing(const std::string& path, const FileEntry& entry) {
  // Drive entries read " Drive X: ", so index 7 holds the letter.
  if (entry.is_drive()) return std::string(1, entry.name[7]) + ":\\";
  if (!entry.is_directory()) return path;
  // Any other directory is appended to the path with a trailing backslash.
  if (entry.name != " ..") return path + entry.name + "\\";
  // The parent as the system resolves it, keeping the final backslash.
  return absolute_path(path + "..");
}

}  // namespace tarvek
