/*
 * Registers the processing commands and supplies the image information screens. file_information
 * reads one header block from a chosen file and identifies it. From the identified kind it either
 * returns a fixed result or parses the header and shows it with its format. edit_parameters fills
 * a form from the current header. Only when the form is accepted does it write the edited values
 * back through apply_image_parameters.
 */
#include "process/process_module.h"

#include <cstdio>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "files/file_hooks.h"
#include "files/header_block.h"
#include "pc/dosfs.h"
#include "process/calibration.h"
#include "process/dark_upload.h"
#include "process/modifications.h"
#include "process/statistics.h"
#include "ui/form.h"
#include "ui/hooks.h"

namespace tarvek {

namespace {

// What the chooser's information key shows for a file.
FileInfoResult file_information(const std::string& file, const FileEntry& entry) {
  FILE* f = pc::dos_fopen(file, "rb");
  if (!f) return FileInfoResult::Unreadable;
  HeaderBlock block{};
  // A file shorter than one header block is reported unreadable, the same as one that cannot be
  // opened.
  size_t got = std::fread(block.data(), 1, block.size(), f);
  std::fclose(f);
  if (got != block.size()) return FileInfoResult::Unreadable;
  FileIdentity id = identify(block, static_cast<uint32_t>(entry.size));
  // Headerless files show no screen: camera 1 gives one result and any other camera the other.
  // Only compressed, uncompressed and track log files have their header parsed and shown.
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

void edit_parameters() {
  ImageParameters p = image_parameters(image_header());
  FormDialog f;
  f.left = 12;
  f.top = 4;
  f.right = 68;
  f.bottom = 13;
  f.title = "Image Parameters";
  f.fields.push_back(label_field(3, 1, "File name: " + shown_image_name()));
  // Each decimal field limits its value to the given range with the given number of decimals. The
  // values are read back below by these exact labels, so a label changed here must change there
  // too.
  f.fields.push_back(decimal_field(3, 2, "Exposure time", 8, static_cast<float>(p.exposure_seconds), 0.01f, 3600.0f, 2));
  f.fields.push_back(decimal_field(3, 3, "Focal length (in)", 8, static_cast<float>(p.focal_length), 0.5f, 2000.0f, 2));
  f.fields.push_back(decimal_field(3, 4, "Aperture (in^2)", 12, static_cast<float>(p.aperture), 0.0001f, 250000.0f, 4));
  f.fields.push_back(text_field(3, 5, "Optical Filter", 10, p.filter));
  f.fields.push_back(
      decimal_field(3, 6, "Response factor", 11, static_cast<float>(p.response_factor), 1.0f, 1000000.0f, 2));
  f.fields.push_back(text_field(3, 7, "Observer", 30, p.observer));
  f.fields.push_back(text_field(3, 8, "Note", 40, p.note));
  // Cancelling leaves the header and the modified flag untouched.
  if (run_form(f, kButtonsStandard) != kFormAccepted) return;
  p.exposure_seconds = f.field("Exposure time").value;
  p.focal_length = f.field("Focal length (in)").value;
  p.aperture = f.field("Aperture (in^2)").value;
  p.filter = f.field("Optical Filter").text;
  p.response_factor = f.field("Response factor").value;
  p.observer = f.field("Observer").text;
  p.note = f.field("Note").text;
  apply_image_parameters(p);
}


}  // namespace

void register_process(Registry& r) {
  r.bind(Command::Parameters, command_parameters, "process");
  r.bind(Command::Modifications, show_modifications, "process");
  r.bind(Command::EditParameters, edit_parameters, "process");
  r.bind(Command::DarkSubtract, dark_subtract, "process");
  r.bind(Command::CoAdd, co_add, "process");
  r.bind(Command::FlatField, flat_field, "process");
  r.bind(Command::AverageImages, average_images, "process");
  r.bind(Command::AddByTrackList, combine_by_track_list, "process");
  r.bind(Command::UploadDarkFrame, upload_dark_frame, "process");
  // Registering also makes this module the provider of the chooser's information key and of the
  // shared information screen.
  toolkit_hooks().file_info = file_information;
  set_information_screen(show_information);
}

}  // namespace tarvek
