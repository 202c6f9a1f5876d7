// The native file header: a 2048-byte block of keyword lines at the start of
// every image and track log file. Composing it from the current ImageHeader,
// recognising a file's kind and camera from it, parsing it back, and the
// defaults and repairs applied around a read.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/image_header.h"

namespace tarvek {

constexpr int kHeaderBlockSize = 2048;
using HeaderBlock = std::array<uint8_t, kHeaderBlockSize>;

enum class FileKind : int16_t {
  Compressed = 0,
  Uncompressed = 1,
  OldHeaderless = 6,
  TrackLog = 7,
  Spectroscopy = 8,
  TrackList = 9,
  Unknown = 10,
};

// Headerless files of the first cameras are recognised by their size alone.
constexpr uint32_t kOldHeaderlessSizeCamera1 = 31872;
constexpr uint32_t kOldHeaderlessSizeCamera4 = 182736;

constexpr int kCameraCount = 15;
// The camera's name as written on a header's first line ("Unknown" for 0).
const char* camera_written_name(int camera);
// The camera's name in messages (the written name except for 8 and 9).
const char* camera_message_name(int camera);

struct FileIdentity {
  FileKind kind = FileKind::Unknown;
  int camera = 0;
};

// Fills the block from the current image header; kind is Compressed,
// Uncompressed or TrackLog. Background and Range come from the display window
// in force, not from the header.
void compose_header(FileKind kind, HeaderBlock& block);
// The same for a given header and display window (the writer behind compose_header).
void compose_header_from(const ImageHeader& h, FileKind kind, int32_t background, int32_t range, HeaderBlock& block);

FileIdentity identify(const HeaderBlock& block, uint32_t file_size);

// Fills header from the block (after clear_header); true when the header is
// valid for its version. camera and file_kind are set in every case.
bool parse_header(const HeaderBlock& block, int camera, FileKind kind, ImageHeader& header);

// True when the file's image has the height and width of current.
bool check_dimensions(const HeaderBlock& block, FileKind kind, const ImageHeader& current);

// Clamps out-of-range values; true when anything changed.
bool repair_header(ImageHeader& header);

// Grey equivalents of the 256 palette indices of an RGB image.
using GreyMap = std::array<uint8_t, 256>;
GreyMap& grey_map();
constexpr int kPaletteBytes = 768;  // 256 entries of red, green, blue, each 0..63
void build_grey_map(const ImageHeader& header, const uint8_t* palette, GreyMap& map);

}  // namespace tarvek
