// The one seam where modules meet. At start-up each module's register
// function binds the commands it carries out, the program modes whose loop
// turns it runs, the fields it shows on the status panel and the hooks that
// run while the menu bar waits for a key. Nothing binds itself at load time,
// and nothing is bound "unless somebody else did": a second binding of the
// same command or mode is a wiring fault, reported when the program starts.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"

namespace tarvek {

// Every menu command of the program.
enum class Command : int {
  About,
  // File
  Open, Save, SaveTrackList, Delete, Print, CreateDirectory, SetPathFilter, MakeSlideShow, Exit,
  // Camera
  Grab, Focus, Eyepiece, CameraSetup, CameraInformation, AutoOffset, ManualOffset, EstablishLink,
  Shutdown, UploadDarkFrame, SwitchCcds,
  // Display
  DisplayImage, Histogram, Parameters, Modifications, LoadColorTable, SlideShow,
  // Utility
  DarkSubtract, CoAdd, Smooth, Sharpen, FlatField, Scale, RemoveCoolPixels, KillWarmPixels,
  InvertPixels, ResamplePixels, PixelMath, Enlarge, Reduce, ColumnRowRepair, Pseudo3D,
  AddByTrackList, AverageImages, EditParameters,
  // Misc
  GraphicsSetup, CommunicationsSetup, TelescopeSetup, DefaultNote, LoopbackTest,
  // Track
  TrackAndAccumulate, Autoguide, SelfGuide, Calibrate, MoveTelescope, AutoguideParameters,
  ConvertTrackLog,
  // FiLter
  Filter1, Filter2, Filter3, Filter4, Filter5, Filter6, FilterSetup, FilterCalibrate, FilterUpgrade,
  // AO
  AoSelfGuide, AoCalibrate, AoSetup, AoExercise,
  Count
};

using CommandHandler = void (*)();

// One program mode's share of the mode loop.
struct ModeHandler {
  std::function<void()> step;   // one turn of the mode loop
  std::function<void()> leave;  // the mode ends (shutdown while it is active)
};

// One field of the status panel: its text is asked for whenever the field's
// row is redrawn.
enum class StatusRow : int { DataBuffer = 21, Link = 23, Camera = 24 };
struct StatusField {
  StatusRow row;
  int column;
  std::function<std::string()> text;
};

class Registry {
 public:
  void bind(Command c, CommandHandler h, std::string_view module);
  CommandHandler handler(Command c) const;

  void set_mode(ProgramMode m, ModeHandler h, std::string_view module);
  // The handler of a mode, or nullptr when no module runs it.
  const ModeHandler* mode(ProgramMode m) const;

  void add_status_field(StatusField f);
  const std::vector<StatusField>& status_fields() const { return status_fields_; }

  void add_idle_hook(std::function<void()> hook);
  void run_idle_hooks() const;

  // How a box or a message gets the text screen back while a graphics screen
  // shows (the display module's close).
  void set_graphics_closer(std::function<void()> close, std::string_view module);
  void close_graphics() const;

  // How a module below the text toolkit tells the user something: an alert
  // box, and a line in the status panel's message log.
  void set_messages(void (*alert)(const std::string&), void (*status_line)(const std::string&));
  void alert(const std::string& text) const;
  void status_line(const std::string& text) const;

  // Run after every load of the configuration files, so that modules derive
  // their run-time state from the loaded values.
  void add_settings_hook(std::function<void()> hook);
  void run_settings_hooks() const;

  // Wiring faults found while the modules registered (empty when sound).
  const std::vector<std::string>& faults() const { return faults_; }

  void clear();

 private:
  struct Binding {
    CommandHandler handler = nullptr;
    std::string module;
  };
  std::array<Binding, static_cast<size_t>(Command::Count)> commands_{};
  std::vector<std::pair<ProgramMode, ModeHandler>> modes_;
  std::vector<std::string> mode_modules_;
  std::vector<StatusField> status_fields_;
  std::vector<std::function<void()>> idle_hooks_;
  std::vector<std::function<void()>> settings_hooks_;
  std::function<void()> graphics_closer_;
  void (*alert_)(const std::string&) = nullptr;
  void (*status_line_)(const std::string&) = nullptr;
  std::string graphics_closer_module_;
  std::vector<std::string> faults_;
};

// The program's one registry.
Registry& registry();

// What a command needs before its handler runs.
enum CommandGuard : unsigned { kGuardNone = 0, kGuardLink = 1, kGuardImage = 2, kGuardMonochrome = 4 };

struct CommandInfo {
  Command command;
  const char* name;  // the name the user knows it by ("Grab", "Display Image")
  unsigned guards;
};
const CommandInfo& command_info(Command c);

}  // namespace tarvek
