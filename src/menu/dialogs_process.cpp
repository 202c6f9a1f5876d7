/*
 * Keeps two pieces of state for the whole run: the filter strength shared by the Smooth, Sharpen,
 * Remove Cool Pixel and Kill Warm Pixel dialogs, and ProcessDialogMemory for the geometry and
 * arithmetic dialogs. Each is a function-local static reached through its accessor. Each command
 * opens its form with the remembered values and returns on anything but acceptance. On acceptance
 * it stores the new choices so the next opening starts from them, then calls the image operation.
 * register_process_commands binds the twelve commands to the registry under "menu".
 */
#include "menu/dialogs_process.h"

#include <string>
#include <vector>

#include <algorithm>

#include "core/image_header.h"
#include "files/file_hooks.h"
#include "menu/dialogs_common.h"
#include "process/image_ops.h"
#include "ui/form.h"

namespace tarvek {

namespace {

const std::vector<std::string> kStrengths = {"Soft", "Medium", "Hard"};

}  // namespace

FilterStrength& filter_strength() {
  // Created on the first call, starting at Medium; later calls return the same object.
  static FilterStrength s = FilterStrength::Medium;
  return s;
}

// mode supplies the initial choice and receives the accepted one; the choice index is cast
// straight to SharpenMode.
bool sharpen_dialog(SharpenMode& mode) {
  FormDialog form;
  form.title = "Sharpen";
  form.left = 19, form.top = 4, form.right = 60, form.bottom = 7;
  form.fields = {choice_field(0, 1, "Sharpen mode", {"Nebulae", "Lunar/Planetary"}, static_cast<int>(mode)),
                 choice_field(0, 2, "Strength", kStrengths, static_cast<int>(filter_strength()))};
  align_field_values(form, 2);
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return false;
  mode = static_cast<SharpenMode>(form.field("Sharpen mode").choice);
  filter_strength() = static_cast<FilterStrength>(form.field("Strength").choice);
  return true;
}

// Kill Warm Pixel's form is wider and adds a fourth choice, index 3, which is
// FilterStrength::SaturatedOnly.
bool strength_dialog(StrengthForm kind) {
  FormDialog form;
  std::vector<std::string> choices = kStrengths;
  form.left = 21, form.top = 4, form.right = 59, form.bottom = 6;
  switch (kind) {
    case StrengthForm::Smooth: form.title = "Smooth"; break;
    case StrengthForm::RemoveCoolPixel: form.title = "Remove Cool Pixel"; break;
    case StrengthForm::KillWarmPixel:
      form.title = "Kill Warm Pixel";
      form.left = 13, form.right = 67;
      choices.push_back("Saturated Only");
      break;
  }
  form.fields = {choice_field(2, 1, "Filter strength", choices, static_cast<int>(filter_strength()))};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return false;
  filter_strength() = static_cast<FilterStrength>(form.field("Filter strength").choice);
  return true;
}

ProcessDialogMemory& process_dialog_memory() {
  static ProcessDialogMemory m;
  return m;
}

namespace {

int strength() { return static_cast<int>(filter_strength()); }

void smooth_command() {
  // The strength can be 3 if Kill Warm Pixel last chose Saturated Only; min caps it at 2 (Hard)
  // for filters without that level.
  if (strength_dialog(StrengthForm::Smooth)) smooth_image(std::min(strength(), 2));
}

void sharpen_command() {
  SharpenMode& mode = process_dialog_memory().sharpen_mode;
  if (sharpen_dialog(mode)) sharpen_image(static_cast<int>(mode), std::min(strength(), 2));
}

void cool_pixels_command() {
  if (strength_dialog(StrengthForm::RemoveCoolPixel)) remove_cool_pixels(std::min(strength(), 2));
}

void warm_pixels_command() {
  // Only this filter receives the uncapped strength, 0 to 3.
  if (strength_dialog(StrengthForm::KillWarmPixel)) remove_warm_pixels(strength());
}

void column_row_command() {
  ProcessDialogMemory& m = process_dialog_memory();
  const ImageHeader& h = image_header();
  // Taking the largest of width, height and 1 keeps the range 1..most non-empty; for example, a
  // 0x0 header gives 1..1.
  const int32_t most = std::max<int32_t>({h.width, h.height, 1});
  FormDialog form;
  form.title = "Column/Row to Repair";
  form.left = 24, form.top = 5, form.right = 56, form.bottom = 8;
  form.fields = {choice_field(2, 1, "Type", {"Column", "Row"}, m.repair_type),
                 whole_field(2, 2, "Column", 5, std::clamp(m.repair_number, 1, most), 1, most)};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
  m.repair_type = form.field("Type").choice;
  m.repair_number = form.field("Column").number;
  // Type choice 1 means Row.
  repair_column_row(m.repair_type == 1, m.repair_number);
}

void pixel_math_command() {
  ProcessDialogMemory& m = process_dialog_memory();
  FormDialog form;
  form.title = "Pixel Math";
  form.left = 14, form.top = 5, form.right = 66, form.bottom = 8;
  form.fields = {choice_field(2, 1, "Operation", {"Add", "Subtract", "Multiply", "Divide"}, m.math_operation),
                 decimal_field(2, 2, "Operand", 10, m.math_operand, -65536.0f, 65536.0f, 2)};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
  m.math_operation = form.field("Operation").choice;
  m.math_operand = form.field("Operand").value;
  // The operation index is cast to PixelMathOp in the order Add, Subtract, Multiply, Divide.
  pixel_math(static_cast<PixelMathOp>(m.math_operation), m.math_operand);
}

void scale_command() {
  ProcessDialogMemory& m = process_dialog_memory();
  FormDialog form;
  form.title = "Scale";
  form.left = 20, form.top = 5, form.right = 60, form.bottom = 9;
  // The initial values come from the current display window, clamped into the field bounds; Range
  // is at least 16.
  form.fields = {whole_field(2, 1, "Background", 6, std::clamp<int32_t>(display_background(), 0, 65535), 0, 65535),
                 whole_field(2, 2, "Range", 6, std::clamp<int32_t>(display_range(), 16, 65535), 16, 65535),
                 choice_field(2, 3, "Scaling", {"Auto-Log", "Man-Log", "Linear"}, m.scale_type)};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
  m.scale_type = form.field("Scaling").choice;
  const int32_t background = form.field("Background").number, range = form.field("Range").number;
  // Background and range are not kept in ProcessDialogMemory; the next opening reads
  // display_background() and display_range() again.
  set_display_window(background, range);
  scale_image(static_cast<ScaleType>(m.scale_type), background, range);
}

void pseudo_3d_command() {
  ProcessDialogMemory& m = process_dialog_memory();
  FormDialog form;
  form.title = "Pseudo 3-D";
  form.left = 24, form.top = 5, form.right = 56, form.bottom = 7;
  form.fields = {choice_field(2, 1, "Height", {"Low", "Medium", "High"}, m.relief_height)};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
  m.relief_height = form.field("Height").choice;
  // Choices 0..2 are passed as heights 1..3.
  pseudo_3d(m.relief_height + 1);
}

// These four commands run their operations with no dialog.
void invert_command() { invert_image(); }
void resample_command() { resample_pixels(); }
void enlarge_command() { enlarge_2x(); }
void reduce_command() { reduce_2x(); }

}  // namespace

void register_process_commands(Registry& r) {
  r.bind(Command::Smooth, smooth_command, "menu");
  r.bind(Command::Sharpen, sharpen_command, "menu");
  r.bind(Command::RemoveCoolPixels, cool_pixels_command, "menu");
  r.bind(Command::KillWarmPixels, warm_pixels_command, "menu");
  r.bind(Command::Scale, scale_command, "menu");
  r.bind(Command::InvertPixels, invert_command, "menu");
  r.bind(Command::ResamplePixels, resample_command, "menu");
  r.bind(Command::PixelMath, pixel_math_command, "menu");
  r.bind(Command::Enlarge, enlarge_command, "menu");
  r.bind(Command::Reduce, reduce_command, "menu");
  r.bind(Command::ColumnRowRepair, column_row_command, "menu");
  r.bind(Command::Pseudo3D, pseudo_3d_command, "menu");
}

}  // namespace tarvek
