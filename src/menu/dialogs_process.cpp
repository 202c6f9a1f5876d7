#include "menu/dialogs_process.h"

#include <string>
#include <vector>

#include "menu/dialogs_common.h"
#include "ui/form.h"

namespace tarvek {

namespace {

const std::vector<std::string> kStrengths = {"Soft", "Medium", "Hard"};

}  // namespace

FilterStrength& filter_strength() {
  static FilterStrength s = FilterStrength::Medium;
  return s;
}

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
  form.fields = {choice_field(2, 1, "Strength", choices, static_cast<int>(filter_strength()))};
  if (run_dialog(form, kButtonsStandard) != DialogResult::Accepted) return false;
  filter_strength() = static_cast<FilterStrength>(form.field("Strength").choice);
  return true;
}

}  // namespace tarvek
