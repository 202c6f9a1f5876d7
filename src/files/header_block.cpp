/*
 * Builds and reads the 2048-byte native header. The header holds "Keyword = value" lines, each
 * ended by LF CR, closed by an "End" line and a 0x1A byte, with zero bytes after.
 * compose_header_from writes the lines in a fixed order. identify reads only the first line to
 * learn camera and kind. parse_header then walks the lines in the same order, stops where each
 * file version ends, and judges validity by where it stopped. check_dimensions, repair_header and
 * the grey map shared through grey_map() are used around a load.
 */
#include "files/header_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/file_hooks.h"

namespace tarvek {

namespace {

// Indexed by camera number. Cameras 8 and 9 are written under these names but named differently in
// messages, and identify accepts both spellings.
constexpr const char* kWrittenNames[kCameraCount] = {
    "Unknown", "QM-1", "QM-1X", "QM-2", "QM-3",    "QM-X", "QM-4", "QM-5",
    "Orvo510", "Orvo420", "QM-K", "QM-6", "QMV", "QM-7", "QM-8K"};

// Header versions this program writes.
constexpr int kFileVersionWritten = 3;
constexpr int kDataVersionWritten = 1;

// The block as a terminated string, so that every scan stops inside it.
struct BlockText {
  // One byte longer than the block, so the terminator fits even when the block holds no zero byte.
  char text[kHeaderBlockSize + 1];
  explicit BlockText(const HeaderBlock& b) {
    std::memcpy(text, b.data(), kHeaderBlockSize);
    text[kHeaderBlockSize] = 0;
  }
};

// Empty string fields are written as "-", and "-" reads back as empty.
const char* dash_if_empty(const char* s) { return s[0] ? s : "-"; }

template <size_t N>
void take_string(char (&field)[N], const char* value) {
  set_text(field, std::strcmp(value, "-") == 0 ? "" : value);
}

// Two-digit years below 80 gain 2000, all others 1900.
int two_digit_year_to_full(int yy) { return yy < 80 ? yy + 2000 : yy + 1900; }

void format_iso_date(ImageHeader& h, int year, int month, int day) {
  char buf[32];
  // The modulos keep each field to its printed width, so the text always fits buf.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
  set_text(h.iso_date, buf);
}

}  // namespace

const char* camera_written_name(int camera) {
  return camera >= 0 && camera < kCameraCount ? kWrittenNames[camera] : kWrittenNames[0];
}

const char* camera_message_name(int camera) {
  if (camera == 8) return "QM-2C";
  if (camera == 9) return "QM-420";
  return camera_written_name(camera);
}

void compose_header_from(const ImageHeader& h, FileKind kind, int32_t background, int32_t range, HeaderBlock& block) {
  // The zero fill leaves every byte after the end marker zero.
  block.fill(0);
  char* out = reinterpret_cast<char*>(block.data());
  size_t room = kHeaderBlockSize - 1;  // the end marker byte must fit
  size_t pos = 0;
  auto line = [&](const char* fmt, auto... args) {
    int n = std::snprintf(out + pos, room - pos, fmt, args...);
    // snprintf returns the length it wanted, so a line that does not fit is cut. pos is held at
    // room - 1 (2046), keeping out[pos] inside the block for the 0x1A marker, and later lines then
    // add nothing.
    if (n > 0) pos = std::min(room - 1, pos + static_cast<size_t>(n));
  };
  const char* kind_words = kind == FileKind::Compressed ? "Compressed " : kind == FileKind::TrackLog ? "Track_Log " : "";
  // The first line is the camera name, a space, optional kind words and "Image", as in "QM-1
  // Compressed Image". identify reads it back in this form.
  line("%s %sImage\n\r", camera_written_name(h.camera), kind_words);
  // The line order from here on must match the order in which parse_header reads.
  line("File_version = %d\n\r", kFileVersionWritten);
  line("Data_version = %d\n\r", kDataVersionWritten);
  line("Exposure = %ld\n\r", static_cast<long>(h.exposure));
  line("Focal_length = %1.3f\n\r", static_cast<double>(h.focal_length));
  line("Aperture = %1.4f\n\r", static_cast<double>(h.aperture));
  line("Response_factor = %1.3f\n\r", static_cast<double>(h.response_factor));
  line("Note = %s\n\r", dash_if_empty(h.note));
  line("Background = %ld\n\r", static_cast<long>(background));
  line("Range = %ld\n\r", static_cast<long>(range));
  line("Height = %d\n\r", static_cast<int>(h.height));
  line("Width = %d\n\r", static_cast<int>(h.width));
  line("Date = %s\n\r", dash_if_empty(h.date));
  line("Time = %s\n\r", dash_if_empty(h.time));
  line("Exposure_state = %ld\n\r", static_cast<long>(h.exposure_state));
  line("Temperature = %1.2lf\n\r", h.temperature);
  line("Number_exposures = %d\n\r", static_cast<int>(h.number_exposures));
  line("Each_exposure = %ld\n\r", static_cast<long>(h.each_exposure));
  line("History = %s\n\r", h.history);
  line("Observer = %s\n\r", dash_if_empty(h.observer));
  line("X_pixel_size = %1.4lf\n\r", h.x_pixel_size);
  line("Y_pixel_size = %1.4lf\n\r", h.y_pixel_size);
  line("Pedestal = %ld\n\r", static_cast<long>(h.pedestal));
  line("E_gain = %1.2lf\n\r", h.e_gain);
  line("User_1 = %s\n\r", dash_if_empty(h.user_1));
  line("User_2 = %s\n\r", dash_if_empty(h.user_2));
  line("User_3 = %s\n\r", dash_if_empty(h.user_3));
  line("User_4 = %s\n\r", dash_if_empty(h.user_4));
  line("Filter = %s\n\r", dash_if_empty(h.filter));
  line("Readout_mode = %d\n\r", static_cast<int>(h.readout_mode));
  line("Track_time = %ld\n\r", static_cast<long>(h.track_time));
  line("Sat_level = %u\n\r", static_cast<unsigned>(h.sat_level));
  line("%s", "End\n\r");
  out[pos] = 0x1A;
}

void compose_header(FileKind kind, HeaderBlock& block) {
  compose_header_from(image_header(), kind, display_background(), display_range(), block);
}

FileIdentity identify(const HeaderBlock& block, uint32_t file_size) {
  BlockText b(block);
  FileIdentity id;
  char token[10] = {};
  // The first token runs to the first space, at most 9 characters. No token at all (the block
  // starts with a space or a zero byte) marks a headerless file, known only by size. 31872 bytes
  // gives camera 1, 182736 gives camera 4, and any other size stays Unknown.
  if (std::sscanf(b.text, "%9[^ ]", token) != 1) {
    if (file_size == kOldHeaderlessSizeCamera1) id = {FileKind::OldHeaderless, 1};
    else if (file_size == kOldHeaderlessSizeCamera4) id = {FileKind::OldHeaderless, 4};
    return id;
  }
  for (int c = 0; c < kCameraCount; ++c) {
    if (std::strcmp(token, kWrittenNames[c]) == 0) {
      id.camera = c;
      break;
    }
  }
  // These are the message spellings of cameras 8 and 9.
  if (id.camera == 0) {
    if (std::strcmp(token, "QM-2C") == 0) id.camera = 8;
    else if (std::strcmp(token, "QM-420") == 0) id.camera = 9;
  }
  // An unrecognised name, or "Unknown" itself, leaves kind Unknown and camera 0.
  if (id.camera == 0) return id;
  char kind_text[18] = {};
  size_t start = std::strlen(token) + 1;
  // The kind words are read from just after the token's space up to the line feed. Anything that
  // matches no known phrase, including a plain "Image", is taken as uncompressed.
  if (start < kHeaderBlockSize) std::sscanf(b.text + start, "%17[^\n]", kind_text);
  if (std::strcmp(kind_text, "Compressed Image") == 0) id.kind = FileKind::Compressed;
  else if (std::strcmp(kind_text, "Track_Log Image") == 0) id.kind = FileKind::TrackLog;
  else if (std::strcmp(kind_text, "Track List") == 0) id.kind = FileKind::TrackList;
  else if (std::strcmp(kind_text, "Spectroscopy Data") == 0) id.kind = FileKind::Spectroscopy;
  else id.kind = FileKind::Uncompressed;
  return id;
}

namespace {

// The reader of parse_header: a position in the block and one-line steps.
class HeaderReader {
 public:
  explicit HeaderReader(const HeaderBlock& block) : b_(block) {}
  // Moves just past the next line end (0x0A 0x0D); to the end of the text when there is none.
  void next_line() {
    const char* found = std::strstr(b_.text + pos_, "\n\r");
    // Pointing at the block size lands on the terminator, so every later scan fails.
    pos_ = found ? static_cast<size_t>(found - b_.text) + 2 : kHeaderBlockSize;
  }
  template <typename... T>
  bool scan(const char* fmt, T*... out) {
    // True only when every output was assigned, so a missing value counts as failure.
    return std::sscanf(b_.text + pos_, fmt, out...) == static_cast<int>(sizeof...(T));
  }

 private:
  BlockText b_;
  size_t pos_ = 0;
};

struct ParsedDate {
  bool valid = false;
  int month = 0, day = 0;
};

// Takes two-digit month, day and year at offsets 0, 3 and 6 of the date, with any separators. It
// stores the ISO form and returns month and day for a later four-digit-year override. It fails,
// leaving iso_date alone, when the date is shorter than 8 characters or a pair is not a number.
ParsedDate date_to_iso(ImageHeader& h) {
  ParsedDate d;
  int mm = 0, dd = 0, yy = 0;
  char part[3] = {};
  auto two = [&](int at, int& v) {
    if (std::strlen(h.date) < static_cast<size_t>(at + 2)) return false;
    part[0] = h.date[at];
    part[1] = h.date[at + 1];
    return std::sscanf(part, "%2d", &v) == 1;
  };
  if (!two(0, mm) || !two(3, dd) || !two(6, yy)) return d;
  format_iso_date(h, two_digit_year_to_full(yy), mm, dd);
  d.valid = true;
  d.month = mm;
  d.day = dd;
  return d;
}

// Scans the fixed value of a numbered line: an integer of a narrower field.
template <typename Field>
bool scan_int(HeaderReader& r, Field& field) {
  long v = 0;
  // The value is read as a long and narrowed by a cast without a range check.
  if (!r.scan("%*s =%ld", &v)) return false;
  field = static_cast<Field>(v);
  return true;
}

template <size_t N>
bool scan_text(HeaderReader& r, const char* fmt, char (&field)[N]) {
  // value has the field's size, so the width given in fmt must be at most N - 1.
  char value[N] = {};
  if (!r.scan(fmt, &value[0])) return false;
  take_string(field, value);
  return true;
}

}  // namespace

bool parse_header(const HeaderBlock& block, int camera, FileKind kind, ImageHeader& h) {
  clear_header(h);
  h.camera = static_cast<uint16_t>(camera);
  h.file_kind = static_cast<int16_t>(kind);
  HeaderReader r(block);
  int file_version = 0, data_version = 0;
  int result = 0;
  ParsedDate date;

  // run reads the lines in compose order and returns how far it got. A failed line returns its own
  // number, and the end of a version's section returns the next number. So 10 ends version 1, 20
  // version 2, 24 version 3 and later, 26 version 4 and 28 version 5. The switch below compares
  // this number with the version.
  auto run = [&]() -> int {
    r.next_line();
    if (!r.scan("%*s =%d", &file_version)) return 1;
    // Files of cameras 2 and 3 that claim version 1 are read as version 3, with every line.
    if ((camera == 2 || camera == 3) && file_version == 1) file_version = 3;
    r.next_line();
    if (!r.scan("%*s =%d", &data_version)) return 2;
    r.next_line();
    if (!scan_int(r, h.exposure)) return 3;
    r.next_line();
    if (!r.scan("%*s =%f", &h.focal_length)) return 4;
    r.next_line();
    if (!r.scan("%*s =%f", &h.aperture)) return 5;
    r.next_line();
    if (!r.scan("%*s =%f", &h.response_factor)) return 6;
    r.next_line();
    if (!scan_text(r, "%*s = %78[^\n]", h.note)) return 7;
    r.next_line();
    if (!scan_int(r, h.background)) return 8;
    r.next_line();
    if (!scan_int(r, h.range)) return 9;
    if (file_version <= 1) return 10;

    r.next_line();
    if (!scan_int(r, h.height)) return 10;
    r.next_line();
    if (!scan_int(r, h.width)) return 11;
    r.next_line();
    if (!scan_text(r, "%*s = %8[^\n]", h.date)) return 12;
    // The date is parsed here so that a Y2KYear in User_4 can replace the century later.
    date = date_to_iso(h);
    r.next_line();
    if (!scan_text(r, "%*s = %8[^\n]", h.time)) return 13;
    r.next_line();
    if (!scan_int(r, h.exposure_state)) return 14;
    r.next_line();
    if (!r.scan("%*s =%lf", &h.temperature)) return 15;
    r.next_line();
    if (!scan_int(r, h.number_exposures)) return 16;
    r.next_line();
    if (!scan_int(r, h.each_exposure)) return 17;
    r.next_line();
    if (!scan_text(r, "%*s = %40[^\n]", h.history)) return 18;
    r.next_line();
    if (!scan_text(r, "%*s = %30[^\n]", h.observer)) return 19;
    if (file_version <= 2) return 20;

    r.next_line();
    if (!r.scan("%*s =%lf", &h.x_pixel_size)) return 20;
    r.next_line();
    if (!r.scan("%*s =%lf", &h.y_pixel_size)) return 21;
    r.next_line();
    if (!scan_int(r, h.pedestal)) return 22;
    r.next_line();
    if (!r.scan("%*s =%lf", &h.e_gain)) return 23;

    // Optional lines, each consumed only when its keyword is there.
    r.next_line();
    // Each User line is tried only when the one before it was found, so a User_2 without User_1 is
    // not read.
    if (scan_text(r, "User_1 = %64[^\n]", h.user_1)) {
      r.next_line();
      if (scan_text(r, "User_2 = %64[^\n]", h.user_2)) {
        r.next_line();
        if (scan_text(r, "User_3 = %64[^\n]", h.user_3)) {
          r.next_line();
          if (scan_text(r, "User_4 = %64[^\n]", h.user_4)) {
            int year = 0;
            // A User_4 of the form "Y2KYear = n" rewrites iso_date with year n, keeping the parsed
            // month and day.
            if (std::sscanf(h.user_4, "Y2KYear = %d", &year) == 1 && date.valid)
              format_iso_date(h, year, date.month, date.day);
            r.next_line();
          }
        }
      }
    }
    if (scan_text(r, "Filter = %10[^\n]", h.filter)) r.next_line();
    int mode = 0;
    if (r.scan("Readout_mode =%d", &mode)) {
      h.readout_mode = static_cast<int16_t>(mode);
      r.next_line();
    }
    long track = 0;
    if (r.scan("Track_time =%ld", &track)) {
      h.track_time = static_cast<int32_t>(track);
      r.next_line();
    }
    // The camera's default saturation level is set first and is kept unless a Sat_level line
    // follows.
    h.sat_level = default_sat_level(h, h.readout_mode);
    unsigned sat = 0;
    if (r.scan("Sat_level =%u", &sat)) {
      h.sat_level = static_cast<uint16_t>(sat);
      r.next_line();
    }
    if (file_version <= 3) return 24;

    unsigned param_a = 0;
    if (!r.scan("%*s =%u", &param_a)) return 24;
    h.colour_param_a = static_cast<uint16_t>(param_a);
    r.next_line();
    unsigned long param_b = 0;
    if (!r.scan("%*s =%lu", &param_b)) return 25;
    h.colour_param_b = static_cast<uint32_t>(param_b);
    if (file_version == 4) return 26;
    r.next_line();
    if (!scan_int(r, h.palette_entries)) return 26;
    r.next_line();
    if (!scan_int(r, h.palette_first)) return 27;
    return 28;
  };
  result = run();

  // When readout_mode is -1 after reading, the mode is inferred by trying modes 0, 1, ... of the
  // camera until one's pixel sizes match both header sizes within 0.0001 mm. If none matches, it
  // stays -1. This runs whether or not the header turns out valid.
  if (h.readout_mode == -1 && camera > 1) {
    for (int m = 0;; ++m) {
      double w = 0, ht = 0;
      if (!camera_mode_pixel_size(camera, m, w, ht)) break;
      if (std::fabs(w - h.x_pixel_size) < 0.0001 && std::fabs(ht - h.y_pixel_size) < 0.0001) {
        h.readout_mode = static_cast<int16_t>(m);
        break;
      }
    }
  }

  // Below 10, even the version-1 lines were incomplete.
  if (result < 10) return false;
  switch (file_version) {
    case 1: return data_version == 1;
    case 2: return result == 20 && data_version == 1;
    case 3: return result == 24 && data_version == 1;
    case 4:
      if (result != 26 || data_version != 2) return false;
      h.eight_bit = 1;
      h.colour_kind = 1;
      return true;
    case 5:
      // A palette without groups, or groups that leave the 256 entries, cannot be shown.
      if (result != 28 || data_version != 3 || h.palette_entries <= 0 || h.palette_first < 0 ||
          h.palette_first > 255)
        return false;
      h.eight_bit = 1;
      h.colour_kind = 2;
      h.full_palette = h.palette_entries == 256;
      // Each group ramps over this many entries from palette_first. For example, first 16 with 8
      // groups gives (256 - 16) / 8 = 30 steps.
      h.palette_steps = static_cast<int16_t>((256 - h.palette_first) / h.palette_entries);
      return true;
    default:
      // Versions 6 to 99 are read like version 3. They are accepted only when the run stopped at
      // 24, that is with no colour-parameter line after the optional lines.
      return file_version >= 6 && file_version <= 99 && result == 24 && data_version == 1;
  }
}

bool check_dimensions(const HeaderBlock& block, FileKind kind, const ImageHeader& current) {
  // Version-1 and headerless files carry no size, so they match only when the current image has
  // the fixed 241 x 375 size.
  constexpr int kOldHeight = 241, kOldWidth = 375;
  auto old_size = [&] { return current.height == kOldHeight && current.width == kOldWidth; };
  if (kind == FileKind::OldHeaderless) return old_size();
  BlockText b(block);
  // Looks the keyword up anywhere in the block, not by line position.
  auto find_value = [&](const char* key, int& v) {
    const char* at = std::strstr(b.text, key);
    return at && std::sscanf(at, "%*s =%d", &v) == 1;
  };
  int version = 0, height = 0, width = 0;
  if (!find_value("File_version", version) || version < 1) return false;
  if (version == 1) return old_size();
  if (!find_value("Height", height) || !find_value("Width", width)) return false;
  return height == current.height && width == current.width;
}

namespace {
// A value that is not a number takes the lower bound.
template <typename T>
bool clamp_field(T& v, T lo, T hi) {
  // Written as !(v >= lo) so that a NaN float also fails this test and is set to lo.
  if (!(v >= lo)) {
    v = lo;
    return true;
  }
  if (v > hi) {
    v = hi;
    return true;
  }
  return false;
}
}  // namespace

// For example, an exposure of 0 becomes 1 and a NaN focal length becomes 0.5. The result is true
// when at least one field changed.
bool repair_header(ImageHeader& h) {
  bool changed = false;
  changed |= clamp_field<int32_t>(h.exposure, 1, 360000);
  changed |= clamp_field<float>(h.focal_length, 0.5f, 2000.0f);
  changed |= clamp_field<float>(h.aperture, 0.0001f, 250000.0f);
  changed |= clamp_field<float>(h.response_factor, 1.0f, 1000000.0f);
  changed |= clamp_field<double>(h.e_gain, 0.1, 1000.0);
  changed |= clamp_field<double>(h.x_pixel_size, 0.001, 100.0);
  changed |= clamp_field<double>(h.y_pixel_size, 0.001, 100.0);
  return changed;
}



GreyMap& grey_map() {
  // One map for the whole program, filled by build_grey_map when a palette image is loaded.
  static GreyMap map{};
  return map;
}

void build_grey_map(const ImageHeader& h, const uint8_t* palette, GreyMap& map) {
  map.fill(0);
  if (h.full_palette) {
    constexpr double kFullWhite = 109.119;  // length of (63, 63, 63)
    for (int i = 0; i < 256; ++i) {
      // Palette channels are 6-bit, so each is masked to 0..63. The largest sum, 3 x 63 x 63 =
      // 11907, fits in 16 bits.
      int r = palette[3 * i] & 63, g = palette[3 * i + 1] & 63, b = palette[3 * i + 2] & 63;
      uint16_t sum = static_cast<uint16_t>(r * r + g * g + b * b);
      // Brightness is the length of the RGB vector, scaled so that white gives 255. (63, 0, 0)
      // gives 255 x 63 / 109.119 = 147.2, stored as 147.
      double v = 255.0 * std::sqrt(static_cast<double>(sum)) / kFullWhite;
      map[i] = static_cast<uint8_t>(std::min(255, static_cast<int>(v)));
    }
    return;
  }
  // Without a full palette, entries before palette_first stay 0. Each following group of steps
  // entries ramps up to 255, so 4 steps give 63, 127, 191, 255. Entries beyond palette_entries
  // groups also stay 0.
  int steps = h.palette_steps;
  if (steps <= 0) return;
  int i = h.palette_first < 0 ? 0 : h.palette_first;
  for (int group = 0; group < h.palette_entries && i < 256; ++group)
    for (int k = 1; k <= steps && i < 256; ++k) map[i++] = static_cast<uint8_t>(k * 255 / steps);
}

}  // namespace tarvek
