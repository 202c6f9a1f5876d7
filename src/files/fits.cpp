// FITS export: a primary header of 80-character cards and the pixels as
// 16-bit integers offset by 32768 or as display-scaled bytes, in 2880-byte records.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/image_buffer.h"
#include "core/program.h"
#include "files/export_options.h"
#include "files/exports.h"
#include "files/file_hooks.h"
#include "files/header_block.h"
#include "files/native_file.h"

namespace tarvek {

namespace {

constexpr size_t kCard = 80;
constexpr size_t kRecord = 2880;
// 36 cards fill one 2880-byte record, and the header is padded with blank cards to a whole number
// of records.
constexpr size_t kCardsPerRecord = kRecord / kCard;
constexpr const char* kProgramVersion = "3.97";

// Formats one card and pads or cuts it to exactly 80 characters, so every card keeps the records
// aligned.
std::string card(const char* fmt, auto... args) {
  std::string c = format(fmt, args...);
  c.resize(kCard, ' ');
  return c;
}

// FITS header text is printable ASCII; a quote inside a string is doubled.
std::string fits_text(const std::string& s, bool in_quotes) {
  std::string out;
  for (char ch : s) {
    unsigned char u = static_cast<unsigned char>(ch);
    char c = u >= 32 && u <= 126 ? ch : ' ';
    out += c;
    if (in_quotes && c == '\'') out += '\'';
  }
  return out;
}

// A quoted string value: padded to 8 inside the quotes, and the comment at
// column 31 unless the text is too long for that.
std::string string_card(const char* keyword_and_quote, const std::string& value, const char* comment) {
  std::string text = fits_text(value, true);
  int length = static_cast<int>(text.size());
  std::string c = keyword_and_quote;
  char buf[200];
  // Short values are padded to 8 inside the quotes and counted as 8. The comment then follows 18 -
  // length spaces. With the 11-character keyword part, "M31" fills 20 columns and 10 spaces put
  // the comment at column 31; a 12-character value does the same (24 + 6). From 18 characters on,
  // the comment follows at once.
  if (length > 7) {
    std::snprintf(buf, sizeof buf, "%s'", text.c_str());
  } else {
    std::snprintf(buf, sizeof buf, "%-8s'", text.c_str());
    length = 8;
  }
  c += buf;
  if (length < 18) std::snprintf(buf, sizeof buf, "%*s%-50s", 18 - length, " ", comment);
  else std::snprintf(buf, sizeof buf, "%-*s", 68 - length, comment);
  c += buf;
  c.resize(kCard, ' ');
  return c;
}

std::string upper(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

// Builds the whole primary header for 8- or 16-bit data. It also rewrites the object and observer
// in the export options and the telescope in the settings in capitals, so they stay capitalised
// after the export.
std::string fits_header_cards(int bits) {
  const ImageHeader& h = image_header();
  ExportOptions& o = export_options();
  o.object = upper(o.object);
  o.observer = upper(o.observer);
  settings().Telescope = upper(settings().Telescope);
  std::string t;
  t += card("SIMPLE  =%21s%-50s", "T", " /");
  t += card("BITPIX  =%21s%-50s", bits == 8 ? "8" : "16", " /");
  t += card("NAXIS   =%21s%-50s", "2", " /");
  t += card("NAXIS1  =%21d%-50s", static_cast<int>(h.width), " /");
  t += card("NAXIS2  =%21d%-50s", static_cast<int>(h.height), " /");
  t += string_card("OBJECT  = '", o.object, " /");
  t += card("DATE    = '%s'%8s%-50s", fits_text(o.fits_date, true).c_str(), " ", " /");
  t += card("DATE-OBS= '%-10s'%8s%-50s", fits_text(h.iso_date, true).c_str(), " ",
            " / UT DATE OF START (ASSUMES PC CLOCK=UT)");
  t += card("TIME-OBS= '%-8s'%10s%-50s", fits_text(h.time, true).c_str(), " ",
            " / UT TIME OF START (ASSUMES PC CLOCK=UT)");
  // The padding makes the card 80 long. The fixed text, the version and the closing quote take 31
  // + version length characters, and 49 - length more complete it.
  t += card("ORIGIN  = 'DOS TARVEK Version %s'%-*s", kProgramVersion, static_cast<int>(49 - std::strlen(kProgramVersion)),
            " /");
  const char* instrument = camera_written_name(h.camera);
  // Same sum: 16 characters, the name, the quote, 13 - name length spaces and 50 comment columns
  // make 80.
  t += card("INSTRUME= 'VARN %s'%-*s%-50s", instrument, static_cast<int>(13 - std::strlen(instrument)), " ", " /");
  t += string_card("TELESCOP= '", settings().Telescope, " /");
  t += string_card("OBSERVER= '", o.observer, " /");
  // BZERO 32768 with BSCALE 1 tells a reader to add 32768 to each stored signed value, undoing the
  // offset applied in write_fits. Unsigned 8-bit data needs neither card.
  if (bits != 8) {
    t += card("BZERO   =%21s%-50s", "3.2768000000E+04", " /");
    t += card("BSCALE  =%21s%-50s", "1.0000000000E+00", " /");
  }
  // Exposure values are kept in hundredths of a second: 250 is written as 2.5 seconds. The
  // snapshot and track times are handled the same way.
  t += card("EXPTIME = %20.10lE%-50s", h.exposure * 0.01, " / EXPOSURE IN SECONDS");
  t += card("SNAPSHOT= %20d%-50s", static_cast<int>(h.number_exposures), " / NUMBER OF SNAPSHOTS");
  t += card("EACHSNAP= %20.10lE%-50s", h.each_exposure * 0.01, " / SNAPSHOT IN SECONDS");
  t += card("PIXWIDTH= %20.10lE%-50s", h.x_pixel_size, " / PIXEL WIDTH IN MM");
  t += card("PIXHEIGH= %20.10lE%-50s", h.y_pixel_size, " / PIXEL HEIGHT IN MM");
  t += card("RESMODE = %20d%-50s", static_cast<int>(h.readout_mode), " / RESOLUTION MODE");
  char state[16];
  // The state is written as up to 8 hex digits of its 32-bit value.
  std::snprintf(state, sizeof state, "%lX", static_cast<unsigned long>(static_cast<uint32_t>(h.exposure_state)));
  t += card("EXPSTATE= '%-8s'%10s%-50s", state, " ", " / EXPOSURE STATE (HEX)");
  t += card("CCD-TEMP= %20.10lE%-50s", h.temperature, " / TEMPERATURE IN DEGREES C");
  t += card("RESPONSE= %20.10lE%-50s", static_cast<double>(h.response_factor), " / CCD RESPONSE FACTOR");
  t += card("GAIN    = %20.10lE%-50s", h.e_gain, " / ELECTRONS PER ADU");
  t += card("FOCALLEN= %20.10lE%-50s", static_cast<double>(h.focal_length), " / FOCAL LENGTH IN INCHES");
  t += card("APERTURE= %20.10lE%-50s", static_cast<double>(h.aperture), " / APERTURE AREA IN SQ-INCHES");
  t += string_card("FILTER  = '", h.filter, " / OPTICAL FILTER NAME");
  t += card("BACKGRND= %20ld%-50s", static_cast<long>(h.background), " / BACKGROUND FOR DISPLAY");
  t += card("RANGE   = %20ld%-50s", static_cast<long>(h.range), " / RANGE FOR DISPLAY");
  t += string_card("HISTORY = '", h.history, " / IMAGE MODIFICATIONS");
  t += card("PEDESTAL= %20ld%-50s", static_cast<long>(h.pedestal), " / PEDESTAL OFFSET");
  t += card("TRAKTIME= %20.10lE%-50s", h.track_time * 0.01, " / TRACK PERIOD IN SECONDS");
  t += card("DATAMAX = %20u%-50s", static_cast<unsigned>(h.sat_level), " / SATURATION LEVEL");
  t += card("COMMENT %-72s", fits_text(o.comment, false).substr(0, 72).c_str());
  t += card("COMMENT %-72s", "File created by the TARVEK software from VARN");
  t += card("COMMENT %-72s", "VARN Internal FITS Version 06-17-99 DOS");
  t += card("%-80s", "END");
  while ((t.size() / kCard) % kCardsPerRecord) t += std::string(kCard, ' ');
  return t;
}

// Writes the header, then the rows. Returns true when anything failed and false on success, the
// sense save_image expects from its writers.
bool write_fits(OutputFile& out, bool announce) {
  const ImageHeader& h = image_header();
  const int bits = fits_bits();
  std::string cards = fits_header_cards(bits);
  for (size_t i = 0; i < cards.size(); i += kCard)
    if (!out.write(cards.data() + i, kCard)) return true;
  const ExportOptions& o = export_options();
  const size_t width = static_cast<size_t>(h.width);
  std::vector<uint16_t> row(width);
  std::vector<uint8_t> bytes(width * 2);
  size_t written = 0;
  FileProgress progress(announce, "Saving FITS file...", h.height);
  for (int r = 0; r < h.height; ++r) {
    // Rows come out of image memory as 16-bit values whatever the output depth.
    if (!read_image_row(r, row.data())) return true;
    size_t n = 0;
    for (uint16_t p : row) {
      if (bits == 8) {
        // 8-bit output maps each pixel through the export window (back, range) to a display byte.
        bytes[n++] = scale_to_byte(p, o.back, o.range);
      } else {
        uint16_t v = static_cast<uint16_t>(p ^ 0x8000);  // p - 32768 as two's complement
        // The high byte goes first. p = 0 gives 0x8000 (-32768) and p = 32768 gives 0, and the
        // BZERO card restores p.
        bytes[n++] = static_cast<uint8_t>(v >> 8);
        bytes[n++] = static_cast<uint8_t>(v);
      }
    }
    if (!out.write(bytes.data(), n)) return true;
    written += n;
    progress.step(r + 1);
  }
  // Only data bytes are counted, as the header is already whole records. A 100 x 100 16-bit image
  // has 20000 bytes, 2720 past the sixth record, so 160 zero bytes complete the seventh. An exact
  // multiple gives 0.
  size_t pad = (kRecord - written % kRecord) % kRecord;
  std::vector<uint8_t> zeros(pad, 0);
  // Success is reported as false, the same sense as the early returns.
  return !out.write(zeros.data(), zeros.size());
}

}  // namespace tarvek
