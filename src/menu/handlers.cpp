/*
 * Sets up the menu program mode. It binds each menu command to its handler, with the process and
 * guide command sets registering their own, and installs the menu's step function and a clock idle
 * hook. It adds three status fields on the data buffer row: image name, saved state and loaded
 * colour tables. It also sets the message functions and the Alt-key application. The focus series
 * is given save_series_image, so its frames are saved with the Auto Grab name, type and replace
 * answer.
 */
#include "menu/handlers.h"

#include <string>

#include "ui/toolkit.h"
#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "menu/grab_command.h"
#include "camera/temperature.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/link_state.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/header_block.h"
#include "link/serial_link.h"
#include "menu/commands.h"
#include "menu/comm_setup.h"
#include "focus/focus.h"
#include "menu/focus_commands.h"
#include "menu/grab_series.h"
#include "menu/dialogs_display.h"
#include "menu/dialogs_file.h"
#include "menu/dialogs_process.h"
#include "menu/guide_commands.h"
#include "menu/setup_dialogs.h"
#include "menu/dialogs_output.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/status.h"
#include "ui/screen.h"

namespace tarvek {

namespace {

// Row 21 of the status panel: the image's name and camera, whether it is
// saved, and which colour tables are loaded.
constexpr int kSavedColumn = 36;

// With an image: "Name:[camera]" then the name padded to 21; without one, "No data present". The
// result is fitted to 32 cells and padded, so the field always fills them.
std::string image_name_field() {
  const ImageState& img = image_state();
  std::string name = img.image_present ? format("Name:[%s]%-21s", camera_written_name(image_header().camera),
                                                img.image_name.c_str())
                                       : format("Name:%-23s", "No data present");
  // Columns 3 to 34: a long (host) name is cut there, a blank before "Saved:".
  constexpr int kNameCells = kSavedColumn - 4;
  return format("%-*s", kNameCells, fit_text(name, kNameCells).c_str());
}

// Each text is nine characters, so one always overwrites another fully; "Yes" only for a titled,
// unmodified image.
std::string saved_field() {
  const ImageState& img = image_state();
  if (!img.image_present) return "Saved: - ";
  return std::string("Saved:") + (img.image_untitled || img.image_modified ? "No " : "Yes");
}

// One letter per loaded table, else '-'. Example: only VGA loaded gives "Color Tables:--V-".
std::string colour_tables_field() {
  const ColourTables& t = colour_tables();
  const ColourTable* slots[4] = {&t.ega, &t.mcga, &t.vga, &t.xvga};
  const char kSlots[4] = {'E', 'M', 'V', 'X'};
  std::string marks = "Color Tables:";
  for (int i = 0; i < 4; ++i) marks += slots[i]->count > 0 ? kSlots[i] : '-';
  return marks;
}

// The loopback test applies only to a serial link.
void loopback_command() {
  if (link_state().type != LinkType::Serial) {
    alert("The Loopback COM test only tests Serial Ports and the software is not configured for Serial Port use.");
    return;
  }
  loopback_message(loopback_test());
}

void menu_step() {
  // Idle hooks, such as the clock update, run before each step of the menu bar.
  registry().run_idle_hooks();
  menu_bar_step();
}

}  // namespace

void regulation_off() {
  // Regulation is zeroed before the camera is reprogrammed, so the new temperature setting has it
  // off.
  temperature_regulation() = 0;
  program_temperature(camera_info().camera_type);
}

void register_menu(Registry& r) {
  r.bind(Command::About, command_about, "menu");
  r.bind(Command::Exit, command_exit, "menu");
  r.bind(Command::FilterUpgrade, command_filter_upgrade, "menu");
  r.bind(Command::CreateDirectory, create_directory_command, "menu");
  r.bind(Command::SetPathFilter, path_filter_command, "menu");
  r.bind(Command::Grab, grab_command, "menu");
  r.bind(Command::Focus, focus_command, "menu");
  // Focus series frames are saved through the Auto Grab series save.
  set_focus_series_save(save_series_image);
  r.bind(Command::Eyepiece, eyepiece_command, "menu");
  r.bind(Command::DisplayImage, display_image_command, "menu");
  r.bind(Command::Histogram, histogram_command, "menu");
  r.bind(Command::GraphicsSetup, graphics_setup_command, "menu");
  r.bind(Command::CommunicationsSetup, communications_setup, "menu");
  r.bind(Command::LoopbackTest, loopback_command, "menu");
  register_process_commands(r);
  register_guide_commands(r);
  r.bind(Command::CameraSetup, [] { camera_setup(); }, "menu");
  r.bind(Command::TelescopeSetup, telescope_setup, "menu");
  r.bind(Command::DefaultNote, default_note_setup, "menu");
  r.bind(Command::Print, print_command, "menu");
  r.bind(Command::MakeSlideShow, make_slide_show_command, "menu");
  r.bind(Command::SlideShow, slide_show_command, "menu");

  r.set_mode(ProgramMode::Menu, {menu_step, nullptr}, "menu");
  r.add_idle_hook(update_clock);

  // Columns 3, 36 and 53: the 32-cell name field and a blank end before "Saved:", and the colour
  // tables field follows the nine-character saved field.
  r.add_status_field({StatusRow::DataBuffer, 3, image_name_field});
  r.add_status_field({StatusRow::DataBuffer, kSavedColumn, saved_field});
  r.add_status_field({StatusRow::DataBuffer, 53, colour_tables_field});

  set_menu_application({run_menu, is_global_alt_key, run_alt_key});
  // Alerts go to a box; status messages go to the data line.
  r.set_messages(alert, [](const std::string& text) { status_data_line(text); });
}

}  // namespace tarvek
