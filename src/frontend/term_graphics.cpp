/*
 * Handles pictures on a terminal. It builds the query string sent at start-up and reads the
 * terminal's replies through GraphicsProbe to choose kitty, sixel or character cells. It scales a
 * Picture to the space available, then encodes it either as sixels through libsixel or as a
 * chunked kitty escape carrying a base64 PNG. The probe must see the device-attributes reply
 * before best() offers anything but Cells. The encoders return an empty string on failure.
 */
#include "frontend/term_graphics.h"

#include <sixel/sixel.h>

#include <algorithm>
#include <unordered_map>

#include "frontend/screen_image.h"

namespace frontend {

namespace {
constexpr int kSixelAttribute = 4;    // in the device attributes: the terminal draws sixels
// The kitty query uses this id, and on_event looks for it in the reply.
constexpr int kKittyProbeId = 31;     // the image number of the kitty query
constexpr size_t kKittyChunk = 4096;  // base64 bytes per escape sequence, as the protocol asks
constexpr int kMaxSixelColours = 256;

constexpr char kMetaSendsEscapeSave[] = "\033[?1036s";
constexpr char kMetaSendsEscapeOn[] = "\033[?1036h";
constexpr char kMetaSendsEscapeAsk[] = "\033[?1036$p";
constexpr char kMetaSendsEscapeRestore[] = "\033[?1036r";
// A one-pixel RGB image the terminal only checks, never shows.
constexpr char kKittyQuery[] = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
constexpr char kAskCellSize[] = "\033[16t";
constexpr char kAskSixelLimit[] = "\033[?2;1S";
constexpr char kAskDeviceAttributes[] = "\033[c";

// Standard base64 with '=' padding. Example: "M" gives "TQ==" and "Ma" gives "TWE=".
std::string base64(const std::string& in) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 | static_cast<uint8_t>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 0x3F];
  }
  size_t rest = in.size() - i;
  if (rest > 0) {
    // One or two bytes are left over. They fill the top of a 24-bit group, and the missing output
    // digits become '='.
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | (rest > 1 ? static_cast<uint8_t>(in[i + 1]) << 8 : 0);
    out += kDigits[(v >> 18) & 0x3F];
    out += kDigits[(v >> 12) & 0x3F];
    out += rest > 1 ? kDigits[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

// Uses the weights 3:6:1 without the division, so the range is 0 to 2550; the value is only used
// to compare pixels.
int brightness(uint32_t p) {
  return static_cast<int>((p >> 16) & 0xFF) * 3 + static_cast<int>((p >> 8) & 0xFF) * 6 + static_cast<int>(p & 0xFF);
}

// This is libsixel's output callback. priv is the string sixel_image passed in, and returning size
// reports that every byte was taken.
int append_sixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}
}  // namespace

bool parse_term_graphics(const std::string& name, TermGraphics& out) {
  // On an unknown name, out is left unchanged and false is returned.
  if (name == "auto") out = TermGraphics::Auto;
  else if (name == "sixel") out = TermGraphics::Sixel;
  else if (name == "kitty") out = TermGraphics::Kitty;
  else if (name == "cells") out = TermGraphics::Cells;
  else return false;
  return true;
}

std::string terminal_setup_sequence() {
  // The device-attributes query goes last because its reply sets done_ in the probe. A terminal
  // answers in the order asked, so by then any answers to the earlier queries have arrived.
  // Features whose replies never come stay off.
  return std::string(kMetaSendsEscapeSave) + kMetaSendsEscapeOn + kMetaSendsEscapeAsk + kKittyQuery + kAskCellSize + kAskSixelLimit +
         kAskDeviceAttributes;
}

// Puts back the mode saved by the first sequence of the setup string.
std::string terminal_restore_sequence() { return kMetaSendsEscapeRestore; }

void GraphicsProbe::on_event(const TermEvent& e) {
  switch (e.kind) {
    case TermEvent::Kind::DeviceAttributes:
      // The first number is the terminal's class; the features follow.
      for (size_t i = 1; i < e.params.size(); ++i)
        if (e.params[i] == kSixelAttribute) sixel_ = true;
      done_ = true;
      break;
    case TermEvent::Kind::GraphicsReply:
      // Both the probe's id and an OK status are needed; any other reply leaves kitty off.
      if (e.text.find("i=" + std::to_string(kKittyProbeId)) != std::string::npos && e.text.find(";OK") != std::string::npos)
        kitty_ = true;
      break;
    case TermEvent::Kind::GraphicsLimit:
      // Only a four-number reply with a positive width and height in params 2 and 3 counts; any
      // other reply keeps the earlier limit.
      if (e.params.size() == 4 && e.params[2] > 0 && e.params[3] > 0) {
        sixel_max_w_ = e.params[2];
        sixel_max_h_ = e.params[3];
      }
      break;
    case TermEvent::Kind::CellSize:
      // Params 1 and 2 are the cell height and width in pixels, in that order.
      if (e.params.size() == 3 && e.params[1] > 0 && e.params[2] > 0) {
        cell_h_ = e.params[1];
        cell_w_ = e.params[2];
      }
      break;
    default:
      break;
  }
}

TermGraphics GraphicsProbe::best() const {
  // Without the device-attributes reply, the probe's answers are treated as incomplete.
  if (!done_) return TermGraphics::Cells;
  // The kitty protocol scales the picture to the cells itself.
  if (kitty_) return TermGraphics::Kitty;
  if (sixel_) return TermGraphics::Sixel;
  return TermGraphics::Cells;
}

Picture fit_picture(const Picture& p, int max_w, int max_h) {
  if (p.width <= 0 || p.height <= 0 || max_w <= 0 || max_h <= 0) return p;
  // Example: 640x200 into 1920x1080 gives k = min(3, 5) = 3 and a 1920x600 result; into 320x400 it
  // gives k = 0, so the picture shrinks.
  int k = std::min(max_w / p.width, max_h / p.height);
  Picture out;
  if (k >= 1) {
    out.width = p.width * k;
    out.height = p.height * k;
  } else {
    // Shrink by the tighter of the two ratios.
    if (static_cast<int64_t>(max_w) * p.height <= static_cast<int64_t>(max_h) * p.width) {
      out.width = max_w;
      out.height = std::max(1, static_cast<int>(static_cast<int64_t>(p.height) * max_w / p.width));
    } else {
      out.height = max_h;
      out.width = std::max(1, static_cast<int>(static_cast<int64_t>(p.width) * max_h / p.height));
    }
  }
  // When the scale is 1 and the size is unchanged, the input is returned as it is.
  if (out.width == p.width && out.height == p.height) return p;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    int y0 = y * p.height / out.height;
    // Each output pixel covers at least one source pixel; when enlarging, the block is that single
    // pixel.
    int y1 = std::max(y0 + 1, (y + 1) * p.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      int x0 = x * p.width / out.width;
      int x1 = std::max(x0 + 1, (x + 1) * p.width / out.width);
      uint32_t best = p.pixels[static_cast<size_t>(y0) * p.width + x0];
      int best_level = brightness(best);
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          uint32_t v = p.pixels[static_cast<size_t>(sy) * p.width + sx];
          // When shrinking, the brightest pixel of each block wins, so one-pixel bright lines and
          // text survive the reduction.
          if (int level = brightness(v); level > best_level) {
            best_level = level;
            best = v;
          }
        }
      out.pixels[static_cast<size_t>(y) * out.width + x] = best;
    }
  }
  return out;
}

std::string sixel_image(const Picture& p) {
  size_t n = static_cast<size_t>(p.width) * p.height;
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() < n) return {};
  // A PC screen has at most 256 colours: give each its own register, so the
  // picture is exact up to the registers' percent steps.
  std::unordered_map<uint32_t, int> index;
  std::vector<unsigned char> palette;
  std::vector<unsigned char> indexed(n);
  bool fits = true;
  uint32_t last_rgb = 0xFFFFFFFF;  // neighbours mostly share a colour: skip the lookup
  int last_index = 0;
  for (size_t i = 0; i < n && fits; ++i) {
    uint32_t rgb = p.pixels[i] & 0xFFFFFF;
    if (rgb == last_rgb) {
      indexed[i] = static_cast<unsigned char>(last_index);
      continue;
    }
    auto it = index.find(rgb);
    if (it == index.end()) {
      // With more than 256 colours the indexing is abandoned, and the RGB path below quantises
      // instead.
      if (static_cast<int>(index.size()) == kMaxSixelColours) {
        fits = false;
        break;
      }
      it = index.emplace(rgb, static_cast<int>(index.size())).first;
      palette.push_back(static_cast<unsigned char>(rgb >> 16));
      palette.push_back(static_cast<unsigned char>(rgb >> 8));
      palette.push_back(static_cast<unsigned char>(rgb));
    }
    indexed[i] = static_cast<unsigned char>(it->second);
    last_rgb = rgb;
    last_index = it->second;
  }
  std::string out;
  sixel_output_t* output = nullptr;
  // Every byte libsixel produces is appended to out through append_sixel.
  if (SIXEL_FAILED(sixel_output_new(&output, append_sixel, &out, nullptr))) return {};
  sixel_dither_t* dither = nullptr;
  SIXELSTATUS status;
  if (fits) {
    // The dither gets one register per colour found, but at least two.
    status = sixel_dither_new(&dither, std::max<int>(2, static_cast<int>(index.size())), nullptr);
    if (!SIXEL_FAILED(status)) {
      // Pads the palette to two RGB entries, the second black, to match the two registers.
      if (index.size() < 2) palette.resize(6, 0);  // a one-colour picture still needs two registers
      sixel_dither_set_palette(dither, palette.data());
      sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
      status = sixel_encode(indexed.data(), p.width, p.height, 8, dither, output);
    }
  } else {
    // With too many colours, libsixel picks a 256-colour palette from the whole picture and
    // dithers to it.
    std::vector<unsigned char> rgb(n * 3);
    for (size_t i = 0; i < n; ++i) {
      rgb[i * 3] = static_cast<unsigned char>(p.pixels[i] >> 16);
      rgb[i * 3 + 1] = static_cast<unsigned char>(p.pixels[i] >> 8);
      rgb[i * 3 + 2] = static_cast<unsigned char>(p.pixels[i]);
    }
    status = sixel_dither_new(&dither, kMaxSixelColours, nullptr);
    if (!SIXEL_FAILED(status))
      status = sixel_dither_initialize(dither, rgb.data(), p.width, p.height, SIXEL_PIXELFORMAT_RGB888,
                                       SIXEL_LARGE_AUTO, SIXEL_REP_AUTO, SIXEL_QUALITY_AUTO);
    if (!SIXEL_FAILED(status)) status = sixel_encode(rgb.data(), p.width, p.height, 8, dither, output);
  }
  // Once the output exists, both objects are released on every path.
  if (dither) sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return {};
  return out;
}

std::string kitty_image(const Picture& p, int cols, int rows, int id) {
  std::string png;
  // Uses the quick encoder, which gives a palette PNG at the fastest compression.
  if (!encode_png_quick(p.width, p.height, p.pixels, png)) return {};
  std::string data = base64(png);
  std::string out;
  // Example: 10000 base64 bytes go out as chunks of 4096, 4096 and 1808 in three escapes marked
  // m=1, m=1 and m=0.
  for (size_t at = 0; at < data.size(); at += kKittyChunk) {
    bool more = at + kKittyChunk < data.size();
    out += "\033_G";
    // Only the first chunk carries the keys. They ask to transmit and show (a=T) a PNG (f=100)
    // sent directly (t=d), with replies suppressed (q=2) and the cursor left in place (C=1), along
    // with the id and the size in cells.
    if (at == 0)
      out += "a=T,f=100,t=d,q=2,C=1,i=" + std::to_string(id) + ",c=" + std::to_string(cols) +
             ",r=" + std::to_string(rows) + ",";
    out += more ? "m=1;" : "m=0;";
    // append with a count stops at the end of data, so the last chunk is whatever remains.
    out.append(data, at, kKittyChunk);
    out += "\033\\";
  }
  return out;
}

// Deletes the image with this id, with replies suppressed.
std::string kitty_delete(int id) { return "\033_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\033\\"; }

}  // namespace frontend
