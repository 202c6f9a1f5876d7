// The calibration commands: the image in memory combined with native image
// files on disk, each streamed row by row: dark subtraction (plain and
// adaptive), co-add, flat field, averaging a series of files, combining one
// file over the offsets of a track list, and uploading a dark frame into the
// camera.
//
// A failure part-way through (a damaged or short operand) puts the image
// back as it was before the command, header and pixels, rather than leaving
// a half-calibrated frame in memory.
#pragma once
#include <string>
#include <vector>

#include "core/image_header.h"
#include "files/native_file.h"
#include "process/calibration_kernels.h"

namespace tarvek {

// The commands as the menus start them.
void dark_subtract();
void co_add();
void flat_field();
void average_images();
void combine_by_track_list();

// The adaptive choice of dark subtraction, kept while the program runs.
bool& adaptive_dark_choice();

// The work of each command once its file is open and its questions answered
// (the commands above choose, open and ask first). Each returns true when the
// image was rewritten; on false the user has been told and the image is as it
// was. name is the file's name as messages show it.
struct Operand {
  OperandFile file;
  ImageHeader header;
  std::string name;
};
bool subtract_dark_file(Operand& dark, bool adaptive);
bool co_add_file(Operand& file, int shift_x, int shift_y, int32_t subtract);
bool flat_field_file(Operand& flat);
// Combines the open file over the offsets into a new image of the list's
// size, then crops the margins the shifts leave.
bool combine_file(Operand& file, const std::vector<TrackOffset>& offsets);

// Opens path as the operand of an operation ("subtraction", "addition", ...)
// with the checks asked for; on failure the user has been told why.
bool open_operation_operand(Operand& op, const std::string& path, bool check_camera, bool check_size,
                            const char* operation, bool against_track_list = false);

}  // namespace tarvek
