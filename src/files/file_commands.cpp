// The file and image-information commands of the menus, and what the file
// chooser asks of this module.
#include "files/file_commands.h"

#include "files/file_hooks.h"

#include <cstring>

#include "core/image_buffer.h"
#include "files/export_options.h"
#include "core/settings.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "core/history.h"
#include "ui/boxes.h"
#include "core/registry.h"
#include "ui/form.h"
#include "ui/hooks.h"

namespace tarvek {

namespace {

constexpr const char* kSaveTypes[] = {"Compressed", "Uncompressed", "TIFF", "FITS", "Bitmap", "ASCII"};
// Save Image: the file name field shows 32 columns of a name of up to 255
// characters (a host's longest name); the note keeps its 78 characters.
constexpr int kSaveNameColumns = 32;
constexpr int kSaveNameMax = 255;
constexpr int kNoteMax = static_cast<int>(sizeof(ImageHeader::note)) - 1;
constexpr int kNoteRow = 40;





}  // namespace

void save_image_dialog() {
  const std::string path = image_path();
  begin_file_operation();
  int64_t free_bytes = pc::free_space(pc::drive_of(path));
  if (free_bytes < 0) {
    show_alert("Could not find the current path \"" + path + "\".  Try changing the path with the Set Path/Filter command.");
    return;
  }
  ImageHeader& h = image_header();
  FormDialog f;
  f.left = 10;
  f.top = 4;
  f.right = 70;
  f.bottom = 10;
  f.title = "Save Image";
  // A host's file name may be longer than its field: it scrolls there whole.
  f.fields.push_back(long_text_field(3, 1, "File name", kSaveNameColumns, kSaveNameMax, image_state().image_name));
  f.fields.push_back(choice_field(3, 2, "Type", {std::begin(kSaveTypes), std::end(kSaveTypes)}, 0));
  // The whole note (78 characters) in two rows of 40, inside the window.
  f.fields.push_back(multiline_field(3, 3, "Note", kNoteMax, kNoteRow, h.note));
  f.fields.push_back(label_field(3, 5, "Path: " + path + "  " + free_space_text(static_cast<long>(free_bytes / 1024))));
  int result = run_form(f, kButtonPath);
  if (result == kFormThirdButton) {
    // The Path button chooses another folder, then the dialog starts again.
    std::string chosen = choose_file(ChooserPurpose::SelectPath, "Select Path then hit Done");
    if (!chosen.empty()) settings().Path = chosen;
    save_image_dialog();
    return;
  }
  const std::string& typed = f.field("File name").text;
  if (result != kFormAccepted || typed.empty()) return;
  auto type = static_cast<SaveType>(f.field("Type").choice);
  std::string name = save_file_name(typed, type, h.camera);
  set_text(h.note, f.field("Note").text.c_str());
  if (save_image(name, type, true, false, true)) image_saved_by_dialog(name);
}

void register_files(Registry& r) {
  r.bind(Command::Open, open_image, "files");
  r.bind(Command::Save, save_image_dialog, "files");
  r.bind(Command::Delete, delete_files, "files");
  toolkit_hooks().delete_file = [](const std::string& file) { return pc::remove_file(file); };
}

}  // namespace tarvek
