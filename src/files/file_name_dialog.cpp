/*
 * Asks, in a loop, for the name of a file to write in the image path. Each pass checks the
 * folder's free space and shows a one-field form. The Path button picks another folder and asks
 * again. Otherwise the typed text becomes a capitalised full path. Leaving, or an empty name, ends
 * with false and leaves path untouched.
 */
#include "files/file_name_dialog.h"

#include <cctype>

#include "core/settings.h"
#include "files/export_options.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "ui/boxes.h"
#include "ui/form.h"

namespace tarvek {

namespace {


// Cuts at the first dot, so "A.B.C" gives "A". A name without a dot is returned whole.
std::string without_extension(const std::string& name) {
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

bool ask_file_name(const std::string& title, const std::string& name, int max_length, const std::string& extension,
                   std::string& path) {
  std::string preset = extension.empty() ? name : without_extension(name);
  for (;;) {
    const std::string folder = image_path();
    // A negative result means the folder's drive could not be read. The folder is read anew each
    // pass because the Path button can change it.
    int64_t free_bytes = pc::free_space(pc::drive_of(folder));
    if (free_bytes < 0) {
      show_alert("Could not find the current path \"" + folder +
                 "\".  Try changing the path with the Set Path/Filter command.");
      return false;
    }
    FormDialog f;
    f.left = 10;
    f.top = 4;
    f.right = 70;
    f.bottom = 7;
    f.title = title;
    f.fields.push_back(text_field(3, 1, "File name", max_length, preset.substr(0, static_cast<size_t>(max_length))));
    f.fields.push_back(label_field(3, 2, "Path: " + folder + "  " + free_space_text(static_cast<long>(free_bytes / 1024))));
    int result = run_form(f, kButtonPath);
    if (result == kFormThirdButton) {
      // The Path button chooses another folder, then the dialog opens again.
      std::string chosen = choose_file(ChooserPurpose::SelectPath, "Select Path then hit Done");
      if (!chosen.empty()) settings().Path = chosen;
      // Keeps what was typed so the reopened dialog shows it again.
      preset = f.field("File name").text;
      continue;
    }
    if (result != kFormAccepted) return false;
    std::string typed = f.field("File name").text;
    for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!extension.empty()) typed = without_extension(typed) + extension;
    // With an extension, an empty entry becomes just the extension ("" gives ".TXT" for ".TXT"),
    // and it is caught here like an empty name.
    if (typed.empty() || typed == extension) return false;
    const std::string full = image_path() + typed;
    if (pc::file_exists(full) && !ask_replace(typed)) return false;
    path = full;
    return true;
  }
}

}  // namespace tarvek
