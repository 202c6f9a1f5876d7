// Export writers. Each writes the current image into a file the save flow has
// created and returns true on failure, as the save flow expects.
#pragma once
#include <string>

#include "files/output_file.h"

namespace tarvek {

// Dialog kinds: the Save command, Auto Grab, Colour Grab.
enum class ExportDialogKind { Save = 0, AutoGrab = 1, ColourGrab = 2 };

// The option dialogs; true when cancelled.
bool fits_dialog(ExportDialogKind kind);
bool tiff_dialog(ExportDialogKind kind);
bool bitmap_dialog(ExportDialogKind kind);

bool write_fits(OutputFile& out, bool announce);
bool write_tiff(OutputFile& out, bool announce);
bool write_bitmap(OutputFile& out, bool announce);
bool write_ascii(OutputFile& out, bool announce);

// The FITS header cards as written (80 characters each), for the current
// image and the last accepted options.
std::string fits_header_cards(int bits);

}  // namespace tarvek
