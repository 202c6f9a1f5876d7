/*
 * Builds the fixed table of simulated camera models once and answers lookups into it, then
 * supplies the encodings that camera replies rely on: packed decimal numbers, the Get CPU Info
 * block, and the conversion between thermistor counts and degrees. sim_models keeps the table
 * built by build_models in a function-local static, so the references and pointers that sim_models
 * and find_model hand out stay valid for the life of the program. cpu_info_reply lays a model's
 * modes out through put16 and packed_decimal, and the thermistor pair are inverses over the
 * model's bridge constants.
 */
#include "sim/models.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sim {

namespace {

// The readout window equals the produced image, so split_rows() is false for any positive width.
SimReadoutMode m(int w, int h, double gain, double pw, double ph) { return {w, h, w, h, gain, pw, ph}; }
// Takes the readout size separately; the QM-3 entries pass a readout width of half the image width
// (750 and 375), which makes split_rows() true, and a readout height of 241 gives grid_rows() of
// (241 + 1) / 2 = 121.
SimReadoutMode split(int w, int h, int rw, int rh, double gain, double pw, double ph) {
  return {w, h, rw, rh, gain, pw, ph};
}

// Each entry is positional aggregate initialization in SimModel's field order, so adding or
// reordering a SimModel field shifts every value below; find_model returns the first name match,
// so a repeated name would hide the later entry.
std::vector<SimModel> build_models() {
  std::vector<SimModel> v;
  // name, code, serial, rom, cpu name, modes,
  // span, ratio, bridge, full scale, regulation, shutter, offset adjustable,
  // max drive, max cooling, tau, full well, read noise, bias, dark, pixel time, row time
  v.push_back({"QM-1X", 0, true, 0x0110, "VARN QM-1X CCD Camera",
               {m(192, 164, 6.0, 0.01375, 0.016), m(96, 82, 12.0, 0.0275, 0.032)},
               25.0, 2.57, 9.09, 8192, false, false, false,
               1425, 22.0, 60.0, 90000, 18.0, 180.0, 60.0, 12.0, 200.0});
  v.push_back({"QM-2", 1, true, 0x0204, "VARN QM-2 CCD Camera",
               {m(320, 240, 2.2, 0.01, 0.01), m(160, 120, 4.4, 0.02, 0.02)},
               25.0, 2.57, 9.09, 8192, true, false, false,
               1900, 30.0, 50.0, 60000, 12.0, 160.0, 25.0, 10.0, 200.0});
  v.push_back({"QM-3", 2, true, 0x0301, "VARN QM-3 CCD Camera",
               {split(750, 187, 375, 241, 6.7, 0.0115, 0.054), m(375, 241, 6.7, 0.023, 0.027),
                m(250, 241, 3.35, 0.0345, 0.027), m(250, 120, 3.35, 0.0345, 0.054),
                split(750, 187, 375, 241, 3.35, 0.0115, 0.054), split(750, 46, 375, 60, 3.35, 0.0115, 0.216),
                m(375, 30, 6.7, 0.023, 0.216), m(250, 30, 3.35, 0.0345, 0.216), m(375, 1, 6.7, 0.023, 6.534),
                split(750, 1, 375, 2, 3.35, 0.0115, 6.534)},
               50.0, 9.1, 27.0, 65536, true, true, true,
               4095, 40.0, 45.0, 110000, 14.0, 0.0, 40.0, 16.0, 300.0});
  v.push_back({"QM-X", 3, true, 0x0402, "VARN QM-X CCD Camera",
               {m(768, 512, 5.4, 0.009, 0.009), m(384, 256, 5.4, 0.018, 0.018)},
               25.0, 2.57, 9.09, 8192, true, true, false,
               4095, 35.0, 60.0, 85000, 11.0, 200.0, 15.0, 3.0, 150.0});
  // The camera reporting code 7 is stored under this name, and find_model maps a request for
  // "QM-R" onto it.
  v.push_back({"UNSUPPORTED", 7, true, 0x0100, "VARN QM-R CCD Camera",
               {m(192, 164, 6.0, 0.01375, 0.016)},
               25.0, 2.57, 9.09, 8192, false, false, false,
               1000, 20.0, 60.0, 90000, 18.0, 180.0, 60.0, 12.0, 200.0});
  // Parallel-port cameras: the PC clocks their CCDs itself. Mode 0 is the
  // imaging CCD's whole image area; the bias is the amplifier's level as the
  // converter sees it (12-bit converters on the QM-420 and QM-K).
  auto parallel = [&v](std::string name, int16_t code, uint16_t firmware, SimReadoutMode mode, bool shutter,
                       double full_well, double read_noise, double bias, double dark) {
    // All parallel-port entries share the thermistor bridge, a 4096 full scale, regulation, a
    // fixed offset, a drive of 255 and the pixel and row times; they have an empty CPU name and
    // exactly one mode.
    v.push_back({std::move(name), code, false, firmware, "", {mode}, 25.0, 2.57, 10.0, 4096, true, shutter, false,
                 255, 35.0, 60.0, full_well, read_noise, bias, dark, 10.0, 100.0});
  };
  parallel("QM-4", 4, 0x0132, m(765, 510, 2.3, 0.009, 0.009), true, 85000, 12.0, 1100.0, 0.5);
  parallel("QM-5", 5, 0x0132, m(1530, 1020, 2.3, 0.009, 0.009), true, 85000, 12.0, 1100.0, 0.5);
  parallel("QM-2C", 6, 0x0110, m(320, 240, 1.25, 0.01, 0.01), false, 40000, 10.0, 100.0, 1.0);
  parallel("QM-420", 8, 0x0121, m(640, 480, 4.2, 0.0074, 0.0074), false, 17000, 14.0, 150.0, 0.8);
  // Shares code 8 with the QM-420, so code alone cannot tell the two apart; parallel_camera.cpp
  // compares the name instead.
  parallel("QM-420A", 8, 0x0124, m(657, 495, 0.72, 0.0074, 0.0074), false, 30000, 6.0, 1200.0, 0.8);
  parallel("QM-K", 9, 0x0140, m(1024, 62, 10.0, 0.024, 0.024), true, 300000, 15.0, 300.0, 2.0);
  parallel("QM-6", 10, 0x0132, m(512, 512, 2.8, 0.02, 0.02), true, 150000, 13.0, 1100.0, 1.5);
  parallel("QM-7", 12, 0x0132, m(2184, 1472, 1.5, 0.0068, 0.0068), true, 85000, 9.0, 1100.0, 0.3);
  parallel("QM-8K", 13, 0x0132, m(1024, 1024, 3.0, 0.024, 0.024), true, 180000, 11.0, 1100.0, 2.0);
  return v;
}

// Writes only the low 16 bits of v, low byte first, into bytes that must already exist; wider
// values are split into two calls by the caller.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

// Built on the first call and never rebuilt or changed afterwards.
const std::vector<SimModel>& sim_models() {
  static const std::vector<SimModel> models = build_models();
  return models;
}

const SimModel* find_model(const std::string& name) {
  // Lengths must match before each character is compared through toupper on an unsigned char,
  // which keeps negative char values out of toupper.
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
  };
  // The camera that reports code 7 goes by its own name too.
  const std::string wanted = same(name, "QM-R") ? "UNSUPPORTED" : name;
  for (const auto& model : sim_models()) {
    if (same(model.name, wanted)) return &model;
  }
  // No match by name, ignoring case, yields nullptr; callers must check it.
  return nullptr;
}

// Rounds the value to hundredths, with negatives taken as 0, then stores one decimal digit per
// nibble, lowest first: 6.7 gives 670, so 4 digits give 0x0670; digits beyond `digits` are
// dropped, so 123.45 with 4 digits gives 0x2345.
uint32_t packed_decimal(double value, int digits) {
  uint64_t hundredths = static_cast<uint64_t>(std::llround(std::max(0.0, value) * 100.0));
  uint32_t out = 0;
  for (int i = 0; i < digits; ++i) {
    out |= static_cast<uint32_t>(hundredths % 10) << (4 * i);
    hundredths /= 10;
  }
  return out;
}

// A 56-byte header is followed by 16 bytes per mode; the name fills at most 31 bytes from offset
// 6, and the zero fill leaves it terminated.
std::vector<uint8_t> cpu_info_reply(const SimModel& model, uint16_t firmware) {
  const size_t modes = model.modes.size();
  std::vector<uint8_t> out(56 + 16 * modes, 0);
  put16(out, 0, 1);
  put16(out, 2, static_cast<uint16_t>(model.code));
  put16(out, 4, firmware);
  for (size_t i = 0; i < model.cpu_name.size() && i < 31; ++i) out[6 + i] = static_cast<uint8_t>(model.cpu_name[i]);
  put16(out, 38, 1);
  put16(out, 46, 1);
  put16(out, 48, 255);
  put16(out, 54, static_cast<uint32_t>(modes));
  for (size_t i = 0; i < modes; ++i) {
    const auto& md = model.modes[i];
    const size_t at = 56 + 16 * i;
    put16(out, at, static_cast<uint32_t>(i));
    put16(out, at + 2, static_cast<uint32_t>(md.image_width));
    put16(out, at + 4, static_cast<uint32_t>(md.image_height));
    // Gain goes out as 4-digit hundredths; each pixel size in micrometres goes out as 8 digits,
    // low word first: 0.009 mm is 9 um, 900 hundredths, 0x00000900.
    put16(out, at + 6, packed_decimal(md.gain, 4));
    const uint32_t pw = packed_decimal(md.pixel_width_mm * 1000.0, 8);
    const uint32_t ph = packed_decimal(md.pixel_height_mm * 1000.0, 8);
    put16(out, at + 8, pw & 0xFFFF);
    put16(out, at + 10, pw >> 16);
    put16(out, at + 12, ph & 0xFFFF);
    put16(out, at + 14, ph >> 16);
  }
  return out;
}

double thermistor_counts(const SimModel& model, double celsius) {
  // The resistance in kOhm is 3 at 25 degC and gains a factor of therm_ratio for every therm_span
  // degrees colder, so colder means more counts: the QM-2 at 25 degC gives 8192 / (9.09 / 3 + 1),
  // about 2033.
  const double r = 3.0 * std::exp(std::log(model.therm_ratio) * (25.0 - celsius) / model.therm_span);
  const double counts = model.therm_full_scale / (model.therm_bridge / r + 1.0);
  // Clamping keeps the counts strictly inside (0, full scale), where thermistor_celsius can invert
  // them.
  return std::clamp(counts, 1.0, model.therm_full_scale - 1.0);
}

double thermistor_celsius(const SimModel& model, double counts) {
  // Counts at or below zero, or above full scale - 1, would break the bridge division or the
  // logarithm, so they return fixed temperatures instead.
  if (counts <= 0.0) return 99.99;
  if (counts > model.therm_full_scale - 1.0) return -99.0;
  const double r = model.therm_bridge / (model.therm_full_scale / counts - 1.0);
  return 25.0 - model.therm_span * std::log(r / 3.0) / std::log(model.therm_ratio);
}

}  // namespace sim
