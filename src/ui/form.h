// Dialog forms: a window of fields (text, numbers, choices, labels, multi-line
// text) with the Enter and Esc buttons and an optional third button.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

enum class FieldType : int { Text = 0, Decimal = 1, Whole = 2, Choice = 3, Label = 4, MultiLine = 5 };

constexpr int kMaxChoices = 16;

struct FormField {
  int col = 0, row = 0;  // offsets from the form's left and top
  FieldType type = FieldType::Label;
  std::string label;
  uint16_t alt_key = 0;  // Alt hotkey word (0 none)
  int hot = -1;          // index of the hotkey letter in the label
  int width = 0;         // input width in characters
  std::string text;      // text and multi-line text
  float value = 0, min = 0, max = 0;  // decimal number
  int decimals = 0;
  int32_t number = 0, number_min = 0, number_max = 0;  // whole number
  int choice = 0;
  std::vector<std::string> choices;
  int row_width = 0;  // multi-line text: characters per row
  int length = 0;     // text: the most characters; above width the text scrolls in its width (0: width)
  std::string key;    // the name a dialog reads the field by when its label is no fixed text (empty: the label)
};

// Button modes: 0 Enter/Esc; 2, 3, 4 add "Path:", "Setup" or "Param".
enum ButtonMode : int { kButtonsStandard = 0, kButtonPath = 2, kButtonSetup = 3, kButtonParam = 4 };

// Nothing a form draws passes its frame: a prompt or value that would is cut
// at the last column inside, its last cell marked '»'.
struct FormDialog {
  int left = 1, top = 1, right = 80, bottom = 10;  // field area; the window reaches bottom + 2
  std::string title;
  std::string first;  // the name of the field that gets the cursor first (empty: the first that takes input)
  std::vector<FormField> fields;

  // The one field named `name` (its key, or its label when it has no key).
  // A name no field has, or one that two fields share, is a mistake in the
  // dialog: the program stops with a message naming the form and the field.
  FormField& field(std::string_view name);
  const FormField& field(std::string_view name) const;
};

// run_form results.
constexpr int kFormAccepted = 0;
constexpr int kFormCancelled = 1;
constexpr int kFormThirdButton = 2;

int run_form(FormDialog& form, int button_mode);

// Field builders.
FormField text_field(int col, int row, const std::string& label, int width, const std::string& text);
// A text field of up to length characters shown in width columns: the text
// scrolls under the cursor, and a '«' or '»' marks where it goes on.
FormField long_text_field(int col, int row, const std::string& label, int width, int length, const std::string& text);
FormField multiline_field(int col, int row, const std::string& label, int width, int row_width, const std::string& text);
FormField whole_field(int col, int row, const std::string& label, int width, int32_t value, int32_t min, int32_t max);
FormField decimal_field(int col, int row, const std::string& label, int width, float value, float min, float max,
                        int decimals);
// An index at or beyond the number of choices becomes the last choice.
FormField choice_field(int col, int row, const std::string& label, const std::vector<std::string>& choices, int current);
FormField label_field(int col, int row, const std::string& label);
// Gives a field an Alt hotkey (the letter at index hot of its label).
FormField with_hotkey(FormField f, uint16_t alt_key, int hot);
// Gives a field the name it is read back by, for labels built at run time.
FormField with_key(FormField f, std::string key);

// The prompt written before a field's value ("%s: ", the range of numbers, ...).
std::string field_prompt(const FormField& f);
// A field's value as it is shown.
std::string field_value_text(const FormField& f);

// Values read back by field name: a choice's index, a number, or a decimal
// (whole numbers and choices read as decimals too; decimals as whole numbers are cut).
int16_t form_int16(const FormDialog& form, std::string_view name);
int32_t form_int32(const FormDialog& form, std::string_view name);
float form_float(const FormDialog& form, std::string_view name);

}  // namespace tarvek
