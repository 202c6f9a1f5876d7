/*
 * Holds the wiring between modules. A fixed table gives each command the name the user knows it by
 * and the guards it needs. The single Registry maps commands to handlers and modes to their
 * step/leave pair, and it collects status fields, idle hooks, settings hooks, the graphics closer
 * and the two message callbacks. Modules call the bind/set/add functions while the program starts.
 * For a command, a mode or the graphics closer, the first registration wins, and any later one
 * only appends a text to faults(). The mode loop and the menu code then look handlers up and run
 * each hook list in the order it was added.
 */
#include "core/registry.h"

#include <cstdio>

namespace tarvek {

namespace {

// Every command with the name the not-available message uses and its guards.
constexpr CommandInfo kCommands[] = {
    {Command::About, "About TARVEK", kGuardNone},
    {Command::Open, "Open", kGuardNone},
    {Command::Save, "Save", kGuardImage | kGuardMonochrome},
    {Command::SaveTrackList, "Save Track List", kGuardNone},
    {Command::Delete, "Delete", kGuardNone},
    {Command::Print, "Print", kGuardNone},
    {Command::CreateDirectory, "Create Directory", kGuardNone},
    {Command::SetPathFilter, "Set Path/Filter", kGuardNone},
    {Command::MakeSlideShow, "Make Slide Show", kGuardNone},
    {Command::Exit, "Exit", kGuardNone},
    {Command::Grab, "Grab", kGuardLink},
    {Command::Focus, "Focus", kGuardLink},
    {Command::Eyepiece, "Eyepiece", kGuardLink},
    {Command::CameraSetup, "Camera Setup", kGuardLink},
    {Command::CameraInformation, "Camera Information", kGuardLink},
    {Command::AutoOffset, "Auto Offset Adjust", kGuardLink},
    {Command::ManualOffset, "Manual Offset Adjust", kGuardLink},
    {Command::EstablishLink, "Establish COM link", kGuardNone},
    {Command::Shutdown, "Shutdown", kGuardLink},
    {Command::UploadDarkFrame, "Upload Dark Frame", kGuardNone},
    {Command::SwitchCcds, "Switch CCDs", kGuardNone},
    {Command::DisplayImage, "Display Image", kGuardImage},
    {Command::Histogram, "Histogram", kGuardImage},
    {Command::Parameters, "Parameters", kGuardImage},
    {Command::Modifications, "Modifications", kGuardImage},
    {Command::LoadColorTable, "Load User Color Table", kGuardNone},
    {Command::SlideShow, "Slide Show", kGuardNone},
    {Command::DarkSubtract, "Dark Subtract", kGuardImage | kGuardMonochrome},
    {Command::CoAdd, "Co-Add", kGuardImage | kGuardMonochrome},
    {Command::Smooth, "Smooth", kGuardImage | kGuardMonochrome},
    {Command::Sharpen, "Sharpen", kGuardImage | kGuardMonochrome},
    {Command::FlatField, "Flat Field", kGuardImage | kGuardMonochrome},
    {Command::Scale, "Scale", kGuardImage | kGuardMonochrome},
    {Command::RemoveCoolPixels, "Remove Cool Pixels", kGuardImage | kGuardMonochrome},
    {Command::KillWarmPixels, "Kill Warm Pixels", kGuardImage | kGuardMonochrome},
    {Command::InvertPixels, "Invert Pixels", kGuardImage | kGuardMonochrome},
    {Command::ResamplePixels, "Resample Pixels", kGuardImage | kGuardMonochrome},
    {Command::PixelMath, "Pixel Math", kGuardImage | kGuardMonochrome},
    {Command::Enlarge, "Enlarge Image 2X", kGuardImage | kGuardMonochrome},
    {Command::Reduce, "Reduce Image 2X", kGuardImage | kGuardMonochrome},
    {Command::ColumnRowRepair, "Column/Row Repair", kGuardImage | kGuardMonochrome},
    {Command::Pseudo3D, "Pseudo 3-D", kGuardImage | kGuardMonochrome},
    {Command::AddByTrackList, "Add by Track List", kGuardNone},
    {Command::AverageImages, "Average Images", kGuardNone},
    {Command::EditParameters, "Edit Parameters", kGuardImage},
    {Command::GraphicsSetup, "Graphics Setup", kGuardNone},
    {Command::CommunicationsSetup, "Communications Setup", kGuardNone},
    {Command::TelescopeSetup, "Telescope Setup", kGuardNone},
    {Command::DefaultNote, "Default Note", kGuardNone},
    {Command::LoopbackTest, "Loopback COM Test", kGuardNone},
    {Command::TrackAndAccumulate, "Track and Accumulate", kGuardLink},
    {Command::Autoguide, "Autoguide", kGuardLink},
    {Command::SelfGuide, "Self Guide", kGuardLink},
    {Command::Calibrate, "Calibrate", kGuardNone},
    {Command::MoveTelescope, "Move Telescope", kGuardNone},
    {Command::AutoguideParameters, "Autoguide Parameters", kGuardNone},
    {Command::ConvertTrackLog, "Convert Track Log File", kGuardNone},
    {Command::Filter1, "Filter 1", kGuardNone},
    {Command::Filter2, "Filter 2", kGuardNone},
    {Command::Filter3, "Filter 3", kGuardNone},
    {Command::Filter4, "Filter 4", kGuardNone},
    {Command::Filter5, "Filter 5", kGuardNone},
    {Command::Filter6, "Filter 6", kGuardNone},
    {Command::FilterSetup, "Filter Setup", kGuardNone},
    {Command::FilterCalibrate, "Filter Calibrate", kGuardNone},
    {Command::FilterUpgrade, "Color filter upgrade", kGuardNone},
    {Command::AoSelfGuide, "AO Self Guide", kGuardNone},
    {Command::AoCalibrate, "AO Calibrate", kGuardNone},
    {Command::AoSetup, "AO Setup", kGuardNone},
    {Command::AoExercise, "AO Exercise", kGuardNone},
};
// The table is indexed by the enumeration's numeric value, so it needs exactly one row per
// command, and this assertion stops the build when a command is added to the enumeration without a
// row here.
constexpr size_t kCommandCount = static_cast<size_t>(Command::Count);
static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "every command has its entry");

// Evaluated at compile time: row i must carry the command whose value is i, which is what lets
// command_info() index the table directly instead of searching it.
constexpr bool table_in_order() {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (static_cast<size_t>(kCommands[i].command) != i) return false;
  return true;
}
static_assert(table_in_order(), "the command table follows the enumeration");

// Used only for the text of a duplicate-mode fault; a value outside the listed modes yields "?".
const char* mode_name(ProgramMode m) {
  switch (m) {
    case ProgramMode::Menu: return "Menu";
    case ProgramMode::Display: return "Display";
    case ProgramMode::Focus: return "Focus";
    case ProgramMode::XHairs: return "XHairs";
    case ProgramMode::Zoom: return "Zoom";
    case ProgramMode::Crop: return "Crop";
    case ProgramMode::Guide: return "Guide";
    case ProgramMode::GuideStar: return "GuideStar";
    case ProgramMode::AoGuide: return "AoGuide";
    case ProgramMode::Eyepiece: return "Eyepiece";
  }
  return "?";
}

}  // namespace

const CommandInfo& command_info(Command c) {
  // Any value at or beyond Command::Count gets this shared row with an empty name and no guards,
  // instead of a read past the end of the table.
  static const CommandInfo kUnknown = {Command::Count, "", kGuardNone};
  return c < Command::Count ? kCommands[static_cast<size_t>(c)] : kUnknown;
}

void Registry::bind(Command c, CommandHandler h, std::string_view module) {
  // Out-of-range commands and null handlers are dropped without recording a fault.
  if (c >= Command::Count || !h) return;
  Binding& b = commands_[static_cast<size_t>(c)];
  // The first binding stays in effect and the second is discarded. Two modules binding
  // Command::Grab record "The command "Grab" is bound twice (by <first> and by <second>)." in
  // faults_.
  if (b.handler) {
    faults_.push_back("The command \"" + std::string(command_info(c).name) + "\" is bound twice (by " + b.module +
                      " and by " + std::string(module) + ").");
    return;
  }
  // The module name is kept so that a later duplicate can name the first binder.
  b = Binding{h, std::string(module)};
}

CommandHandler Registry::handler(Command c) const {
  // Unbound commands also yield nullptr, because a default Binding holds a null handler.
  return c < Command::Count ? commands_[static_cast<size_t>(c)].handler : nullptr;
}

void Registry::set_mode(ProgramMode m, ModeHandler h, std::string_view module) {
  // A linear search over the registered modes. modes_ and mode_modules_ stay index-aligned, so
  // mode_modules_[i] names the module that registered modes_[i].
  for (size_t i = 0; i < modes_.size(); ++i)
    if (modes_[i].first == m) {
      faults_.push_back(std::string("The program mode \"") + mode_name(m) + "\" is run twice (by " + mode_modules_[i] +
                        " and by " + std::string(module) + ").");
      return;
    }
  // Both vectors grow together here and nowhere else, which keeps their indices matched.
  modes_.emplace_back(m, std::move(h));
  mode_modules_.emplace_back(module);
}

const ModeHandler* Registry::mode(ProgramMode m) const {
  // The returned pointer addresses an element of modes_. A later set_mode() that makes the vector
  // reallocate, or clear(), leaves it dangling, so callers should look it up again rather than
  // keep it.
  for (const auto& [mode, handler] : modes_)
    if (mode == m) return &handler;
  return nullptr;
}

// There is no duplicate check, so several modules may add fields to the same row; they are kept in
// insertion order.
void Registry::add_status_field(StatusField f) { status_fields_.push_back(std::move(f)); }

void Registry::add_idle_hook(std::function<void()> hook) { idle_hooks_.push_back(std::move(hook)); }

void Registry::run_idle_hooks() const {
  // Every hook runs on every call, in the order it was added.
  for (const auto& h : idle_hooks_) h();
}

void Registry::set_graphics_closer(std::function<void()> close, std::string_view module) {
  // As with commands, the first closer wins; a second registration only records a fault naming
  // both modules.
  if (graphics_closer_) {
    faults_.push_back("The graphics screen is closed twice (by " + graphics_closer_module_ + " and by " +
                      std::string(module) + ").");
    return;
  }
  graphics_closer_ = std::move(close);
  graphics_closer_module_ = module;
}

void Registry::close_graphics() const {
  // A no-op until a closer has been set.
  if (graphics_closer_) graphics_closer_();
}

void Registry::set_messages(void (*alert)(const std::string&), void (*status_line)(const std::string&)) {
  // Both pointers are replaced on every call, and passing nullptr turns that channel back into a
  // no-op in alert() and status_line().
  alert_ = alert;
  status_line_ = status_line;
}

void Registry::alert(const std::string& text) const {
  if (alert_) alert_(text);
}

void Registry::status_line(const std::string& text) const {
  if (status_line_) status_line_(text);
}

void Registry::add_settings_hook(std::function<void()> hook) { settings_hooks_.push_back(std::move(hook)); }

void Registry::run_settings_hooks() const {
  for (const auto& h : settings_hooks_) h();
}

// Assigns a fresh Registry, so every binding, hook, callback, status field and recorded fault is
// dropped together.
void Registry::clear() { *this = Registry{}; }

Registry& registry() {
  // A function-local static, built on the first call, so every module registering through
  // registry() reaches the same instance.
  static Registry r;
  return r;
}

}  // namespace tarvek
