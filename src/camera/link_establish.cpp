// Bringing up the link to a camera: the fastest serial rate that carries
// image lines reliably, the checks that the camera can be run, and the
// camera's cooler, shutter, filter and offset state.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "camera/temperature.h"
#include "core/program.h"
#include "core/settings.h"
#include "link/serial_link.h"
#include "pc/keyboard.h"
#include "pc/parallel_port.h"

namespace tarvek {

namespace {

constexpr const char* kNoCamera =
    "No camera could be found.  Please make sure it is connected to the correct port.";
constexpr int kIdentifyTries = 4;
constexpr int kRateTries = 4;
// The line test reads a few rows as wide as the smallest camera's.
constexpr int kLineTestRows = 4;
constexpr uint16_t kLineTestPixels = 192;
// Two or more retries over the whole test mark the rate as poor, even when every row arrived.
constexpr int kLineTestMaxRetries = 2;
constexpr int kHeadOffsetMax = 255;

// Get Temp Status reply words.
constexpr size_t kTempRegulating = 0;
// Indices of words in the Get Temp Status reply, read through reply_word.
constexpr size_t kTempSetpoint = 1;
constexpr size_t kTempDrive = 2;
constexpr size_t kTempPowerLow = 6;
constexpr size_t kTempStatusBytes = 14;

// Driver commands used here.
constexpr int kDriverLinkWord = 24;
constexpr int kDriverMisc = 13;
constexpr int kDriverCommandStatus = 12;
constexpr int kDriverRegulation = 5;

}  // namespace

// Function-local static, created on first use and shared by update_temperature and check_power.
TemperatureState& temperature_state() {
  static TemperatureState t;
  return t;
}

// Worked: on cam::kQM3, AtLink and AfterOffset both send 0. On other types AfterOffset sends 1,
// and every other request sends its enum value.
CameraError shutter_control(Shutter request) {
  uint16_t value = static_cast<uint16_t>(request);
  if (camera_info().camera_type == cam::kQM3) {
    if (request == Shutter::AtLink || request == Shutter::AfterOffset) value = 0;
  } else if (request == Shutter::AfterOffset) {
    value = 1;
  }
  std::array<uint16_t, 1> p = {value};
  return camera_command(CameraCommand::ShutterControl, p);
}

CameraError line_test() {
  // The counter is cleared so only this test's retries are counted.
  command_counters().retry_total = 0;
  std::array<uint8_t, kLineTestPixels * 2> row{};
  CameraError r = err::kNoError;
  for (uint16_t y = 0; y < kLineTestRows && r == err::kNoError; ++y) {
    std::array<uint16_t, 4> p = {0, y, 0, kLineTestPixels};
    r = camera_command(CameraCommand::GetUncompressedLine, p, row);
  }
  if (command_counters().retry_total >= kLineTestMaxRetries) return err::kPoorLink;
  return r;
}

// The 32-bit rate goes low word first; 115200 becomes {0xC200, 0x0001}. The host side switches
// only after the camera accepted, and the camera must then identify at the new rate.
CameraError set_rate(int index) {
  int32_t rate = baud_rate(index).rate;
  std::array<uint16_t, 2> p = {static_cast<uint16_t>(rate & 0xFFFF), static_cast<uint16_t>(rate >> 16)};
  CameraError r = camera_command(CameraCommand::SetComBaud, p);
  if (r != err::kNoError) return r;
  link_state().baud_index = static_cast<int16_t>(index);
  open_link(static_cast<int>(LinkType::Serial));
  return identify_camera(kIdentifyTries);
}

// desired 0 means automatic: indices from 1 upward are tried, up to kRateTries times each, and the
// first that passes the line test is kept. kPoorLink moves on to the next index at once. A failed
// switch re-establishes the link and tries again. A user abort stops everything.
CameraError negotiate_baud(int desired) {
  CameraError r = identify_camera(kIdentifyTries);
  if (r != err::kNoError) {
    r = reestablish_link();
    if (r != err::kNoError) {
      if (r != err::kUserAbort) message_box(50, kNoCamera);
      return r;
    }
  }
  if (desired != 0) {
    r = set_rate(desired);
    if (r != err::kNoError && r != err::kUserAbort)
      message_box(50, "Wasn't able to switch the camera to the desired baud rate.");
  } else {
    bool accepted = false;
    bool aborted = false;
    for (int i = 1; i < kBaudChoices && !accepted && !aborted; ++i) {
      for (int t = 0; t < kRateTries; ++t) {
        r = set_rate(i);
        if (r == err::kNoError) {
          r = line_test();
          if (r == err::kNoError) {
            accepted = true;
            break;
          }
        } else if (r != err::kUserAbort) {
          r = reestablish_link();
        }
        if (r == err::kUserAbort) {
          aborted = true;
          break;
        }
        if (r == err::kPoorLink) break;
      }
    }
    // The no-camera message appears only when no rate was accepted and the user did not abort.
    if (!accepted && r != err::kUserAbort) message_box(50, kNoCamera);
  }
  link_status_changed();
  return r;
}

// Models with regulation get mode 1 while regulating. Other models get mode 2 when the cooler
// drive word is nonzero, the mode in which program_temperature sends a fixed drive. The setpoint
// is taken only while regulating, and is raised to kLowestSetpoint if below it.
CameraError read_temperature_status() {
  std::array<uint8_t, kTempStatusBytes> reply{};
  CameraError r = camera_command(CameraCommand::GetTempStatus, {}, reply);
  if (r != err::kNoError) return r;
  const int type = camera_info().camera_type;
  bool regulating = reply_word(reply, kTempRegulating) != 0;
  if (model(type).has_regulation) {
    temperature_regulation() = regulating ? 1 : 0;
  } else {
    temperature_regulation() = reply_word(reply, kTempDrive) != 0 ? 2 : 0;
  }
  if (regulating) {
    double setpoint = to_celsius(reply_word(reply, kTempSetpoint), type, true);
    settings().Setpoint_temperature = std::max(setpoint, kLowestSetpoint);
  }
  return r;
}

void set_fan() {
  int type = camera_info().camera_type;
  // Only these two types are sent the fan setting.
  if (type != cam::kQM420 && type != cam::kQMK) return;
  std::array<uint16_t, 3> p = {static_cast<uint16_t>(settings().Enable_fan), 0, 1};
  driver_command(kDriverMisc, p, {});
}

// Mode 1 turns camera regulation on. Models without regulation get a second command:
// fixed_cooler_drive in mode 2 and 0 otherwise. The fan setting is sent whatever the result.
CameraError program_temperature(int type) {
  const CameraModel& m = model(type);
  const int mode = temperature_regulation();
  uint16_t c1 = 100, c2 = 100;
  if (type == cam::kQM2) {
    c1 = 820;
    c2 = 164;
  } else if (type == cam::kQM3 || type == cam::kQMX) {
    c1 = 1000;
    c2 = 200;
  }
  std::array<uint16_t, 6> p = {static_cast<uint16_t>(mode == 1 ? 1 : 0),
                               to_setpoint_counts(settings().Setpoint_temperature, type),
                               10, c1, c2, 1};
  CameraError r = camera_command(CameraCommand::RegulateTemp, p);
  if (r == err::kNoError && !m.has_regulation) {
    std::array<uint16_t, 1> drive = {static_cast<uint16_t>(mode == 2 ? m.fixed_cooler_drive : 0)};
    r = camera_command(CameraCommand::OutputTemp, drive);
  }
  set_fan();
  if (r != err::kNoError) message_box(50, "Could not program the camera temperature control.");
  return r;
}

void update_temperature() {
  if (!link_state().link_ok) return;
  TemperatureState& t = temperature_state();
  uint32_t now = read_ticks();
  // Readings are limited to one per kTemperatureTicks. The unsigned tick difference stays right
  // across a wrap of the counter.
  if (t.updated && now - t.last_update < kTemperatureTicks) return;
  t.last_update = now;
  t.updated = true;
  const int type = camera_info().camera_type;
  uint8_t counts[2] = {};
  CameraError r = camera_command(CameraCommand::ReadThermistor, {}, counts);
  if (r == err::kNoError) {
    ccd_temperature() = to_celsius(static_cast<uint16_t>(counts[0] | (counts[1] << 8)), type, false);
    std::array<uint8_t, kTempStatusBytes> reply{};
    if (camera_command(CameraCommand::GetTempStatus, {}, reply) == err::kNoError) {
      // power_low is latched here and cleared only by check_power.
      if (reply_word(reply, kTempPowerLow)) t.power_low = true;
      t.cooler_drive = reply_word(reply, kTempDrive);
    }
  } else if (r != err::kUserAbort) {
    // A user abort keeps the last temperature; any other failure shows kFailedReading.
    ccd_temperature() = kFailedReading;
  }
  draw_temperature_status();
}

// Acts once per latched low-power report: it switches regulation off in the camera and warns only
// if regulation had been on.
void check_power() {
  TemperatureState& t = temperature_state();
  if (!t.power_low) return;
  t.power_low = false;
  bool was_on = temperature_regulation() != 0;
  temperature_regulation() = 0;
  program_temperature(camera_info().camera_type);
  link_status_changed();
  if (was_on)
    message_box(50, "The CCD camera power supply has dropped to the level that temperature regulation "
                    "can not continue and is being shut down.");
}

// Regulation is switched off in the camera before the shutter is set and the link state is
// dropped.
void shutdown_camera() {
  temperature_regulation() = 0;
  program_temperature(camera_info().camera_type);
  shutter_control(Shutter::Shutdown);
  reset_link_state();
  link_status_changed();
}

// After identification come the driver word, the temperature status and fan, the modes, the
// shutter, the filter hardware, the offset, driver mode 5 and finally the filter move. Any failure
// stops the later steps, and then the link state is reset and the error reported. The work box is
// closed before auto_offset and the filter move, because both open boxes of their own.
int establish_link() {
  LinkState& ls = link_state();
  if (ls.type == LinkType::None) {
    report_camera_error(err::kNoLinkType);
    return err::kNoLinkType;
  }
  WorkBox box(48, 5, "Establishing communications link to camera. This may take a few seconds...", true);
  CameraError r;
  if (ls.type == LinkType::Serial) {
    r = negotiate_baud(ls.baud_choice);
  } else {
    r = identify_camera(1);
    if (r != err::kNoError && r != err::kUserAbort) {
      // A port the host would not give (missing, busy, no permission) is named.
      const std::string& why = pc::lpt_port(ls.lpt_port).device_error();
      message_box(why.empty() ? 50 : 70, why.empty() ? std::string(kNoCamera) : why + "  " + kNoCamera);
    }
  }
  if (r == err::kUserAbort) {
    box.close(true);
    return r;
  }
  if (r == err::kNoError) {
    const int type = camera_info().camera_type;
    const CameraModel& m = model(type);
    if (type == cam::kNone) {
      r = err::kUncontrollable;
    } else if (type == cam::kQM3 && firmware_word() < kQM3MinFirmware) {
      r = err::kFirmwareTooOld;
    } else {
      ls.driver_value = 0;
      if (m.driver_word_at_link) {
        // The driver may not know the command; the value then stays 0.
        std::array<uint8_t, 2> word{};
        if (driver_command(kDriverLinkWord, {}, word) == 0)
          ls.driver_value = static_cast<int16_t>(word[0] | (word[1] << 8));
      }
      r = read_temperature_status();
      if (r == err::kNoError) {
        if (type == cam::kQM420 || type == cam::kQMK) {
          std::array<uint16_t, 1> q = {13};
          std::array<uint8_t, 2> status{};
          driver_command(kDriverCommandStatus, q, status);
          settings().Enable_fan = (status[1] & 0x01) ? 1 : 0;  // bit 8 of the status word
        } else {
          settings().Enable_fan = 1;
        }
      }
      if (r == err::kNoError && m.modes_from_camera) r = refresh_camera_modes();
      if (r == err::kNoError && m.has_shutter) r = shutter_control(Shutter::AtLink);
      if (r == err::kNoError) {
        if (m.has_filter_query) {
          r = query_filter_hardware();
        } else if (settings().Filter_wheel == 4 || settings().Filter_wheel == 5) {
          // Kind 3 is wheel::kNone, and the flags are derived again to match.
          settings().Filter_wheel = 3;  // a built-in vane or wheel belongs to another camera
          update_filter_flags();
        }
      }
      if (r == err::kNoError && m.offset_adjustable) {
        std::array<uint16_t, 1> p = {static_cast<uint16_t>(std::clamp<int>(settings().Head_offset, 0, kHeadOffsetMax))};
        r = camera_command(CameraCommand::SetHeadOffset, p);
        if (r == err::kNoError) {
          box.close();
          // auto_offset reports its own errors; its result does not stop the link from coming up.
          auto_offset();
        }
      }
      if (r == err::kNoError && m.driver_mode5_at_link) {
        std::array<uint16_t, 1> p = {5};
        r = driver_status_to_error(driver_command(kDriverRegulation, p, {}));
      }
      if (r == err::kNoError) {
        if (filter_wheel_motorized()) {
          box.close();
          r = move_filter_wheel(settings().Filter_desired, true);
        } else {
          // Hardware that is not motorized simply takes the desired slot as its current position.
          filter_position() = settings().Filter_desired;
        }
      }
    }
  }
  box.close();
  if (r != err::kNoError) {
    reset_link_state();
    link_status_changed();
    report_camera_error(r);
  } else {
    link_status_changed();
  }
  return r;
}

}  // namespace tarvek
