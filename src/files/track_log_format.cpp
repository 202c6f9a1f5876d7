/*
 * Packs a TrackLogRecord into its 76 file bytes and back, field by field in one fixed order: eight
 * 16-bit integers, seven doubles and the 32-bit brightness make 16 + 56 + 4 = 76 bytes. Writer and
 * Reader each move a cursor through the array, least significant byte first whatever the host's
 * order, so encode and decode must keep the same field sequence.
 */
#include "files/track_log_format.h"

#include <cstring>

namespace tarvek {

namespace {

struct Writer {
  TrackLogBytes& b;
  size_t at = 0;
  void u(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void i16(int16_t v) { u(static_cast<uint16_t>(v), 2); }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u(bits, 8);
  }
};

struct Reader {
  const TrackLogBytes& b;
  size_t at = 0;
  uint64_t u(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at++]) << (8 * i);
    return v;
  }
  // A value of -1 is stored as FF FF and comes back as -1 through the unsigned cast.
  int16_t i16() { return static_cast<int16_t>(static_cast<uint16_t>(u(2))); }
  double f64() {
    uint64_t bits = u(8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

}  // namespace

TrackLogBytes encode_track_log_record(const TrackLogRecord& r) {
  TrackLogBytes b{};
  Writer w{b};
  w.i16(r.sample);
  w.f64(r.seconds);
  w.i16(r.box_top);
  w.i16(r.box_left);
  w.i16(r.ao_x);
  w.i16(r.ao_y);
  w.f64(r.star_x);
  w.f64(r.star_y);
  w.f64(r.err_x);
  w.f64(r.err_y);
  w.f64(r.move_x);
  w.f64(r.move_y);
  w.i16(r.relay_x);
  w.i16(r.relay_y);
  w.u(r.brightness, 4);
  w.i16(r.threshold);
  return b;
}

TrackLogRecord decode_track_log_record(const TrackLogBytes& b) {
  TrackLogRecord r;
  Reader rd{b};
  r.sample = rd.i16();
  r.seconds = rd.f64();
  r.box_top = rd.i16();
  r.box_left = rd.i16();
  r.ao_x = rd.i16();
  r.ao_y = rd.i16();
  r.star_x = rd.f64();
  r.star_y = rd.f64();
  r.err_x = rd.f64();
  r.err_y = rd.f64();
  r.move_x = rd.f64();
  r.move_y = rd.f64();
  r.relay_x = rd.i16();
  r.relay_y = rd.i16();
  r.brightness = static_cast<uint32_t>(rd.u(4));
  r.threshold = rd.i16();
  return r;
}

}  // namespace tarvek
