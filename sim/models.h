// What the simulator knows about each camera model: the identity it reports,
// its readout modes, and the hardware constants behind the physics.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimReadoutMode {
  int image_width, image_height;      // the image the mode produces
  int readout_width, readout_height;  // what one line command window covers
  double gain;                        // electrons per count
  double pixel_width_mm, pixel_height_mm;
  // Width of the produced image is twice the readout width: each image row
  // is read as two readout rows (left half, then right half).
  bool split_rows() const { return image_width == 2 * readout_width; }
  // Rows of the physical image grid behind the readout.
  int grid_rows() const { return split_rows() ? (readout_height + 1) / 2 : readout_height; }
  int grid_cols() const { return split_rows() ? image_width : readout_width; }
};

struct SimModel {
  std::string name;      // "QM-3"
  int16_t code;          // camera type code reported by Get CPU Info
  bool serial;           // reached over the serial link
  uint16_t usual_rom;    // firmware word of a current camera
  std::string cpu_name;  // name text of the Get CPU Info reply
  std::vector<SimReadoutMode> modes;

  // Thermistor bridge (span degC, resistance ratio per span, bridge kOhm,
  // converter full scale). Cameras whose owners never see a temperature still
  // have a thermistor inside; it uses these constants too.
  double therm_span, therm_ratio, therm_bridge, therm_full_scale;
  bool has_regulation;
  bool has_shutter;
  bool offset_adjustable;
  int max_drive;           // cooler drive at full power
  double max_cooling_c;    // temperature drop below ambient at full drive
  double cooler_tau_s;     // thermal time constant of the head

  double full_well_e;      // of a pixel of mode 0
  double read_noise_e;
  double bias_adu;         // video level of a fixed-offset camera
  double dark_e_per_s;     // at 25 degC, per pixel of mode 0
  double pixel_time_us;    // digitizing time per pixel
  double row_time_us;      // per-row overhead (vertical shift)
};

// Every model the simulator can be: the serial ones in code order, then the
// parallel-port ones ("QM-420A" is the QM-420 with the 16-bit converter).
const std::vector<SimModel>& sim_models();
// By name, ignoring case; "QM-R" is the camera that reports code 7.
const SimModel* find_model(const std::string& name);

// Packed decimal with two decimals (6.80 -> 0x0680), `digits` BCD digits wide.
uint32_t packed_decimal(double value, int digits);

// The Get CPU Info reply for a model with a firmware word.
std::vector<uint8_t> cpu_info_reply(const SimModel& model, uint16_t firmware);

// Thermistor counts of a temperature and back, through the model's bridge.
double thermistor_counts(const SimModel& model, double celsius);
double thermistor_celsius(const SimModel& model, double counts);

}  // namespace sim
