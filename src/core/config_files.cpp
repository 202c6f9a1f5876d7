// The three configuration files: "filter.cfg", "path.cfg" and "tarvek.cfg".
//
// Each line is "key = value(s)". The reader does not look at the key word; it
// takes the lines in the order they were written and reads each one's values
// with that key's read format. So the order of the key table below is the file
// format, and one table drives both the writer and the reader.
//
// Lines are read one at a time and each is scanned on its own, so a text that
// is longer than its key keeps (or a word followed by more words) is cut
// without disturbing the lines after it. Blank lines are passed over, as a
// scanner skipping white space would, and a carriage return before the line
// feed (a file edited on a DOS machine) is ignored.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/program.h"
#include "core/settings.h"
#include "core/link_state.h"
#include "core/registry.h"
#include "pc/dosfs.h"

namespace tarvek {

namespace {

constexpr const char* kFilterFile = "filter.cfg";
constexpr const char* kPathFile = "path.cfg";
constexpr const char* kMainFile = "tarvek.cfg";
// Only the main file is framed by these tags; the filter and path files are bare key lines.
constexpr const char* kOpenTag = "<TARVEK.CFG>";
constexpr const char* kCloseTag = "</TARVEK.CFG>";
// A %s scan cannot read an empty word, so an empty text is written as this dash. Every text the
// reader takes in is passed through dash_to_empty.
constexpr const char* kEmptyText = "-";
// Longest text any read format keeps, with room to spare.
constexpr size_t kTextBuffer = 128;

using ValueRef = std::variant<int16_t*, LinkType*, int32_t*, float*, double*, std::string*,
                              std::span<int16_t>, std::span<double>>;

// The shape decides how write_key prints a key and which of read_scalar, read_list or read_quad
// scans its line.
enum class Shape {
  Scalar,  // one value, whole line with write_fmt, whole line with read_fmt
  List,    // "key = " then each value with write_fmt ("%d%c"), read with read_fmt
  Quad,    // four values in one write_fmt and one read_fmt
};

// The value field points into the Settings or LinkState object the table was built from. A table
// is only usable while those objects live, and reading a file fills them directly.
struct Key {
  std::string name;
  Shape shape;
  std::string write_fmt;
  std::string read_fmt;
  ValueRef value;
  bool hex = false;  // 16-bit values written and read in hexadecimal
};

// ---- key tables ----

Key scalar(std::string name, std::string write_fmt, std::string read_fmt, ValueRef v, bool hex = false) {
  return Key{std::move(name), Shape::Scalar, std::move(write_fmt), std::move(read_fmt), v, hex};
}
// The "%*s" in the read format skips the first word without comparing it to the key name. A line
// "Anything = 12" therefore loads 12 into whichever key sits at that position.
Key int16_key(const char* name, int16_t& v) {
  return scalar(name, std::string(name) + " = %d\n", "%*s = %d\n", &v);
}
Key int32_key(const char* name, int32_t& v) {
  // "%ld" matches the long that write_key passes and the long that read_scalar scans before
  // narrowing to int32_t.
  return scalar(name, std::string(name) + " = %ld\n", "%*s = %ld\n", &v);
}
Key double_key(const char* name, const char* fmt, double& v) {
  return scalar(name, std::string(name) + " = " + fmt + "\n", "%*s = %lf\n", &v);
}
// The caller's read format carries the width limit, for example "%10[^\n]" keeps at most 10
// characters and their spaces. Every width must leave room for the NUL in the kTextBuffer scan
// buffer.
Key text_key(const char* name, const char* read_fmt, std::string& v) {
  return scalar(name, std::string(name) + " = %s\n", read_fmt, &v);
}
// The write format covers one element plus its separator character; write_key prints the "name = "
// part itself.
Key int16_list(const char* name, std::span<int16_t> v) {
  return Key{name, Shape::List, "%d%c", "%d", v};
}
Key double_list(const char* name, const char* elem_fmt, std::span<double> v) {
  return Key{name, Shape::List, std::string(elem_fmt) + "%c", "%lf", v};
}

// The file holds three single values, then every filter name, then every filter position, in that
// order.
std::vector<Key> filter_keys(Settings& s) {
  std::vector<Key> keys = {int16_key("Filter_wheel", s.Filter_wheel),
                           int16_key("Filter_desired", s.Filter_desired),
                           int16_key("Dark_filter", s.Dark_filter)};
  for (int i = 0; i < kFilterPositions; ++i)
    keys.push_back(text_key(("Filter_" + std::to_string(i + 1)).c_str(), "%*s = %10[^\n]\n", s.Filter[i]));
  for (int i = 0; i < kFilterPositions; ++i)
    keys.push_back(int16_key(("Filter_pos_" + std::to_string(i + 1)).c_str(), s.Filter_pos[i]));
  return keys;
}

std::vector<Key> path_keys(Settings& s) {
  char read_fmt[32];
  // Builds "%*s = %Ns\n" with kPathMax as N. The path is then read as one white-space-free word of
  // at most kPathMax characters.
  std::snprintf(read_fmt, sizeof read_fmt, "%%*s = %%%ds\n", kPathMax);
  return {text_key("Path", read_fmt, s.Path)};
}

// The order of this list is the file layout. Inserting or removing a key shifts every later line
// onto the wrong key. In the tagged file the closing tag then no longer lines up, read_file fails,
// and the whole group reverts to defaults.
std::vector<Key> main_keys(Settings& s, LinkState& l) {
  return {
      scalar("Focal_length", "Focal_length = %#10.3f\n", "%*s = %f\n", &s.Focal_length),
      scalar("Area", "Area = %#11.4f\n", "%*s = %f\n", &s.Area),
      text_key("File_filter", "%*s = %12s\n", s.File_filter),
      int32_key("Imaging_time", s.Imaging_time),
      int32_key("Tracking_time", s.Tracking_time),
      int16_list("ABG_rate", s.ABG_rate),
      int16_key("Head_offset", s.Head_offset),
      double_key("Setpoint_temperature", "%#6.2lf", s.Setpoint_temperature),
      int16_list("Resolution_mode", s.Resolution_mode),
      int16_list("Reuse_dark", s.Reuse_dark),
      int16_list("Destreak", s.Destreak),
      double_list("Cal_factor", "%10.3lf", s.Cal_factor),
      int16_key("Active_ccd", s.Active_ccd),
      int16_key("Vertical_binning", s.Vertical_binning),
      int16_key("Enable_fan", s.Enable_fan),
      int16_key("Flip_eeye", s.Flip_eeye),
      int16_key("Focus_frame_mode", s.Focus_frame_mode),
      int16_key("Focus_update", s.Focus_update),
      int16_key("Focus_delay", s.Focus_delay),
      int16_key("Focus_zoom", s.Focus_zoom),
      int16_key("Focus_readout", s.Focus_readout),
      int32_key("Contrast_background", s.Contrast_background),
      int32_key("Contrast_range", s.Contrast_range),
      int16_key("Auto_contrast", s.Auto_contrast),
      int16_key("Smoothing", s.Smoothing),
      int16_key("Negative", s.Negative),
      int16_key("Standard_color", s.Standard_color),
      scalar("Aspect_ratio", "Aspect_ratio = %#10.3f\n", "%*s = %f\n", &s.Aspect_ratio),
      int16_key("Photo_mode", s.Photo_mode),
      int16_key("Display_top", s.Display_top),
      int16_key("Display_left", s.Display_left),
      int16_key("Cross_size", s.Cross_size),
      int16_key("Cross_x", s.Cross_x),
      int16_key("Cross_y", s.Cross_y),
      int16_key("Zoom_x", s.Zoom_x),
      int16_key("Zoom_y", s.Zoom_y),
      int16_key("Crop_x", s.Crop_x),
      int16_key("Crop_y", s.Crop_y),
      int16_key("Crop_h", s.Crop_h),
      int16_key("Crop_w", s.Crop_w),
      int16_key("Video_card", s.Video_card),
      int16_key("VESA_res", s.VESA_res),
      int16_key("Video_color", s.Video_color),
      int16_key("Grab_dark", s.Grab_dark),
      int16_key("Grab_display", s.Grab_display),
      int16_key("Grab_delay", s.Grab_delay),
      int16_key("Grab_size", s.Grab_size),
      scalar("Com_type", "Com_type = %d\n", "%*s = %d\n", &l.type),
      int16_key("LPT_port", l.lpt_port),
      int16_key("Com_port", l.com_port),
      Key{"Com_address", Shape::Quad, "Com_address = 0x%x, 0x%x, 0x%x, 0x%x\n", "%*s = %x,%x,%x,%x\n",
          std::span<int16_t>(l.com_base), true},
      Key{"Com_irq", Shape::Quad, "Com_irq = %d, %d, %d, %d\n", "%*s = %d,%d,%d,%d\n",
          std::span<int16_t>(l.com_irq)},
      int16_key("Desired_baud_rate", l.baud_choice),
      int16_key("Actual_baud_rate", l.baud_index),
      int16_key("Mouse_left", s.Mouse_left),
      int16_key("Annunciator_on", s.Annunciator_on),
      int16_key("Cursor_acc", s.Cursor_acc),
      int16_key("Num_strips", s.Num_strips),
      int16_key("Tiff_bits", s.Tiff_bits),
      int16_key("Tiff_order", s.Tiff_order),
      int16_key("Fits_bits", s.Fits_bits),
      text_key("Telescope", "%*s = %20[^\n]\n", s.Telescope),
      text_key("Observer", "%*s = %30[^\n]\n", s.Observer),
      text_key("Default_note", "%*s = %78[^\n]\n", s.Default_note),
      int32_key("Snapshot_time", s.Snapshot_time),
      int16_key("Number_snapshots", s.Number_snapshots),
      int16_key("Dark_interval", s.Dark_interval),
      int16_key("Snapshot_size", s.Snapshot_size),
      int16_key("Track_mode", s.Track_mode),
      double_list("Xplus_speed", "%#6.2lf", s.Xplus_speed),
      double_list("Xminus_speed", "%#6.2lf", s.Xminus_speed),
      double_list("Yplus_speed", "%#6.2lf", s.Yplus_speed),
      double_list("Yminus_speed", "%#6.2lf", s.Yminus_speed),
      double_list("Xplus_dir", "%#6.2lf", s.Xplus_dir),
      double_list("Xminus_dir", "%#6.2lf", s.Xminus_dir),
      double_list("Yplus_dir", "%#6.2lf", s.Yplus_dir),
      double_list("Yminus_dir", "%#6.2lf", s.Yminus_dir),
      double_list("Max_move", "%#6.1lf", s.Max_move),
      double_list("Min_move", "%#5.1lf", s.Min_move),
      int16_list("Move_1", s.Move[0]),
      int16_list("Move_2", s.Move[1]),
      int16_list("Move_3", s.Move[2]),
      int16_list("Move_4", s.Move[3]),
      int16_list("Aggr", s.Aggr),
      int16_key("Active_set", s.Active_set),
      double_key("X_cal", "%#4.1lf", s.X_cal),
      double_key("Y_cal", "%#4.1lf", s.Y_cal),
      int16_key("Log_tracking", s.Log_tracking),
      double_key("Cal_dec", "%#4.1lf", s.Cal_dec),
      double_key("Track_dec", "%#4.1lf", s.Track_dec),
      double_key("X_back", "%#3.1lf", s.X_back),
      double_key("Y_back", "%#3.1lf", s.Y_back),
      int16_key("Cal_steps", s.Cal_steps),
      int16_key("Active_dirs", s.Active_dirs),
      int16_key("Cal_frame", s.Cal_frame),
      int16_key("X_direction", s.X_direction),
      int16_key("Alarm_count", s.Alarm_count),
      text_key("AGrab_name", "%*s = %8[^\n]\n", s.AGrab_name),
      text_key("AGrab_ext", "%*s = %4[^\n]\n", s.AGrab_ext),
      int16_key("AGrab_type", s.AGrab_type),
      int16_key("AGrab_no", s.AGrab_no),
      int16_key("AGrab_interval", s.AGrab_interval),
      int16_key("AGrab_dark", s.AGrab_dark),
      int16_key("Printer_type", s.Printer_type),
      int16_key("Printer_port", s.Printer_port),
      int16_key("Printer_negative", s.Printer_negative),
      int16_key("Print_overlay", s.Print_overlay),
      int16_key("Print_darkness", s.Print_darkness),
      text_key("CGrab_name", "%*s = %8[^\n]\n", s.CGrab_name),
      int16_key("CGrab_type", s.CGrab_type),
      double_key("CGrab_gmult", "%#1.1lf", s.CGrab_gmult),
      double_key("CGrab_bmult", "%#1.1lf", s.CGrab_bmult),
      double_key("Slide_interval", "%#1.1lf", s.Slide_interval),
      int16_key("Slide_loop", s.Slide_loop),
      int16_key("Slide_note", s.Slide_note),
      int16_key("AO", s.AO),
      int16_key("AO_track_box", s.AO_track_box),
      int16_key("AO_use_quad", s.AO_use_quad),
      int16_key("AO_use_pdf", s.AO_use_pdf),
      int16_key("AO_exp", s.AO_exp),
      scalar("DA_address", "DA_address = 0x%x\n", "%*s = %x\n", &s.DA_address, true),
      int16_key("DA_swing", s.DA_swing),
      int16_key("AO_slew", s.AO_slew),
      int16_key("AO_relay_threshold", s.AO_relay_threshold),
  };
}

// ---- writing ----

// A 16-bit value as printf expects it for its format: %x shows the 16-bit
// pattern, as the 16-bit machine did, not a sign-extended 32-bit one.
unsigned as_hex(int16_t v) { return static_cast<uint16_t>(v); }

// Texts travel on one line; an empty one is written as "-".
std::string text_for_file(const std::string& text) {
  if (text.empty()) return kEmptyText;
  std::string out = text;
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

void write_key(FILE* f, const Key& k) {
  const char* fmt = k.write_fmt.c_str();
  switch (k.shape) {
    case Shape::Scalar:
      std::visit(
          [&](auto p) {
            using T = decltype(p);
            if constexpr (std::is_same_v<T, int16_t*>) {
              // "0x%x" of -1 writes 0xffff. read_scalar scans that into an unsigned and narrows it
              // back to -1.
              if (k.hex) std::fprintf(f, fmt, as_hex(*p));
              else std::fprintf(f, fmt, static_cast<int>(*p));
            } else if constexpr (std::is_same_v<T, LinkType*>) {
              std::fprintf(f, fmt, static_cast<int>(*p));
            } else if constexpr (std::is_same_v<T, int32_t*>) {
              // The cast makes the argument match "%ld" whether int32_t is int or long on the
              // platform.
              std::fprintf(f, fmt, static_cast<long>(*p));
            } else if constexpr (std::is_same_v<T, float*>) {
              std::fprintf(f, fmt, static_cast<double>(*p));
            } else if constexpr (std::is_same_v<T, double*>) {
              std::fprintf(f, fmt, *p);
            } else if constexpr (std::is_same_v<T, std::string*>) {
              // The temporary string returned by text_for_file stays alive for the whole fprintf
              // call.
              std::fprintf(f, fmt, text_for_file(*p).c_str());
            }
          },
          k.value);
      break;
    case Shape::List:
      // The key name is printed once here, because the element format has no room for it.
      std::fprintf(f, "%s = ", k.name.c_str());
      std::visit(
          [&](auto p) {
            using T = decltype(p);
            if constexpr (std::is_same_v<T, std::span<int16_t>> || std::is_same_v<T, std::span<double>>) {
              for (size_t i = 0; i < p.size(); ++i) {
                // Elements are separated by spaces, and the last one ends the line. For example,
                // three int16 values 1, 2, 3 give "ABG_rate = 1 2 3\n".
                int sep = i + 1 < p.size() ? ' ' : '\n';
                if constexpr (std::is_same_v<T, std::span<int16_t>>)
                  std::fprintf(f, fmt, static_cast<int>(p[i]), sep);
                else
                  std::fprintf(f, fmt, p[i], sep);
              }
            }
          },
          k.value);
      break;
    case Shape::Quad: {
      // Quad keys always hold int16 spans, and all four elements are used, so the span must have
      // at least four.
      auto v = std::get<std::span<int16_t>>(k.value);
      if (k.hex) std::fprintf(f, fmt, as_hex(v[0]), as_hex(v[1]), as_hex(v[2]), as_hex(v[3]));
      else std::fprintf(f, fmt, int{v[0]}, int{v[1]}, int{v[2]}, int{v[3]});
      break;
    }
  }
}

// Replaces the file; a file that cannot be opened is skipped without a word.
void write_file(const char* name, const std::vector<Key>& keys, bool tagged) {
  // "w" empties any existing file before the keys are written.
  FILE* f = pc::dos_fopen(name, "w");
  if (!f) return;
  if (tagged) std::fprintf(f, "%s\n", kOpenTag);
  for (const Key& k : keys) write_key(f, k);
  if (tagged) std::fprintf(f, "%s\n", kCloseTag);
  // A buffered write error may only show up when the stream is closed, so both the stream state
  // and fclose are checked.
  if (std::ferror(f)) pc::note_io_error(true);
  if (std::fclose(f) != 0) pc::note_io_error(true);
}

// ---- reading ----

class LineReader {
 public:
  // The whole file is loaded into memory here, which lets read_file close the file straight after
  // constructing the reader.
  explicit LineReader(FILE* f) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text_.append(buf, n);
    if (std::ferror(f)) pc::note_io_error(false);
  }
  // The next line that holds more than white space, without its line end.
  bool next(std::string& line) {
    while (pos_ < text_.size()) {
      size_t end = text_.find('\n', pos_);
      if (end == std::string::npos) end = text_.size();
      line.assign(text_, pos_, end - pos_);
      // On a last line with no line feed, pos_ ends one past the text size, so the next call
      // returns false.
      pos_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Lines holding only white space are skipped, so a blank line never uses up a key.
      if (line.find_first_not_of(" \t\r\f\v") != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// The target is only written after a successful conversion. A failed line leaves the old value
// until load_group replaces the group with defaults.
bool read_scalar(const char* line, const Key& k) {
  const char* fmt = k.read_fmt.c_str();
  return std::visit(
      [&](auto p) -> bool {
        using T = decltype(p);
        if constexpr (std::is_same_v<T, int16_t*>) {
          if (k.hex) {
            // Hex values go through an unsigned and are narrowed to 16 bits, so 0xffff comes back
            // as -1.
            unsigned v;
            if (std::sscanf(line, fmt, &v) != 1) return false;
            *p = static_cast<int16_t>(v);
          } else {
            int v;
            if (std::sscanf(line, fmt, &v) != 1) return false;
            *p = static_cast<int16_t>(v);
          }
          return true;
        } else if constexpr (std::is_same_v<T, LinkType*>) {
          int v;
          if (std::sscanf(line, fmt, &v) != 1) return false;
          *p = static_cast<LinkType>(static_cast<int16_t>(v));
          return true;
        } else if constexpr (std::is_same_v<T, int32_t*>) {
          long v;
          if (std::sscanf(line, fmt, &v) != 1) return false;
          *p = static_cast<int32_t>(v);
          return true;
        } else if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, double*>) {
          // float keys use "%f" and double keys "%lf", so the pointer can be handed to sscanf as
          // it is.
          return std::sscanf(line, fmt, p) == 1;
        } else if constexpr (std::is_same_v<T, std::string*>) {
          // The buffer is zeroed and holds 128 bytes, which is larger than every width used in the
          // read formats above.
          char buf[kTextBuffer] = {};
          if (std::sscanf(line, fmt, buf) != 1) return false;
          *p = buf;
          dash_to_empty(*p);
          return true;
        } else {
          return false;
        }
      },
      k.value);
}

bool read_list(const char* line, const Key& k) {
  int used = -1;
  // %n does not count toward sscanf's result. Success is therefore judged by used: it stays -1
  // when the "=" is missing, because scanning stops before %n.
  std::sscanf(line, "%*s = %n", &used);
  if (used < 0) return false;
  const char* at = line + used;
  const char* fmt = k.read_fmt.c_str();
  return std::visit(
      [&](auto p) -> bool {
        using T = decltype(p);
        if constexpr (std::is_same_v<T, std::span<int16_t>> || std::is_same_v<T, std::span<double>>) {
          // Each element is scanned from where the previous one stopped, and %n gives the
          // characters consumed. On "ABG_rate = 1 2 3", at first points to "1 2 3"; reading 1
          // consumes 1 character, then " 2" consumes 2. Extra values at the end are ignored, and
          // too few return false.
          for (auto& slot : p) {
            int n = 0;
            std::string one = std::string(fmt) + "%n";
            if constexpr (std::is_same_v<T, std::span<int16_t>>) {
              int v;
              if (std::sscanf(at, one.c_str(), &v, &n) != 1) return false;
              slot = static_cast<int16_t>(v);
            } else {
              double v;
              if (std::sscanf(at, one.c_str(), &v, &n) != 1) return false;
              slot = v;
            }
            at += n;
          }
          return true;
        } else {
          return false;
        }
      },
      k.value);
}

bool read_quad(const char* line, const Key& k) {
  auto out = std::get<std::span<int16_t>>(k.value);
  // This narrows the same way as read_scalar, so an address written as 0xffff reads back as -1 in
  // the int16 slot.
  if (k.hex) {
    unsigned v[4];
    if (std::sscanf(line, k.read_fmt.c_str(), &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(v[i]);
  } else {
    int v[4];
    if (std::sscanf(line, k.read_fmt.c_str(), &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(v[i]);
  }
  return true;
}

bool read_key(LineReader& in, const Key& k) {
  std::string line;
  // Each key takes exactly one non-blank line, whatever its shape.
  if (!in.next(line)) return false;
  switch (k.shape) {
    case Shape::Scalar: return read_scalar(line.c_str(), k);
    case Shape::List: return read_list(line.c_str(), k);
    case Shape::Quad: return read_quad(line.c_str(), k);
  }
  return false;
}

// True when the next line's first word (at most 32 characters) is the tag.
bool read_tag(LineReader& in, const char* tag) {
  std::string line;
  char word[33] = {};
  // The word buffer holds 32 characters plus the NUL. A longer first word is cut at 32 and so
  // cannot match a tag.
  return in.next(line) && std::sscanf(line.c_str(), "%32s", word) == 1 && std::strcmp(word, tag) == 0;
}

// Reads every key of a file in order; false at the first thing that is not
// there or cannot be read.
bool read_file(const char* name, const std::vector<Key>& keys, bool tagged) {
  FILE* f = pc::dos_fopen(name, "r");
  // A missing file counts as a failed read, and the group gets its defaults.
  if (!f) return false;
  LineReader in(f);
  std::fclose(f);
  if (tagged && !read_tag(in, kOpenTag)) return false;
  for (const Key& k : keys)
    if (!read_key(in, k)) return false;
  // The main file must end with its closing tag; anything after the tag is ignored. Untagged files
  // ignore any lines after their last key.
  return !tagged || read_tag(in, kCloseTag);
}

// Gives every key of a table the value of the same key of another table.
void copy_values(const std::vector<Key>& from, const std::vector<Key>& to) {
  for (size_t i = 0; i < to.size(); ++i) {
    std::visit(
        [&](auto dst) {
          using T = decltype(dst);
          T src = std::get<T>(from[i].value);
          if constexpr (std::is_pointer_v<T>) *dst = *src;
          else std::copy(src.begin(), src.end(), dst.begin());
        },
        to[i].value);
  }
}

// One file group: read it, or give all of its keys their defaults.
template <typename MakeKeys>
bool load_group(const char* name, bool tagged, MakeKeys make_keys) {
  Settings& s = settings();
  LinkState& l = link_state();
  // The table is bound to the live settings, so a successful read has already stored every value.
  std::vector<Key> keys = make_keys(s, l);
  if (read_file(name, keys, tagged)) return true;
  Settings default_settings;
  LinkState default_link;
  // A second table bound to freshly constructed Settings and LinkState supplies the defaults.
  // Every key of the group is reset, including the ones read before the failing line.
  copy_values(make_keys(default_settings, default_link), keys);
  return false;
}

// The wheel reports its own position; a manual wheel is where the user said;
// with no wheel there is no position at all.
void derive_filter_position() {
  Settings& s = settings();
  // This runs after the filter file has been read or defaulted, so the position follows the final
  // Filter_wheel value.
  switch (s.Filter_wheel) {
    case 2: filter_position() = s.Filter_desired; break;
    case 3:
      s.Filter_desired = -1;
      filter_position() = -1;
      break;
    default: filter_position() = -2; break;
  }
}

// The lambdas give all three groups the same signature for load_group; the filter and path tables
// do not use the LinkState.
auto filter_group = [](Settings& s, LinkState&) { return filter_keys(s); };
auto path_group = [](Settings& s, LinkState&) { return path_keys(s); };
auto main_group = [](Settings& s, LinkState& l) { return main_keys(s, l); };

}  // namespace

// Only the main file's result is returned. A failed filter or path file just leaves that group at
// its defaults.
bool load_settings() {
  load_group(kFilterFile, false, filter_group);
  derive_filter_position();
  load_group(kPathFile, false, path_group);
  bool main_ok = load_group(kMainFile, true, main_group);

  Settings& s = settings();
  // An empty file pattern, for instance one that was saved as "-", falls back to matching every
  // file.
  if (s.File_filter.empty()) s.File_filter = "*.*";
  apply_mouse_left();
  temperature_regulation() = 0;
  // The live temperature starts at the failed-reading value -99.99, the same as kFailedReading,
  // until the camera reports one.
  ccd_temperature() = -99.99;
  print_file_name() = "PRINT.TXT";
  slide_base_name() = "SLIDE";
  link_state().link_ok = 0;
  // The hooks run last, so they see the loaded values together with the reset runtime state.
  registry().run_settings_hooks();
  return main_ok;
}

// Every file is rewritten from the current values. Only the main file gets the tags that
// load_settings checks for.
void save_settings() {
  Settings& s = settings();
  LinkState& l = link_state();
  write_file(kFilterFile, filter_keys(s), false);
  write_file(kPathFile, path_keys(s), false);
  write_file(kMainFile, main_keys(s, l), true);
}

bool load_configuration() { return load_settings(); }
void save_configuration() { save_settings(); }

}  // namespace tarvek
