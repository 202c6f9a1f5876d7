// The Camera Info screen: model, name, firmware, serial number,
// temperatures and the table of readout modes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/camera_info.h"
#include "camera/camera_status.h"
#include "camera/camera_ui.h"
#include "core/program.h"
#include "ui/boxes.h"

namespace tarvek {

namespace {

// Labels are right-aligned in 19 characters so that the values line up after them.
constexpr int kLabelWidth = 19;
// A camera with more modes than six gets another block of table rows.
constexpr int kModesPerBlock = 6;
// The first five lines are header lines, drawn at column 3; the mode table lines that follow are
// drawn at column 2.
constexpr size_t kHeaderLines = 5;
constexpr int kHeaderColumn = 3;
constexpr int kModeColumn = 2;
constexpr char kDegree = static_cast<char>(0xF8);  // code page 437
constexpr char kMicro = static_cast<char>(0xE6);
// Driver command numbers: driver version text, temperature status, and CCD EEPROM details.
constexpr int kDriverInfo = 10;
constexpr int kDriverTemperature = 6;
constexpr int kDriverCcdInfo = 11;

// Collects bytes from at until a zero byte, max bytes, or the end of the span.
std::string text_at(std::span<const uint8_t> bytes, size_t at, size_t max) {
  std::string s;
  for (size_t i = at; i < bytes.size() && i < at + max && bytes[i]; ++i) s.push_back(static_cast<char>(bytes[i]));
  return s;
}

}  // namespace

// Returns five header lines, then six lines (one per label) for each block of up to six modes: 8
// modes give 5 + 12 = 17 lines. Antiblooming kind 0 reads "with Variable", 1 reads "without", 2
// reads "with".
std::vector<std::string> camera_info_lines(const CpuInfo& info, int type, const std::string& ccd_text,
                                           const std::string& ambient_text, const std::string& driver_text,
                                           const std::string& serial_text) {
  const CameraModel& m = model(type);
  std::vector<std::string> lines;
  const char* abg = m.antiblooming_kind == 0 ? " Variable" : m.antiblooming_kind == 1 ? "out" : "";
  lines.push_back(format("%*s%s with%s Antiblooming", kLabelWidth, "Camera Type: ",
                                model_display_name(type, m.modes.empty() ? 1.0 : m.modes[0].gain).c_str(), abg));
  lines.push_back(format("%*s%s", kLabelWidth, "Camera Name: ", info.name.c_str()));
  lines.push_back(format("%*s%1.2lf    Driver info: %s", kLabelWidth, "Firmware version: ",
                                bcd_to_value(info.firmware), driver_text.c_str()));
  lines.push_back(format("%*s%s", kLabelWidth, "Serial number: ", serial_text.c_str()));
  lines.push_back(format("%*s%s   Ambient Temperature: %s", kLabelWidth, "CCD Temperature: ",
                                ccd_text.c_str(), ambient_text.c_str()));
  const std::string micro = std::string("(") + kMicro + "):";
  const std::array<std::string, 6> labels = {"Readout mode:", "Image width:", "Image height:",
                                             "Pixel width " + micro, "Pixel height " + micro,
                                             "Gain (Photons/ADU):"};
  for (size_t first = 0; first < info.modes.size(); first += kModesPerBlock) {
    size_t last = std::min(info.modes.size(), first + kModesPerBlock);
    for (size_t row = 0; row < labels.size(); ++row) {
      std::string line = format("%*s", kLabelWidth, labels[row].c_str());
      for (size_t i = first; i < last; ++i) {
        const CpuInfoMode& md = info.modes[i];
        switch (row) {
          // Each mode takes an 8-character column and shows its short name.
          case 0: line += format("%8s", std::string(readout_mode_name(type, md.number, true)).c_str()); break;
          case 1: line += format("%8d", md.width); break;
          case 2: line += format("%8d", md.height); break;
          case 3: line += format("%8.2lf", bcd_to_value(md.pixel_width)); break;
          case 4: line += format("%8.2lf", bcd_to_value(md.pixel_height)); break;
          default: line += format("%8.2lf", bcd_to_value(md.gain)); break;
        }
      }
      lines.push_back(line);
    }
  }
  return lines;
}

void show_camera_info() {
  std::array<uint8_t, kCpuInfoBytes> reply{};
  CameraError r = camera_command(CameraCommand::GetCpuInfo, {}, reply);
  CpuInfo info;
  int type;
  // A CAN answer means a QM-3 from before ROM 3: no modes are listed and the firmware shown is the
  // stored ROM version word.
  if (r == err::kCanResponse) {
    type = cam::kQM3;
    info.name = "Pre-ROM 3 QM-3";
    info.firmware = firmware_word();
  } else if (r != err::kNoError) {
    report_camera_error(r);
    return;
  } else {
    info = parse_cpu_info(reply);
    // The type is the reported code as it stands; unlike read_camera_type, a QM-R code is not
    // turned into "none".
    type = static_cast<int16_t>(info.camera_code);
  }
  std::string ccd_text = "Unknown", ambient_text = "Unknown", driver_text = "Built-in", serial_text = "See CPU";
  CameraError thermistor_error = err::kNoError;
  // The CCD temperature follows the attached model's regulation and type, while the ambient and
  // serial lines below follow the model the camera reports.
  if (current_model().has_regulation) {
    uint8_t counts[2] = {};
    thermistor_error = camera_command(CameraCommand::ReadThermistor, {}, counts);
    if (thermistor_error == err::kNoError) {
      double t = to_celsius(static_cast<uint16_t>(counts[0] | (counts[1] << 8)), camera_info().camera_type, false);
      ccd_text = format("%1.2lf%cC", t, kDegree);
    }
  }
  const CameraModel& reported = model(type);
  if (reported.has_ambient) {
    std::array<uint16_t, 1> request = {0};
    std::array<uint8_t, 66> version{};
    driver_command(kDriverInfo, request, version);
    driver_text = text_at(version, 2, 64);
    std::array<uint8_t, 10> status{};
    driver_command(kDriverTemperature, {}, status);
    double t = ambient_to_celsius(reply_word(status, 4));
    // Rounds to half a degree: 21.3 gives trunc(42.85) / 2 = 21.0, and 21.4 gives trunc(43.05) / 2
    // = 21.5.
    ambient_text = format("%1.1lf%cC", std::trunc(t * 2.0 + 0.25) / 2.0, kDegree);
    if (reported.has_serial_number) {
      std::array<uint16_t, 1> eeprom = {2};
      std::array<uint8_t, 64> details{};
      driver_command(kDriverCcdInfo, eeprom, details);
      // The serial number text starts at byte 12 of the EEPROM details.
      serial_text = text_at(details, 12, details.size() - 12);
    }
  }
  // A thermistor error is reported only after the driver queries have run, and then the screen is
  // not shown.
  if (thermistor_error != err::kNoError) {
    report_camera_error(thermistor_error);
    return;
  }
  std::vector<std::string> lines = camera_info_lines(info, type, ccd_text, ambient_text, driver_text, serial_text);
  // Rounds the mode count up to a multiple of six, the number of table lines: 8 modes give
  // 6·(13/6) = 12.
  const int mode_rows = kModesPerBlock * ((static_cast<int>(info.modes.size()) + 5) / kModesPerBlock);
  info_open("", 70, false, mode_rows + 6);
  // Line i goes on row i + 1.
  for (size_t i = 0; i < lines.size(); ++i)
    info_text(lines[i], i < kHeaderLines ? kHeaderColumn : kModeColumn, static_cast<int>(i) + 1, false);
  wait_key();
  info_close(true);
}

}  // namespace tarvek
