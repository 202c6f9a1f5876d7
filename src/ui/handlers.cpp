/*
 * Binds each menu command to the function that carries it out and fills two toolkit hooks at
 * start-up. Menu-tree commands are bound unconditionally and replace any earlier binding. Module
 * commands and the two hooks are set only where nothing was set before, so a module that bound its
 * own handler first keeps it. The small wrappers adapt operations to the handler form or add a
 * check, such as refusing the loopback test unless the link is serial.
 */
#include "ui/handlers.h"

#include <string>

#include "camera/camera_info.h"
#include "camera/grab_command.h"
#include "camera/temperature.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/settings.h"
#include "core/subsystems.h"
#include "display/display.h"
#include "files/header_block.h"
#include "link/link_state.h"
#include "link/serial_link.h"
#include "process/history.h"
#include "process/statistics.h"
#include "ui/commands.h"
#include "ui/dialogs_display.h"
#include "ui/dialogs_file.h"
#include "ui/hooks.h"

namespace tarvek {

namespace {

// The data buffer line: the image's camera and the colour tables loaded.
ImageStatus image_status() {
  ImageStatus s;
  s.camera_name = camera_written_name(image_header().camera);
  const ColourTables& t = colour_tables();
  // The tables are read in a fixed order, so colour_tables[i] means EGA, MCGA, VGA and XVGA for i
  // = 0..3; a table counts as loaded when it holds at least one entry.
  const ColourTable* slots[4] = {&t.ega, &t.mcga, &t.vga, &t.xvga};
  for (int i = 0; i < 4; ++i) s.colour_tables[i] = slots[i]->count > 0;
  return s;
}

// Exit's "Shut down": the cooler is switched off before the program ends.
void regulation_off() {
  // Regulation is zeroed before program_temperature runs, so that call programs the camera with
  // regulation off.
  temperature_regulation() = 0;
  program_temperature(camera_info().camera_type);
}

void establish_link_command() { establish_link(); }

void auto_offset_command() { auto_offset(); }

void loopback_command() {
  // Any other link type gets a message, and the test is not started.
  if (link_state().type != LinkType::Serial) {
    alert("The Loopback COM test only tests Serial Ports and the software is not configured for Serial Port use.");
    return;
  }
  loopback_test();
}

void parameters_command() {
  const ImageState& img = image_state();
  // An untitled image, or one with an empty name, is shown as "* New Data *".
  show_information(img.image_untitled || img.image_name.empty() ? "* New Data *" : img.image_name, image_header(), false);
}

struct Binding {
  Command command;
  CommandHandler handler;
};

// The commands whose dialogs belong to the menu tree.
constexpr Binding kMenuCommands[] = {
    {Command::CreateDirectory, create_directory_command},
    {Command::SetPathFilter, path_filter_command},
    {Command::Grab, grab_command},
    {Command::DisplayImage, display_image_command},
    {Command::Histogram, histogram_command},
    {Command::GraphicsSetup, graphics_setup_command},
};

// Commands carried out by other modules, bound here unless their module
// bound them itself.
constexpr Binding kModuleCommands[] = {
    {Command::CameraInformation, show_camera_info},
    {Command::AutoOffset, auto_offset_command},
    {Command::ManualOffset, manual_offset},
    {Command::EstablishLink, establish_link_command},
    {Command::Shutdown, shutdown_camera},
    {Command::SwitchCcds, toggle_active_ccd},
    {Command::Parameters, parameters_command},
    {Command::Modifications, show_modifications},
    {Command::LoopbackTest, loopback_command},
};

}  // namespace

void install_command_handlers() {
  // These bindings are unconditional and overwrite whatever was set for the same commands.
  for (const auto& b : kMenuCommands) set_command_handler(b.command, b.handler);
  // Only commands that still have no handler are filled here, so a binding a module made before
  // this call wins.
  for (const auto& b : kModuleCommands)
    if (!command_handler(b.command)) set_command_handler(b.command, b.handler);
  ToolkitHooks& hooks = toolkit_hooks();
  // The hooks follow the same rule: an entry that is already set is kept.
  if (!hooks.image_status) hooks.image_status = image_status;
  if (!hooks.regulation_off) hooks.regulation_off = regulation_off;
}

}  // namespace tarvek
