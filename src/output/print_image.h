// Printing the image in memory on an HP-PCL laser printer, a PostScript
// printer or a FotoFun photo printer, to LPT1, LPT2 or a file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "output/print_channel.h"

namespace tarvek {

enum class PrinterType : int { FotoFun = 0, Pcl = 1, PostScript = 2 };
enum class PrintDestination : int { Lpt1 = 0, Lpt2 = 1, File = 2 };

struct PrintJob {
  PrinterType type = PrinterType::Pcl;
  PrintDestination destination = PrintDestination::Lpt1;
  bool negative = false;
  int darkness = 100;   // FotoFun, 50..200
  bool overlay = true;  // FotoFun's protective pass
  std::string file;     // destination File: the DOS path of the print file
};

// The FotoFun's output goes through this file on its way to a port.
constexpr const char* kFotoFunSpool = "PRINT.DAT";
// The printer's own set-up bytes, supplied with it, sent first unchanged.
constexpr const char* kFotoFunDriverFile = "FFOTO.FZP";

// Runs the job on the current image and tells the user how it ended
// ("Printing complete.", "Printing aborted." or the error box); returns the
// job's code.
int print_image(const PrintJob& job);

// The pieces of one job, for each printer kind.
struct PrintContext {
  PrintChannel& out;
  const PrintJob& job;
  std::string date;                     // "mm/dd/yy"
  std::vector<std::string> information; // the image information text, one line each
};
int print_pcl(PrintContext& ctx);
int print_postscript(PrintContext& ctx);
int print_fotofun(PrintContext& ctx);

// Shared by the printers: the image's rows, the abort key, the footer.
constexpr const char* kPrintVersion = "3.97";
// True (after discarding the waiting keys) when Esc waits anywhere in the keyboard buffer.
bool print_abort_requested();

// The image's rows as the printer's tone values: the display window, the
// polarity mask and the tone curve; an RGB image through its grey map.
class PrintRows {
 public:
  PrintRows(double gamma, uint8_t mask);
  // Row `row` into out (one value a column). The abort key is looked at
  // first. Returns kPrintOk, kPrintAborted or kPrintFileReadError.
  int read(int row, uint8_t* out);

 private:
  std::array<uint8_t, 256> table_;
  uint8_t mask_;
  std::vector<uint16_t> pixels_;
};

// PCL's dither of one line of ink values (255 black) into packed bits
// (first dot in the top bit, 1 black). carry is the error row handed from
// line to line: count + 1 values, zero at the start of the page.
void dither_line(const uint8_t* ink, int count, std::vector<int>& carry, std::vector<uint8_t>& bits);

// The FotoFun's pass tone table (s = 96 for pass 1, 120 for passes 2 and 3).
std::array<uint8_t, 256> fotofun_pass_table(int pass);

}  // namespace tarvek
