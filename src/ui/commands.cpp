/*
 * Dispatches every menu command through one table that gives each command its user-visible name
 * and its guard bits, and through a handler array indexed the same way that modules fill in as
 * they are built. Menus are rebuilt from the current camera status each time one opens, as rows
 * that pair a menu item with a command. run_menu shows the pull-down, and both a chosen row and a
 * global Alt key end in run_command. run_command applies the guards, reports a command with no
 * handler and only then calls the handler; About, Exit and the filter-upgrade notice are installed
 * from the start.
 */
#include "ui/commands.h"

#include <array>
#include <vector>

#include "core/image_buffer.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/subsystems.h"
#include "pc/keyboard.h"
#include "ui/boxes.h"
#include "ui/hooks.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/status.h"
#include "ui/ui_settings.h"

namespace tarvek {

namespace {

// Guards a command needs before its handler runs.
enum Guard : unsigned { kNone = 0, kLink = 1, kImage = 2, kMonochrome = 4 };

// One row of kCommands; guards is a bitwise OR of Guard values, checked in run_command.
struct CommandInfo {
  Command command;
  const char* name;
  unsigned guards;
};

// Every command with the name the not-available message uses and its guards.
constexpr CommandInfo kCommands[] = {
    {Command::About, "About TARVEK", kNone},
    {Command::Open, "Open", kNone},
    {Command::Save, "Save", kImage | kMonochrome},
    {Command::SaveTrackList, "Save Track List", kNone},
    {Command::Delete, "Delete", kNone},
    {Command::Print, "Print", kNone},
    {Command::CreateDirectory, "Create Directory", kNone},
    {Command::SetPathFilter, "Set Path/Filter", kNone},
    {Command::MakeSlideShow, "Make Slide Show", kNone},
    {Command::Exit, "Exit", kNone},
    {Command::Grab, "Grab", kLink},
    {Command::Focus, "Focus", kLink},
    {Command::Eyepiece, "Eyepiece", kLink},
    {Command::CameraSetup, "Camera Setup", kLink},
    {Command::CameraInformation, "Camera Information", kLink},
    {Command::AutoOffset, "Auto Offset Adjust", kLink},
    {Command::ManualOffset, "Manual Offset Adjust", kLink},
    {Command::EstablishLink, "Establish COM link", kNone},
    {Command::Shutdown, "Shutdown", kLink},
    {Command::UploadDarkFrame, "Upload Dark Frame", kNone},
    {Command::SwitchCcds, "Switch CCDs", kNone},
    {Command::DisplayImage, "Display Image", kImage},
    {Command::Histogram, "Histogram", kImage},
    {Command::Parameters, "Parameters", kImage},
    {Command::Modifications, "Modifications", kImage},
    {Command::LoadColorTable, "Load User Color Table", kNone},
    {Command::SlideShow, "Slide Show", kNone},
    {Command::DarkSubtract, "Dark Subtract", kImage | kMonochrome},
    {Command::CoAdd, "Co-Add", kImage | kMonochrome},
    {Command::Smooth, "Smooth", kImage | kMonochrome},
    {Command::Sharpen, "Sharpen", kImage | kMonochrome},
    {Command::FlatField, "Flat Field", kImage | kMonochrome},
    {Command::Scale, "Scale", kImage | kMonochrome},
    {Command::RemoveCoolPixels, "Remove Cool Pixels", kImage | kMonochrome},
    {Command::KillWarmPixels, "Kill Warm Pixels", kImage | kMonochrome},
    {Command::InvertPixels, "Invert Pixels", kImage | kMonochrome},
    {Command::ResamplePixels, "Resample Pixels", kImage | kMonochrome},
    {Command::PixelMath, "Pixel Math", kImage | kMonochrome},
    {Command::Enlarge, "Enlarge Image 2X", kImage | kMonochrome},
    {Command::Reduce, "Reduce Image 2X", kImage | kMonochrome},
    {Command::ColumnRowRepair, "Column/Row Repair", kImage | kMonochrome},
    {Command::Pseudo3D, "Pseudo 3-D", kImage | kMonochrome},
    {Command::AddByTrackList, "Add by Track List", kNone},
    {Command::AverageImages, "Average Images", kNone},
    {Command::EditParameters, "Edit Parameters", kImage},
    {Command::GraphicsSetup, "Graphics Setup", kNone},
    {Command::CommunicationsSetup, "Communications Setup", kNone},
    {Command::TelescopeSetup, "Telescope Setup", kNone},
    {Command::DefaultNote, "Default Note", kNone},
    {Command::LoopbackTest, "Loopback COM Test", kNone},
    {Command::TrackAndAccumulate, "Track and Accumulate", kLink},
    {Command::Autoguide, "Autoguide", kLink},
    {Command::SelfGuide, "Self Guide", kLink},
    {Command::Calibrate, "Calibrate", kNone},
    {Command::MoveTelescope, "Move Telescope", kNone},
    {Command::AutoguideParameters, "Autoguide Parameters", kNone},
    {Command::ConvertTrackLog, "Convert Track Log File", kNone},
    {Command::Filter1, "Filter 1", kNone},
    {Command::Filter2, "Filter 2", kNone},
    {Command::Filter3, "Filter 3", kNone},
    {Command::Filter4, "Filter 4", kNone},
    {Command::Filter5, "Filter 5", kNone},
    {Command::Filter6, "Filter 6", kNone},
    {Command::FilterSetup, "Filter Setup", kNone},
    {Command::FilterCalibrate, "Filter Calibrate", kNone},
    {Command::FilterUpgrade, "Color filter upgrade", kNone},
    {Command::AoSelfGuide, "AO Self Guide", kNone},
    {Command::AoCalibrate, "AO Calibrate", kNone},
    {Command::AoSetup, "AO Setup", kNone},
    {Command::AoExercise, "AO Exercise", kNone},
};
// The table is indexed directly by a command's enum value, so a new command needs a row at the
// same position as its enumerator.
constexpr size_t kCommandCount = static_cast<size_t>(Command::Count);
// Fails the build when the table and the enumeration differ in length.
static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "every command has its entry");

// Evaluated at compile time: each row's command must equal its index, so the first out-of-place
// row fails the assertion below.
constexpr bool table_in_order() {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (static_cast<size_t>(kCommands[i].command) != i) return false;
  return true;
}
static_assert(table_in_order(), "the command table follows the enumeration");

// Declared ahead so default_handlers can install it; its body follows alt_table.
void command_filter_upgrade();

// Value-initialisation leaves every other slot nullptr, which run_command reports as not available
// until a module installs a handler.
std::array<CommandHandler, kCommandCount> default_handlers() {
  std::array<CommandHandler, kCommandCount> h{};
  h[static_cast<size_t>(Command::About)] = command_about;
  h[static_cast<size_t>(Command::Exit)] = command_exit;
  h[static_cast<size_t>(Command::FilterUpgrade)] = command_filter_upgrade;
  return h;
}

// A function-local static is built on its first call, so handlers registered from any module see
// the filled array whatever the order of initialisation.
std::array<CommandHandler, kCommandCount>& handlers() {
  static std::array<CommandHandler, kCommandCount> h = default_handlers();
  return h;
}

// While this stays nullptr, need_monochrome accepts every image.
MonochromeTest g_monochrome_test = nullptr;

// One pull-down row: the menu item and the command it runs.
struct Entry {
  MenuItem item;
  Command command;
};

// In every row here pos is the index in text of the hotkey letter: 'X' at 1 in "Exit", 'F' at 9 in
// "Set Path/Filter".
Entry entry(const char* text, char hotkey, int pos, char alt, Command c) { return {menu_item(text, hotkey, pos, alt), c}; }
Entry entry(const char* text, char hotkey, int pos, Command c) { return entry(text, hotkey, pos, kNoAltKey, c); }
// A separator carries Command::Count, which run_command ignores, so landing on one runs nothing.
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

// The camera status is passed in by menu_entries, so the menu reflects the link and hardware as
// they were when it opened.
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
  // The Switch row exists only with a tracking CCD; model code 9 gets the "Switch Preamps" label
  // over the same command.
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

constexpr Command kFilterCommands[6] = {Command::Filter1, Command::Filter2, Command::Filter3,
                                        Command::Filter4, Command::Filter5, Command::Filter6};

// Three shapes: a camera that answers the filter query but has no built-in wheel gets only the
// upgrade notice; a built-in wheel gets five fixed rows; otherwise six user-named filters plus
// Setup and Calibrate. The Alt-digit keys in alt_table stay bound to Filter1..Filter6 whatever
// shape is shown.
std::vector<Entry> filter_menu(const CameraStatus& cam) {
  std::vector<Entry> m;
  if (cam.has_filter_query && !cam.builtin_wheel) {
    m.push_back(entry("Color filter upgrade...", 'C', 0, Command::FilterUpgrade));
  } else if (cam.builtin_wheel) {
    static const char* const kBuiltIn[5] = {"Red", "Green", "Blue", "Clear", "Opaque"};
    for (int i = 0; i < 5; ++i) {
      // For i = 0 the hotkey and Alt key are '1' and the label reads "1-Red", mapped to Filter1.
      char digit = static_cast<char>('1' + i);
      m.push_back({menu_item(format("%1d-%s", i + 1, kBuiltIn[i]), digit, 0, digit), kFilterCommands[i]});
    }
  } else {
    for (int i = 0; i < 6; ++i) {
      char digit = static_cast<char>('1' + i);
      std::string name = ui_filter_name(i + 1);
      // A filter without a name is a separator.
      if (name.empty())
        m.push_back(separator());
      else
        m.push_back({menu_item(format("%1d-%s", i + 1, name.c_str()), digit, 0, digit), kFilterCommands[i]});
    }
    // Rows are pushed with their command, so a separator in place of an unnamed filter does not
    // shift which command a later row runs.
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

// Titles 0 to 7 pick their menu; 8 and every other value fall to the AO menu.
std::vector<Entry> menu_entries(int title) {
  CameraStatus cam = current_camera_status();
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

// A key word from the keyboard layer paired with the command it runs from anywhere in the program.
struct AltKey {
  uint16_t key_word;
  Command command;
};

// Built once on first use. No key word appears twice, so a search finds at most one row; Alt-O and
// Alt-L both open an image.
const std::vector<AltKey>& alt_table() {
  using pc::key::alt_digit;
  using pc::key::alt_letter;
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

// Modal notice: the box stays up until any key is read, then closes.
void command_filter_upgrade() {
  info_open("Please contact Marivo or one of the Marivo distributors for information on upgrading your camera for "
            "tri-color imaging.",
            56, false, 5);
  wait_key();
  info_close(true);
}

}  // namespace

// Values at or above Count are ignored, so a bad command leaves the table unchanged.
void set_command_handler(Command c, CommandHandler h) {
  if (c < Command::Count) handlers()[static_cast<size_t>(c)] = h;
}

CommandHandler command_handler(Command c) {
  return c < Command::Count ? handlers()[static_cast<size_t>(c)] : nullptr;
}

// Names come from the table row at the command's index; out-of-range values give an empty string.
std::string command_name(Command c) {
  return c < Command::Count ? kCommands[static_cast<size_t>(c)].name : "";
}

void not_available(const std::string& name) { alert(format("%s is not available in this version.", name.c_str())); }

// Count and beyond, which includes a separator row, do nothing.
void run_command(Command c) {
  if (c >= Command::Count) return;
  // Without image data the image commands say so whether or not they are
  // built yet; the link is only brought up for a command that can use it.
  unsigned guards = kCommands[static_cast<size_t>(c)].guards;
  if ((guards & kImage) && !need_image()) return;
  if ((guards & kMonochrome) && !need_monochrome()) return;
  // The handler is read at run time, so one installed after the menus were built is still used.
  CommandHandler h = handlers()[static_cast<size_t>(c)];
  if (!h) {
    not_available(command_name(c));
    return;
  }
  // The link guard comes after the handler check: Grab without a handler reports "not available"
  // without trying to bring the link up.
  if ((guards & kLink) && !ensure_link()) return;
  h();
}

// One attempt only: establish_link is called once and the status is read again to see whether it
// worked.
bool ensure_link() {
  if (current_camera_status().link_up) return true;
  establish_link();
  return current_camera_status().link_up;
}

bool need_image() {
  if (image_state().image_present) return true;
  alert("That command could not be completed since it requires the presence of image data.");
  return false;
}

// With a test installed, its false answer raises the alert and blocks Save and the
// pixel-processing commands.
bool need_monochrome() {
  if (!g_monochrome_test || g_monochrome_test()) return true;
  alert("The image in the image buffer is either a primary color image or an RGB image and can not be processed or "
        "saved.");
  return false;
}

void set_monochrome_test(MonochromeTest t) { g_monochrome_test = t; }

// Lets a caller check a key before deciding whether to consume it or pass it on to run_alt_key.
bool is_global_alt_key(uint16_t key_word) {
  for (const auto& a : alt_table())
    if (a.key_word == key_word) return true;
  return false;
}

// The first matching row runs its command through run_command, guards included; an unknown key
// word does nothing.
void run_alt_key(uint16_t key_word) {
  for (const auto& a : alt_table())
    if (a.key_word == key_word) {
      run_command(a.command);
      return;
    }
}

// Rows are rebuilt on every call, so item index r lines up with entries only for this opening. Row
// 2 is the pull-down's top line, just below the menu titles.
int run_menu(int title) {
  std::vector<Entry> entries = menu_entries(title);
  PullDown p;
  p.left = menu_title_column(title);
  p.top = 2;
  p.title = title;
  for (const auto& e : entries) p.items.push_back(e.item);
  int r = run_pull_down(p);
  // A non-negative result indexes the rows shown; a separator's index reaches run_command as Count
  // and is ignored.
  if (r >= 0 && r < static_cast<int>(entries.size())) run_command(entries[static_cast<size_t>(r)].command);
  // An Alt key pressed inside the pull-down comes back in p.alt_key and is run as if pressed
  // outside it; the result is still returned to the caller.
  if (r == kPullDownAltKey) run_alt_key(p.alt_key);
  return r;
}

void command_about() {
  std::string text;
  // Lines are joined with '\n' only between them, so the text has no leading or trailing newline.
  for (const auto& line : welcome_lines()) text += (text.empty() ? "" : "\n") + line;
  info_open(text, 70, false, 6);
  wait_key();
  info_close(true);
}

// Sets the quit flag rather than leaving directly. Unsaved image data asks first, and any answer
// but Yes cancels. With the link up and temperature regulation on, Esc cancels, Yes also turns
// regulation off through the hook when one is set, and No quits leaving it on.
void command_exit() {
  const ImageState& img = image_state();
  if (img.image_present && (img.image_modified || img.image_untitled)) {
    if (question("The data in the image buffer has not", "been saved. Do you want to quit?", "Quit", false) != kAnswerYes)
      return;
  }
  CameraStatus cam = current_camera_status();
  if (cam.link_up && temperature_regulation() != 0) {
    int answer = question("The camera temperature control is not", "disabled.  Want to shut it down?", "Shut down", false);
    if (answer == kAnswerEsc) return;
    if (answer == kAnswerYes && toolkit_hooks().regulation_off) toolkit_hooks().regulation_off();
  }
  program_state().quit_requested = 1;
}

}  // namespace tarvek
