/*
 * Runs the Print, Make Slide Show and Slide Show commands. Print stores its form's choices in the
 * settings, builds a PrintJob from them, asks for a file name when the destination is File and for
 * FotoFun settings when that printer is chosen, then calls print_image. Make Slide Show asks for a
 * script name, then writes one full path per chosen file until the chooser returns nothing or a
 * write fails. Slide Show checks for unsaved image data, picks a script, stores the playback
 * options in the settings and plays it.
 */
#include "menu/dialogs_output.h"

#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/file_listing.h"
#include "files/file_name_dialog.h"
#include "menu/commands.h"
#include "menu/dialogs_common.h"
#include "output/print_image.h"
#include "output/slide_show.h"
#include "pc/dosfs.h"
#include "process/calibration_kernels.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

// The Yes/No choices put Yes first, so yes_first maps a nonzero flag to choice 0 and flag_of maps
// choice 0 back to 1.
const std::vector<std::string> kYesNo = {"Yes", "No"};
// Images wider than this many columns trigger the FotoFun width question.
constexpr int kFotoFunColumns = 765;
// Longest names accepted by ask_file_name for the print file and the slide script.
constexpr int kPrintFileNameMax = 12;
constexpr int kSlideNameMax = 8;

int yes_first(int16_t flag) { return flag != 0 ? 0 : 1; }
int16_t flag_of(const FormDialog& f, const char* name) { return f.field(name).choice == 0 ? 1 : 0; }

// Example: "C:\PRINT\OUT.PRN" gives "OUT.PRN"; a name with no separator is returned whole.
std::string file_name_part(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool fotofun_settings(PrintJob& job) {
  // The question defaults to false; any answer other than kAnswerYes abandons the print.
  if (image_header().width > kFotoFunColumns &&
      question("The image is too wide for the FotoFun", "and should be cropped/reduced first.", "Print anyway",
               false) != kAnswerYes)
    return false;
  Settings& s = settings();
  FormDialog f;
  f.title = "FotoFun";
  f.left = 25, f.top = 6, f.right = 55, f.bottom = 9;
  f.fields = {whole_field(0, 1, "Darkness", 3, s.Print_darkness, 50, 200),
              choice_field(0, 2, "Print overlay", kYesNo, yes_first(s.Print_overlay))};
  align_field_values(f, 2);
  if (run_dialog(f, kButtonsStandard) != DialogResult::Accepted) return false;
  s.Print_darkness = form_int16(f, "Darkness");
  s.Print_overlay = flag_of(f, "Print overlay");
  // The job was already filled from the old settings, so the newly accepted darkness and overlay
  // are copied into it as well.
  job.darkness = s.Print_darkness;
  job.overlay = s.Print_overlay != 0;
  return true;
}

// A path the chooser gave relative to the current directory, made full so
// that the script plays from anywhere.
std::string full_dos_path(const std::string& path) {
  // Examples with current directory "C:\WORK": "D:\X.IMG" is returned as is, "\PICS\A.IMG" becomes
  // "C:\PICS\A.IMG", and ".\A.IMG" becomes "C:\WORK\A.IMG". The root case takes the drive from
  // cwd's first two characters.
  if (path.size() >= 2 && path[1] == ':') return path;
  std::string cwd = pc::current_directory();
  if (!path.empty() && path[0] == '\\') return cwd.substr(0, 2) + path;
  std::string rest = path.rfind(".\\", 0) == 0 ? path.substr(2) : path;
  if (!cwd.empty() && cwd.back() != '\\') cwd += '\\';
  return cwd + rest;
}

}  // namespace

void print_command() {
  if (!need_image()) return;
  Settings& s = settings();
  // For colour_kind 2 the Image field is left out and the form is one row shorter.
  const bool rgb = image_header().colour_kind == 2;
  FormDialog f;
  f.title = "Print";
  f.left = 20, f.top = 5, f.right = 60, f.bottom = rgb ? 8 : 9;
  f.fields = {choice_field(0, 1, "Printer type", {"FotoFun", "HP-PCL", "Postscript"}, s.Printer_type),
              choice_field(0, 2, "Destination", {"LPT1", "LPT2", "File"}, s.Printer_port)};
  if (!rgb) f.fields.push_back(choice_field(0, 3, "Image", {"Positive", "Negative"}, s.Printer_negative));
  align_field_values(f, 2);
  // The settings change only after acceptance, but from here on they stay stored even if the file
  // name or FotoFun step is cancelled.
  if (run_dialog(f, kButtonsStandard) != DialogResult::Accepted) return;
  s.Printer_type = form_int16(f, "Printer type");
  s.Printer_port = form_int16(f, "Destination");
  if (!rgb) s.Printer_negative = form_int16(f, "Image");

  PrintJob job;
  job.type = static_cast<PrinterType>(s.Printer_type);
  job.destination = static_cast<PrintDestination>(s.Printer_port);
  // An RGB image never prints negative, whatever Printer_negative holds.
  job.negative = !rgb && s.Printer_negative != 0;
  job.darkness = s.Print_darkness;
  job.overlay = s.Print_overlay != 0;
  if (job.destination == PrintDestination::File) {
    if (!ask_file_name("Save Print File", print_file_name(), kPrintFileNameMax, "", job.file)) return;
    // Only the name part is kept as the next default.
    print_file_name() = file_name_part(job.file);
  }
  // The FotoFun check comes after the file name, so cancelling it still leaves any new print file
  // name remembered.
  if (job.type == PrinterType::FotoFun && !fotofun_settings(job)) return;
  print_image(job);
}

void make_slide_show_command() {
  std::string script;
  if (!ask_file_name("Make Slide Show", slide_base_name(), kSlideNameMax, ".SLD", script)) return;
  slide_base_name() = file_name_part(script);
  SlideScriptWriter writer;
  if (!writer.create(script)) return;
  int slides = 0;
  // n numbers the prompt ("Select 2nd Slide"), while slides counts only paths actually written.
  for (int n = 1;; ++n) {
    std::string chosen = choose_file(ChooserPurpose::SelectNextSlide, format("Select %d%s Slide", n, ordinal_suffix(n)));
    if (chosen.empty()) break;
    // A failed write ends the loop; the script is still closed and the count is reported.
    if (!writer.add(full_dos_path(chosen))) break;
    ++slides;
  }
  writer.close();
  log_message(format("Slide show created with %d slides.", slides));
}

void slide_show_command() {
  const ImageState& img = image_state();
  // The question is asked only when the buffer holds an image with unsaved changes.
  if (img.image_present && img.image_modified &&
      question("The data in the image buffer has not", "been saved. Do you want to proceed?", "Proceed", false) !=
          kAnswerYes)
    return;
  std::string script = choose_file(ChooserPurpose::SelectSlideShow, "Select Slide Show");
  if (script.empty()) return;
  Settings& s = settings();
  FormDialog f;
  f.title = "Slide Show";
  f.left = 22, f.top = 5, f.right = 58, f.bottom = 12;
  f.fields = {decimal_field(0, 1, "Slide interval", 4, static_cast<float>(s.Slide_interval), 0.0f, 99.9f, 1),
              choice_field(0, 2, "Loop at end", kYesNo, yes_first(s.Slide_loop)),
              choice_field(0, 3, "Smoothing", kYesNo, yes_first(s.Smoothing)),
              choice_field(0, 4, "Negative image", kYesNo, yes_first(s.Negative)),
              choice_field(0, 5, "Include note", kYesNo, yes_first(s.Slide_note)),
              choice_field(0, 6, "Color select", {"Standard", "User"}, s.Standard_color != 0 ? 0 : 1)};
  align_field_values(f, 2);
  if (run_dialog(f, kButtonsStandard) != DialogResult::Accepted) return;
  // The interval keeps its one decimal.
  s.Slide_interval = static_cast<int>(form_float(f, "Slide interval") * 10 + 0.5) / 10.0;
  s.Slide_loop = flag_of(f, "Loop at end");
  s.Smoothing = flag_of(f, "Smoothing");
  s.Negative = flag_of(f, "Negative image");
  s.Slide_note = flag_of(f, "Include note");
  s.Standard_color = flag_of(f, "Color select");
  // Smoothing, Negative and Standard_color are not in this argument; here they are only stored in
  // the settings.
  play_slide_show(script, {s.Slide_interval, s.Slide_loop != 0, s.Slide_note != 0});
}

}  // namespace tarvek
