// PostScript: the information text and footer in Courier, then the image as
// an 8-bit grey picture of hexadecimal rows, fitted to a 500 x 434 point box.

#include "core/image_header.h"
#include "core/program.h"
#include "output/print_image.h"
#include "ui/boxes.h"

namespace tarvek {

namespace {

constexpr double kPostScriptGamma = 1.0;
constexpr uint8_t kInkMask = 255;
constexpr double kWideAspect = 1.15;
constexpr int kWideWidth = 500;  // points
constexpr int kTallHeight = 434;
constexpr int kPageWidth = 612;  // US letter
constexpr int kImageTop = 756;

// A line of text as a PostScript string: the text screen's rule becomes "-";
// brackets and backslashes are escaped, other bytes outside ASCII written in
// octal, so that no note can end the string early or break the page.
std::string postscript_string(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c == 0xC4) o += '-';
    else if (c == '(' || c == ')' || c == '\\') (o += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) o += format("\\%03o", c);
    else o += static_cast<char>(c);
  }
  return o;
}

}  // namespace

int print_postscript(PrintContext& ctx) {
  PrintChannel& out = ctx.out;
  const ImageHeader& h = image_header();
  const int width = h.width, height = h.height;
  if (width <= 0 || height <= 0) return kPrintUnsupportedPrinter;
  double x_size = h.x_pixel_size > 0 ? h.x_pixel_size : 1, y_size = h.y_pixel_size > 0 ? h.y_pixel_size : 1;
  const double aspect = width * x_size / (height * y_size);
  int w, ht;
  if (aspect > kWideAspect) {
    w = kWideWidth;
    ht = static_cast<int>(kWideWidth / aspect);
  } else {
    ht = kTallHeight;
    w = static_cast<int>(kTallHeight * aspect);
  }

  std::string head = "%!PS-Adobe 2.0\r/Courier findfont\r12 scalefont\rsetfont\r0 0 translate\r1 1 scale\r";
  head += format("/vpos 740 %d sub def\r", ht);
  head += "/hpos 100 def\r/newline {/vpos vpos 12 sub def\r hpos vpos moveto} def\r";
  for (const std::string& l : ctx.information) head += "newline\r (" + postscript_string(l) + ") show \r";
  head += "/hpos 20 def /vpos 20 def hpos vpos moveto\r";
  head += format("(TARVEK Ver. %s) show\r", kPrintVersion);
  head += "/hpos 260 def hpos vpos moveto\r";
  head += "(" + postscript_string(ctx.date) + ") show\r";
  head += format("/picstr %d string def\r", width);
  head += format("%d %d translate\r", (kPageWidth - w) / 2, kImageTop - ht);
  head += format("%d %d scale\r", w, ht);
  head += format("%d %d 8\r", width, height);
  head += format("[%d 0 0 -%d 0 %d]\r", width, height, height);
  head += "{currentfile picstr readhexstring pop}\rimage\r";
  int code = out.send_text(head);

  PrintRows rows(kPostScriptGamma, ctx.job.negative ? 0 : kInkMask);
  std::vector<uint8_t> ink(static_cast<size_t>(width));
  std::string hex;
  static constexpr char kDigits[] = "0123456789ABCDEF";

  progress_open(format("%s Postscript...", out.to_port() ? "Printing" : "Imaging for"));
  for (int row = 0; row < height && code == kPrintOk; ++row) {
    if ((code = rows.read(row, ink.data())) != kPrintOk) break;
    hex.clear();
    for (uint8_t v : ink) {
      const uint8_t level = static_cast<uint8_t>(255 - v);  // the grey level, 0 black
      hex += kDigits[level >> 4];
      hex += kDigits[level & 15];
    }
    hex += '\r';
    code = out.send_text(hex);
    progress_update(row + 1, height);
  }
  progress_close();
  if (code != kPrintOk) return code;
  return out.send_text("showpage\r\x04");
}

}  // namespace tarvek
