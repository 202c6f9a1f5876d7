/*
 * Builds the pull-down menus and the global Alt-key table, and sends every pick through
 * run_command. run_command reads a command's guard bits from command_info, checks them, then calls
 * the handler found in the registry. Each menu is rebuilt from its Entry list every time it opens,
 * and the camera and filter menus are shaped by a fresh camera_status snapshot. run_menu copies
 * the entries' items into a PullDown and runs it. It then maps the chosen index back to its
 * Command, or passes an Alt key pressed inside the menu to run_alt_key.
 */
#include "menu/commands.h"

#include <array>
#include <vector>

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "menu/handlers.h"
#include "core/program.h"
#include "core/settings.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/ui_settings.h"

namespace tarvek {

namespace {



// One pull-down row: the menu item and the command it runs.
struct Entry {
  MenuItem item;
  Command command;
};

// In every entry here, pos is the index of the hotkey letter in the text, e.g. 'T' at 5 in "Save
// Track List..." and 'B' at 7 in "Dark Subtract...". The four-argument form passes kNoAltKey as
// the alt letter.
Entry entry(const char* text, char hotkey, int pos, char alt, Command c) { return {menu_item(text, hotkey, pos, alt), c}; }
Entry entry(const char* text, char hotkey, int pos, Command c) { return entry(text, hotkey, pos, kNoAltKey, c); }
// A separator carries Command::Count, which run_command rejects at its first check, so picking one
// runs nothing.
Entry separator() { return {menu_separator(), Command::Count}; }

std::vector<Entry> about_menu() { return {entry("About TARVEK...", 'A', 0, Command::About)}; }

std::vector<Entry> file_menu() {
  return {entry("Open...", 'O', 0, 'O', Command::Open),
          entry("Save...", 'S', 0, 'S', Command::Save),
          entry("Save Track List...", 'T', 5, Command::SaveTrackList),
          entry("Delete...", 'D', 0, Command::Delete),
          separator(),
          entry("Print...", 'P', 0, 'P', Command::Print),
          entry("Create Directory...", 'C', 0, Command::CreateDirectory),
          entry("Set Path/Filter...", 'F', 9, Command::SetPathFilter),
          separator(),
          entry("Make Slide Show...", 'M', 0, Command::MakeSlideShow),
          separator(),
          entry("Exit", 'X', 1, 'X', Command::Exit)};
}

std::vector<Entry> camera_menu(const CameraStatus& cam) {
  std::vector<Entry> m = {entry("Grab...", 'G', 0, 'G', Command::Grab),
                          entry("Focus...", 'F', 0, 'F', Command::Focus),
                          entry("Eyepiece...", 'Y', 1, 'U', Command::Eyepiece),
                          separator(),
                          entry("Setup...", 'S', 0, 'C', Command::CameraSetup),
                          entry("Information...", 'I', 0, Command::CameraInformation),
                          entry("Auto Offset Adjust", 'A', 0, Command::AutoOffset),
                          entry("Manual Offset Adjust", 'M', 0, Command::ManualOffset),
                          separator(),
                          entry("Establish COM link", 'E', 0, Command::EstablishLink),
                          entry("Shutdown", 'H', 1, Command::Shutdown),
                          entry("Upload Dark Frame...", 'U', 0, Command::UploadDarkFrame)};
  // The switch item exists only for a camera with a tracking CCD. It is labelled "Switch Preamps"
  // when model_code is 9 and "Switch CCDs" otherwise, and runs the same command either way.
  if (cam.has_tracking_ccd)
    m.push_back(entry(cam.model_code == 9 ? "Switch Preamps" : "Switch CCDs", 'W', 1, 'W', Command::SwitchCcds));
  return m;
}

std::vector<Entry> display_menu() {
  return {entry("Image...", 'I', 0, 'D', Command::DisplayImage),
          entry("Histogram...", 'H', 0, 'H', Command::Histogram),
          entry("Parameters...", 'P', 0, 'I', Command::Parameters),
          entry("Modifications...", 'M', 0, 'M', Command::Modifications),
          separator(),
          entry("Load User Color Table...", 'L', 0, Command::LoadColorTable),
          entry("Slide Show...", 'S', 0, Command::SlideShow)};
}

std::vector<Entry> utility_menu() {
  return {entry("Dark Subtract...", 'B', 7, 'B', Command::DarkSubtract),
          entry("Co-Add...", 'A', 3, 'A', Command::CoAdd),
          entry("Smooth...", 'S', 0, Command::Smooth),
          entry("Sharpen...", 'H', 1, Command::Sharpen),
          entry("Flat Field...", 'F', 0, Command::FlatField),
          entry("Scale...", 'L', 3, Command::Scale),
          entry("Remove Cool Pixels...", 'R', 0, Command::RemoveCoolPixels),
          entry("Kill Warm Pixels...", 'K', 0, Command::KillWarmPixels),
          entry("Invert Pixels", 'I', 0, Command::InvertPixels),
          entry("Resample Pixels", 'M', 4, Command::ResamplePixels),
          entry("Pixel Math...", 'P', 0, Command::PixelMath),
          entry("Enlarge Image 2X", 'N', 1, Command::Enlarge),
          entry("Reduce Image 2X", 'D', 2, Command::Reduce),
          entry("Column/Row Repair...", 'C', 0, Command::ColumnRowRepair),
          entry("Pseudo 3-D...", '3', 7, Command::Pseudo3D),
          separator(),
          entry("Add by Track List...", 'T', 7, Command::AddByTrackList),
          entry("Average Images...", 'V', 1, Command::AverageImages),
          separator(),
          entry("Edit Parameters...", 'E', 0, 'E', Command::EditParameters)};
}

std::vector<Entry> misc_menu() {
  return {entry("Graphics Setup...", 'G', 0, Command::GraphicsSetup),
          entry("Communications Setup...", 'C', 0, Command::CommunicationsSetup),
          entry("Telescope Setup...", 'T', 0, Command::TelescopeSetup),
          entry("Default Note...", 'D', 0, Command::DefaultNote),
          separator(),
          entry("Loopback COM Test", 'L', 0, Command::LoopbackTest)};
}

std::vector<Entry> track_menu() {
  return {entry("Track and Accumulate...", 'T', 0, 'T', Command::TrackAndAccumulate),
          entry("Autoguide...", 'A', 0, Command::Autoguide),
          entry("Self Guide...", 'S', 0, 'Y', Command::SelfGuide),
          separator(),
          entry("Calibrate...", 'C', 0, Command::Calibrate),
          entry("Move Telescope...", 'M', 0, Command::MoveTelescope),
          separator(),
          entry("Autoguide Parameters...", 'P', 10, Command::AutoguideParameters),
          entry("Convert Track Log File...", 'V', 3, Command::ConvertTrackLog)};
}

// Indexed by filter slot minus one, so the item "3-..." runs Filter3; the slot number, the digit
// hotkey and this index must stay in step.
constexpr Command kFilterCommands[6] = {Command::Filter1, Command::Filter2, Command::Filter3,
                                        Command::Filter4, Command::Filter5, Command::Filter6};

// There are three shapes. A camera that answers the filter query but has no built-in wheel gets
// only the upgrade item. A built-in wheel gets five fixed colours on 1..5, so Filter6 is never
// offered. Otherwise the six user-named slots follow, with Filter Setup and Calibrate after them.
std::vector<Entry> filter_menu(const CameraStatus& cam) {
  std::vector<Entry> m;
  if (cam.has_filter_query && !cam.builtin_wheel) {
    m.push_back(entry("Color filter upgrade...", 'C', 0, Command::FilterUpgrade));
  } else if (cam.builtin_wheel) {
    static const char* const kBuiltIn[5] = {"Red", "Green", "Blue", "Clear", "Opaque"};
    for (int i = 0; i < 5; ++i) {
      char digit = static_cast<char>('1' + i);
      // The digit serves as both the hotkey and the Alt letter of the item; alt_table maps the
      // same Alt digits to Filter1..Filter6 for use outside the menu.
      m.push_back({menu_item(format("%1d-%s", i + 1, kBuiltIn[i]), digit, 0, digit), kFilterCommands[i]});
    }
  } else {
    for (int i = 0; i < 6; ++i) {
      char digit = static_cast<char>('1' + i);
      // Slot numbers passed to ui_filter_name run 1..6, not 0..5.
      std::string name = ui_filter_name(i + 1);
      // A filter without a name is a separator.
      if (name.empty())
        m.push_back(separator());
      else
        m.push_back({menu_item(format("%1d-%s", i + 1, name.c_str()), digit, 0, digit), kFilterCommands[i]});
    }
    m.push_back(separator());
    m.push_back(entry("Filter Setup...", 'F', 0, Command::FilterSetup));
    m.push_back(entry("Calibrate...", 'C', 0, Command::FilterCalibrate));
  }
  return m;
}

std::vector<Entry> ao_menu() {
  return {entry("Self Guide...", 'S', 0, Command::AoSelfGuide), separator(),
          entry("Calibrate...", 'C', 0, Command::AoCalibrate), entry("Setup...", 'U', 1, Command::AoSetup),
          separator(), entry("Exercise...", 'E', 0, Command::AoExercise)};
}

// Titles 0..7 select their own menus, and any other value, 8 included, gives the AO menu. The
// status is read on every opening, so a camera gained or lost since the last one changes the
// camera and filter menus.
std::vector<Entry> menu_entries(int title) {
  CameraStatus cam = camera_status();
  switch (title) {
    case 0: return about_menu();
    case 1: return file_menu();
    case 2: return camera_menu(cam);
    case 3: return display_menu();
    case 4: return utility_menu();
    case 5: return misc_menu();
    case 6: return track_menu();
    case 7: return filter_menu(cam);
    default: return ao_menu();
  }
}

struct AltKey {
  uint16_t key_word;
  Command command;
};

const std::vector<AltKey>& alt_table() {
  using pc::key::alt_digit;
  using pc::key::alt_letter;
  // Built once, on first use, and never changed afterwards; both is_global_alt_key and run_alt_key
  // scan it from the top.
  static const std::vector<AltKey> table = {
      {alt_letter('U'), Command::Eyepiece},       {alt_letter('S'), Command::Save},
      {alt_letter('X'), Command::Exit},           {alt_letter('G'), Command::Grab},
      {alt_letter('F'), Command::Focus},          {alt_letter('T'), Command::TrackAndAccumulate},
      {alt_letter('D'), Command::DisplayImage},   {alt_letter('H'), Command::Histogram},
      {alt_letter('E'), Command::EditParameters}, {alt_letter('A'), Command::CoAdd},
      {alt_letter('B'), Command::DarkSubtract},   {alt_letter('C'), Command::CameraSetup},
      {alt_letter('I'), Command::Parameters},     {alt_letter('M'), Command::Modifications},
      {alt_letter('O'), Command::Open},           {alt_letter('P'), Command::Print},
      {alt_letter('W'), Command::SwitchCcds},     {alt_digit('1'), Command::Filter1},
      {alt_digit('2'), Command::Filter2},         {alt_digit('3'), Command::Filter3},
      {alt_digit('4'), Command::Filter4},         {alt_digit('5'), Command::Filter5},
      {alt_digit('6'), Command::Filter6},         {alt_letter('Y'), Command::SelfGuide},
      {alt_letter('L'), Command::Open},
  };
  return table;
}


}  // namespace

std::string command_name(Command c) { return command_info(c).name; }

void not_available(const std::string& name) { alert(format("%s is not available in this version.", name.c_str())); }

void run_command(Command c) {
  // Command::Count and anything past it, such as a separator's command, do nothing.
  if (c >= Command::Count) return;
  // Without image data the image commands say so whether or not they are
  // built yet; the link is only brought up for a command that can use it.
  unsigned guards = command_info(c).guards;
  if ((guards & kGuardImage) && !need_image()) return;
  if ((guards & kGuardMonochrome) && !need_monochrome()) return;
  CommandHandler h = registry().handler(c);
  if (!h) {
    not_available(command_name(c));
    return;
  }
  // The link is brought up only after a handler is known to exist. If ensure_link still leaves it
  // down, the handler is skipped without a further message here.
  if ((guards & kGuardLink) && !ensure_link()) return;
  h();
}

// Makes a single attempt: establish_link is called once and the result is read back from
// camera_status rather than from the call.
bool ensure_link() {
  if (camera_status().link_up) return true;
  establish_link();
  return camera_status().link_up;
}

bool need_image() {
  if (image_state().image_present) return true;
  alert("That command could not be completed since it requires the presence of image data.");
  return false;
}

bool need_monochrome() {
  // Only colour_kind 0 passes; any other value gets the primary-colour/RGB message and the command
  // stops.
  if (image_header().colour_kind == 0) return true;
  alert("The image in the image buffer is either a primary color image or an RGB image and can not be processed or "
        "saved.");
  return false;
}

bool is_global_alt_key(uint16_t key_word) {
  for (const auto& a : alt_table())
    if (a.key_word == key_word) return true;
  return false;
}

// The first matching row wins, so the order of the table decides which command a key repeated in
// it runs; a key not in the table does nothing.
void run_alt_key(uint16_t key_word) {
  for (const auto& a : alt_table())
    if (a.key_word == key_word) {
      run_command(a.command);
      return;
    }
}

int run_menu(int title) {
  std::vector<Entry> entries = menu_entries(title);
  PullDown p;
  p.left = menu_title_column(title);
  // The pull-down opens on row 2 at its title's column on the menu bar.
  p.top = 2;
  p.title = title;
  for (const auto& e : entries) p.items.push_back(e.item);
  int r = run_pull_down(p);
  // A result within range is an index into entries, so p.items must be filled in the same order as
  // entries. kPullDownAltKey means an Alt key was pressed inside the menu, and p.alt_key holds its
  // key word. Every other negative result is only returned.
  if (r >= 0 && r < static_cast<int>(entries.size())) run_command(entries[static_cast<size_t>(r)].command);
  if (r == kPullDownAltKey) run_alt_key(p.alt_key);
  return r;
}

void command_filter_upgrade() {
  // Shows the upgrade notice in a 56-column box, waits for any key and closes it.
  info_open("Please contact Marivo or one of the Marivo distributors for information on upgrading your camera for "
            "tri-color imaging.",
            56, false, 5);
  wait_key();
  info_close(true);
}

void command_about() {
  std::string text;
  // Joins welcome_lines with a newline before each line except the first.
  for (const auto& line : welcome_lines()) text += (text.empty() ? "" : "\n") + line;
  info_open(text, 70, false, 6);
  wait_key();
  info_close(true);
}

// Two checks come before quitting. If unsaved image data (modified or untitled) is present, any
// answer but Yes keeps the program running.
void command_exit() {
  const ImageState& img = image_state();
  if (img.image_present && (img.image_modified || img.image_untitled)) {
    if (question("The data in the image buffer has not", "been saved. Do you want to quit?", "Quit", false) != kAnswerYes)
      return;
  }
  CameraStatus cam = camera_status();
  // With the link up and regulation on, Esc cancels the exit, Yes turns regulation off first, and
  // any other answer quits with regulation left running.
  if (cam.link_up && temperature_regulation() != 0) {
    int answer = question("The camera temperature control is not", "disabled.  Want to shut it down?", "Shut down", false);
    if (answer == kAnswerEsc) return;
    if (answer == kAnswerYes) regulation_off();
  }
  // Exit only raises the flag; nothing in this function stops the program itself.
  program_state().quit_requested = 1;
}

}  // namespace tarvek
