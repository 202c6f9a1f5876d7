// The steps every print job shares: the message, the channel, the printer
// kind, the spool file of the photo printer, and the report of the result.
#include "output/print_image.h"

#include <algorithm>
#include <cstdio>

#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/native_file.h"
#include "output/print_tone.h"
#include "files/file_error.h"
#include "pc/clock.h"
#include "pc/dosfs.h"
#include "pc/keyboard.h"
#include "process/statistics.h"
#include "ui/boxes.h"
#include "ui/status.h"

namespace tarvek {

namespace {

constexpr size_t kPortBlock = 2048;
constexpr int kPrintMinRange = 16;  // as for the image display

// Splits the information text at each '\n'. Text without a newline gives one line, and a trailing
// newline gives a final empty line: "a\nb" gives {"a","b"}, "a\n" gives {"a",""}.
std::vector<std::string> information_lines() {
  std::vector<std::string> lines;
  std::string text = information_text(shown_image_name(), image_header(), false);
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The finished spool file goes to the port in blocks.
int send_spool_to_port(int lpt) {
  FILE* in = pc::dos_fopen(kFotoFunSpool, "rb");
  if (!in) return kPrintFileOpenError;
  // The size is measured by seeking to the end, then rewinding so that reading starts at the first
  // byte.
  std::fseek(in, 0, SEEK_END);
  long total = std::ftell(in);
  std::fseek(in, 0, SEEK_SET);
  PrintChannel port;
  // A failed open leaves code non-zero, so the loop never runs, but close, progress_close and
  // fclose below still happen.
  int code = port.open_port(lpt, pc::PortHandshake::DataFirst);
  progress_open("Printing FotoFun image...");
  std::vector<uint8_t> block(kPortBlock);
  long done = 0;
  while (code == kPrintOk && done < total) {
    // Takes a full block, or what remains: a 5000-byte spool goes as 2048, 2048 and 904.
    size_t want = static_cast<size_t>(std::min<long>(static_cast<long>(kPortBlock), total - done));
    // A short read stops the job before the partial block is sent.
    if (std::fread(block.data(), 1, want, in) != want) {
      code = kPrintFileReadError;
      break;
    }
    code = port.send_bytes(block.data(), want);
    done += static_cast<long>(want);
    progress_update(done, total);
  }
  // The port is closed on every path. Its code is reported only when nothing failed earlier, so
  // the first failure is the one returned.
  int closed = port.close();
  if (code == kPrintOk) code = closed;
  progress_close();
  std::fclose(in);
  return code;
}

// A type value outside the three enumerators falls out of the switch and is reported as
// unsupported.
int run_job(const PrintJob& job, PrintContext& ctx) {
  switch (job.type) {
    case PrinterType::Pcl: return print_pcl(ctx);
    case PrinterType::PostScript: return print_postscript(ctx);
    case PrinterType::FotoFun: return print_fotofun(ctx);
  }
  return kPrintUnsupportedPrinter;
}

}  // namespace

// Negative widths become an empty row buffer, and the tone table is built once for the whole job.
PrintRows::PrintRows(double gamma, uint8_t mask)
    : table_(tone_table(gamma)), mask_(mask), pixels_(static_cast<size_t>(std::max<int>(image_header().width, 0))) {}

int PrintRows::read(int row, uint8_t* out) {
  // Checking before each row lets Esc end a job within one row.
  if (print_abort_requested()) return kPrintAborted;
  if (!read_image_row(row, pixels_.data())) return kPrintFileReadError;
  // Only colour_kind 2 goes through the palette's grey map; other kinds use the raw pixel values.
  const uint8_t* grey = image_header().colour_kind == 2 ? image_rgb_palette().grey : nullptr;
  row_tones(pixels_.data(), static_cast<int>(pixels_.size()), settings().Contrast_background,
            settings().Contrast_range, mask_, table_, grey, out);
  return kPrintOk;
}

bool print_abort_requested() {
  // Keys are flushed only when Esc is pending, so the Esc is not seen again by whatever screen
  // follows.
  if (!esc_pending()) return false;
  flush_keyboard();
  return true;
}

int print_image(const PrintJob& job) {
  log_message("Printing image...");
  // With automatic contrast the print takes the window the display would choose.
  if (settings().Auto_contrast) auto_contrast(kPrintMinRange);
  pc::Date d = pc::clock().date();
  PrintChannel out;
  // Two-digit fields, with the year taken mod 100: 2004 prints as "04".
  PrintContext ctx{out, job, format("%02d/%02d/%02d", d.month, d.day, d.year % 100), information_lines()};

  // FotoFun output bound for a port is first written to the spool file and copied to the port
  // afterwards. FotoFun to File writes straight to the chosen file.
  const bool spooled = job.type == PrinterType::FotoFun && job.destination != PrintDestination::File;
  // Any destination other than Lpt2 uses port 1; the value matters only on the port paths.
  const int lpt = job.destination == PrintDestination::Lpt2 ? 2 : 1;
  int code;
  if (job.destination == PrintDestination::File) code = out.open_file(job.file);
  else if (spooled) code = out.open_file(kFotoFunSpool);
  else code = out.open_port(lpt);

  // The job runs only on an open channel, while close is always called.
  if (code == kPrintOk) code = run_job(job, ctx);
  int closed = out.close();
  if (code == kPrintOk) code = closed;
  if (spooled) {
    // The spool is sent only after it closed cleanly, and it is removed whether or not it was
    // sent.
    if (code == kPrintOk) code = send_spool_to_port(lpt);
    pc::remove_file(kFotoFunSpool);
  }

  if (code == kPrintOk) {
    log_message("Printing complete.");
  } else if (code == kPrintAborted) {
    log_message("Printing aborted.");
  } else {
    show_alert(format("The following error occurred while printing the image: %s.  Please make sure the printer is "
                 "on and plugged in.",
                 print_error_text(code)));
  }
  return code;
}

}  // namespace tarvek
