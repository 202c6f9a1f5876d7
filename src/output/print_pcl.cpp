// HP-PCL: the image at 300 dots per inch, magnified up to three times with
// interpolation, dithered to one bit by error diffusion, sent as raster rows;
// then the information text and the footer in the printer's own font.
#include <algorithm>

#include "core/image_header.h"
#include "core/program.h"
#include "output/print_image.h"
#include "output/print_tone.h"
#include "ui/boxes.h"

namespace tarvek {

namespace {

constexpr int kPageDots = 2400;   // 8 inches at 300 dpi
constexpr int kPageLines = 1800;  // 6 inches of raster
constexpr int kMaxMagnification = 3;
constexpr double kPclGamma = 2.0;
constexpr uint8_t kInkMask = 255;  // the value is an ink amount, 255 black

// Bounds the diffused value to -128..384, so long runs of black or white cannot pile up error
// without limit.
int clamp_error(int v) { return std::clamp(v, -128, 384); }

}  // namespace

// Threshold error diffusion. Each dot adds the carry from the line above, and a value of 128 or
// more prints black and has 255 taken off. The rest goes 7/16 right, 5/16 below, 3/16 below-left,
// and the remainder below-right, so integer rounding loses nothing. For e = 100 the shares are 43,
// 31, 18 and 8.
void dither_line(const uint8_t* ink, int count, std::vector<int>& carry, std::vector<uint8_t>& bits) {
  // One bit per dot, rounded up: 10 dots take 2 bytes, and the unused low bits stay 0 (white).
  bits.assign(static_cast<size_t>(count + 7) / 8, 0);
  std::vector<int> value(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) value[i] = clamp_error(ink[i] + carry[i]);
  // The incoming carry has already been folded into value, so it is cleared before being refilled
  // for the next line.
  std::fill(carry.begin(), carry.end(), 0);
  for (int i = 0; i < count; ++i) {
    int e = value[i];
    if (e >= 128) {
      bits[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
      e -= 255;
    }
    const int right = e * 7 / 16, below = e * 5 / 16, below_left = e * 3 / 16;
    if (i + 1 < count) value[i + 1] = clamp_error(value[i + 1] + right);
    carry[i] += below;
    if (i > 0) carry[i - 1] += below_left;
    // For the last dot this lands in carry[count], the extra slot, which the next line never
    // reads.
    carry[i + 1] += e - right - below - below_left;
  }
}

int print_pcl(PrintContext& ctx) {
  PrintChannel& out = ctx.out;
  const ImageHeader& h = image_header();
  const int width = h.width, height = h.height;
  if (width <= 0 || height <= 0) return kPrintUnsupportedPrinter;
  // Uses the largest whole magnification up to 3 that fits 2400 dots across, lowered until height
  // * n fits 1800 lines, and at least 1. Examples: 640x480 gives 3, 1024x768 gives 2, and 512x1000
  // gives 1800 / 1000 = 1.
  int n = std::min(kPageDots / width, kMaxMagnification);
  if (height * n > kPageLines) n = kPageLines / height;
  if (n < 1) n = 1;
  // An image wider than the page is cut at its edge.
  const int dots = std::min(width * n, kPageDots);

  int code = out.send_text("\033E\033*t300R");
  // Centers the raster: 640 * 3 = 1920 dots start at (2400 - 1920) / 2 = 240, or at 0 when wider
  // than the page.
  if (code == kPrintOk) code = out.send_text(format("\033*p%dX\033*r1A", std::max(0, (kPageDots - width * n) / 2)));

  // Mask 255 flips the window grey into an ink amount, so a bright pixel gets little ink; with
  // negative the mask is 0 and bright prints dark.
  PrintRows rows(kPclGamma, ctx.job.negative ? 0 : kInkMask);
  std::vector<uint8_t> tones(static_cast<size_t>(width)), previous(static_cast<size_t>(width) * n),
      current(static_cast<size_t>(width) * n), line(static_cast<size_t>(width) * n), bits;
  std::vector<int> carry(static_cast<size_t>(dots) + 1, 0);

  progress_open(format("%s HP-PCL...", ctx.out.to_port() ? "Printing to" : "Imaging for"));
  for (int row = 0; row < height && code == kPrintOk; ++row) {
    if ((code = rows.read(row, tones.data())) != kPrintOk) break;
    magnify_row(tones.data(), width, n, current.data());
    // The first row has no predecessor, so it blends with itself.
    if (row == 0) previous = current;
    for (int k = 0; k < n && code == kPrintOk; ++k) {
      // Line k is previous + k * (current - previous) / n: with n = 3 the lines sit at 0, 1/3 and
      // 2/3 of the way.
      blend_rows(previous.data(), current.data(), dots, k, n, line.data());
      dither_line(line.data(), dots, carry, bits);
      code = out.send_text(format("\033*b%dW", static_cast<int>(bits.size())));
      if (code == kPrintOk) code = out.send_bytes(bits.data(), bits.size());
    }
    previous.swap(current);
    progress_update(row + 1, height);
  }
  progress_close();
  // After an error or abort the raster is not ended and no page is ejected.
  if (code != kPrintOk) return code;

  code = out.send_text("\033*rB\033*p0X");
  if (code == kPrintOk) code = out.send_text("\033(10U\033&a12L\n\n");
  for (const std::string& l : ctx.information)
    if (code == kPrintOk) code = out.send_text(l + "\n\r");
  if (code == kPrintOk) code = out.send_text("\033&a0L");
  // Footer on row 59: the version at column 0, the date at column 36.
  if (code == kPrintOk) code = out.send_text("\033&a0C\033&a59R");
  if (code == kPrintOk) code = out.send_text(format("TARVEK Ver. %s", kPrintVersion));
  if (code == kPrintOk) code = out.send_text("\033&a36C\033&a59R");
  if (code == kPrintOk) code = out.send_text(ctx.date);
  if (code == kPrintOk) code = out.send_text("\x0C");
  return code;
}

}  // namespace tarvek
