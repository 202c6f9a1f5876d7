/*
 * Carries every camera command over the configured link and keeps the link's bookkeeping. On a
 * serial link, send_command builds the packet once and tries it up to kAttempts times, counting
 * retries in the shared CommandCounters; on a parallel link it calls parallel_command with a short
 * pause between tries. camera_command wraps it: on a serial link at baud choice 0, a failed
 * command triggers reestablish_link, and the command is then sent once more. reestablish_link
 * probes the bauds with Get ROM Version and asks the listener to identify the camera. Every send
 * result updates link_ok, and the name tables turn codes into the texts of camera_error_text.
 */
#include "link/camera_command.h"

#include <array>
#include <cstdio>

#include "core/program.h"
#include "core/link_state.h"
#include "link/serial_link.h"
#include "pc/clock.h"
#include "pc/parallel_port.h"
#include "pc/uart.h"

namespace tarvek {

namespace {

// One name per command code 0..39, plus the end marker at index kCommandCount, which command_name
// returns for codes outside that range.
constexpr std::array<std::string_view, kCommandCount + 1> kCommandNames = {
    "None", "Take Image", "End Exposure", "Get Readout Peak", "Shutter Control",
    "Get Activity Status", "Clr Buf", "Get Line", "Cal Cent", "Reduce Image",
    "Accum Image", "Sub Offset", "Get MinMax", "Activate Relay", "Regulate Temp",
    "Set Head Offset", "Output Temp", "Tx To Aux", "Read Blank Video", "Set Aux Control",
    "Get Aux Status", "Get Result Buf", "Call Remote", "Write Block", "Read Block",
    "Get ROM Version", "Set COM Baud", "Reset", "Sub Dark", "Read Thermistor",
    "Cal Width", "Get Uncompressed Line", "Get Temp Status", "Loopback AUX Test", "Put Line",
    "Put Uncompressed Line", "Shrink Image", "Get CPU Info", "Pulse Out", "Flush CCD",
    "---LAST COMMAND---"};

// Indexed by the negated error code, 0 through 24.
constexpr std::array<std::string_view, 25> kErrorNames = {
    "NO ERROR", "USER ABORT", "PARITY ERROR", "FRAMING ERROR", "TIME OUT",
    "EXPOSURE TIME OUT", "BAD CHECKSUM", "UNKNOWN COMMAND", "OVER RUN", "COMMAND TIMEOUT",
    "NAK RESPONSE", "CAN RESPONSE", "BAD PACKET LENGTH", "UNKNOWN RESPONSE", "FIFO EMPTY",
    "FIFO NOT EMPTY", "FIFO NOT RESET", "FIFO OVERFLOW", "FIFO UNDERFLOW", "FIFO TIMEOUT",
    "UNSPECIFIED ERROR", "SHUTTER FAILURE", "FILTER WHEEL FAILURE", "MOUNT ERROR",
    "GIMBAL ERROR"};

// The pause before each retry of a parallel command: the driver needs the
// camera's micro-controller to settle.
constexpr int kParallelRetryPauseMs = 4;

bool serial() { return link_state().type == LinkType::Serial; }

}  // namespace

CommandCounters& command_counters() {
  static CommandCounters c;
  return c;
}

std::string_view command_name(int command) {
  // -3 and 45 both give the end marker.
  if (command < 0 || command > kCommandCount) command = kCommandCount;
  return kCommandNames[static_cast<size_t>(command)];
}

std::string_view error_name(int code) {
  // Only 0 through -24 have names (-4 reads index 4). Positive and program-level codes give an
  // empty view.
  if (code > 0 || code < -24) return {};
  return kErrorNames[static_cast<size_t>(-code)];
}

uint16_t reply_word(std::span<const uint8_t> reply, size_t i) {
  // A word that does not fit reads 0: a 5-byte reply has words 0 and 1, and word 2 would need byte
  // 5.
  if (2 * i + 1 >= reply.size()) return 0;
  return static_cast<uint16_t>(reply[2 * i] | (reply[2 * i + 1] << 8));
}

// Several driver statuses share one code: 0 and 3 are both success, and any status not listed
// becomes kUnspecified.
CameraError driver_status_to_error(int status) {
  switch (status) {
    case 0: case 3: return err::kNoError;
    case 1: case 7: case 8: case 13: return err::kCommandTimeout;
    case 2: return err::kExposureTimeOut;
    case 4: return err::kUnknownCommand;
    case 5: case 6: case 10: return err::kCanResponse;
    case 9: return err::kNakResponse;
    case 11: return err::kUnknownResponse;
    case 12: return err::kBadPacketLength;
    case 14: return err::kUserAbort;
    case 17: return err::kShutterFailure;
    default: return err::kUnspecified;
  }
}

namespace {
LinkListener g_listener;
void notify_status_changed() {
  if (g_listener.status_changed) g_listener.status_changed();
}
}  // namespace

void set_link_listener(LinkListener listener) { g_listener = listener; }

void reset_link_state() {
  link_state().link_ok = 0;
  if (g_listener.link_down) g_listener.link_down();
}

void update_link_ok(CameraError code) {
  // The FIFO codes -14..-19 and a user abort say nothing about the link, so link_ok keeps its
  // value. A CAN response still shows the camera answering, so it counts as link up.
  if ((code >= -19 && code <= -14) || code == err::kUserAbort) return;
  int16_t before = link_state().link_ok;
  if (code == err::kNoError || code == err::kCanResponse) {
    link_state().link_ok = 1;
  } else {
    reset_link_state();
  }
  // The listener hears only of changes, not of every command.
  if (link_state().link_ok != before) notify_status_changed();
}

CameraError send_command(CameraCommand command, std::span<const uint16_t> params,
                         std::span<uint8_t> results, DataBlock block) {
  LinkState& ls = link_state();
  if (ls.type == LinkType::None) return err::kNoLinkType;
  CommandCounters& cc = command_counters();
  size_t length = 0;
  // The serial packet is built once, outside the retry loop. A length of 0 makes every attempt
  // report kUnknownCommand.
  if (serial()) length = build_packet(command, params, block);
  // Set before sending, so camera_error_text names the command that failed.
  cc.last_command = command;
  cc.attempt = 0;
  CameraError result = err::kNoError;
  for (int a = 0; a < kAttempts; ++a) {
    if (serial()) {
      result = length ? serial_transact(command, length, results) : err::kUnknownCommand;
    } else {
      // The first attempt goes out without the pause.
      if (a > 0) pc::clock().sleep_ms(kParallelRetryPauseMs);
      result = parallel_command(command, params, results, block);
    }
    // A user abort is never retried.
    if (result == err::kNoError || result == err::kUserAbort) break;
    ++cc.attempt;
    ++cc.retry_total;
  }
  // A serial timeout is replaced by the line error found, if any.
  if (result == err::kTimeOut && serial()) {
    CameraError line = line_error_check();
    if (line != err::kNoError) result = line;
  }
  update_link_ok(result);
  return result;
}

CameraError camera_command(CameraCommand command, std::span<const uint16_t> params,
                           std::span<uint8_t> results, DataBlock block) {
  // Only a serial link at baud choice 0 searches for the camera again. The repeated command's
  // result is returned as it is.
  if (serial() && link_state().baud_choice == 0) {
    CameraError result = send_command(command, params, results, block);
    if (result == err::kNoError || result == err::kUserAbort) return result;
    CameraError found = reestablish_link();
    if (found != err::kNoError) return found;
    return send_command(command, params, results, block);
  }
  return send_command(command, params, results, block);
}

CameraError reestablish_link() {
  CommandCounters& cc = command_counters();
  auto rom = [&cc] {
    uint8_t reply[2] = {};
    CameraError r = send_command(CameraCommand::GetRomVersion, {}, reply);
    // The firmware word is kept only from a successful reply.
    if (r == err::kNoError) cc.firmware_word = static_cast<uint16_t>(reply[0] | (reply[1] << 8));
    return r;
  };
  CameraError result = rom();
  if (serial()) {
    // Tries baud indexes 1 through kBaudChoices-1, reopening the port at each one. It stops at the
    // first answer or a user abort; after a full failure the last index tried stays set.
    for (int i = 1; i < kBaudChoices && result != err::kNoError && result != err::kUserAbort; ++i) {
      wait_ticks(2);
      link_state().baud_index = static_cast<int16_t>(i);
      open_link(static_cast<int>(LinkType::Serial));
      result = rom();
    }
  }
  // The camera may have been swapped while the link was down.
  if (result == err::kNoError && g_listener.identify_camera) result = g_listener.identify_camera();
  if (program_mode() == ProgramMode::Menu) notify_status_changed();
  return result;
}

void open_link(int previous_type) {
  LinkState& ls = link_state();
  // The previous link type's port is released before the new one opens, so a switch from serial
  // drops the UART handler.
  if (ls.open) {
    if (previous_type == static_cast<int>(LinkType::Serial)) uart_remove();
    // The printer port is given back to the host (its ppdev claim released).
    if (previous_type == static_cast<int>(LinkType::Parallel)) pc::release_lpt_ports();
    ls.open = 0;
  }
  switch (ls.type) {
    case LinkType::None:
      return;
    case LinkType::Parallel:
      ls.open = 1;
      return;
    case LinkType::Serial: {
      // Only the low two bits pick the port, 0 through 3.
      int com = ls.com_port & 3;
      pc::Uart& u = pc::com_port(com);
      // Baud index 6 starts the port at 1200, any other at 9600, before set_baud runs.
      u.bios_init(ls.baud_index == 6 ? 1200 : 9600);
      set_baud(com);
      (void)u.read(pc::uart_reg::kData);  // a stale byte from before
      uart_install(com, ls.com_irq[static_cast<size_t>(com)]);
      ls.open = 1;
      return;
    }
  }
}

void close_link() {
  LinkState& ls = link_state();
  if (ls.open && ls.type == LinkType::Serial) uart_remove();
  if (ls.open && ls.type == LinkType::Parallel) pc::release_lpt_ports();
  ls.open = 0;
}

std::string camera_error_text(int code) {
  switch (code) {
    case err::kSilent:
    case err::kUserAbort:
    case err::kFocusGrabDone:
      return {};
    case err::kNoLinkType:
      return "You need to select the port with the Communications Setup Command in the Misc Menu "
             "before you can talk to a camera.";
    case err::kNeedsCamera:
      return "That command requires a camera to be connected in order to function.  Try the "
             "Establish COM Link command in the Camera Menu first if there is a camera attached.";
    case err::kUncontrollable:
      return "The camera connected to the computer can not be controlled with this software.";
    case err::kFirmwareTooOld:
      return "This version of TARVEK requires your QM-3 to have the version 3 ROM or Universal "
             "ROM.  Please upgrade your camera or use TARVEK version 3.";
    case err::kFileIo:
      return "A file I/O error occurred.  Make sure you have set the Path correctly.";
    default:
      break;
  }
  // Named link and camera codes get the general text with the last command's name; every other
  // code falls through to the unknown-error text.
  if (code <= 0 && code >= -24) {
    std::string text = "The following error occurred in talking to the camera:\nError = ";
    text += error_name(code);
    text += ", Command = ";
    text += command_name(static_cast<int>(command_counters().last_command));
    return text;
  }
  return "An unknown error occurred in talking to the camera.";
}


}  // namespace tarvek
