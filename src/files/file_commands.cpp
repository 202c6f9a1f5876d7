// The file and image-information commands of the menus, and what the file
// chooser asks of this module.
#include <cstring>

#include "core/image_buffer.h"
#include "files/export_options.h"
#include "core/settings.h"
#include "files/file_error.h"
#include "files/file_listing.h"
#include "files/header_block.h"
#include "files/native_file.h"
#include "pc/dosfs.h"
#include "process/history.h"
#include "process/statistics.h"
#include "ui/boxes.h"
#include "ui/commands.h"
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

std::string shown_image_name() {
  const ImageState& st = image_state();
  return st.image_untitled || st.image_name.empty() ? "* New Data *" : st.image_name;
}

int drive_of(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  return -1;
}

// What the chooser's information key shows for a file.
FileInfoResult file_information(const std::string& file, const FileEntry& entry) {
  FILE* f = pc::dos_fopen(file, "rb");
  if (!f) return FileInfoResult::Unreadable;
  HeaderBlock block{};
  size_t got = std::fread(block.data(), 1, block.size(), f);
  std::fclose(f);
  if (got != block.size()) return FileInfoResult::Unreadable;
  FileIdentity id = identify(block, static_cast<uint32_t>(entry.size));
  if (id.kind == FileKind::OldHeaderless) return id.camera == 1 ? FileInfoResult::QM1Image : FileInfoResult::OldQM3Image;
  if (id.kind == FileKind::Spectroscopy) return FileInfoResult::Spectroscopy;
  if (id.kind != FileKind::Compressed && id.kind != FileKind::Uncompressed && id.kind != FileKind::TrackLog)
    return FileInfoResult::Unreadable;
  ImageHeader h;
  if (!parse_header(block, id.camera, id.kind, h)) return FileInfoResult::Unreadable;
  show_information(entry.name, h, true);
  return FileInfoResult::Shown;
}

void command_parameters() { show_information(shown_image_name(), image_header(), false); }

struct Registration {
  Registration() {
    set_command_handler(Command::Open, open_image);
    set_command_handler(Command::Save, save_image_dialog);
    set_command_handler(Command::Delete, delete_files);
    set_command_handler(Command::Parameters, command_parameters);
    set_command_handler(Command::Modifications, show_modifications);
    set_command_handler(Command::EditParameters, edit_parameters);
    set_monochrome_test([] { return image_header().colour_kind == 0; });
    toolkit_hooks().delete_file = [](const std::string& file) { return pc::remove_file(file); };
    toolkit_hooks().file_info = file_information;
  }
};
const Registration registration;

}  // namespace

void save_image_dialog() {
  const std::string path = image_path();
  begin_file_operation();
  int64_t free_bytes = pc::free_space(drive_of(path));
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
  if (result != kFormAccepted || f.fields[0].text.empty()) return;
  auto type = static_cast<SaveType>(f.fields[1].choice);
  std::string name = save_file_name(f.fields[0].text, type, h.camera);
  set_text(h.note, f.fields[2].text.c_str());
  save_image(name, type, true, false, true);
}

void edit_parameters() {
  ImageParameters p = image_parameters(image_header());
  FormDialog f;
  f.left = 12;
  f.top = 4;
  f.right = 68;
  f.bottom = 13;
  f.title = "Image Parameters";
  f.fields.push_back(label_field(3, 1, "File name: " + shown_image_name()));
  f.fields.push_back(decimal_field(3, 2, "Exposure time", 8, static_cast<float>(p.exposure_seconds), 0.01f, 3600.0f, 2));
  f.fields.push_back(decimal_field(3, 3, "Focal length (in)", 8, static_cast<float>(p.focal_length), 0.5f, 2000.0f, 2));
  f.fields.push_back(decimal_field(3, 4, "Aperture (in^2)", 12, static_cast<float>(p.aperture), 0.0001f, 250000.0f, 4));
  f.fields.push_back(text_field(3, 5, "Optical Filter", 10, p.filter));
  f.fields.push_back(
      decimal_field(3, 6, "Response factor", 11, static_cast<float>(p.response_factor), 1.0f, 1000000.0f, 2));
  f.fields.push_back(text_field(3, 7, "Observer", 30, p.observer));
  f.fields.push_back(text_field(3, 8, "Note", 40, p.note));
  f.first = 1;
  if (run_form(f, kButtonsStandard) != kFormAccepted) return;
  p.exposure_seconds = f.fields[1].value;
  p.focal_length = f.fields[2].value;
  p.aperture = f.fields[3].value;
  p.filter = f.fields[4].text;
  p.response_factor = f.fields[5].value;
  p.observer = f.fields[6].text;
  p.note = f.fields[7].text;
  apply_image_parameters(p);
}

}  // namespace tarvek
