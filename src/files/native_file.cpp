/*
 * Loads and saves native image files and serves related file tasks. A native file holds the
 * 2048-byte header, a 768-byte palette for palette images, then the rows. Rows are either raw
 * little-endian pixels or compressed, each as a 2-byte little-endian length and its coded bytes.
 * choose_path records the file in chosen_file. load_image identifies it and passes it to
 * read_native, which parses, allocates and decodes rows into image memory. save_image writes a
 * composed header and rows through an OutputFile, then commits or abandons it. Operand files are
 * opened, then read row by row.
 */
#include "files/native_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image_buffer.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_error.h"
#include "files/file_hooks.h"
#include "files/output_file.h"
#include "files/row_codec.h"
#include "pc/dosfs.h"
#include "core/history.h"
#include "ui/status.h"
#include "ui/form.h"
#include "ui/screen.h"

namespace tarvek {

namespace {

// Rows of uncompressed data move in blocks of about this many bytes.
constexpr size_t kTransferBytes = 32768;
// Native files are little-endian: on such a host their 16-bit rows are image memory as it is.
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// Cuts after the last backslash, slash or colon: "C:\IMG\M31.QM1" gives "M31.QM1".
std::string file_name_of(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int current_block() { return image_buffer().current_block; }

// A short read counts as an I/O error when the stream's error flag is set. Otherwise it is a
// format error, because the file simply ended too soon.
bool read_exact(FILE* f, void* data, size_t size) {
  if (std::fread(data, 1, size, f) == size) return true;
  if (std::ferror(f)) {
    note_library_error(errno);
    pc::note_io_error(false);
  } else {
    note_format_error();
  }
  return false;
}

// Seeks to the end to measure, then restores the previous position. Returns -1 when the seek
// fails.
int64_t measured_size(FILE* f) {
  long here = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return size;
}

// Native files store 16-bit values low byte first.
uint16_t le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// The file's bytes in large pieces: rows are taken from memory instead of
// two reads a row.
class PieceReader {
 public:
  explicit PieceReader(FILE* f) : file_(f), buffer_(new uint8_t[kReadBytes]) {}
  // The next size bytes (size <= kReadBytes), or nullptr when the file ends first.
  const uint8_t* take(size_t size) {
    // When fewer than size bytes are buffered, the unread rest moves to the front and the buffer
    // is refilled. A pointer from an earlier take is therefore valid only until the next call.
    if (end_ - at_ < size) {
      std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
      // Keeps reading until enough bytes are there or fread returns nothing.
      while (end_ < size && !ended_) {
        size_t got = std::fread(buffer_.get() + end_, 1, kReadBytes - end_, file_);
        if (got == 0) ended_ = true;
        end_ += got;
      }
      if (end_ < size) return nullptr;
    }
    const uint8_t* p = buffer_.get() + at_;
    at_ += size;
    return p;
  }

 private:
  static constexpr size_t kReadBytes = size_t(1) << 20;
  FILE* file_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false;
};

// Reads the pixel rows of a native file into the current image block, each
// decoded straight into image memory. Returns the number of rows read before
// the first bad one (height when all were good).
int read_compressed_rows(FILE* f, const ImageHeader& h, bool announce) {
  const int width = h.width;
  // Rows are decoded straight into the block's memory, and a null block means 0 rows.
  uint16_t* image = block_rows_in_place(current_block(), 0, h.height);
  if (!image) return 0;
  FileProgress progress(announce, "Loading image...", h.height);
  PieceReader in(f);
  for (int r = 0; r < h.height; ++r) {
    const uint8_t* lb = in.take(2);
    if (!lb) return r;
    int length = le16(lb);
    // A 16-bit row must be longer than width and at most 2 x width bytes; an 8-bit row must be
    // 1..width bytes. For width 500 the 16-bit range is 501..1000. Any other length stops the read
    // at this row.
    if (h.eight_bit ? (length < 1 || length > width) : (length <= width || length > 2 * width)) return r;
    const uint8_t* data = in.take(static_cast<size_t>(length));
    if (!data) return r;
    uint16_t* row = image + static_cast<size_t>(r) * width;
    bool good = h.eight_bit ? decompress_row8(data, length, width, row)
                            : row_good(decompress_row(data, length, width, row), width);
    if (!good) return r;
    progress.step(r + 1);
  }
  return h.height;
}

bool read_uncompressed_rows(FILE* f, const ImageHeader& h) {
  const size_t width = static_cast<size_t>(h.width);
  uint16_t* image = block_rows_in_place(current_block(), 0, h.height);
  if (!image) return false;
  const size_t pixels = static_cast<size_t>(h.height) * width;
  // The file's byte order is the host's: the rows go straight into image memory.
  if (!h.eight_bit && kLittleEndianHost) return read_exact(f, image, pixels * 2);
  const size_t bytes_per_pixel = h.eight_bit ? 1 : 2;
  std::vector<uint8_t> raw(kTransferBytes);
  // A piece holds 16384 16-bit pixels or 32768 8-bit ones. 8-bit values are widened to 0..255.
  const size_t pixels_per_piece = kTransferBytes / bytes_per_pixel;
  for (size_t at = 0; at < pixels; at += pixels_per_piece) {
    const size_t n = std::min(pixels_per_piece, pixels - at);
    if (!read_exact(f, raw.data(), n * bytes_per_pixel)) return false;
    for (size_t i = 0; i < n; ++i) image[at + i] = h.eight_bit ? raw[i] : le16(&raw[2 * i]);
  }
  return true;
}

// A primary colour image holds 8-bit logarithmic levels: v stands for a + b^(v/255).
void convert_primary_colour(ImageHeader& h) {
  // For example, with a = 100 and b = 1000, v = 0 gives 101 and v = 255 gives 1100. Results are
  // clamped to 0..65535.
  const double a = h.colour_param_a;
  const double log_b = std::log(static_cast<double>(h.colour_param_b));
  std::vector<uint16_t> row(h.width);
  for (int r = 0; r < h.height; ++r) {
    read_image_row(r, row.data());
    for (auto& v : row) {
      double level = a + std::exp(v * log_b / 255.0);
      // A damaged header's base (zero or negative) gives no level at all.
      if (std::isnan(level)) level = 0;
      v = static_cast<uint16_t>(std::clamp(level, 0.0, 65535.0));
    }
    write_image_row(r, row.data());
  }
  // The image is now an ordinary 16-bit image, handled as a new, unnamed and modified one.
  h.colour_kind = 0;
  add_history(h, ModificationCode::Uncompress);
  image_state().image_untitled = 1;
  image_state().image_modified = 1;
  image_state().image_name.clear();
}

void announce_load_failure(const FileIdentity& id, const std::string& name) {
  std::string msg;
  // Tested in this order: unknown kind or camera, track log, spectroscopy, then a known camera
  // whose files this reader does not take.
  if (id.kind == FileKind::Unknown || id.camera == 0)
    msg = format("The file \"%s\" is an unknown/unsupported image file format.", name.c_str());
  else if (id.kind == FileKind::TrackLog)
    msg = format("The file \"%s\" is a Track Log file and needs to be converted first.", name.c_str());
  else if (id.kind == FileKind::Spectroscopy)
    msg = format("The file \"%s\" is spectroscopy data which can only be processed with commands in the Spect menu.",
                 name.c_str());
  else
    msg = "The file \"" + name + "\" is an image from an " + camera_message_name(id.camera) +
          " camera which is not supported by this software.";
  report_file_error(msg, false);
}

// The reader behind load_image; fills header and pixels. Returns false on
// failure; no_memory tells that the image buffer refused the image's size (and
// has said so).
bool read_native(FILE* f, const FileIdentity& id, bool announce, bool& no_memory) {
  ImageHeader& h = image_header();
  HeaderBlock block{};
  // load_image has already read the block to identify the file, so reading starts again from
  // offset 0.
  std::rewind(f);
  if (!read_exact(f, block.data(), block.size())) return false;
  if (announce) status_message(id.kind == FileKind::Compressed ? "Compressed file format." : "Uncompressed file format.");
  if (!parse_header(block, id.camera, id.kind, h)) {
    note_format_error();
    return false;
  }
  if (h.height <= 0 || h.width <= 0) {
    note_format_error();
    return false;
  }
  // A palette image carries its 768-byte palette between header and rows. It becomes the display
  // palette and the source of the grey map.
  if (h.colour_kind == 2) {
    uint8_t palette[kPaletteBytes];
    if (!read_exact(f, palette, sizeof palette)) return false;
    set_display_palette(palette);
    h.photo_gain = 1.0;
    build_grey_map(h, palette, grey_map());
  }
  // A non-zero result means the buffer refused this size.
  if (alloc_image_size(h.height, h.width) != 0) {
    no_memory = true;
    return false;
  }
  image_data_changed();
  // Only the two native kinds reach here, because load_image filters the rest.
  if (id.kind == FileKind::Uncompressed) return read_uncompressed_rows(f, h);
  int good_rows = read_compressed_rows(f, h, announce);
  if (good_rows == h.height) return true;
  // With fewer than 2 good rows, nothing would remain after dropping the suspect row.
  if (good_rows < 2) {
    note_format_error();
    return false;
  }
  // The row before a damaged one is suspect too: keep only the rows before it.
  h.height = static_cast<int16_t>(good_rows - 1);
  // For example, if row 100 of a 300-row image fails, rows 0..98 are kept and the height becomes
  // 99.
  block_resize(current_block(), h.height, h.width);
  if (announce)
    show_alert("The entire image could not be read due to a problem with the file.  The image's height has been "
               "reduced to the portion of the image that could be read.");
  return true;
}

void write_le16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the pixel rows straight from image memory: compressed row by row,
// or uncompressed as they lie when the host's byte order is the file's.
bool write_native_rows(OutputFile& out, SaveType type, bool announce) {
  const ImageHeader& h = image_header();
  const int width = h.width;
  const size_t pixels = static_cast<size_t>(h.height) * static_cast<size_t>(width);
  const uint16_t* image = block_rows_in_place(current_block(), 0, h.height);
  if (!image) return false;
  if (type == SaveType::Compressed) {
    FileProgress progress(announce, "Saving image...", h.height);
    // Each row needs the 2-byte length prefix plus the coder's largest possible output.
    const size_t room = 2 + static_cast<size_t>(compressed_row_capacity(width));
    for (int r = 0; r < h.height; ++r) {
      // The coder writes after the 2 prefix bytes. The length is filled in once known, and only
      // length + 2 bytes are kept.
      uint8_t* data = out.reserve(room);
      if (!data) return false;
      int length = compress_row(image + static_cast<size_t>(r) * width, width, data + 2);
      write_le16(data, static_cast<uint16_t>(length));
      if (!out.append(static_cast<size_t>(length) + 2)) return false;
      progress.step(r + 1);
    }
    return true;
  }
  // On a little-endian host the whole image goes out in one call.
  if (kLittleEndianHost) return out.write(image, pixels * 2);
  std::vector<uint8_t> bytes(kTransferBytes);
  // Otherwise each piece of 16384 pixels is turned into little-endian bytes first.
  for (size_t at = 0; at < pixels; at += kTransferBytes / 2) {
    const size_t n = std::min(kTransferBytes / 2, pixels - at);
    for (size_t i = 0; i < n; ++i) write_le16(&bytes[2 * i], image[at + i]);
    if (!out.write(bytes.data(), n * 2)) return false;
  }
  return true;
}

}  // namespace

// "A file with the name ... exists.": true when the user keeps "Replace It" at Yes.
// The window widens for a longer name, up to 78 columns; a name that still
// does not fit is cut and marked.
bool ask_replace(const std::string& name) {
  constexpr int kNarrowest = 44, kWidest = 78, kLabelColumn = 2;
  const std::string before = "A file with the name \"", after = "\" exists.";
  // Room for the name is 78 columns less two margins of 2 and the 31 characters of fixed text,
  // which leaves 43.
  const int name_room = kWidest - 2 * kLabelColumn - static_cast<int>(before.size() + after.size());
  const std::string label = before + fit_text(name, name_room) + after;
  // The window is 4 columns wider than the label, between 44 and 78, and centred on column 40:
  // width 60 gives left 10.
  const int width = std::clamp(static_cast<int>(label.size()) + 2 * kLabelColumn, kNarrowest, kWidest);
  FormDialog f;
  f.left = 40 - width / 2;
  f.top = 5;
  f.right = f.left + width;
  f.bottom = 8;
  f.title = "Warning";
  f.fields.push_back(label_field(kLabelColumn, 1, label));
  f.fields.push_back(choice_field(12, 2, "Replace It", {"Yes", "No"}, 0));
  // True only when the form is accepted with "Yes" (choice 0) still selected.
  return run_form(f, kButtonsStandard) == kFormAccepted && f.field("Replace It").choice == 0;
}

// The single file chosen for loading, filled by choose_path and read by load_image.
ChosenFile& chosen_file() {
  static ChosenFile c;
  return c;
}

// A negative size makes load_image measure the file itself.
void choose_path(const std::string& dos_path, int64_t size) {
  chosen_file().path = dos_path;
  chosen_file().name = file_name_of(dos_path);
  chosen_file().size = size;
}

namespace {
// The buffer moves at most this many bytes at a time (a signed 16-bit count).
constexpr int kMaxMoveBytes = 32767;
// 16383 pixels, so each chunk's byte count stays within the limit.
constexpr int kMaxMovePixels = kMaxMoveBytes / 2;

template <typename Move>
bool move_row(int row, Move&& move) {
  const int width = current_image_block().width;
  // A row of 40000 pixels moves as 16383, 16383 and 7234 pixels. A non-zero status from any chunk
  // fails the whole row.
  for (int first = 0; first < width; first += kMaxMovePixels) {
    int count = std::min(kMaxMovePixels, width - first);
    if (move(current_block(), row, first, count) != 0) return false;
  }
  return true;
}
}  // namespace

bool read_image_row(int row, uint16_t* pixels) {
  return move_row(row, [&](int block, int r, int first, int count) { return get_pixels(block, r, first, count, pixels + first); });
}

bool write_image_row(int row, const uint16_t* pixels) {
  return move_row(row, [&](int block, int r, int first, int count) { return put_pixels(block, r, first, count, pixels + first); });
}

bool load_image(bool announce) {
  begin_file_operation();
  const ChosenFile& chosen = chosen_file();
  FileIdentity id;
  bool ok = false, no_memory = false;
  FILE* f = pc::dos_fopen(chosen.path, "rb");
  if (!f) {
    note_library_error(errno);
  } else {
    HeaderBlock block{};
    if (read_exact(f, block.data(), block.size())) {
      // The size recorded with the choice is used, or else it is measured, and it is then clamped
      // into 32 bits for identify.
      int64_t size = chosen.size >= 0 ? chosen.size : measured_size(f);
      id = identify(block, static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX)));
      if (id.kind == FileKind::Compressed || id.kind == FileKind::Uncompressed)
        ok = read_native(f, id, announce, no_memory);
      else note_format_error();
    }
    std::fclose(f);
  }
  ImageState& st = image_state();
  ImageHeader& h = image_header();
  if (ok) {
    if (h.eight_bit) update_history_for_eight_bit(h);
    if (announce) status_message("Image load completed OK.");
    bool repaired = repair_header(h);
    st.image_name = chosen.name;
    st.image_present = 1;
    st.image_untitled = 0;
    st.image_modified = 0;
    set_display_window(std::clamp<int32_t>(h.background, 0, 65535), std::clamp<int32_t>(h.range, 16, 65535));
    // colour_kind 1 (set by parse_header for version-4 headers) is converted to ordinary levels.
    // This happens after the state was filled, so the conversion's cleared name and modified flag
    // win.
    if (h.colour_kind == 1) {
      convert_primary_colour(h);
      if (announce)
        show_alert("The image was a primary color image and has been converted back to a standard format image so it "
                   "can be processed.  Of course the name has beeen changed to protect the innocent.");
    }
    if (announce) show_loaded_information(st.image_name, h);
    if (repaired && announce) show_alert("The image header needed some minor modifications.");
  } else {
    // A failed load leaves no image, because read_native may already have replaced the header and
    // the buffer.
    st.image_present = 0;
    image_data_changed();
    // The buffer's "insufficient memory" alert already names the cause.
    if (announce && !no_memory) announce_load_failure(id, chosen.name);
  }
  refresh_status_panel();
  return ok;
}

// The extension of a camera's native files. Several cameras share one, and unknown numbers get
// none.
const char* native_extension(int camera) {
  switch (camera) {
    case 1: return ".QM1";
    case 2: case 5: case 13: return ".QMX";
    case 3: return ".QM2";
    case 4: return ".QM3";
    case 6: return ".QM4";
    case 7: return ".QM5";
    case 8: return ".510";
    case 9: return ".420";
    case 10: case 14: return ".QMK";
    case 11: return ".QM6";
    case 12: return ".QMV";
    default: return "";
  }
}

std::string save_file_name(const std::string& typed, SaveType type, int camera) {
  std::string name = typed;
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A name with a dot is used as typed, in capitals. Otherwise it is cut to 8 characters and given
  // the type's extension, so "mynewimage" as FITS becomes "MYNEWIMA.FIT".
  if (name.find('.') != std::string::npos) return name;
  name = name.substr(0, 8);
  switch (type) {
    case SaveType::Tiff: return name + ".TIF";
    case SaveType::Fits: return name + ".FIT";
    case SaveType::Bitmap: return name + ".BMP";
    case SaveType::Ascii: return name + ".TXT";
    // Compressed and uncompressed saves take the camera's native extension.
    default: return name + native_extension(camera);
  }
}

bool save_image(const std::string& name, SaveType type, bool ask_overwrite, bool silent, bool announce) {
  const std::string full = image_path() + name;
  if (ask_overwrite && pc::file_exists(full) && !ask_replace(name)) return false;
  image_state().image_name = name;
  if (!silent) {
    // A true result from the export dialog stops the save.
    bool cancelled = type == SaveType::Tiff ? tiff_dialog(ExportDialogKind::Save)
                     : type == SaveType::Fits ? fits_dialog(ExportDialogKind::Save)
                     : type == SaveType::Bitmap ? bitmap_dialog(ExportDialogKind::Save)
                                                : false;
    if (cancelled) return false;
  }
  // Indexed by the SaveType value, so its order must follow the enum's.
  static constexpr const char* kTypeWords[] = {"compressed", "uncompressed", "TIFF", "FITS", "Bitmap", "ASCII"};
  if (announce)
    status_message(std::string("Saving ") + kTypeWords[static_cast<int>(type)] + " file \"" + name + "\"...");
  begin_file_operation();
  OutputFile out;
  // The export writers return true on failure, unlike out.write and write_native_rows, hence the
  // mixed negations.
  bool failed = !out.create(full);
  if (!failed) {
    switch (type) {
      case SaveType::Compressed:
      case SaveType::Uncompressed: {
        HeaderBlock block{};
        compose_header(type == SaveType::Compressed ? FileKind::Compressed : FileKind::Uncompressed, block);
        failed = !out.write(block.data(), block.size()) || !write_native_rows(out, type, announce);
        break;
      }
      case SaveType::Tiff: failed = write_tiff(out, announce); break;
      case SaveType::Fits: failed = write_fits(out, announce); break;
      case SaveType::Bitmap: failed = write_bitmap(out, announce); break;
      case SaveType::Ascii: failed = write_ascii(out, announce); break;
    }
    // A failed file is abandoned, and a good one becomes final only if commit succeeds.
    if (failed) out.abandon();
    else failed = !out.commit();
  }
  if (failed) {
    if (announce) report_file_error("An Error occurred while Saving \"" + full + "\".", true);
    return false;
  }
  image_state().image_untitled = 0;
  image_state().image_modified = 0;
  if (announce) {
    status_message("Image Save completed OK.");
    refresh_status_panel();
  }
  return true;
}

std::string sequence_name(const std::string& base, const std::string& extension, int number) {
  char buf[64];
  // With an extension, the number takes 4 digits before it: ("M", ".FIT", 7) gives "M0007.FIT".
  // Without one, the number becomes the extension: 7 gives "M.007" and 1234 gives "M1.234".
  if (!extension.empty()) std::snprintf(buf, sizeof buf, "%04d", number);
  else if (number > 999) std::snprintf(buf, sizeof buf, "%01d.%03d", number / 1000, number % 1000);
  else std::snprintf(buf, sizeof buf, ".%03d", number % 1000);
  return base + buf + extension;
}

std::string colour_name(const std::string& base, const std::string& extension, char colour) {
  // Base "IMG" with colour 'R' gives "IMG.R" without an extension and "IMGR.TIF" with ".TIF".
  return extension.empty() ? base + "." + colour : base + colour + extension;
}

// Closing twice does nothing, because the pointer is cleared.
void OperandFile::close() {
  if (file) std::fclose(file);
  file = nullptr;
}

bool open_operand(OperandFile& op, const std::string& path, bool check_camera, bool check_size, ImageHeader& header) {
  // Any file left open by an earlier call is closed first.
  op.close();
  op.camera_differs = op.size_differs = false;
  begin_file_operation();
  op.file = pc::dos_fopen(path, "rb");
  if (!op.file) {
    note_library_error(errno);
    return false;
  }
  HeaderBlock block{};
  if (!read_exact(op.file, block.data(), block.size())) {
    op.close();
    return false;
  }
  op.identity = identify(block, static_cast<uint32_t>(std::clamp<int64_t>(measured_size(op.file), 0, UINT32_MAX)));
  header.camera = static_cast<uint16_t>(op.identity.camera);
  header.file_kind = static_cast<int16_t>(op.identity.kind);
  const ImageHeader& current = image_header();
  // The size is checked only when the camera matched. Either mismatch closes the file and is
  // reported only through the flags, with no error noted.
  if (check_camera && op.identity.camera != current.camera) op.camera_differs = true;
  else if (check_size && !check_dimensions(block, op.identity.kind, current)) op.size_differs = true;
  if (op.camera_differs || op.size_differs) {
    op.close();
    return false;
  }
  // Headerless and spectroscopy files get no header parse, so only camera and kind are set for
  // them.
  if (op.identity.kind != FileKind::OldHeaderless && op.identity.kind != FileKind::Spectroscopy &&
      !parse_header(block, op.identity.camera, op.identity.kind, header)) {
    note_format_error();
    op.close();
    return false;
  }
  op.width = header.width;
  // The stream stays just after the header block, where read_operand_row expects the first row.
  return true;
}

bool read_operand_row(OperandFile& op, uint16_t* row, FileKind kind, int width) {
  if (!op.file || width <= 0) return false;
  if (kind == FileKind::Uncompressed) {
    std::vector<uint8_t> raw(2 * static_cast<size_t>(width));
    if (!read_exact(op.file, raw.data(), raw.size())) return false;
    for (int i = 0; i < width; ++i) row[i] = le16(&raw[2 * i]);
    return true;
  }
  if (kind != FileKind::Compressed) return false;
  uint8_t lb[2];
  if (!read_exact(op.file, lb, 2)) return false;
  int length = le16(lb);
  // The same length bounds as for a 16-bit row in read_compressed_rows.
  if (length <= width || length > 2 * width) return false;
  std::vector<uint8_t> data(static_cast<size_t>(length));
  if (!read_exact(op.file, data.data(), data.size())) return false;
  // The row counts only when the decoder made exactly width pixels.
  return decompress_row(data.data(), length, width, row).pixels_made == width;
}

}  // namespace tarvek

namespace tarvek {

std::string sequence_pattern(const std::string& base, const std::string& extension) {
  std::string p = base.substr(0, 8);
  p.resize(8, '?');
  return p + (extension.empty() ? ".???" : extension);
}

bool sequence_names_exist(const std::string& base, const std::string& extension) {
  pc::DosFind find;
  pc::DosFindData fd;
  // True when at least one file in the image path matches the pattern.
  return find.first(image_path() + sequence_pattern(base, extension), 0, fd);
}

bool make_directory(const std::string& path) {
  begin_file_operation();
  // On failure the library error is noted and reported, and the result is false.
  if (pc::make_directory(path)) return true;
  note_library_error(errno);
  report_file_error("The directory \"" + path + "\" could not be created.", true);
  return false;
}

}  // namespace tarvek
