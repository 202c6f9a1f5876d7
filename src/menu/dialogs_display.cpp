/*
 * Runs the Display Settings, Histogram and Graphics Setup dialogs. Each builds a FormDialog from
 * the current settings, aligns its values with align_field_values and runs it through run_dialog.
 * On acceptance it writes the fields back and then redisplays or redraws. Yes/No-style choices are
 * translated both ways by first_choice_is_one and one_for_first_choice.
 */
#include "menu/dialogs_display.h"

#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.h"
#include "core/image_buffer.h"
#include "core/image_header.h"
#include "core/settings.h"
#include "display/display.h"
#include "process/statistics.h"
#include "menu/dialogs_common.h"
#include "ui/form.h"
#include "ui/status.h"

namespace tarvek {

namespace {

const std::vector<std::string> kYesNo = {"Yes", "No"};

// Yes/No choices of the dialogs keep 1 for the first choice.
int first_choice_is_one(int16_t value) { return value != 0 ? 0 : 1; }
// Reverses first_choice_is_one: choice 0 (Yes, Left, On, Standard) is stored as 1 and any other as
// 0. A stored 1 therefore shows as choice 0 and comes back as 1.
int16_t one_for_first_choice(const FormDialog& form, std::string_view name) {
  return static_cast<int16_t>(form.field(name).choice == 0 ? 1 : 0);
}

bool cga_adapter() { return graphics_state().adapter == AdapterClass::Cga; }

// The Histogram dialog's choices, kept for the run.
int g_histogram_type = 0;  // 0 graphic, 1 text
// These keep raw choice indices, so a later Histogram dialog in the same run opens with the last
// picks.
int g_histogram_auto = 0;  // 0 auto scale

}  // namespace

void display_image_command() {
  Settings& s = settings();
  const ImageHeader& h = image_header();
  FormDialog form;
  form.title = "Display Settings";
  form.fields = {choice_field(0, 1, "Display mode", {"Analysis", "Photo"}, s.Photo_mode != 0 ? 1 : 0),
                 choice_field(0, 2, "Auto contrast", kYesNo, first_choice_is_one(s.Auto_contrast)),
                 whole_field(0, 3, "Background", 5, s.Contrast_background, 0, 65535),
                 whole_field(0, 4, "Range", 5, s.Contrast_range, 16, 65535),
                 choice_field(0, 5, "Smoothing", kYesNo, first_choice_is_one(s.Smoothing)),
                 choice_field(0, 6, "Negative image", kYesNo, first_choice_is_one(s.Negative)),
                 whole_field(0, 7, "Top", 5, s.Display_top, 0, h.height),
                 whole_field(0, 8, "Left", 5, s.Display_left, 0, h.width)};
  // A CGA adapter gets no Color select field, and Standard_color is then left unchanged.
  const bool colour_select = !cga_adapter();
  if (colour_select) form.fields.push_back(choice_field(0, 9, "Color select", {"Standard", "User"}, s.Standard_color != 0 ? 0 : 1));
  int n = static_cast<int>(form.fields.size());
  // The box grows with the number of fields: 8 fields give bottom 14 and 9 give 15.
  form.left = 20, form.top = 5, form.right = 60, form.bottom = 5 + n + 1;
  align_field_values(form, 2);
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;

  // Read before the loads below because the check in the next step compares them against the
  // settings as they were when the dialog opened.
  int32_t back = form_int32(form, "Background"), range = form_int32(form, "Range");
  s.Photo_mode = form_int16(form, "Display mode");
  s.Auto_contrast = one_for_first_choice(form, "Auto contrast");
  // A window typed by hand means the user wants it, not the automatic one.
  if (back != s.Contrast_background || range != s.Contrast_range) s.Auto_contrast = 0;
  s.Contrast_background = back;
  s.Contrast_range = range;
  s.Smoothing = one_for_first_choice(form, "Smoothing");
  s.Negative = one_for_first_choice(form, "Negative image");
  s.Display_top = form_int16(form, "Top");
  s.Display_left = form_int16(form, "Left");
  if (colour_select) s.Standard_color = one_for_first_choice(form, "Color select");
  display_current_image();
}

void histogram_command() {
  bool text = false, auto_scale = true;
  // On CGA no dialog is shown, and the histogram is drawn graphically with auto scale.
  if (!cga_adapter()) {
    FormDialog form;
    form.title = "Histogram";
    form.left = 24, form.top = 4, form.right = 56, form.bottom = 7;
    form.fields = {choice_field(0, 1, "Histogram type", {"Graphic", "Text"}, g_histogram_type),
                   choice_field(0, 2, "Auto scale", kYesNo, g_histogram_auto)};
    align_field_values(form, 2);
    if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
    g_histogram_type = form.field("Histogram type").choice;
    g_histogram_auto = form.field("Auto scale").choice;
    text = g_histogram_type == 1;
    // Auto scale choice 0 is Yes, so auto scaling is on.
    auto_scale = g_histogram_auto == 0;
  }
  log_message("Calculating histogram...");
  // The text form is produced by compute_statistics(true) alone. The graphic form computes with
  // false and is then drawn by show_histogram.
  if (text) {
    compute_statistics(true);
    return;
  }
  compute_statistics(false);
  show_histogram(auto_scale);
}

void graphics_setup_command() {
  Settings& s = settings();
  FormDialog form;
  form.title = "Graphics Setup";
  form.left = 2, form.top = 4, form.right = 78, form.bottom = 12;
  form.fields = {choice_field(0, 1, "Graphics card", {"Auto", "CGA", "EGA", "MCGA", "VGA", "VESA"}, s.Video_card),
                 choice_field(0, 2, "VESA photo mode", {"Auto", "320x200", "640x480", "800x600", "1024x768", "1280x1024"},
                              s.VESA_res),
                 choice_field(0, 3, "Color display", {"Color", "Monochrome", "DivoDezevi"}, s.Video_color),
                 decimal_field(0, 4, "Aspect", 4, s.Aspect_ratio, 0.80f, 1.30f, 2),
                 choice_field(0, 5, "Mouse button", {"Left", "Right"}, first_choice_is_one(s.Mouse_left)),
                 choice_field(0, 6, "Annunciator", {"On", "Off"}, first_choice_is_one(s.Annunciator_on)),
                 choice_field(0, 7, "Cursor acceleration", kYesNo, first_choice_is_one(s.Cursor_acc))};
  align_field_values(form, 2);
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return;
  s.Video_card = form_int16(form, "Graphics card");
  s.VESA_res = form_int16(form, "VESA photo mode");
  s.Video_color = form_int16(form, "Color display");
  s.Aspect_ratio = form_float(form, "Aspect");
  // Choice 0 (Left) is stored as Mouse_left 1, and Right as 0.
  s.Mouse_left = one_for_first_choice(form, "Mouse button");
  s.Annunciator_on = one_for_first_choice(form, "Annunciator");
  s.Cursor_acc = one_for_first_choice(form, "Cursor acceleration");
  // Once saved, the mouse button setting is applied, the adapter detected again and the screen
  // redrawn, in that order.
  apply_mouse_left();
  detect_adapter();
  redraw_screen();
}

}  // namespace tarvek
