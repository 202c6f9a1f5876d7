// FotoFun dye-sublimation printer: the printer's own set-up file, the
// darkness, three colour passes of 912-byte lines (832 dot bytes and an
// 80-byte summary) shaped by a heat model of the print head, and an optional
// protective overlay pass.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/image_header.h"
#include "core/program.h"
#include "core/settings.h"
#include "display/display.h"
#include "files/native_file.h"
#include "output/print_image.h"
#include "output/print_tone.h"
#include "pc/dosfs.h"
#include "ui/boxes.h"

namespace tarvek {

namespace {

// Head dots plus the 80-byte summary make the 912-byte line; each pass covers a page of 1218
// lines.
constexpr int kHeadDots = 832;
constexpr int kTrailer = 80;
constexpr int kLineBytes = kHeadDots + kTrailer;  // 912
constexpr int kPageLines = 1218;
// Image columns past 765 are cut. An image at most 382 wide is doubled in both directions, and
// doubled it still fits within 764 of the 832 head dots.
constexpr int kMaxColumns = 765;
constexpr int kDoubleWidth = 382;   // at most this wide prints at double size
// Printed image lines are capped at 1170; when the doubled height is at most 585 lines, two copies
// go on the page.
constexpr int kMaxImageLines = 1170;
constexpr int kTwoCopiesLines = 585;
constexpr int kProgressLines = 3 * kPageLines;
constexpr int kColdHead = 88;       // heat value of a column that has rested
// Dot bytes from build never exceed 80, which is also how far the summary counts.
constexpr int kMaxDotByte = 80;
// One blank-lines command covers up to 256 lines, with 256 written as count byte 0xFF.
constexpr int kBlankGroup = 256;
constexpr int kOverlayRampLines = 20;
constexpr int kOverlayStart = 60;
// An aborted job sends 4 blocks of 250 zero bytes before the end-of-page byte.
constexpr int kAbortZeroBlocks = 4, kAbortZeroBytes = 250;
constexpr uint8_t kEndOfPage = 0x87, kPassStart = 0x86, kDataLine = 0xA1, kBlankLines = 0xA0;
// Weights of the 15-column heat spread, centred on the column itself; they add up to
// kHeatWeightSum.
constexpr int kHeatWeights[15] = {8, 9, 10, 11, 11, 12, 12, 12, 12, 12, 11, 11, 10, 9, 8};
constexpr int kHeatWeightSum = 158;
// The palette component 0..63 of an RGB image's pass, as a window.
constexpr int32_t kComponentRange = 64;

struct Geometry {
  int columns = 0, n = 1, rows = 0, copies = 1, margin = 0;
};

// For example, 200 by 250 gives n 2, rows 250, 500 doubled lines, two copies and margin (1218 -
// 1000) / 4 = 54 lines above and below each copy. 800 by 1000 gives 765 columns, n 1, one copy and
// margin 109.
Geometry geometry(int width, int height) {
  Geometry g;
  g.columns = std::min(width, kMaxColumns);
  g.n = width <= kDoubleWidth ? 2 : 1;
  g.rows = std::min(height, kMaxImageLines / g.n);
  g.copies = g.n * g.rows <= kTwoCopiesLines ? 2 : 1;
  g.margin = (kPageLines - g.n * g.rows * g.copies) / (2 * g.copies);
  return g;
}

// One line of 912 bytes from dot grey values, moving the head's heat.
class LineBuilder {
 public:
  explicit LineBuilder(const std::array<uint8_t, 256>& pass_table) : table_(pass_table) { reset_heat(); }
  void reset_heat() { heat_.fill(kColdHead); }

  const std::array<uint8_t, kLineBytes>& build(const uint8_t* grey, int dots) {
    line_.fill(0);
    // Dots are centred on the head, so 765 dots start at column 33.
    const int first = (kHeadDots - dots) / 2;
    for (int i = 0; i < dots; ++i) {
      const int col = first + i;
      // The table is indexed by inverted grey, so white 255 meets entry 0, which is 0, and fires
      // no dot.
      const int d = table_[255 - grey[i]];
      int& q = heat_[col];
      if (d > 0) {
        if (q > 0) --q;
        // A column's heat adds boost to its dot: d 100 at heat 87 adds 8600 >> 8 = 33, and 133 >>
        // 2 gives 33, while at heat 0 the same d gives 25. Each firing lowers heat by 1, and each
        // rest raises it by 2, up to 88.
        int v = (((d + ((d * (q * q / kColdHead)) >> 8)) & 255) >> 2) & 127;
        line_[col] = static_cast<uint8_t>(std::min(kMaxDotByte, v));
      } else if (q < kColdHead) {
        q += 2;
      }
    }
    finish_line();
    smooth_heat();
    return line_;
  }
  // Every dot byte the same (the overlay's ramp).
  const std::array<uint8_t, kLineBytes>& flat(uint8_t value) {
    // Only the dot bytes are filled; finish_line then rewrites the summary.
    std::fill(line_.begin(), line_.begin() + kHeadDots, value);
    finish_line();
    return line_;
  }
  const std::array<uint8_t, kLineBytes>& last() const { return line_; }

 private:
  // The summary: for i = 0..79, how many dot bytes exceed i, divided by 4.
  void finish_line() {
    std::array<int, 256> count{};
    for (int c = 0; c < kHeadDots; ++c) ++count[line_[c]];
    // above starts as the count of nonzero bytes and loses count[i+1] each step, becoming the
    // count above i+1; 400 nonzero bytes give a first summary byte of 100.
    int above = kHeadDots - count[0];
    for (int i = 0; i < kTrailer; ++i) {
      line_[kHeadDots + i] = static_cast<uint8_t>(above / 4);
      above -= count[i + 1];
    }
  }
  void smooth_heat() {
    // Each column's new heat is a weighted mean of its 15 neighbours, with columns off the head
    // taken as 88, so a head that is all 88 stays at 88.
    std::array<int, kHeadDots> next{};
    for (int c = 0; c < kHeadDots; ++c) {
      int sum = 0;
      for (int j = 0; j < 15; ++j) {
        int at = c + j - 7;
        sum += kHeatWeights[j] * (at < 0 || at >= kHeadDots ? kColdHead : heat_[at]);
      }
      next[c] = sum / kHeatWeightSum;
    }
    heat_ = next;
  }
  const std::array<uint8_t, 256>& table_;
  std::array<int, kHeadDots> heat_{};
  std::array<uint8_t, kLineBytes> line_{};
};

class FotoFunJob {
 public:
  explicit FotoFunJob(PrintContext& ctx) : ctx_(ctx), out_(ctx.out) {}

  // Order on the wire: driver file, a 5-byte setup with darkness scaled to 80% (150 becomes 120),
  // passes 3, 2 and 1, the overlay if asked for, then the end-of-page byte.
  int run() {
    const ImageHeader& h = image_header();
    // An empty image is refused before anything is sent.
    if (h.width <= 0 || h.height <= 0) return kPrintUnsupportedPrinter;
    int code = send_driver_file();
    if (code != kPrintOk) return code;
    const uint8_t setup[5] = {0x1B, 0x00, 0xFF, 0x34, static_cast<uint8_t>(ctx_.job.darkness * 80 / 100)};
    code = out_.send_bytes(setup, sizeof setup);
    progress_open("Spooling FotoFun image...");
    for (int pass = 3; pass >= 1 && code == kPrintOk; --pass) code = colour_pass(pass);
    if (code == kPrintOk && ctx_.job.overlay) code = overlay_pass();
    progress_close();
    // An abort still ends the page after zero padding and reports kPrintAborted; any other failure
    // returns at once without the end byte.
    if (code == kPrintAborted) {
      const std::vector<uint8_t> zeros(kAbortZeroBytes, 0);
      for (int i = 0; i < kAbortZeroBlocks; ++i) out_.send_bytes(zeros.data(), zeros.size());
    } else if (code != kPrintOk) {
      return code;
    }
    int end = out_.send_bytes(&kEndOfPage, 1);
    // The first failure wins over the end byte's own result.
    return code != kPrintOk ? code : end;
  }

 private:
  int send_driver_file() {
    // The file is copied through in 912-byte blocks. A missing file gives kPrintMissingDriverFile;
    // a read error gives kPrintFileReadError after whatever was already sent.
    FILE* f = pc::dos_fopen(kFotoFunDriverFile, "rb");
    if (!f) return kPrintMissingDriverFile;
    uint8_t block[kLineBytes];
    int code = kPrintOk;
    size_t got;
    while (code == kPrintOk && (got = std::fread(block, 1, sizeof block, f)) > 0) code = out_.send_bytes(block, got);
    if (code == kPrintOk && std::ferror(f)) code = kPrintFileReadError;
    std::fclose(f);
    return code;
  }

  // 600 lines go out as 256, 256 and 88, and a count of 0 sends nothing. Abort is checked before
  // each command.
  int blank_lines(int count) {
    int code = kPrintOk;
    while (count > 0 && code == kPrintOk) {
      if (print_abort_requested()) return kPrintAborted;
      if (count >= kBlankGroup) {
        const uint8_t group[3] = {kBlankLines, 0xFF, 0x00};
        code = out_.send_bytes(group, 3);
        count -= kBlankGroup;
      } else {
        const uint8_t rest[3] = {kBlankLines, static_cast<uint8_t>(count), 0x00};
        code = out_.send_bytes(rest, 3);
        count = 0;
      }
    }
    return code;
  }

  int data_line(const std::array<uint8_t, kLineBytes>& line) {
    // The second byte 0 introduces a single line of 912 bytes.
    const uint8_t intro[2] = {kDataLine, 0x00};
    int code = out_.send_bytes(intro, 2);
    if (code == kPrintOk) code = out_.send_bytes(line.data(), line.size());
    return code;
  }

  // The grey values of one image row for pass p.
  void row_greys(int pass, const uint16_t* pixels, int columns, uint8_t* out) {
    static const ToneTable kIdentity = tone_table(1.0);
    const ImageHeader& h = image_header();
    const uint8_t mask = ctx_.job.negative ? 255 : 0;
    // Palette images take this pass's component of each pixel's low-byte entry (pass 3 reads index
    // 2), windowed over 0..64; other images go through the contrast settings. Negative inverts by
    // XOR with 255.
    if (h.colour_kind == 2) {
      const RgbPalette& pal = image_rgb_palette();
      for (int c = 0; c < columns; ++c)
        out[c] = kIdentity[window_grey(pal.rgb[pixels[c] & 0xFF][pass - 1], 0, kComponentRange) ^ mask];
    } else {
      row_tones(pixels, columns, settings().Contrast_background, settings().Contrast_range, mask, kIdentity, nullptr,
                out);
    }
  }

  int colour_pass(int pass) {
    const ImageHeader& h = image_header();
    const Geometry g = geometry(h.width, h.height);
    const auto table = fotofun_pass_table(pass);
    LineBuilder builder(table);
    // Passes 3, 2 and 1 are tagged '0', '1' and '2'.
    const uint8_t start[2] = {kPassStart, static_cast<uint8_t>('0' + (3 - pass))};
    int code = out_.send_bytes(start, 2);
    std::vector<uint16_t> pixels(static_cast<size_t>(h.width));
    const int dots = g.n * g.columns;
    std::vector<uint8_t> greys(static_cast<size_t>(g.columns)), current(static_cast<size_t>(dots)),
        previous(static_cast<size_t>(dots)), line(static_cast<size_t>(dots));
    for (int copy = 0; copy < g.copies && code == kPrintOk; ++copy) {
      // Heat restarts cold for each copy, so both copies print alike.
      builder.reset_heat();
      code = blank_lines(g.margin);
      step(g.margin);
      for (int row = 0; row < g.rows && code == kPrintOk; ++row) {
        if (print_abort_requested()) return kPrintAborted;
        if (!read_image_row(row, pixels.data())) return kPrintFileReadError;
        row_greys(pass, pixels.data(), g.columns, greys.data());
        magnify_row(greys.data(), g.columns, g.n, current.data());
        // The first row blends with itself, having no row above it.
        if (row == 0) previous = current;
        for (int k = 0; k < g.n && code == kPrintOk; ++k) {
          // Each image row becomes n head lines, each blending the previous and current rows by
          // step k.
          blend_rows(previous.data(), current.data(), dots, k, g.n, line.data());
          code = data_line(builder.build(line.data(), dots));
          step(1);
        }
        previous.swap(current);
      }
      if (code == kPrintOk) code = blank_lines(g.margin);
      step(g.margin);
    }
    // Fills the pass to 1218 lines; the 200 by 250 example leaves 1218 - 2 x (500 + 108) = 2.
    const int rest = kPageLines - g.copies * (g.n * g.rows + 2 * g.margin);
    if (code == kPrintOk) code = blank_lines(rest);
    step(rest);
    return code;
  }

  int overlay_pass() {
    LineBuilder builder(fotofun_pass_table(1));
    const uint8_t start[2] = {kPassStart, 0x34};
    int code = out_.send_bytes(start, 2);
    for (int i = 0; i < kOverlayRampLines && code == kPrintOk; ++i)
      code = data_line(builder.flat(static_cast<uint8_t>(kOverlayStart - i)));
    // The remaining 1198 lines repeat the last ramp line in groups of up to 256, with group - 1 in
    // the second byte, just as data_line's 0x00 sends one line.
    for (int left = kPageLines - kOverlayRampLines; left > 0 && code == kPrintOk;) {
      if (print_abort_requested()) return kPrintAborted;
      const int group = std::min(left, kBlankGroup);
      const uint8_t intro[2] = {kDataLine, static_cast<uint8_t>(group - 1)};
      code = out_.send_bytes(intro, 2);
      if (code == kPrintOk) code = out_.send_bytes(builder.last().data(), kLineBytes);
      left -= group;
    }
    return code;
  }

  // Progress counts lines over the three colour passes and stops at 3654; overlay lines are not
  // counted.
  void step(int lines) {
    lines_done_ += lines;
    progress_update(std::min(lines_done_, kProgressLines), kProgressLines);
  }

  PrintContext& ctx_;
  PrintChannel& out_;
  int lines_done_ = 0;
};

}  // namespace

// s is 96 for pass 1 and 120 otherwise. Each entry is x cubed times (128 - s) times 255, plus i
// times s, all over 128, rounded down after adding 0.5. For i 128 this gives 104 on pass 1 and 122
// on pass 2. The ends stay 0 and 255.
std::array<uint8_t, 256> fotofun_pass_table(int pass) {
  std::array<uint8_t, 256> p{};
  const double s = pass == 1 ? 96 : 120;
  p[0] = 0;
  p[255] = 255;
  for (int i = 1; i <= 254; ++i) {
    double x = i / 255.0;
    double v = (x * x * x * (128 - s) * 255 + i * s) / 128 + 0.5;
    p[i] = static_cast<uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
  }
  return p;
}

// Each call runs a fresh job, so progress counting starts at zero.
int print_fotofun(PrintContext& ctx) { return FotoFunJob(ctx).run(); }

}  // namespace tarvek
