/*
 * Puts the program back to its state right after start-up wiring, for fixtures to call before each
 * case. The modules are wired first and every check failure carries the fault text, then each
 * module's state is assigned its initial value, then the host-port, link and backend-factory state
 * is cleared, and the toolkit is initialised last, over that reset state.
 */
#include "support/program_state.h"

#include <gtest/gtest.h>

#include <string>

#include "camera/camera_info.h"
#include "camera/dark_frame.h"
#include "camera/filter_wheel.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/link_state.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/export_options.h"
#include "guide/autoguide.h"
#include "link/camera_command.h"
#include "link/parallel_driver.h"
#include "menu/dialogs_process.h"
#include "pc/da_card.h"
#include "process/calibration.h"
#include "pc/host_ports.h"
#include "pc/parallel_port.h"
#include "pc/text_screen.h"
#include "pc/uart.h"
#include "program/entry.h"
#include "program/modules.h"
#include "ui/file_chooser.h"
#include "ui/hooks.h"
#include "ui/toolkit.h"

namespace testing_support {

void reset_program_state() {
  using namespace tarvek;
  std::string faults;
  // Wiring comes before the resets, so the assignments below land in modules that are already
  // registered; a failure is a non-fatal expectation, and the reset still runs.
  EXPECT_TRUE(wire_modules(program_modules(), faults)) << faults;
  program_state() = ProgramState{};
  settings() = Settings{};
  link_state() = LinkState{};
  camera_info() = CameraInfo{};
  command_counters() = CommandCounters{};
  temperature_regulation() = 0;
  ccd_temperature() = -99.99;
  filter_position() = -2;
  reset_filter_state();
  mouse_select_mask() = 1;
  image_state() = ImageState{};
  image_header() = ImageHeader{};
  image_buffer() = ImageBuffer{};
  scratch_lines() = ScratchLines{};
  // Called after the image buffer, header and scratch lines are replaced, so the buffer change is
  // announced for the fresh data.
  image_data_changed();
  export_options() = ExportOptions{};
  filter_strength() = FilterStrength::Medium;
  process_dialog_memory() = ProcessDialogMemory{};
  adaptive_dark_choice() = false;
  graphics_state() = GraphicsState{};
  colour_tables() = ColourTables{};
  clear_display_state();
  reset_exposure_state();
  forget_guide_star_box();
  reset_tick_state();
  reset_chooser_position();
  pc::reset_host_ports();
  pc::text_screen().set_monochrome(false);
  // Clearing the backend factories means a case that wants a simulated serial, parallel or D/A
  // device must install its own after this call.
  pc::set_backend_factory(nullptr);
  pc::release_lpt_ports();
  pc::set_parallel_backend_factory(nullptr);
  pc::set_da_backend_factory(nullptr);
  reset_driver_state();
  reset_parallel_glue();
  // Runs after every reset above, so it starts from the cleared screen and program state.
  init_toolkit();
}

}  // namespace testing_support
