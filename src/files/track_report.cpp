/*
 * Converts the track log into a tab-separated text report and, at the same time, into a mosaic
 * image of every logged track box that replaces the current image. convert_track_log checks the
 * log's header, sizes the mosaic with mosaic_layout from the number of whole samples the file size
 * allows, and clears the primary block. It then reads the record and box pixels sample by sample,
 * writing a report line and placing each box in its tile. The error statistics close the report,
 * and the mosaic's header becomes the image header. save_track_report asks for confirmation and a
 * file name first.
 */
#include "files/track_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "files/file_error.h"
#include "files/file_name_dialog.h"
#include "files/header_block.h"
#include "files/track_list.h"
#include "files/track_log_format.h"
#include "pc/dosfs.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

constexpr int kWidestMosaic = 2184;
constexpr int kTallestMosaic = 1472;
constexpr const char* kNoLogText =
    "The Track Log file could not be found or contained no data. Make sure you enabled the Log Tracking item in "
    "the Tracking Parameters command.";

// Codes 0 to 3 name a direction; any other code, such as the record's default -1, shows as None.
const char* relay_column(int16_t code) {
  switch (code) {
    case 0: return "X+";
    case 1: return "X-";
    case 2: return "Y+";
    case 3: return "Y-";
    default: return "None";
  }
}

struct Report {
  FILE* f = nullptr;
  bool ok = true;
  // After the first short write ok stays false, and the && skips every later write.
  void put(const std::string& line) {
    // Text mode: every line ends in carriage return and line feed.
    std::string out;
    for (char c : line) {
      if (c == '\n') out += '\r';
      out += c;
    }
    ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  }
};

}  // namespace

// Columns start at 1.2 × √n, rounded up to a multiple of 5 and cut to fit the width limit; rows
// are as many as needed, cut to fit the height limit. Each tile is one pixel larger than the box
// each way, leaving zero lines between boxes. Example: 30 boxes of 20 × 20 give 6, then 10 columns
// and 3 rows, a 210 × 63 mosaic.
MosaicLayout mosaic_layout(int n, int h, int w) {
  MosaicLayout m;
  int c = static_cast<int>(std::sqrt(static_cast<double>(n)) * 1.2);
  c = (c + 4) / 5 * 5;
  // Example: a box 300 wide makes 10 × 301 too wide, so 2184 / 1505 = 1, times 5 gives 5 columns;
  // a box so wide that this gives 0 gets one column below.
  if ((w + 1) * c > kWidestMosaic) c = kWidestMosaic / (5 * (w + 1)) * 5;
  c = std::max(c, 1);
  int r = (n + c - 1) / c;
  if ((h + 1) * r > kTallestMosaic) r = kTallestMosaic / (h + 1);
  r = std::max(r, 1);
  m.columns = c;
  m.rows = r;
  m.height = (h + 1) * r;
  m.width = (w + 1) * c;
  return m;
}

bool convert_track_log(const std::string& log_path, const std::string& report_path) {
  begin_file_operation();
  FILE* in = pc::dos_fopen(log_path, "rb");
  HeaderBlock block{};
  ImageHeader h;
  clear_header(h);
  long size = 0;
  bool good = in != nullptr;
  if (good) {
    std::fseek(in, 0, SEEK_END);
    size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    good = size > kHeaderBlockSize && std::fread(block.data(), 1, block.size(), in) == block.size();
  }
  FileIdentity id;
  if (good) {
    id = identify(block, static_cast<uint32_t>(size));
    good = id.kind == FileKind::TrackLog && parse_header(block, id.camera, id.kind, h) && h.height > 0 && h.width > 0;
  }
  const int bh = h.height, bw = h.width;
  // A sample is the 76-byte record plus the box as 16-bit pixels, e.g. 876 bytes for a 20 × 20
  // box; n counts only whole samples and serves to size the mosaic.
  const long sample_bytes = kTrackLogRecordSize + 2L * bh * bw;
  const int n = good ? static_cast<int>((size - kHeaderBlockSize) / sample_bytes) : 0;
  if (!good || n < 1) {
    if (in) std::fclose(in);
    show_alert(kNoLogText);
    return false;
  }
  const MosaicLayout layout = mosaic_layout(n, bh, bw);
  ImageState& st = image_state();
  st.image_present = 0;
  ImageBuffer& buffer = image_buffer();
  buffer.current_block = kPrimaryBlock;
  if (block_alloc(kPrimaryBlock, layout.height, layout.width, true) != 0) {
    std::fclose(in);
    return false;
  }
  std::vector<uint16_t> zero(static_cast<size_t>(layout.width), 0);
  // Clearing every row keeps the gaps between tiles and any unused tiles at zero.
  for (int r = 0; r < layout.height; ++r) put_lines(kPrimaryBlock, r, 1, zero.data());
  FILE* out = pc::dos_fopen(report_path, "wb");
  if (!out) {
    std::fclose(in);
    block_free(kPrimaryBlock);
    show_alert("Can't create Track Report file.");
    return false;
  }
  log_message("Converting Track Log file...");
  Report rep{out};
  rep.put("VARN Track Report\n");
  rep.put(format("Camera:\t%s\n", camera_written_name(h.camera)));
  rep.put(format("Exposure:\t%1.2lf seconds\n", h.exposure * 0.01));
  rep.put(format("Focal length:\t%1.2lf inches\n", static_cast<double>(h.focal_length)));
  rep.put(format("Aperture:\t%1.2lf inches^2\n", static_cast<double>(h.aperture)));
  rep.put(format("Date/Time:\t%s at %s\n", h.date, h.time));
  rep.put(format("Pixel size:\t%1.2lf x %1.2lf microns\n", h.x_pixel_size * 1000.0, h.y_pixel_size * 1000.0));
  rep.put(format("%s\n", h.note));
  rep.put("-----\n");
  rep.put("Frame\tTime\tBrt\tCentx\tCenty\tDACx\tDACy\tErrx\tErry\tTimex\tTimey\tRlyx\tRlyy\n");
  double sx = 0, sy = 0, sxx = 0, syy = 0, dxx = 0, dyy = 0, px = 0, py = 0;
  int samples = 0, tile = 0;
  const int tiles = layout.columns * layout.rows;
  std::vector<uint8_t> row_bytes(static_cast<size_t>(bw) * 2);
  std::vector<uint16_t> row(static_cast<size_t>(bw));
  // The loop ends at the first record or box row that cannot be read whole; such a sample adds no
  // report line or statistics, though box rows read before the cut are already placed.
  for (;;) {
    TrackLogBytes rb;
    if (std::fread(rb.data(), 1, rb.size(), in) != rb.size()) break;
    const TrackLogRecord r = decode_track_log_record(rb);
    const int top = (tile / layout.columns) * (bh + 1), left = (tile % layout.columns) * (bw + 1);
    bool whole = true;
    for (int i = 0; i < bh && whole; ++i) {
      if (std::fread(row_bytes.data(), 1, row_bytes.size(), in) != row_bytes.size()) {
        whole = false;
        break;
      }
      for (int j = 0; j < bw; ++j) row[static_cast<size_t>(j)] = static_cast<uint16_t>(row_bytes[2 * j] | row_bytes[2 * j + 1] << 8);
      put_pixels(kPrimaryBlock, top + i, left, bw, row.data());
    }
    if (!whole) break;
    rep.put(format("%1d\t%1.1lf\t%1ld\t%1.2lf\t%1.2lf\t%1d\t%1d\t%1.2lf\t%1.2lf\t%1.3lf\t%1.3lf\t%s\t%s\n", r.sample,
                   r.seconds, static_cast<long>(r.brightness), r.star_x, r.star_y, r.ao_x, r.ao_y, r.err_x, r.err_y,
                   r.move_x, r.move_y, relay_column(r.relay_x), relay_column(r.relay_y)));
    sx += r.err_x;
    sy += r.err_y;
    sxx += r.err_x * r.err_x;
    syy += r.err_y * r.err_y;
    // Chatter sums the squared change in error between successive samples; px and py start at 0,
    // so the first change is the first error itself.
    dxx += (r.err_x - px) * (r.err_x - px);
    dyy += (r.err_y - py) * (r.err_y - py);
    px = r.err_x;
    py = r.err_y;
    ++samples;
    // Boxes beyond the mosaic's tiles are written over its last tile.
    if (tile < tiles - 1) ++tile;
  }
  std::fclose(in);
  rep.put("-----\n");
  if (samples > 1) {
    const double n1 = samples - 1;
    rep.put(format("Ave Error:\t%1.2lf x %1.2lf pixels\n", sx / samples, sy / samples));
    // RMS is the root of the summed squared errors over samples - 1, and chatter divides by 2 ×
    // (samples - 1); both need at least two samples.
    rep.put(format("RMS Error:\t%1.2lf x %1.2lf pixels\n", std::sqrt(sxx / n1), std::sqrt(syy / n1)));
    rep.put(format("RMS Chatter:\t%1.2lf x %1.2lf pixels\n", std::sqrt(dxx / (n1 * 2)), std::sqrt(dyy / (n1 * 2))));
  }
  // A failed report does not stop the mosaic from being installed as the image below.
  const bool written = std::fclose(out) == 0 && rep.ok;
  log_message(format("Image created with %1d x %1d snapshots.", layout.columns, layout.rows));
  // The mosaic is the image in memory.
  h.height = static_cast<int16_t>(layout.height);
  h.width = static_cast<int16_t>(layout.width);
  std::string note = format("%s, %1d x %1d snapshots", h.note, layout.columns, layout.rows);
  set_text(h.note, note.c_str());
  h.file_kind = 0;
  image_header() = h;
  st.image_present = 1;
  st.image_untitled = 1;
  st.image_modified = 0;
  st.image_name.clear();
  image_data_changed();
  log_message(format("Track report created with %0d data points.", samples));
  if (!written) report_file_error("An Error occurred while Saving \"" + report_path + "\".", true);
  return written;
}

void save_track_report() {
  const ImageState& st = image_state();
  if (st.image_present && st.image_modified &&
      question("The data in the image buffer has not", "been saved. Do you want to proceed?", "Proceed", false) !=
          kAnswerYes) {
    return;
  }
  std::string path;
  if (!ask_file_name("Save Track Report", "TRAKRPRT.TXT", 12, "", path)) return;
  convert_track_log(kTrackLogName, path);
}

}  // namespace tarvek
