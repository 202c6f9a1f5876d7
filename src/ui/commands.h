// The program's command vocabulary: every menu command, the handler that
// carries it out, and the guards it needs first. A command without a handler
// tells the user it is not available; modules register their handlers as
// they are built, one by one.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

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

// Installs (or with nullptr removes) the handler of a command.
void set_command_handler(Command c, CommandHandler h);
CommandHandler command_handler(Command c);
// Runs a command: its guards, then its handler; "%s is not available in this
// version." when it has none.
void run_command(Command c);
// The name the user knows the command by.
std::string command_name(Command c);
// "%s is not available in this version." for a feature not built yet.
void not_available(const std::string& name);

// Guards of the command handlers.
bool ensure_link();
bool need_image();
bool need_monochrome();

// The global Alt-key table: true when the key word is one of its keys.
bool is_global_alt_key(uint16_t key_word);
// Runs the command of an Alt key of the table.
void run_alt_key(uint16_t key_word);

// The menu of title i (0 "*" .. 8 "AO"): builds its pull-down, runs it and
// dispatches; returns the pull-down's result (the item, or -1 .. -5).
int run_menu(int title);

// Hook for models whose colour images can't be processed (set by the image
// statistics module); without it every image counts as monochrome.
using MonochromeTest = bool (*)();
void set_monochrome_test(MonochromeTest t);

// The built-in commands.
void command_about();
void command_exit();

}  // namespace tarvek
