#include "ui/handlers.h"

#include <string>

#include "camera/grab_command.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "display/display.h"
#include "files/header_block.h"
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
  const ColourTable* slots[4] = {&t.ega, &t.mcga, &t.vga, &t.xvga};
  for (int i = 0; i < 4; ++i) s.colour_tables[i] = slots[i]->count > 0;
  return s;
}

void parameters_command() {
  const ImageState& img = image_state();
  show_information(img.image_untitled || img.image_name.empty() ? "Untitled" : img.image_name, image_header(), false);
}

struct Binding {
  Command command;
  CommandHandler handler;
};

constexpr Binding kBindings[] = {
    {Command::CreateDirectory, create_directory_command},
    {Command::SetPathFilter, path_filter_command},
    {Command::Grab, grab_command},
    {Command::DisplayImage, display_image_command},
    {Command::Histogram, histogram_command},
    {Command::Parameters, parameters_command},
    {Command::Modifications, show_modifications},
    {Command::GraphicsSetup, graphics_setup_command},
};

}  // namespace

void install_command_handlers() {
  for (const auto& b : kBindings) set_command_handler(b.command, b.handler);
  ToolkitHooks& hooks = toolkit_hooks();
  if (!hooks.image_status) hooks.image_status = image_status;
}

}  // namespace tarvek
