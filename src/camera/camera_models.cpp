// The camera model table and the readout modes of each model.
#include <algorithm>
#include <array>

#include "camera/camera_info.h"
#include "camera/camera_ui.h"
#include "core/image_buffer.h"
#include "core/settings.h"

namespace tarvek {

namespace {

// Indexed by camera type code; build_models fills it, and set_active_ccd rewrites the dual-CCD
// entries.
std::array<CameraModel, kModelCount> g_models;
// The shared empty model that model() returns for any code outside the table.
const CameraModel kNoModel{};

// The −1 ends the list for dual_ccd_models callers; is_dual_ccd searches only the entries before
// it.
constexpr std::array<int16_t, 6> kDualCcdModels = {cam::kQM4, cam::kQM5, cam::kQM6, cam::kQM7,
                                                    cam::kQM8K, -1};

// header_index is the camera number written in image headers. QM-R has 0, the same value
// header_camera_index returns for an unknown type.
struct ModelName {
  std::string_view name;
  int header_index;
};
constexpr std::array<ModelName, kModelCount> kNames = {{
    {"QM-1X", 2}, {"QM-2", 3}, {"QM-3", 4}, {"QM-X", 5}, {"QM-4", 6}, {"QM-5", 7}, {"QM-2C", 8},
    {"QM-R", 0}, {"QM-420", 9}, {"QM-K", 10}, {"QM-6", 11}, {"QMV", 12}, {"QM-7", 13},
    {"QM-8K", 14},
}};

// Imaging CCD of each dual-CCD model.
struct DualCcd {
  int16_t type;
  uint16_t width, height;
  double pixel_width, pixel_height, gain;
};
// Unbinned size of each imaging CCD, with pixel sizes in millimetres and gain; dual_ccd_modes
// derives the binned modes from these.
constexpr std::array<DualCcd, 5> kDualCcds = {{
    {cam::kQM4, 765, 510, 0.009, 0.009, 2.3},
    {cam::kQM5, 1530, 1020, 0.009, 0.009, 2.3},
    {cam::kQM6, 512, 512, 0.02, 0.02, 2.8},
    {cam::kQM7, 2184, 1472, 0.0068, 0.0068, 1.5},
    {cam::kQM8K, 1024, 1024, 0.024, 0.024, 3.0},
}};

// Index 0 is the unknown name, and readout mode n is at index n + 1.
constexpr std::array<std::string_view, 11> kQM3LongNames = {
    "Unknown", "High HRes Off-Chip", "High", "Medium", "Low", "High HRes On-Chip",
    "Spectroscopy High", "Spectroscopy Medium", "Spectroscopy Low", "Spectroscopy Extra Medium",
    "Spectroscopy Extra High"};
constexpr std::array<std::string_view, 11> kQM3ShortNames = {
    "???", "HiHResX", "Hi", "Med", "Low", "HiHResI", "SpecHi", "SpecMed", "SpecLow", "XMed", "XHi"};
constexpr std::array<std::string_view, 10> kParallelNames = {
    "Unknown", "High", "Medium", "Low", "1xN", "2xN", "3xN", "Hi-DS", "Med-DS", "Low-DS"};
constexpr std::array<std::string_view, 3> kOtherNames = {"Unknown", "High", "Low"};

// Readout size equals image size.
ReadoutMode mode(uint16_t w, uint16_t h, double gain, double pw, double ph) {
  return ReadoutMode{w, h, w, h, gain, pw, ph};
}
// Separate readout size, for the QM-3 modes that read half the pixels of the image.
ReadoutMode mode(uint16_t w, uint16_t h, uint16_t rw, uint16_t rh, double gain, double pw, double ph) {
  return ReadoutMode{w, h, rw, rh, gain, pw, ph};
}

// Count and capacity both become the number of modes given, which limits how many modes
// refresh_camera_modes may overwrite.
void set_modes(CameraModel& m, std::vector<ReadoutMode> modes) {
  m.mode_count = static_cast<int16_t>(modes.size());
  m.mode_capacity = m.mode_count;
  m.modes = std::move(modes);
}

void thermistor(CameraModel& m, double span, double ratio, double bridge, double full_scale) {
  m.therm_span = span;
  m.therm_ratio = ratio;
  m.therm_bridge = bridge;
  m.therm_full_scale = full_scale;
}

// The Orvo (QM-2C) settings that the QM-420 shares.
void orvo_model(CameraModel& m) {
  m.dark_in_camera = false;
  m.focus_dark_exact = true;
  m.throttle_status = false;
  m.has_filter_query = true;
  m.dark_history_variant = true;
  m.track_factor_x = m.track_factor_y = 2.0;
  m.plate_factor = 4.0;
  thermistor(m, 25.0, 2.57, 10.0, 4096);
  m.fixed_cooler_drive = 255;
  m.resync_clock = true;
  m.has_ambient = true;
  m.accumulate_during_exposure = false;
  m.end_tone_at_exposure_end = false;
}

// The six modes start empty and are filled by dual_ccd_modes through set_active_ccd. The QM-8K
// gets no tracking CCD, so toggle_active_ccd does nothing for it.
void dual_ccd_model(CameraModel& m, int16_t type) {
  m.mode_count = 6;
  m.mode_capacity = 6;
  m.modes.assign(6, ReadoutMode{});
  m.has_shutter = true;
  m.dark_in_camera = false;
  m.focus_uses_darks = false;
  m.throttle_status = false;
  m.modes_from_camera = true;
  m.has_serial_number = true;
  m.min_exposure = 0.12;
  thermistor(m, 25.0, 2.57, 10.0, 4096);
  m.fixed_cooler_drive = 255;
  m.has_tracking_ccd = type != cam::kQM8K;
  m.resync_clock = m.driver_offset = m.has_ambient = m.wheel_reports_position = true;
  m.accumulate_during_exposure = false;
  m.end_tone_at_exposure_end = false;
  m.supports_destreak = m.binning_in_mode = m.driver_mode5_at_link = true;
  m.driver_cmd_after_readout = m.driver_word_at_link = true;
}

void build_models() {
  // Each entry is reset to defaults first, so calling this again carries nothing over. QM-R, QM-K
  // and QMV keep the defaults and have no modes.
  for (auto& m : g_models) m = CameraModel{};

  CameraModel& qm1x = g_models[cam::kQM1X];
  set_modes(qm1x, {mode(192, 164, 6.0, 0.01375, 0.016), mode(96, 82, 12.0, 0.0275, 0.032)});
  qm1x.has_regulation = false;
  qm1x.half_frame_full_width = true;
  qm1x.fixed_cooler_drive = 1425;

  CameraModel& qm2 = g_models[cam::kQM2];
  set_modes(qm2, {mode(320, 240, 2.2, 0.01, 0.01), mode(160, 120, 4.4, 0.02, 0.02)});
  thermistor(qm2, 25.0, 2.57, 9.09, 8192);
  qm2.fixed_cooler_drive = 1900;

  CameraModel& qm3 = g_models[cam::kQM3];
  // The HRes and wide spectroscopy modes read half as many pixels as the
  // image has; the download is reshaped to twice the width.
  set_modes(qm3, {
      mode(750, 187, 375, 241, 6.7, 0.0115, 0.054),
      mode(375, 241, 6.7, 0.023, 0.027),
      mode(250, 241, 3.35, 0.0345, 0.027),
      mode(250, 120, 3.35, 0.0345, 0.054),
      mode(750, 187, 375, 241, 3.35, 0.0115, 0.054),
      mode(750, 46, 375, 60, 3.35, 0.0115, 0.216),
      mode(375, 30, 6.7, 0.023, 0.216),
      mode(250, 30, 3.35, 0.0345, 0.216),
      mode(375, 1, 6.7, 0.023, 6.534),
      mode(750, 1, 375, 2, 3.35, 0.0115, 6.534),
  });
  qm3.has_shutter = true;
  qm3.state_bit_a = true;
  qm3.offset_adjustable = true;
  qm3.focus_dark_exact = true;
  qm3.track_factor_x = 1.5;
  qm3.plate_factor = 6.0;
  // The QM-3 converts a 16-bit thermistor reading with its own constants.
  thermistor(qm3, 50.0, 9.1, 27.0, 65536);
  qm3.fixed_cooler_drive = 4095;

  CameraModel& qmx = g_models[cam::kQMX];
  set_modes(qmx, {mode(768, 512, 5.4, 0.009, 0.009), mode(384, 256, 5.4, 0.018, 0.018)});
  qmx.has_shutter = true;
  qmx.dark_in_camera = false;
  qmx.focus_uses_darks = false;
  qmx.plate_factor = 4.0;
  qmx.supports_track_accumulate = false;
  qmx.accumulate_during_exposure = false;
  qmx.end_tone_at_exposure_end = false;

  CameraModel& qm2c = g_models[cam::kQM2C];
  set_modes(qm2c, {mode(320, 240, 1.25, 0.01, 0.01), mode(160, 120, 1.25, 0.02, 0.02)});
  orvo_model(qm2c);

  CameraModel& qm420 = g_models[cam::kQM420];
  set_modes(qm420, {mode(640, 480, 4.2, 0.0074, 0.0074), mode(320, 240, 4.2, 0.0148, 0.0148),
                    mode(213, 160, 4.2, 0.0222, 0.0222)});
  orvo_model(qm420);
  qm420.focus_uses_darks = false;
  qm420.modes_from_camera = true;
  qm420.state_bit_8 = true;
  qm420.antiblooming_kind = 2;
  qm420.track_factor_x = qm420.track_factor_y = 3.0;
  qm420.plate_factor = 9.0;

  for (int16_t t : kDualCcdModels) {
    // Skips the −1 end mark.
    if (t >= 0) dual_ccd_model(g_models[static_cast<size_t>(t)], t);
  }
}

// Rebuilds the six modes of one dual-CCD model for the active CCD.
void dual_ccd_modes(CameraModel& m, const DualCcd& ccd, int active, int binning) {
  // Focus darks, including exact darks, are used only on the tracking CCD.
  m.focus_uses_darks = m.focus_dark_exact = active == 1;
  m.state_bit_8 = true;
  m.plate_factor = 1.0;
  if (m.modes.size() < 6) m.modes.resize(6);
  // The tracking CCD rewrites only modes 0 to 2; modes 3 to 5 keep whatever they held before.
  if (active == 1) {
    m.track_factor_x = m.track_factor_y = 2.0;
    m.antiblooming_kind = 0;
    m.modes[0] = mode(190, 162, 1.3, 0.01375, 0.016);
    m.modes[1] = m.modes[2] = mode(96, 82, 2.6, 0.0275, 0.032);
    return;
  }
  m.track_factor_x = m.track_factor_y = 3.0;
  m.antiblooming_kind = 1;
  // Vertical binning is clamped to 1..255.
  const int n = std::clamp(binning, 1, 255);
  // Modes 0–2 bin b×b. Modes 3–5 keep the width divided by b but divide the height by the vertical
  // binning n. For a QM-5 with n = 4: mode 1 is 765×510, and mode 4 is 765×255 with a pixel height
  // of 0.036.
  for (int b = 1; b <= 3; ++b) {
    auto w = static_cast<uint16_t>(ccd.width / b);
    m.modes[static_cast<size_t>(b - 1)] =
        mode(w, static_cast<uint16_t>(ccd.height / b), ccd.gain, b * ccd.pixel_width, b * ccd.pixel_height);
    m.modes[static_cast<size_t>(b + 2)] =
        mode(w, static_cast<uint16_t>(ccd.height / n), ccd.gain, b * ccd.pixel_width, n * ccd.pixel_height);
  }
}

}  // namespace

void init_camera_models() {
  build_models();
  // Applies the stored CCD without asking the camera, since no camera need be linked yet.
  set_active_ccd(settings().Active_ccd, false);
}

// Empties each mode list but leaves mode_capacity as it was; readout_mode_size checks the list
// size as well as the count.
void release_camera_models() {
  for (auto& m : g_models) {
    m.modes.clear();
    m.modes.shrink_to_fit();
    m.mode_count = 0;
  }
}

const CameraModel& model(int type) {
  if (type < 0 || type >= kModelCount) return kNoModel;
  return g_models[static_cast<size_t>(type)];
}

// Unlike model(), a bad type throws std::out_of_range, so refresh_camera_modes checks the range
// before calling it.
CameraModel& model_for_update(int type) { return g_models.at(static_cast<size_t>(type)); }

const CameraModel& current_model() { return model(camera_info().camera_type); }

bool is_dual_ccd(int type) {
  // Leaving out the end mark means is_dual_ccd(−1) is false.
  return std::find(kDualCcdModels.begin(), kDualCcdModels.end() - 1, type) != kDualCcdModels.end() - 1;
}

std::span<const int16_t> dual_ccd_models() { return kDualCcdModels; }

std::string_view model_name(int type) {
  if (type < 0 || type >= kModelCount) return {};
  return kNames[static_cast<size_t>(type)].name;
}

int header_camera_index(int type) {
  if (type < 0 || type >= kModelCount) return 0;
  return kNames[static_cast<size_t>(type)].header_index;
}

// Returns the first match, so header camera 0 gives QM-R; an unlisted number gives −1.
int camera_type_for_header(int header_camera) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i].header_index == header_camera) return static_cast<int>(i);
  return -1;
}

const char* gain_variant_suffix(int type, double gain) { return type == cam::kQM420 && gain < 1.0 ? "A" : ""; }

std::string_view header_readout_mode_name(int header_camera, int mode) {
  // An image header counts modes from 0, without the camera's "Unknown"
  // first entry; past the end the QM-3 shows its short unknown mark.
  auto pick = [mode](const auto& names, std::string_view past_end) -> std::string_view {
    // A negative mode gives the unknown name. Mode 0 maps to index 1, so QM-3 mode 9 is
    // "Spectroscopy Extra High" and mode 10 gets the past-end mark.
    if (mode < 0) return names[0];
    size_t i = static_cast<size_t>(mode) + 1;
    return i < names.size() ? names[i] : past_end;
  };
  switch (camera_type_for_header(header_camera)) {
    case cam::kQM3: return pick(kQM3LongNames, kQM3ShortNames[0]);
    case cam::kQM4: case cam::kQM5: case cam::kQM420: case cam::kQM6: case cam::kQM7: case cam::kQM8K:
      return pick(kParallelNames, kParallelNames[0]);
    default: return pick(kOtherNames, kOtherNames[0]);
  }
}

std::string_view readout_mode_name(int type, int mode_index, bool short_form) {
  auto pick = [mode_index](auto& names) -> std::string_view {
    // −1 gives index 0. Any index past the list, including one that wraps from a negative
    // mode_index below −1, gives the unknown name.
    size_t i = static_cast<size_t>(mode_index + 1);
    return i < names.size() ? names[i] : names[0];
  };
  if (type == cam::kQM3) return short_form ? pick(kQM3ShortNames) : pick(kQM3LongNames);
  if (is_dual_ccd(type) || type == cam::kQM420 || type == cam::kQMK) return pick(kParallelNames);
  return pick(kOtherNames);
}

int active_ccd() { return settings().Active_ccd; }

void set_active_ccd(int ccd, bool refresh) {
  // Any nonzero ccd selects 1. All five dual-CCD tables are rebuilt with the current
  // Vertical_binning, whichever camera is attached.
  settings().Active_ccd = static_cast<int16_t>(ccd ? 1 : 0);
  for (const DualCcd& d : kDualCcds) {
    dual_ccd_modes(g_models[static_cast<size_t>(d.type)], d, active_ccd(), settings().Vertical_binning);
  }
  // The refresh then overwrites the attached model's gains (and QM-420 sizes) with what the camera
  // reports.
  if (refresh) refresh_camera_modes();
}

void toggle_active_ccd() {
  // Only a model with a tracking CCD can switch.
  if (!current_model().has_tracking_ccd) return;
  set_active_ccd(active_ccd() == 1 ? 0 : 1, true);
  link_status_changed();
}

// After the configuration is loaded: the dual-CCD tables follow the loaded
// Active_ccd and Vertical_binning.
void derive_camera_settings() { set_active_ccd(settings().Active_ccd, false); }

bool readout_mode_size(int mode_index, int& width, int& height) {
  const CameraModel& m = current_model();
  // Fails when the index is outside the mode count or the mode list, as after
  // release_camera_models.
  if (mode_index < 0 || mode_index >= m.mode_count || static_cast<size_t>(mode_index) >= m.modes.size())
    return false;
  width = m.modes[static_cast<size_t>(mode_index)].image_width;
  height = m.modes[static_cast<size_t>(mode_index)].image_height;
  return true;
}

}  // namespace tarvek
