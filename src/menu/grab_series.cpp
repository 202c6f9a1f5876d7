/*
 * Takes the Grab command's two series. Auto Grab normalises the typed name, asks for export
 * options, checks existing files, then grabs the set number of images at fixed interval slots.
 * Each image is saved under its number, with Grab_dark switched per image for fresh or stored dark
 * frames. Color Grab derives green and blue exposures from the red one, turns the filter wheel per
 * colour and saves files with a colour letter. Both runs switch off display and the annunciator
 * and restore the settings they change at the end. g_replace_agreed is set by the dialogs and read
 * by both save functions, so a dialog must run before its series.
 */
#include "menu/grab_series.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/exposure.h"
#include "camera/filter_wheel.h"
#include "core/program.h"
#include "core/settings.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_listing.h"
#include "files/native_file.h"
#include "menu/dialogs_common.h"
#include "menu/menu_tree.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

// Most characters kept from the typed base (with or without an extension) and from the extension,
// passed to dos_name_part.
constexpr size_t kBaseWithExtension = 4;
constexpr size_t kBaseAlone = 7;
constexpr size_t kExtensionMax = 3;
constexpr size_t kColourBaseMax = 8;
// Upper bound of the image count field, also applied to AGrab_no when the run starts.
constexpr int16_t kMostImages = 9999;
// Longest interval between exposures, in seconds.
constexpr int32_t kLongestInterval = 3600;
// Index of the "Series" choice; its 32767 entry is never a divisor in series_takes_dark, because
// that choice returns before the modulo.
constexpr int kSeriesChoice = 4;
constexpr std::array<int, 5> kDarkIntervals = {1, 2, 4, 8, 32767};
// Colour exposure limits in hundredths: 0.01 s to 3600 s.
constexpr int32_t kShortestColour = 1;
constexpr int32_t kLongestColour = 360000;
constexpr float kLongestExposure = 3600.0f;

// "Grab_dark" values of a series: a new dark frame, or the stored one again.
constexpr int16_t kDarkAlso = 1;
constexpr int16_t kDarkOnly = 2;
// Not a dialog choice: set only during auto_grab_run for images between dark frames.
constexpr int16_t kReuseStoredDark = 3;

// Only the low byte of read_key is compared with this Esc code.
constexpr uint16_t kEscChar = 27;

// Characters a DOS file name may hold besides letters and digits.
constexpr std::string_view kNameSpecials = "!#$%&'()-@^_`{}~";

// Uppercases each character, keeps letters, digits and kNameSpecials, drops the rest and stops at
// `most` kept characters. Example: "ngc 7000b" with most 7 keeps N, G, C, drops the blank, keeps
// 7, 0, 0, 0 and stops at "NGC7000".
std::string dos_name_part(std::string_view s, size_t most) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isalnum(u) || kNameSpecials.find(static_cast<char>(u)) != std::string_view::npos) out += static_cast<char>(u);
    if (out.size() == most) break;
  }
  return out;
}

// The free space of the image path's drive in kilobytes; -1 (the user has
// been told) when the drive cannot be read.
long image_drive_kilobytes() {
  const std::string path = image_path();
  int64_t bytes = pc::free_space(pc::drive_of(path));
  // A negative count means the drive could not be read.
  if (bytes < 0) {
    alert("Could not find the current path \"" + path + "\".  Try changing the path with the Set Path/Filter command.");
    return -1;
  }
  return static_cast<long>(bytes / 1024);
}

// "Free space: " with the kilobytes grouped in thousands and " Bytes".
std::string free_space_line(long kilobytes) {
  std::string digits = std::to_string(kilobytes);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count is a multiple of three. Example:
    // "1234567" gets commas before index 1 (6 left) and index 4 (3 left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return "Free space: " + grouped + " Bytes";
}

// Runs the path chooser behind a form's "Path:" button.
void choose_image_path() {
  std::string chosen;
  // The path changes only when the chooser reports a choice.
  if (choose_directory(chosen)) settings().Path = chosen;
}

// Clamped so that indexing Reuse_dark stays in range whatever camera_type holds.
size_t camera_index() { return static_cast<size_t>(std::clamp<int>(camera_info().camera_type, 0, kCameraTypes - 1)); }

// Whether the series may replace files already on disk: only when the user
// was asked about them before the run.
bool g_replace_agreed = false;

bool check_series_names(const std::string& base, const std::string& extension) {
  // Recorded before check_sequence_names runs; the save functions pass its negation to save_image.
  g_replace_agreed = sequence_names_exist(base, extension);
  return check_sequence_names(base, extension);
}

// Waits for the next interval slot; false when the user pressed Esc.
bool wait_for_slot(uint32_t start, uint32_t interval_ticks, uint32_t& last_slot) {
  log_message("Waiting to start next exposure...");
  pc::Keyboard& kb = pc::keyboard();
  for (;;) {
    uint32_t slot = series_slot(read_ticks(), start, interval_ticks);
    if (slot != last_slot) {
      last_slot = slot;
      return true;
    }
    if (nobody_to_answer()) return false;
    // Keys other than Esc are read and dropped.
    if (kb.key_available() && (kb.read_key() & 0xFF) == kEscChar) return false;
    update_temperature();
    update_clock();
    pc::idle();
  }
}

}  // namespace

// Splits at the first dot. Example: "m31.fit" gives "M31" and ".FIT", while "orion nebula" has no
// dot and gives "ORIONNE". A bare "." gives "AUTO" with no extension, and a dot still limits the
// base to 4 even when nothing follows it.
SeriesName auto_grab_name(const std::string& typed) {
  SeriesName n;
  size_t dot = typed.find('.');
  if (dot != std::string::npos) {
    n.base = dos_name_part(std::string_view(typed).substr(0, dot), kBaseWithExtension);
    std::string ext = dos_name_part(std::string_view(typed).substr(dot + 1), kExtensionMax);
    if (!ext.empty()) n.extension = "." + ext;
  } else {
    n.base = dos_name_part(typed, kBaseAlone);
  }
  if (n.base.empty()) n.base = "AUTO";
  return n;
}

std::string colour_grab_name(const std::string& typed) {
  // Without a dot, find gives npos and the whole text is used; "sat.x" gives "SAT".
  std::string base = dos_name_part(std::string_view(typed).substr(0, typed.find('.')), kColourBaseMax);
  return base.empty() ? "COLOR" : base;
}

// The choice is clamped to 0..4; choice 2 gives 4.
int dark_interval(int choice) { return kDarkIntervals[static_cast<size_t>(std::clamp(choice, 0, kSeriesChoice))]; }

bool series_takes_dark(int image, int choice) {
  // The first image always takes a dark frame. With choice 2 images 0, 4, 8 … take one, and with
  // "Series" only image 0 does.
  if (image == 0) return true;
  return choice != kSeriesChoice && image % dark_interval(choice) == 0;
}

uint32_t series_slot(uint32_t now, uint32_t start, uint32_t interval_ticks) {
  // A zero interval puts every time in slot 0. Example: 400 ticks since start with 182 per
  // interval gives slot 2.
  return interval_ticks == 0 ? 0 : (now - start) / interval_ticks;
}

int32_t colour_exposure(int32_t red, double multiplier) {
  // Rounds to the nearest hundredth before clamping. Example: red 333 times 1.5 is 499.5, plus 0.5
  // gives 500.
  auto v = static_cast<int64_t>(static_cast<double>(red) * multiplier + 0.5);
  return static_cast<int32_t>(std::clamp<int64_t>(v, kShortestColour, kLongestColour));
}

bool auto_grab_dialog(bool dark_interval_field) {
  Settings& s = settings();
  for (;;) {
    // Free space is read again on each round, so it reflects a path chosen with the Path button.
    long kilobytes = image_drive_kilobytes();
    if (kilobytes < 0) return false;
    FormDialog form;
    form.title = dark_interval_field ? "Auto Grab" : "Auto Grab Focus";
    // One row taller when the dark interval row is shown; the path and free space rows move down
    // with it.
    form.left = 4, form.top = 4, form.right = 76, form.bottom = dark_interval_field ? 13 : 12;
    form.fields = {
        text_field(2, 1, "File name", 12, s.AGrab_name + s.AGrab_ext),
        choice_field(2, 2, "Type", {"Compressed", "Uncompressed", "TIFF", "FITS", "Bitmap"}, s.AGrab_type),
        whole_field(2, 3, "Exp. interval", 4, std::clamp<int32_t>(s.AGrab_interval, 0, kLongestInterval), 0,
                    kLongestInterval),
        label_field(40, 3, "(seconds)"),
        whole_field(2, 4, "Number of exp.", 4, std::clamp<int32_t>(s.AGrab_no, 1, kMostImages), 1, kMostImages),
        label_field(2, dark_interval_field ? 6 : 5, "Path:"),
        with_key(label_field(8, dark_interval_field ? 6 : 5, image_path()), "path"),
        with_key(label_field(2, dark_interval_field ? 7 : 6, free_space_line(kilobytes)), "free space")};
    if (dark_interval_field) {
      form.fields.push_back(choice_field(2, 5, "Dark interval", {"1", "2", "4", "8", "Series"}, s.AGrab_dark));
      form.fields.push_back(label_field(40, 5, "(images)"));
    }
    int result = run_form(form, kButtonPath);
    if (result == kFormCancelled) return false;
    // Values are stored even when Path was pressed, so the reopened form shows what was typed.
    SeriesName name = auto_grab_name(form.field("File name").text);
    s.AGrab_name = name.base;
    s.AGrab_ext = name.extension;
    s.AGrab_type = form_int16(form, "Type");
    s.AGrab_interval = form_int16(form, "Exp. interval");
    s.AGrab_no = form_int16(form, "Number of exp.");
    if (dark_interval_field) s.AGrab_dark = form_int16(form, "Dark interval");
    if (result == kFormThirdButton) {
      choose_image_path();
      continue;
    }
    break;
  }
  bool cancelled = false;
  // Only TIFF, FITS and Bitmap have an options dialog; a true result means it was cancelled.
  switch (static_cast<SaveType>(s.AGrab_type)) {
    case SaveType::Tiff: cancelled = tiff_dialog(ExportDialogKind::AutoGrab); break;
    case SaveType::Fits: cancelled = fits_dialog(ExportDialogKind::AutoGrab); break;
    case SaveType::Bitmap: cancelled = bitmap_dialog(ExportDialogKind::AutoGrab); break;
    default: break;
  }
  if (cancelled) return false;
  return check_series_names(s.AGrab_name, s.AGrab_ext);
}

bool save_series_image(int number) {
  const Settings& s = settings();
  const std::string name = sequence_name(s.AGrab_name, s.AGrab_ext, number);
  return save_image(name, static_cast<SaveType>(s.AGrab_type), !g_replace_agreed, true, true);
}

// The first exposure starts at once; each later one waits for the next interval slot measured from
// the first exposure's start. Grab_display, Grab_dark, Annunciator_on and Reuse_dark are changed
// for the run and put back at the end.
void auto_grab_run() {
  Settings& s = settings();
  const int16_t saved_display = s.Grab_display;
  const int16_t saved_dark = s.Grab_dark;
  const int16_t saved_annunciator = s.Annunciator_on;
  s.Grab_display = 0;
  s.Annunciator_on = 0;
  const std::string title = "AUTO GRAB";
  show_mode_title(title);
  const auto interval_ticks = static_cast<uint32_t>(s.AGrab_interval * pc::kTicksPerSecond);
  const int count = std::clamp<int>(s.AGrab_no, 1, kMostImages);
  const size_t camera = camera_index();
  const int16_t reuse = s.Reuse_dark[camera];
  uint32_t start = read_ticks();
  // With last_slot 0 the first wait lasts until slot 1 at the earliest.
  uint32_t last_slot = 0;
  bool esc = false;
  CameraError last = err::kNoError;
  // i advances only after a successful grab, and files are numbered with the advanced value, so
  // they run from 1 to count.
  for (int i = 0; i < count;) {
    // No waiting before the first image or when the interval is zero.
    if (interval_ticks != 0 && i > 0 && !wait_for_slot(start, interval_ticks, last_slot)) {
      esc = true;
      break;
    }
    // Only Dark Frame "Also" switches dark frames per image; None and Only keep Grab_dark as set.
    if (saved_dark == kDarkAlso) {
      if (series_takes_dark(i, s.AGrab_dark)) {
        s.Grab_dark = kDarkAlso;
        // A fresh dark frame is wanted, not the one the camera still holds.
        if (i > 0) s.Reuse_dark[camera] = 0;
      } else {
        // Images between dark frames use the stored dark.
        s.Grab_dark = kReuseStoredDark;
      }
    }
    last = grab(s.Grab_size, false, "light");
    // Put back after every grab, so the zero set above affects only that one grab.
    s.Reuse_dark[camera] = reuse;
    if (last != err::kNoError) {
      // A user abort counts as Esc and is not reported.
      if (last == err::kUserAbort) esc = true;
      else report_camera_error(last);
      break;
    }
    // Slots are counted from when the first exposure began, not from when the loop started.
    if (i == 0) start = exposure_start_tick();
    ++i;
    // A failed save ends the series.
    if (!save_series_image(i)) break;
  }
  clear_mode_title(static_cast<int>(title.size()));
  s.Grab_dark = saved_dark;
  s.Grab_display = saved_display;
  s.Reuse_dark[camera] = reuse;
  s.Annunciator_on = saved_annunciator;
  status_data_line();
  // The done beep sounds only when the last grab had no error and Esc was not pressed.
  if (last == err::kNoError && !esc) beep_done();
}

bool colour_grab_dialog(int32_t& red_hundredths) {
  // Color Grab needs a motorized wheel able to take colour filters.
  if (!filter_wheel_motorized() || !filter_colour_capable()) {
    alert("You need a motorized color filter wheel to take automated color images.  If you have one you need to "
          "select it with the Filter Setup command.");
    return false;
  }
  Settings& s = settings();
  for (;;) {
    long kilobytes = image_drive_kilobytes();
    if (kilobytes < 0) return false;
    FormDialog form;
    form.title = "Color Grab";
    form.left = 6, form.top = 4, form.right = 73, form.bottom = 13;
    form.fields = {
        text_field(2, 1, "File name", 8, s.CGrab_name),
        label_field(24, 1, "(no extension allowed)"),
        choice_field(2, 2, "File type", {"Compressed", "Uncompressed", "TIFF", "FITS"}, s.CGrab_type),
        decimal_field(2, 3, "Red exposure", 7, exposure_seconds(red_hundredths), 0.01f, kLongestExposure, 2),
        decimal_field(2, 4, "Green multiplier", 3, static_cast<float>(s.CGrab_gmult), 0.1f, 9.9f, 1),
        decimal_field(2, 5, "Blue multiplier", 3, static_cast<float>(s.CGrab_bmult), 0.1f, 9.9f, 1),
        label_field(2, 7, "Path:"),
        with_key(label_field(8, 7, image_path()), "path"),
        with_key(label_field(2, 8, free_space_line(kilobytes)), "free space")};
    int result = run_form(form, kButtonPath);
    if (result == kFormCancelled) return false;
    s.CGrab_name = colour_grab_name(form.field("File name").text);
    s.CGrab_type = form_int16(form, "File type");
    // The red exposure goes back only through the reference, not into the settings.
    red_hundredths = exposure_hundredths(form_float(form, "Red exposure"));
    // Kept at one decimal, as the configuration file writes them.
    s.CGrab_gmult = std::round(form_float(form, "Green multiplier") * 10.0) / 10.0;
    s.CGrab_bmult = std::round(form_float(form, "Blue multiplier") * 10.0) / 10.0;
    if (result == kFormThirdButton) {
      choose_image_path();
      continue;
    }
    break;
  }
  bool cancelled = false;
  // Only TIFF and FITS have an options dialog here; the form offers no Bitmap choice.
  switch (static_cast<SaveType>(s.CGrab_type)) {
    case SaveType::Tiff: cancelled = tiff_dialog(ExportDialogKind::ColourGrab); break;
    case SaveType::Fits: cancelled = fits_dialog(ExportDialogKind::ColourGrab); break;
    default: break;
  }
  if (cancelled) return false;
  // The colour set's names have no extension.
  return check_series_names(s.CGrab_name, "");
}

namespace {
constexpr char kColourLetters[3] = {'R', 'G', 'B'};
}  // namespace

// Out-of-range colours are clamped: -1 gives 'R' and 5 gives 'B'.
char colour_letter(int colour) { return kColourLetters[static_cast<size_t>(std::clamp(colour, 0, 2))]; }

bool save_colour_image(int colour) {
  const Settings& s = settings();
  return save_image(colour_name(s.CGrab_name, "", colour_letter(colour)), static_cast<SaveType>(s.CGrab_type),
                    !g_replace_agreed, true, true);
}

// Any answer other than Yes ends the run before any setting changes. Each colour's exposure is
// written into Imaging_time before its grab, and the saved time is put back at the end.
void colour_grab_run(int32_t red_hundredths) {
  if (question("Is the IR blocking filter in place,", "and are you Ready to Go?", "Ready to Go", true) != kAnswerYes)
    return;
  Settings& s = settings();
  const std::string title = "COLOR GRAB";
  show_mode_title(title);
  // Example: red 200, green multiplier 1.2, blue 1.8 gives {200, 240, 360}; red is clamped to the
  // same limits.
  const std::array<int32_t, 3> exposures = {std::clamp(red_hundredths, kShortestColour, kLongestColour),
                                            colour_exposure(red_hundredths, s.CGrab_gmult),
                                            colour_exposure(red_hundredths, s.CGrab_bmult)};
  const int16_t saved_display = s.Grab_display;
  const int16_t saved_annunciator = s.Annunciator_on;
  const int32_t saved_time = s.Imaging_time;
  s.Grab_display = 0;
  s.Annunciator_on = 0;
  static constexpr const char* kColourWords[3] = {"red", "green", "blue"};
  static constexpr int kColourFilters[3] = {kRedFilter, kGreenFilter, kBlueFilter};
  CameraError r = err::kNoError;
  bool saved_all = true;
  for (size_t c = 0; c < 3; ++c) {
    s.Imaging_time = exposures[c];
    set_exposure_filter(kColourFilters[c]);
    r = grab(s.Grab_size, true, kColourWords[c]);
    // The set stops at the first grab error or failed save; later colours are not taken.
    if (r != err::kNoError) break;
    if (!save_colour_image(static_cast<int>(c))) {
      saved_all = false;
      break;
    }
    update_temperature();
    update_clock();
  }
  clear_mode_title(static_cast<int>(title.size()));
  s.Annunciator_on = saved_annunciator;
  if (r == err::kNoError && saved_all) {
    log_message("Color grab complete.");
    beep_done();
  } else if (r != err::kNoError && r != err::kUserAbort && r != err::kFilterWheelFailure) {
    // The wheel has already said that it failed.
    report_camera_error(r);
  }
  // The filter is released after the set, whatever its outcome.
  set_exposure_filter(kKeepFilter);
  s.Imaging_time = saved_time;
  s.Grab_display = saved_display;
  status_data_line();
}

}  // namespace tarvek
