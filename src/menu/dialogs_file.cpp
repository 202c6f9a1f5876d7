/*
 * Turns what the user types in the Path/Filter and Create Directory dialogs into the settings'
 * Path and File_filter. Each command shows its form in a loop until the user accepts or cancels.
 * The third button (kButtonPath) opens a directory chooser, and its answer refills the field
 * before the form is shown again. Only accepted text is normalised by the helpers above the
 * commands and stored.
 */
#include "menu/dialogs_file.h"

#include <algorithm>
#include <cctype>

#include "core/settings.h"
#include "files/native_file.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "menu/dialogs_common.h"
#include "ui/form.h"
#include "menu/menu_tree.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// Row width of the multiline path field in both dialogs.
constexpr int kPathRowWidth = 39;
// A folder this command made: "DATA", month and day, and its backslash.
constexpr size_t kDataFolderLength = 9;
// The preset gets today's folder only while it still fits the field.
constexpr size_t kPresetRoom = 70;

// Each char is cast to unsigned char before toupper, because passing a negative char value to
// toupper is undefined behaviour.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

// Example: "c:\images" gives "C:\IMAGES\", and "a:" gives "A:" with no backslash added.
std::string path_from_dialog(const std::string& typed) {
  if (typed.empty()) return ".\\";
  std::string p = upper(typed);
  bool bare_drive = p.size() == 2 && p[1] == ':';
  // p cannot be empty here because the empty case returned above, so back() is valid.
  if (!bare_drive && p.back() != '\\') p += '\\';
  return p;
}

std::string filter_from_dialog(const std::string& typed) { return typed.empty() ? "*.*" : upper(typed); }

// Example: "C:\IMG\DATA0312\" has "\DATA" at index 6, and 16-7 = 9 characters follow it, so it is
// cut to "C:\IMG\". On the 15th of April that becomes "C:\IMG\DATA0415", with no closing
// backslash.
std::string directory_preset(const std::string& path, int month, int day) {
  std::string p = path;
  size_t at = p.rfind("\\DATA");
  if (at != std::string::npos && p.size() - (at + 1) == kDataFolderLength) p.erase(at + 1);
  // A path longer than kPresetRoom is returned unchanged, apart from any cut made above; month and
  // day % 100 keep each part to two digits.
  if (p.size() <= kPresetRoom) p += format("DATA%02d%02d", month % 100, day % 100);
  return p;
}

std::string directory_from_dialog(const std::string& typed) {
  std::string d = upper(typed);
  std::replace(d.begin(), d.end(), ' ', '_');
  return d;
}

void path_filter_command() {
  Settings& s = settings();
  std::string path = s.Path;
  std::string filter = s.File_filter;
  for (;;) {
    FormDialog form;
    form.title = "Path/Filter";
    form.left = 15, form.top = 5, form.right = 65, form.bottom = 9;
    form.fields = {with_hotkey(multiline_field(4, 1, "Path", kPathMax, kPathRowWidth, path), pc::key::alt_letter('P'), 0),
                   with_hotkey(text_field(2, 3, "Filter", kFileFilterMax, filter), pc::key::alt_letter('F'), 0)};
    DialogResult r = run_dialog(form, kButtonPath);
    // The fields are read back before the result is checked, so typed text survives a trip through
    // the directory chooser.
    path = form.field("Path").text;
    filter = form.field("Filter").text;
    // Cancel leaves Path and File_filter as they were.
    if (r == DialogResult::Cancelled) return;
    if (r == DialogResult::ThirdButton) {
      std::string chosen;
      if (choose_directory(chosen)) path = chosen;
      continue;
    }
    s.Path = path_from_dialog(path);
    s.File_filter = filter_from_dialog(filter);
    // Called after both settings change.
    reset_chooser_page();
    return;
  }
}

void create_directory_command() {
  Settings& s = settings();
  pc::Date today = pc::clock().date();
  // The preset is worked out once from today's date, so later passes of the loop keep the user's
  // edits.
  std::string name = directory_preset(s.Path, today.month, today.day);
  for (;;) {
    FormDialog form;
    form.title = "Create Directory";
    form.left = 11, form.top = 4, form.right = 69, form.bottom = 7;
    form.fields = {with_hotkey(multiline_field(2, 1, "Directory Name", kPathMax, kPathRowWidth, name),
                               pc::key::alt_letter('D'), 0)};
    DialogResult r = run_dialog(form, kButtonPath);
    name = form.field("Directory Name").text;
    if (r == DialogResult::Cancelled) return;
    if (r == DialogResult::ThirdButton) {
      std::string chosen;
      if (choose_directory(chosen)) name = chosen;
      continue;
    }
    break;
  }
  log_message("Creating directory...");
  std::string dir = directory_from_dialog(name);
  // If make_directory fails, Path keeps its old value and the OK message is not logged.
  if (!make_directory(dir)) return;
  // The new directory becomes the image path with a closing backslash added; an empty name stays
  // empty.
  s.Path = dir.empty() || dir.back() == '\\' ? dir : dir + "\\";
  log_message("Directory created OK.");
}

}  // namespace tarvek
