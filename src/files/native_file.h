// Native image files: loading and saving the current image, the operand
// reader of the calibration operations, file names of saves and grab series.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/image_header.h"
#include "files/header_block.h"

namespace tarvek {

enum class SaveType : int { Compressed = 0, Uncompressed = 1, Tiff = 2, Fits = 3, Bitmap = 4, Ascii = 5 };

// The file last chosen in the file chooser, with its size from the listing.
struct ChosenFile {
  std::string path;
  std::string name;  // the file name without its folder
  int64_t size = -1; // -1: not listed (the loader measures it)
};
ChosenFile& chosen_file();
void choose_path(const std::string& dos_path, int64_t size = -1);

// Loads the chosen file into the image buffer; true when an image was loaded.
bool load_image(bool announce);
// Saves the current image under the image path + name.
bool save_image(const std::string& name, SaveType type, bool ask_overwrite, bool silent, bool announce);
// The overwrite question for a file that exists ("Warning", "Replace It"):
// true when the user keeps Yes.
bool ask_replace(const std::string& name);
// The File menu's Save command: the Save Image dialog, then save_image.
void save_image_dialog();
// "A file with the name ... exists.": true when the user keeps "Replace It" at Yes.
bool ask_replace(const std::string& name);

// The camera's own extension of native files (".QM4"), empty for camera 0.
const char* native_extension(int camera);
// The name the Save Image dialog makes of what the user typed: capitals, and
// when there is no ".", cut to 8 characters with the type's extension added.
std::string save_file_name(const std::string& typed, SaveType type, int camera);

// File names of grab series.
std::string sequence_name(const std::string& base, const std::string& extension, int number);
std::string colour_name(const std::string& base, const std::string& extension, char colour);

// Another native file streamed row by row (calibration operands).
struct OperandFile {
  FILE* file = nullptr;
  FileIdentity identity;
  bool camera_differs = false;
  bool size_differs = false;
  int width = 0;
  OperandFile() = default;
  OperandFile(const OperandFile&) = delete;
  OperandFile& operator=(const OperandFile&) = delete;
  ~OperandFile() { close(); }
  void close();
};
// Opens path, identifies it, checks it against the current image when asked,
// and parses its header into header (camera and file_kind are set in every
// case). A kind-6 file is returned open and unparsed.
bool open_operand(OperandFile& op, const std::string& path, bool check_camera, bool check_size, ImageHeader& header);
bool read_operand_row(OperandFile& op, uint16_t* row, FileKind kind, int width);

// Rows of the current image (the image buffer's current block), moved in
// pieces the buffer accepts whatever the width.
bool read_image_row(int row, uint16_t* pixels);
bool write_image_row(int row, const uint16_t* pixels);

}  // namespace tarvek

namespace tarvek {

// The search pattern of a grab series: the base padded with "?" to 8
// characters, then the extension or ".???".
std::string sequence_pattern(const std::string& base, const std::string& extension);
// True when a file of the series' pattern exists in the image path.
bool sequence_names_exist(const std::string& base, const std::string& extension);

// Creates a directory; on failure reports "The directory "%s" could not be created.".
bool make_directory(const std::string& path);

}  // namespace tarvek
