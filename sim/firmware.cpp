/*
 * Simulates the camera's command handler. handle() first brings the mount, cooler and exposure
 * phases up to the request time, then checks the payload length against kShapes and dispatches on
 * the command code. An exposure moves Idle → Exposing → Closing → Digitizing → Idle inside
 * advance(). The image is rendered when digitizing starts, into buffer 0 (dark) or 1 (light), and
 * buffer 2 collects shifted sums. Reads go through pixel(), which applies dark subtraction.
 * Measurements leave their bytes in result_ for command 21 to fetch.
 */
#include "sim/firmware.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Parameter bytes each command carries; -1 marks commands whose packet may
// also carry a data block after the parameters (the minimum is then given).
struct Shape {
  int params;
  // When true, params is a minimum and a data block may follow; otherwise the packet must be
  // exactly params bytes.
  bool data_block;
};
// Indexed by command code 0 to 39; entry 0 is never used because handle() refuses code 0 before
// the lookup.
constexpr std::array<Shape, 40> kShapes{{
    {0, false},  {28, false}, {2, false}, {0, false}, {2, false},  {2, false}, {2, false},  {8, false},
    {10, false}, {2, false},  {4, false}, {6, false}, {10, false}, {10, false}, {12, false}, {2, false},
    {2, false},  {0, true},   {4, false}, {6, false}, {0, false},  {0, false}, {4, false},  {4, true},
    {6, false},  {0, false},  {4, false}, {0, false}, {0, false},  {0, false}, {10, false}, {8, false},
    {0, false},  {4, false},  {8, true},  {8, true},  {2, false},  {0, false}, {8, false},  {2, false},
}};

// The two line-read codes, also used as the command byte of their reply frames.
constexpr int kGetLine = 7, kGetUncompressedLine = 31;
constexpr double kShutterCloseS = 0.08;
constexpr double kProcessingPerPixelS = 4e-6;
constexpr double kProcessingBaseS = 0.03;
constexpr uint16_t kDarkPedestal = 100;  // keeps a dark-subtracted sky above zero
constexpr double kFastReadoutSpeedup = 3.0;
// The only rates command 26 accepts.
constexpr std::array<int, 6> kRates{1200, 9600, 19200, 38400, 57600, 115200};

// Little-endian: 0x1234 goes out as 0x34 then 0x12.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x & 0xFF));
  v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}
// Low word first, so the four bytes are little-endian as a whole.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// The largest chip diagonal in mm over all modes becomes an angle through 206264.806 arcseconds
// per radian over the focal length, then is halved and padded by 600. A 10 mm diagonal at 1000 mm
// gives 1031.3 + 600 = 1631.3.
double field_half_size(const SimModel& model, const WorldOptions& world) {
  double w = 0.0;
  for (const auto& m : model.modes) {
    w = std::max(w, std::hypot(m.grid_cols() * m.pixel_width_mm, m.grid_rows() * m.pixel_height_mm));
  }
  // Room for the field, for drift and for a calibration run's excursions.
  return w * 206264.806 / world.optics.focal_length_mm / 2.0 + 600.0;
}

}  // namespace

// Sky and CCD take the seed unchanged, while the firmware's own generator takes it mixed with a
// constant.
Firmware::Firmware(const SimModel& model, uint16_t firmware_word, bool old_firmware, uint64_t seed,
                   const WorldOptions& world)
    : model_(model),
      firmware_word_(firmware_word),
      old_firmware_(old_firmware),
      world_(world),
      sky_(seed, field_half_size(model, world), world.stars_per_sq_degree),
      mount_(world.mount),
      cooler_(model, world.ambient_c),
      ccd_(model, seed),
      rng_(seed ^ 0x46574dull) {}

// Single-byte replies with no line-data flag and no baud change.
Reply Firmware::ack() const { return {Reply::Kind::Ack, {kAck}, false, 0}; }
Reply Firmware::nak() const { return {Reply::Kind::Nak, {kNak}, false, 0}; }
Reply Firmware::can() const { return {Reply::Kind::Can, {kCan}, false, 0}; }
Reply Firmware::data(uint8_t command, const std::vector<uint8_t>& bytes) const {
  return {Reply::Kind::Frame, build_frame(command, bytes), false, 0};
}

// The clock never runs backwards. Mount and cooler advance first, so a frame rendered here sees
// their state at this time. One late call can cascade through every phase, and each phase end is
// reckoned from the scheduled end of the one before, not from now. For example, an exposure ending
// at 10.0 closes at 10.08 with a shutter.
void Firmware::advance(double now_s) {
  now_s_ = std::max(now_s_, now_s);
  mount_.advance(now_s_);
  cooler_.advance(now_s_);
  if (phase_ == Phase::Exposing && now_s_ >= exposure_end_s_) {
    phase_ = Phase::Closing;
    shutter_open_ = false;
    closing_end_s_ = exposure_end_s_ + (model_.has_shutter ? kShutterCloseS : 0.0);
  }
  if (phase_ == Phase::Closing && now_s_ >= closing_end_s_) start_digitizing(closing_end_s_);
  if (phase_ == Phase::Digitizing && now_s_ >= digitize_end_s_) phase_ = Phase::Idle;
}

// Status codes: 2 exposing, 8 closing, 100 plus the row being read while digitizing, 9 while
// processing, else 0. With top 50, a row time of 0.01 s and 0.25 s into readout, 25 rows are done,
// giving 175; the count is clamped to the last row.
int Firmware::activity(double now_s) const {
  switch (phase_) {
    case Phase::Exposing:
      return 2;
    case Phase::Closing:
      return 8;
    case Phase::Digitizing: {
      const int done = static_cast<int>((now_s - (digitize_end_s_ - row_time_s_ * setup_.height)) / row_time_s_);
      return 100 + setup_.top + std::clamp(done, 0, setup_.height - 1);
    }
    case Phase::Idle:
      break;
  }
  return now_s < processing_until_s_ ? 9 : 0;
}

// Reallocates and zeroes only when mode or size differ; otherwise the old pixels are kept.
void Firmware::ensure_frame(int buffer, int mode) {
  CameraFrame& f = buffers_[static_cast<size_t>(buffer)];
  const auto& m = model_.modes[static_cast<size_t>(mode)];
  if (f.mode == mode && f.width == m.readout_width && f.height == m.readout_height) return;
  f.mode = mode;
  f.width = m.readout_width;
  f.height = m.readout_height;
  f.pixels.assign(static_cast<size_t>(f.width) * f.height, 0);
}

void Firmware::start_digitizing(double at_s) {
  const auto& m = model_.modes[static_cast<size_t>(setup_.mode)];
  // The reported chip temperature is the mean of its values at the start and the end of the
  // exposure.
  setup_.ccd_temp_c = 0.5 * (start_temp_c_ + cooler_.temperature());
  // A wheel still turning during the exposure lets light through only part
  // of the time.
  constexpr int kSamples = 16;
  double through = 0.0;
  for (int k = 0; k < kSamples; ++k) {
    const double t = setup_.start_s + setup_.duration_s * (k + 0.5) / kSamples;
    // Wheel and cloud transmission are sampled at 16 midpoints spread over the exposure and
    // averaged.
    through += wheel_.transmission(t) * cloud_transmission(world_.optics, t);
  }
  setup_.transmission = through / kSamples;
  setup_.band = wheel_.band();
  // The whole readout is rendered, and only the window is copied into the buffer; the rest stays
  // zero.
  std::vector<uint16_t> image(static_cast<size_t>(m.readout_width) * m.readout_height, 0);
  ccd_.expose(setup_, sky_, mount_, world_.optics, image, &last_stars_);
  frames_.push_back({setup_.start_s, setup_.duration_s, setup_.mode, setup_.top, setup_.left, setup_.height,
                     setup_.width, setup_.light, setup_.transmission, {}});
  for (const StarTruth& st : last_stars_) {
    // Only the stars that fell inside the window (with a margin) are kept.
    if (st.x >= setup_.left - 10 && st.x < setup_.left + setup_.width + 10 && st.y >= setup_.top - 10 &&
        st.y < setup_.top + setup_.height + 10) {
      frames_.back().stars.push_back(st);
    }
  }
  // Past the limit, the oldest half of the history is dropped at once.
  if (frames_.size() > kFramesKept) frames_.erase(frames_.begin(), frames_.begin() + kFramesKept / 2);
  last_setup_ = setup_;
  ensure_frame(target_buffer_, setup_.mode);
  CameraFrame& f = buffers_[static_cast<size_t>(target_buffer_)];
  std::fill(f.pixels.begin(), f.pixels.end(), 0u);
  const int r0 = setup_.top, r1 = std::min(m.readout_height, setup_.top + setup_.height);
  const int c0 = setup_.left, c1 = std::min(m.readout_width, setup_.left + setup_.width);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) f.pixels[static_cast<size_t>(r) * f.width + c] = image[static_cast<size_t>(r) * f.width + c];
  }
  // The buffer keeps raw values; pixel() subtracts the dark on every read, and only for buffer 1.
  f.subtract_dark = target_buffer_ == 1 && use_dark_;
  // The peak the firmware reports is of the frame as the PC will read it.
  peak_ = 0;
  // With an all-zero window, the peak stays at the window's corner with value 0.
  peak_col_ = static_cast<uint16_t>(c0);
  peak_row_ = static_cast<uint16_t>(r0);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      const uint16_t v = pixel(target_buffer_, r, c);
      if (v > peak_) {
        peak_ = v;
        peak_col_ = static_cast<uint16_t>(c);
        peak_row_ = static_cast<uint16_t>(r);
      }
    }
  }
  // Fast readout divides pixel time by 3. With 100 µs per row, 10 µs per pixel and 200 columns
  // fast, a row takes 1e-4 + 200 × 3.33e-6 ≈ 7.67e-4 s.
  const double pixel_s = model_.pixel_time_us * 1e-6 / (setup_.low_noise ? 1.0 : kFastReadoutSpeedup);
  row_time_s_ = model_.row_time_us * 1e-6 + std::max(1, c1 - c0) * pixel_s;
  // At least one row is charged, so an empty window still takes a row time.
  digitize_end_s_ = at_s + row_time_s_ * std::max(1, r1 - r0);
  phase_ = Phase::Digitizing;
}

// Outside the frame this reads 0. With dark subtraction, raw 1200 over dark 1150 reads 150, and
// raw 1000 over dark 1150 clamps to 0. Pixels beyond the dark frame's size are left unsubtracted.
uint16_t Firmware::pixel(int buffer, int row, int col) const {
  const CameraFrame& f = buffers_[static_cast<size_t>(buffer)];
  if (row < 0 || col < 0 || row >= f.height || col >= f.width) return 0;
  int64_t v = f.pixels[static_cast<size_t>(row) * f.width + col];
  if (buffer == 1 && f.subtract_dark) {
    const CameraFrame& d = buffers_[0];
    if (row < d.height && col < d.width) v = v - d.pixels[static_cast<size_t>(row) * d.width + col] + kDarkPedestal;
  }
  return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

void Firmware::busy_for(double pixels, double now_s) {
  // 0.03 s plus 4 µs per pixel: a 100×100 box keeps activity at 9 for 0.07 s.
  processing_until_s_ = now_s + kProcessingBaseS + pixels * kProcessingPerPixelS;
}

Reply Firmware::take_image(const Request& r, double now_s) {
  // Any phase other than Idle refuses a new exposure with CAN.
  if (phase_ != Phase::Idle) return can();
  // Read as signed, so words above 32767 become negative and are refused.
  const int mode = static_cast<int16_t>(r.word(12));
  if (mode < 0 || mode >= static_cast<int>(model_.modes.size())) return nak();
  const auto& m = model_.modes[static_cast<size_t>(mode)];
  ExposureSetup s;
  s.mode = mode;
  s.top = std::min<int>(r.word(2), m.readout_height);
  // Height is cut to what remains below top: with a readout height of 500, top 480 and height 100
  // give 20.
  s.height = std::clamp<int>(r.word(3), 0, m.readout_height - s.top);
  s.left = std::min<int>(r.word(4), m.readout_width);
  s.width = std::clamp<int>(r.word(5), 0, m.readout_width - s.left);
  if (m.split_rows()) {
    // Split-row modes read the whole chip whatever the window says.
    s.top = 0;
    s.left = 0;
    s.height = m.readout_height;
    s.width = m.readout_width;
  }
  // Only model code 2 with word 6 clear reads out fast.
  s.low_noise = !(model_.code == 2 && r.word(6) == 0);
  s.antiblooming = r.word(8) != 0;
  // The frame selector says where the frame goes; the shutter word says
  // whether light reaches the chip. A camera without a shutter sees the sky
  // unless the telescope is covered, which the observer is asked to do for
  // every frame taken with the shutter word clear.
  const bool light = r.word(10) != 0;
  s.light = r.word(13) != 0;
  s.start_s = now_s;
  // Low 24 bits in hundredths of a second: 250 gives 2.5 s.
  s.duration_s = (r.dword(0) & 0xFFFFFF) / 100.0;
  s.head_offset = head_offset_;
  s.transmission = 1.0;
  setup_ = s;
  // Word 10 picks the light buffer (1) or the dark buffer (0); word 13 alone decides whether light
  // is rendered.
  target_buffer_ = light ? 1 : 0;
  use_dark_ = r.word(11) != 0;
  start_temp_c_ = cooler_.temperature();
  exposure_end_s_ = now_s + s.duration_s;
  shutter_open_ = s.light;
  phase_ = Phase::Exposing;
  return ack();
}

StarTruth Firmware::locate(const Star& star, int mode, double t_s) const {
  const SkyOffset p = mount_.pointing(t_s);
  StarTruth t{0.0, 0.0, star.mag, 0.0};
  ccd_.sky_to_pixel(mode, world_.optics, star.east - p.east, star.north - p.north, t.x, t.y);
  return t;
}

// Bit 0 aborts: back to Idle with no readout, so the buffer is untouched. Otherwise the exposure
// is cut to now, and advance() starts closing at once. Outside an exposure this just ACKs.
Reply Firmware::end_exposure(const Request& r, double now_s) {
  if (phase_ == Phase::Exposing) {
    if (r.word(0) & 1) {
      phase_ = Phase::Idle;
      shutter_open_ = false;
    } else {
      setup_.duration_s = now_s - setup_.start_s;
      exposure_end_s_ = now_s;
      advance(now_s);
    }
  }
  return ack();
}

// The reply starts with the row number, then either compressed pixels or raw little-endian ones.
// Columns past the frame read as 0.
Reply Firmware::line(const Request& r, bool compressed) {
  const int buffer = r.word(0);
  if (buffer > 2) return nak();
  const int row = r.word(1), col = r.word(2), count = r.word(3);
  std::vector<uint16_t> px(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) px[static_cast<size_t>(i)] = pixel(buffer, row, col + i);
  std::vector<uint8_t> bytes;
  put16(bytes, static_cast<uint32_t>(row));
  if (compressed) {
    const auto packed = compress_line(px.data(), px.size());
    bytes.insert(bytes.end(), packed.begin(), packed.end());
  } else {
    for (uint16_t p : px) put16(bytes, p);
  }
  Reply reply = data(static_cast<uint8_t>(compressed ? kGetLine : kGetUncompressedLine), bytes);
  reply.line_data = true;
  return reply;
}

Reply Firmware::put_line(const Request& r, bool compressed) {
  const int buffer = r.word(0);
  if (buffer > 2) return nak();
  const int row = r.word(1), col = r.word(2), count = r.word(3);
  std::vector<uint16_t> px;
  // The data block follows the four parameter words. In the uncompressed form a trailing odd byte
  // is ignored, and a pixel count that differs from word 3 gets NAK.
  const uint8_t* block = r.data.data() + 8;
  const size_t n = r.data.size() - 8;
  if (compressed) {
    px = expand_line(block, n);
  } else {
    for (size_t i = 0; i + 1 < n; i += 2) px.push_back(static_cast<uint16_t>(block[i] | (block[i + 1] << 8)));
  }
  if (px.size() != static_cast<size_t>(count)) return nak();
  CameraFrame& f = buffers_[static_cast<size_t>(buffer)];
  if (f.mode < 0 || f.pixels.empty()) {
    // An uploaded frame before any exposure takes the shape of mode 0.
    ensure_frame(buffer, 0);
  }
  for (int i = 0; i < count; ++i) {
    // Writes outside the frame are dropped.
    if (row < f.height && col + i < f.width) f.pixels[static_cast<size_t>(row) * f.width + col + i] = px[static_cast<size_t>(i)];
  }
  return ack();
}

// Command 12 returns max, min (each with column and row), mean and count. Command 8 returns a
// background-subtracted centroid in 16.16 fixed point, total and background. Command 30 returns
// FWHM in x and y in hundredths of a pixel, and the max. The box is clipped to the frame's right
// and bottom edges.
Reply Firmware::measure(const Request& r, double now_s) {
  const int code = r.command;
  const int buffer = std::min<int>(r.word(0), 2);
  const CameraFrame& f = buffers_[static_cast<size_t>(buffer)];
  const int top = r.word(1), left = r.word(2);
  const int bottom = std::min<int>(f.height, top + r.word(3)), right = std::min<int>(f.width, left + r.word(4));
  const int n = std::max(0, bottom - top) * std::max(0, right - left);
  busy_for(n, now_s);
  result_.clear();
  if (n == 0) {
    // Zeroed results keep each reply's size: 14 bytes for 8, 18 for 12, 6 for 30.
    result_.assign(code == 8 ? 14 : code == 12 ? 18 : 6, 0);
    return ack();
  }
  uint16_t mx = 0, mn = 65535;
  int mxc = left, mxr = top, mnc = left, mnr = top;
  double sum = 0.0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint16_t v = pixel(buffer, y, x);
      sum += v;
      if (v > mx) mx = v, mxc = x, mxr = y;
      if (v < mn) mn = v, mnc = x, mnr = y;
    }
  }
  if (code == 12) {
    put16(result_, mx), put16(result_, static_cast<uint32_t>(mxc)), put16(result_, static_cast<uint32_t>(mxr));
    put16(result_, mn), put16(result_, static_cast<uint32_t>(mnc)), put16(result_, static_cast<uint32_t>(mnr));
    put16(result_, static_cast<uint32_t>(std::lround(sum / n)));
    put32(result_, static_cast<uint32_t>(n));
    return ack();
  }
  // Background: the mean of the box's edge pixels.
  double edge = 0.0;
  int edges = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (y == top || y == bottom - 1 || x == left || x == right - 1) edge += pixel(buffer, y, x), ++edges;
    }
  }
  // Pixel weights are counts above the edge mean, floored at 0; with no weight left, the centroid
  // falls on the box centre.
  const double bg = edges ? edge / edges : 0.0;
  double total = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const double w = std::max(0.0, pixel(buffer, y, x) - bg);
      total += w, sx += w * x, sy += w * y, sxx += w * x * x, syy += w * y * y;
    }
  }
  const double cx = total > 0 ? sx / total : (left + right - 1) / 2.0;
  const double cy = total > 0 ? sy / total : (top + bottom - 1) / 2.0;
  if (code == 8) {
    // Fixed point: a centroid at 12.5 is sent as 819200.
    put32(result_, static_cast<uint32_t>(static_cast<int32_t>(std::lround(cx * 65536.0))));
    put32(result_, static_cast<uint32_t>(static_cast<int32_t>(std::lround(cy * 65536.0))));
    put32(result_, static_cast<uint32_t>(std::lround(total)));
    put16(result_, static_cast<uint32_t>(std::lround(bg)));
  } else {
    // FWHM = 2.3548 × sigma from the second moments; a sigma of 1.5 is sent as 353.
    const double fwhm = 2.354820045;
    const double vx = total > 0 ? std::max(0.0, sxx / total - cx * cx) : 0.0;
    const double vy = total > 0 ? std::max(0.0, syy / total - cy * cy) : 0.0;
    put16(result_, static_cast<uint32_t>(std::lround(fwhm * std::sqrt(vx) * 100.0)));
    put16(result_, static_cast<uint32_t>(std::lround(fwhm * std::sqrt(vy) * 100.0)));
    put16(result_, mx);
  }
  return ack();
}

// Needs a light frame, else CAN. Buffer 2 is reset when mode or size change. acc(x, y) adds
// light(x − dx, y − dy), read with dark subtraction, so a positive dx moves the image right; each
// sum saturates at 65535.
Reply Firmware::accumulate(const Request& r, double now_s) {
  const int dx = static_cast<int16_t>(r.word(0)), dy = static_cast<int16_t>(r.word(1));
  const CameraFrame& light = buffers_[1];
  if (light.mode < 0) return can();
  accum_shifts_.emplace_back(dx, dy);
  CameraFrame& acc = buffers_[2];
  if (acc.mode != light.mode || acc.pixels.size() != light.pixels.size()) {
    acc.mode = light.mode;
    acc.width = light.width;
    acc.height = light.height;
    acc.pixels.assign(light.pixels.size(), 0);
  }
  for (int y = 0; y < acc.height; ++y) {
    for (int x = 0; x < acc.width; ++x) {
      const int sx = x - dx, sy = y - dy;
      if (sx < 0 || sy < 0 || sx >= light.width || sy >= light.height) continue;
      uint32_t& a = acc.pixels[static_cast<size_t>(y) * acc.width + x];
      a = std::min<uint32_t>(65535u, a + pixel(1, sy, sx));
    }
  }
  busy_for(static_cast<double>(acc.pixels.size()), now_s);
  return ack();
}

Reply Firmware::handle(const Request& r, double now_s) {
  advance(now_s);
  // Counted before validation, so refused codes are counted too.
  counts_[r.command]++;
  if (r.command < 1 || r.command > 39) return nak();
  const Shape shape = kShapes[r.command];
  if (shape.data_block ? r.data.size() < static_cast<size_t>(shape.params)
                       : r.data.size() != static_cast<size_t>(shape.params)) {
    return nak();
  }
  switch (r.command) {
    case 1:
      return take_image(r, now_s);
    case 2:
      return end_exposure(r, now_s);
    case 3: {
      std::vector<uint8_t> b;
      put16(b, peak_), put16(b, peak_col_), put16(b, peak_row_);
      return data(3, b);
    }
    case 4:
      shutter_state_ = r.word(0);
      return ack();
    case 5: {
      const int kind = r.word(0);
      int state = 0;
      // Kind 38 packs bit 0 as moving and the position above it: moving at position 2 gives 5.
      if (kind == 13) state = mount_.relay_bits(now_s);
      else if (kind == 38) state = (wheel_.moving(now_s) ? 1 : 0) + 2 * wheel_.position();
      else state = activity(now_s);
      std::vector<uint8_t> b;
      put16(b, static_cast<uint32_t>(kind)), put16(b, static_cast<uint32_t>(state));
      return data(5, b);
    }
    case 6: {
      const int buffer = r.word(0);
      if (buffer > 2) return nak();
      CameraFrame& f = buffers_[static_cast<size_t>(buffer)];
      std::fill(f.pixels.begin(), f.pixels.end(), 0u);
      // Clearing also drops the dark-subtraction flag.
      f.subtract_dark = false;
      busy_for(static_cast<double>(f.pixels.size()), now_s);
      return ack();
    }
    case kGetLine:
      return line(r, true);
    case kGetUncompressedLine:
      return line(r, false);
    case 8:
    case 12:
    case 30:
      return measure(r, now_s);
    case 10:
      return accumulate(r, now_s);
    case 11: {
      const int buffer = r.word(0);
      if (buffer > 2) return nak();
      const uint32_t value = r.dword(1);
      // Subtracts a constant with a floor of 0.
      for (auto& p : buffers_[static_cast<size_t>(buffer)].pixels) p = p > value ? p - value : 0;
      busy_for(static_cast<double>(buffers_[static_cast<size_t>(buffer)].pixels.size()), now_s);
      return ack();
    }
    case 13: {
      std::array<int, 5> t{};
      for (size_t i = 0; i < t.size(); ++i) t[i] = r.word(i);
      mount_.activate(t, now_s);
      return ack();
    }
    case 14:
      for (size_t i = 0; i < regulate_.size(); ++i) regulate_[i] = r.word(i);
      // All words are kept for the command 32 reply; the setpoint is converted from thermistor
      // counts, and regulation changes only on models that have it.
      if (model_.has_regulation) cooler_.regulate(r.word(0) != 0, thermistor_celsius(model_, r.word(1)));
      return ack();
    case 15:
      head_offset_ = std::min<int>(r.word(0), 255);
      return ack();
    case 16:
      cooler_.set_fixed_drive(r.word(0));
      return ack();
    case 18: {
      std::vector<uint8_t> b;
      put16(b, ccd_.blank_video(std::min<int>(r.word(1), 255), r.word(0) != 0));
      return data(18, b);
    }
    case 21:
      // result_ is empty only before the first measurement, since even an empty box fills it.
      if (result_.empty()) return can();
      return data(21, result_);
    case 25: {
      std::vector<uint8_t> b;
      put16(b, firmware_word_);
      return data(25, b);
    }
    case 26: {
      const uint32_t rate = r.dword(0);
      if (std::find(kRates.begin(), kRates.end(), static_cast<int>(rate)) == kRates.end()) return nak();
      Reply reply = ack();
      // The ACK goes out, and the reply asks for the new rate.
      reply.new_baud = static_cast<int>(rate);
      return reply;
    }
    case 27:
      // Reset aborts any exposure, stops the mount's outputs and ends processing; buffers are
      // kept.
      phase_ = Phase::Idle;
      shutter_open_ = false;
      mount_.activate({}, now_s);
      processing_until_s_ = 0.0;
      return ack();
    case 29: {
      std::vector<uint8_t> b;
      // The thermistor reading carries noise scaled by 0.5 counts and is clamped to 1..65535.
      const double counts = thermistor_counts(model_, cooler_.temperature()) + rng_.normal() * 0.5;
      put16(b, static_cast<uint32_t>(std::clamp(std::lround(counts), 1l, 65535l)));
      return data(29, b);
    }
    case 32: {
      std::vector<uint8_t> b;
      put16(b, cooler_.regulating() ? 1 : 0);
      put16(b, regulate_[1]);
      put16(b, static_cast<uint32_t>(cooler_.drive()));
      put16(b, regulate_[2]), put16(b, regulate_[3]), put16(b, regulate_[4]);
      put16(b, cooler_.power_low() ? 1 : 0);
      return data(32, b);
    }
    case 34:
      return put_line(r, true);
    case 35:
      return put_line(r, false);
    case 37:
      if (old_firmware_) return can();
      // Old firmware refuses this with CAN.
      return data(37, cpu_info_reply(model_, firmware_word_));
    case 38:
      wheel_.pulse(r.word(1), r.word(2), now_s);
      return ack();
    case 39:
      return ack();
    default:
      // Codes that pass the length check but have no case here get CAN.
      return can();
  }
}

}  // namespace sim
