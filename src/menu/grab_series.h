// The series the Grab command can take: an automatic numbered series saved
// at a fixed interval with its dark frames refreshed every few images, and a
// colour set of red, green and blue exposures through the filter wheel.
#pragma once
#include <cstdint>
#include <string>

namespace tarvek {

// The file name typed into the Auto Grab form as the series keeps it: in
// capitals, only characters a DOS name may hold, the base cut so that every
// numbered name stays within eight characters (4 with an extension, else 7),
// the extension ("" or "." and up to 3 characters); an empty base is "AUTO".
struct SeriesName {
  std::string base;
  std::string extension;
};
SeriesName auto_grab_name(const std::string& typed);
// The colour set's base name: capitals, cut at the first "." and to eight
// characters; an empty one is "COLOR".
std::string colour_grab_name(const std::string& typed);

// Images between two dark frames for each "AGrab_dark" choice; "Series"
// takes one only before the first image.
int dark_interval(int choice);
// Whether image i (from 0) of a series takes a new dark frame.
bool series_takes_dark(int image, int choice);
// The interval slot an auto grab is in: whole intervals since its start.
uint32_t series_slot(uint32_t now, uint32_t start, uint32_t interval_ticks);
// The colour exposures (hundredths) from the red one and a multiplier.
int32_t colour_exposure(int32_t red, double multiplier);

bool auto_grab_dialog(bool dark_interval_field);
void auto_grab_run();
// Saves the current image as file `number` (from 1) of the series the Auto
// Grab form set up, in its file type; false when it could not be written.
bool save_series_image(int number);
// red_hundredths: preset and, when accepted, the red exposure for the run.
bool colour_grab_dialog(int32_t& red_hundredths);
void colour_grab_run(int32_t red_hundredths);
// The letter of colour 0 (red), 1 (green) or 2 (blue) in the set's file names.
char colour_letter(int colour);
// Saves the current image as that colour of the set the Color Grab form set
// up, in its file type; false when it could not be written (the user has
// been told).
bool save_colour_image(int colour);

}  // namespace tarvek
