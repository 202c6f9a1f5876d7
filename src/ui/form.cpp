/*
 * Runs a dialog form in a text window and reads its values back by field name. run_form clamps the
 * number fields, draws the frame, the button row and every field, then loops: the current field's
 * editor (edit_choice for choices, edit_text for the rest) waits in next_input, which polls the
 * unattended check, the keyboard and the form_mouse machine in turn. The editor returns an
 * EditorExit, and run_form either ends with a result or moves to another field. The FormRun passed
 * through these calls holds the one button a mouse press is holding down, so a later release can
 * find it. Lookups by name go through named_field, which stops the program unless exactly one
 * field matches.
 */
#include "ui/form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"
#include "ui/mouse.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/unattended.h"

namespace tarvek {

namespace {

// How an editor left its field.
enum class Exit { Next, Previous, AltKey, Enter, Esc, Third, Mouse };
// target is set only for the AltKey and Mouse exits and stays -1 otherwise; run_form moves to it
// only when it is not negative.
struct EditorExit {
  Exit how = Exit::Next;
  int target = -1;  // the field chosen by an Alt key or the mouse
};

// col is the screen column of the opening bracket; a button is drawn as its label plus four cells.
struct Button {
  int col = 0;
  std::string label;
  Exit action = Exit::Enter;
};

// One run_form call's state. pressed_button outlives single form_mouse calls so that a press and
// its later release pair up; -1 means no button is held.
struct FormRun {
  FormDialog& form;
  int mode;
  std::vector<Button> buttons;
  int pressed_button = -1;
};

// A null result means the mode has no third button: run_form then draws none, and leaving_key
// ignores F2 and Home.
const char* third_label(int mode) {
  switch (mode) {
    case kButtonPath: return "Path:";
    case kButtonSetup: return "Setup";
    case kButtonParam: return "Param";
    default: return nullptr;
  }
}

// The value starts right after the prompt, e.g. left 1, col 2 and the prompt "Name: " (6 cells)
// give column 9.
int value_column(const FormDialog& form, const FormField& f) {
  return form.left + f.col + static_cast<int>(field_prompt(f).size());
}

int field_row(const FormDialog& form, const FormField& f) { return form.top + f.row; }

// Ceiling of width over row_width, e.g. width 50 with row_width 20 gives 3 rows; a row_width below
// 1 counts as 1.
int multiline_rows(const FormField& f) {
  int rw = std::max(f.row_width, 1);
  return std::max(1, (f.width + rw - 1) / rw);
}

// Both forms are label + 4 cells wide, which is the hit width form_mouse tests.
void draw_button(const Button& b, int row, bool pressed) {
  std::string s = pressed ? "< " + b.label + " >" : "[ " + b.label + " ]";
  put_text(b.col, row, s, button_attr(pressed));
}

// max_chars caps typing at length for a scrolling field and at width otherwise; a negative width
// allows nothing.
bool scrolls(const FormField& f) { return f.type == FieldType::Text && f.length > f.width; }
size_t max_chars(const FormField& f) { return static_cast<size_t>(std::max(scrolls(f) ? f.length : f.width, 0)); }

// Writes text at (x, y) but never on or past the form's right frame; what is
// cut (unless only blanks) is marked in the last cell. Returns the cells written.
int put_in_form(const FormDialog& form, int x, int y, std::string text, uint8_t attr) {
  // room counts the cells from x up to, but not including, the frame column, e.g. right 80 and x
  // 75 leave 5.
  int room = form.right - x;
  if (room <= 0) return 0;
  text = fit_text(text, room);
  put_text(x, y, text, attr);
  return static_cast<int>(text.size());
}

// A value is drawn from character first of shown; cursor_cell is the cell the
// editor's cursor is on (-1 when the field is not being edited).
void draw_value(const FormDialog& form, const FormField& f, const std::string& shown, size_t first = 0,
                int cursor_cell = -1) {
  int x = value_column(form, f);
  int y = field_row(form, f);
  // Every choice is drawn, the selected one in field_attr, each two cells after the last; shown is
  // ignored, so callers pass "".
  if (f.type == FieldType::Choice) {
    for (size_t i = 0; i < f.choices.size(); ++i) {
      put_in_form(form, x, y, f.choices[i], static_cast<int>(i) == f.choice ? field_attr() : box_attr());
      x += static_cast<int>(f.choices[i].size()) + 2;
    }
    return;
  }
  if (f.type == FieldType::Label) return;
  // Each row shows the next row_width characters, padded to row_width + 1 cells so that what stood
  // there before is overwritten.
  if (f.type == FieldType::MultiLine) {
    int rw = std::max(f.row_width, 1);
    for (int r = 0; r < multiline_rows(f); ++r) {
      size_t from = static_cast<size_t>(r * rw);
      std::string part = from < shown.size() ? shown.substr(from, static_cast<size_t>(rw)) : "";
      put_in_form(form, x, y + r, format("%-*s", rw + 1, part.c_str()), field_attr());
    }
    return;
  }
  const size_t width = static_cast<size_t>(std::max(f.width, 0));
  std::string visible = first < shown.size() ? shown.substr(first, width) : "";
  // A marker never goes on the cell holding the cursor. E.g. width 10, first 3 and a 20-character
  // text: cell 0 gets the left mark, and since 20 > 13 cell 9 gets the right one.
  if (scrolls(f) && width > 1) {
    visible.resize(width, ' ');
    if (first > 0 && cursor_cell != 0) visible.front() = static_cast<char>(glyph::kCutLeft);
    if (shown.size() > first + width && cursor_cell != static_cast<int>(width) - 1)
      visible.back() = static_cast<char>(glyph::kCutRight);
  }
  put_in_form(form, x, y, format("%-*s", f.width + 1, visible.c_str()), field_attr());
}

// When the prompt was cut, its last written cell holds the cut mark, so the hot letter is
// highlighted only before it: a 10-cell prompt cut to 6 allows hot up to 4.
void draw_field(const FormDialog& form, const FormField& f) {
  int x = form.left + f.col;
  int y = field_row(form, f);
  std::string prompt = field_prompt(f);
  int written = put_in_form(form, x, y, prompt, box_attr());
  if (f.hot >= 0 && f.hot < written - (written < static_cast<int>(prompt.size()) ? 1 : 0))
    put_glyph(x + f.hot, y, static_cast<uint8_t>(prompt[static_cast<size_t>(f.hot)]), box_hot_attr());
  draw_value(form, f, field_value_text(f));
}

// Hit area runs from the prompt's start to value_column + width inclusive (for a choice, past each
// choice plus two); labels are skipped, the first match wins and -1 means none.
int field_at(const FormDialog& form, int col, int row) {
  for (size_t i = 0; i < form.fields.size(); ++i) {
    const FormField& f = form.fields[i];
    if (f.type == FieldType::Label) continue;
    int y = field_row(form, f);
    int rows = f.type == FieldType::MultiLine ? multiline_rows(f) : 1;
    int x1 = form.left + f.col;
    int x2 = value_column(form, f) + f.width;
    if (f.type == FieldType::Choice) {
      x2 = value_column(form, f);
      for (const auto& c : f.choices) x2 += static_cast<int>(c.size()) + 2;
    }
    if (row >= y && row < y + rows && col >= x1 && col <= x2) return static_cast<int>(i);
  }
  return -1;
}

// The dialog's mouse machine: buttons are drawn pressed while the pointer is on
// them and trigger on release; a press on a field selects it, on a choice the
// entry under the pointer.
bool form_mouse(FormRun& run, int current, EditorExit& out) {
  MouseEvent e = mouse_event();
  if (e.action == MouseAction::None) return false;
  // Buttons lie on the row under the separator, inside the window that reaches bottom + 2.
  int button_row = run.form.bottom + 1;
  int over = -1;
  for (size_t i = 0; i < run.buttons.size(); ++i) {
    int w = static_cast<int>(run.buttons[i].label.size()) + 4;
    if (e.row == button_row && e.col >= run.buttons[i].col && e.col < run.buttons[i].col + w) over = static_cast<int>(i);
  }
  // Only a press starts a button. While one is held, each event redraws it pressed only while the
  // pointer is on it, and a release off it just lets it go.
  if (e.action == MouseAction::Press && over >= 0) run.pressed_button = over;
  if (run.pressed_button >= 0) {
    bool on = over == run.pressed_button;
    draw_button(run.buttons[static_cast<size_t>(run.pressed_button)], button_row, on && e.action != MouseAction::Release);
    if (e.action == MouseAction::Release) {
      int b = run.pressed_button;
      run.pressed_button = -1;
      if (on) {
        out.how = run.buttons[static_cast<size_t>(b)].action;
        return true;
      }
    }
    // While a button is held, presses on fields are ignored.
    return false;
  }
  if (e.action != MouseAction::Press) return false;
  int f = field_at(run.form, e.col, e.row);
  if (f < 0) return false;
  FormField& field = run.form.fields[static_cast<size_t>(f)];
  // A press on a choice selects the entry under it at once. On the field already being edited the
  // editor simply goes on; any other field ends the editor with a Mouse exit.
  if (field.type == FieldType::Choice && e.row == field_row(run.form, field)) {
    int x = value_column(run.form, field);
    for (size_t i = 0; i < field.choices.size(); ++i) {
      int w = static_cast<int>(field.choices[i].size());
      if (e.col >= x && e.col < x + w) {
        field.choice = static_cast<int>(i);
        draw_value(run.form, field, "");
      }
      x += w + 2;
    }
  }
  if (f == current && field.type == FieldType::Choice) return false;
  out.how = Exit::Mouse;
  out.target = f;
  return true;
}

// Keys every editor leaves by; false for a key the editor handles itself.
bool leaving_key(const FormRun& run, uint16_t k, EditorExit& out) {
  // The low byte is the character; 0 means an extended key, whose Alt hotkeys are matched against
  // the whole key word.
  uint8_t ch = static_cast<uint8_t>(k & 0xFF);
  if (k == pc::key::kShiftTab || k == pc::key::kUp) {
    out.how = Exit::Previous;
  } else if (ch == '\t' || k == pc::key::kDown) {
    out.how = Exit::Next;
  } else if (ch == '\r') {
    out.how = Exit::Enter;
  } else if (ch == 27) {
    out.how = Exit::Esc;
  } else if ((k == pc::key::function_key(2) || k == pc::key::kHome) && third_label(run.mode)) {
    out.how = Exit::Third;
  } else if (ch == 0) {
    for (size_t i = 0; i < run.form.fields.size(); ++i)
      if (run.form.fields[i].alt_key != 0 && run.form.fields[i].alt_key == k) {
        out.how = Exit::AltKey;
        out.target = static_cast<int>(i);
        return true;
      }
    return false;
  } else {
    return false;
  }
  return true;
}

// Waits for the next key or mouse action of an editor. Returns true with out
// set when the mouse left the field; otherwise key holds the key.
bool next_input(FormRun& run, int current, uint16_t& key, EditorExit& out) {
  // When nobody_to_answer reports true, the editor gets Esc and the form is cancelled. Keys are
  // read before the mouse is polled, and the clock is updated and idle called between polls.
  for (;;) {
    if (nobody_to_answer()) {
      key = pc::key::kEsc;
      return false;
    }
    if (pc::keyboard().key_available()) {
      key = pc::keyboard().read_key();
      return false;
    }
    if (form_mouse(run, current, out)) return true;
    update_clock();
    pc::idle();
  }
}

// A minus is accepted only at position 0; other fields take printable ASCII.
bool valid_char(const FormField& f, uint8_t ch, size_t pos) {
  switch (f.type) {
    case FieldType::Whole: return (ch >= '0' && ch <= '9') || (ch == '-' && pos == 0);
    case FieldType::Decimal: return (ch >= '0' && ch <= '9') || ch == '.' || (ch == '-' && pos == 0);
    default: return ch >= 32 && ch <= 126;
  }
}

// Numbers are edited from their formatted value, e.g. decimals 2 and value 3.5 give "3.50".
std::string edit_text_of(const FormField& f) {
  switch (f.type) {
    case FieldType::Whole: return format("%ld", static_cast<long>(f.number));
    case FieldType::Decimal: return format("%1.*f", f.decimals, static_cast<double>(f.value));
    default: return f.text;
  }
}

// Reads a number field's text into its value; false when it cannot be read.
bool store_number(FormField& f, const std::string& buf) {
  // Values out of range are clamped, e.g. "150" in 1-99 stores 99. Text that sscanf cannot read,
  // such as a lone "-", returns false and the editor beeps and stays.
  if (f.type == FieldType::Whole) {
    long v = 0;
    if (std::sscanf(buf.c_str(), "%ld", &v) != 1) return false;
    v = std::clamp<long>(v, f.number_min, f.number_max);
    f.number = static_cast<int32_t>(v);
    return true;
  }
  float v = 0;
  if (std::sscanf(buf.c_str(), "%f", &v) != 1) return false;
  f.value = std::clamp(v, f.min, f.max);
  return true;
}

void place_cursor(const FormDialog& form, const FormField& f, size_t pos) {
  int x = value_column(form, f);
  int y = field_row(form, f);
  int p = static_cast<int>(pos);
  // A multi-line position splits into row and column, e.g. row_width 20 and pos 45 give two rows
  // down, five cells in.
  if (f.type == FieldType::MultiLine) {
    int rw = std::max(f.row_width, 1);
    y += p / rw;
    x += p % rw;
  } else {
    x += p;
  }
  pc::text_screen().set_cursor(x - 1, y - 1);
}

EditorExit edit_text(FormRun& run, int index) {
  FormField& f = run.form.fields[static_cast<size_t>(index)];
  std::string buf = edit_text_of(f);
  size_t pos = buf.size();
  // While fresh, the first printable key replaces the whole text; any other key first clears
  // fresh, so the text is kept and edited.
  bool fresh = true;
  bool number = f.type == FieldType::Whole || f.type == FieldType::Decimal;
  size_t first = 0;  // the first character shown of a scrolling field
  pc::text_screen().set_cursor_shape(pc::TextScreen::kCursorNormal);
  for (;;) {
    // E.g. width 10 (last_cell 9), pos 25 and first 0 make first 16 and cell 9.
    const size_t last_cell = static_cast<size_t>(std::max(f.width - 1, 0));
    size_t cell = std::min(pos, last_cell);
    if (scrolls(f)) {
      // The cursor stays in view; the window stays full when the text shrinks.
      if (pos < first) first = pos;
      if (pos > first + last_cell) first = pos - last_cell;
      // When the text shrinks, the window moves back to stay full: a 12-character text with first
      // 8 gets first 3.
      if (first > 0 && buf.size() < first + last_cell) first = buf.size() > last_cell ? buf.size() - last_cell : 0;
      cell = pos - first;
    }
    draw_value(run.form, f, buf, first, static_cast<int>(cell));
    place_cursor(run.form, f, cell);
    uint16_t k = 0;
    EditorExit out;
    bool by_mouse = next_input(run, index, k, out);
    // A text field keeps its buffer on every exit, Esc included. A number field drops it on Esc or
    // an Alt key, stores it on the other exits, and on unreadable text beeps and keeps editing,
    // discarding that exit's target.
    if (by_mouse || leaving_key(run, k, out)) {
      if (!number) {
        f.text = buf;
        // Editing may have scrolled the view, so it is redrawn from the start.
        if (scrolls(f)) draw_value(run.form, f, buf);  // from its start again
        return out;
      }
      if (out.how == Exit::Esc || out.how == Exit::AltKey) {
        draw_value(run.form, f, field_value_text(f));  // the previous value stays
        return out;
      }
      if (store_number(f, buf)) {
        draw_value(run.form, f, field_value_text(f));
        return out;
      }
      ui_beep();
      continue;
    }
    uint8_t ch = static_cast<uint8_t>(k & 0xFF);
    bool was_fresh = fresh;
    fresh = false;
    if (k == pc::key::kLeft) {
      if (pos > 0) --pos;
    } else if (k == pc::key::kRight) {
      if (pos < buf.size()) ++pos;
    } else if (k == pc::key::kDel) {
      // Del clears the whole text, not one character.
      buf.clear();
      pos = 0;
    } else if (ch == 8) {
      if (pos > 0) buf.erase(--pos, 1);
    } else if (ch >= 32 && ch < 127) {
      if (was_fresh) {
        buf.clear();
        pos = 0;
      }
      if (!valid_char(f, ch, pos) || buf.size() >= max_chars(f)) {
        ui_beep();
      } else {
        buf.insert(pos, 1, static_cast<char>(ch));
        ++pos;
      }
    } else {
      ui_beep();
    }
  }
}

// The cursor is hidden. Left and Right stop at the ends, and a letter selects the first choice
// whose first character equals the letter in upper case.
EditorExit edit_choice(FormRun& run, int index) {
  FormField& f = run.form.fields[static_cast<size_t>(index)];
  pc::text_screen().set_cursor_shape(pc::TextScreen::kCursorOff);
  int count = static_cast<int>(f.choices.size());
  for (;;) {
    draw_value(run.form, f, "");
    uint16_t k = 0;
    EditorExit out;
    if (next_input(run, index, k, out) || leaving_key(run, k, out)) return out;
    uint8_t ch = static_cast<uint8_t>(k & 0xFF);
    if (k == pc::key::kLeft) {
      if (f.choice > 0) --f.choice;
    } else if (k == pc::key::kRight) {
      if (f.choice < count - 1) ++f.choice;
    } else if (ch > ' ' && ch < 127) {
      int up = std::toupper(ch);
      auto it = std::find_if(f.choices.begin(), f.choices.end(),
                             [up](const std::string& c) { return !c.empty() && c[0] == up; });
      if (it != f.choices.end())
        f.choice = static_cast<int>(it - f.choices.begin());
      else
        ui_beep();
    } else {
      ui_beep();
    }
  }
}

// Wraps both ways, skipping labels, e.g. four fields, from 0 and dir -1 give 3. With no field but
// labels, or none at all, it returns from.
int step_field(const FormDialog& form, int from, int dir) {
  int n = static_cast<int>(form.fields.size());
  for (int i = 1; i <= n; ++i) {
    int j = ((from + dir * i) % n + n) % n;
    if (form.fields[static_cast<size_t>(j)].type != FieldType::Label) return j;
  }
  return from;
}

// A field is named by its key, or by its label when it has no key.
std::string_view field_name(const FormField& f) { return f.key.empty() ? std::string_view(f.label) : f.key; }

// Reading the wrong field would quietly store one setting in another, so a
// name that does not pick exactly one field stops the program at once.
size_t named_field(const FormDialog& form, std::string_view name) {
  // All matches are counted, so a shared name is caught as well as a missing one; an empty name
  // matches nothing and stops the program.
  size_t found = form.fields.size();
  int matches = 0;
  for (size_t i = 0; i < form.fields.size(); ++i)
    if (!name.empty() && field_name(form.fields[i]) == name) {
      if (matches++ == 0) found = i;
    }
  if (matches == 1) return found;
  std::fprintf(stderr, "form \"%s\": %s field \"%.*s\"\n", form.title.c_str(),
               matches == 0 ? "no" : "more than one", static_cast<int>(name.size()), name.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// A decimal range with max at or above 1000 prints the upper bound without decimals: label "Gain",
// decimals 1 and range 0-2000 give "Gain (0.0-2000): ", range 0-10 gives "Gain (0.0-10.0): ".
std::string field_prompt(const FormField& f) {
  switch (f.type) {
    case FieldType::Whole:
      return format("%s (%ld-%ld): ", f.label.c_str(), static_cast<long>(f.number_min), static_cast<long>(f.number_max));
    case FieldType::Decimal: {
      char fmt[64];
      if (f.max >= 1000)
        std::snprintf(fmt, sizeof fmt, "%%s (%%#1.%df-%%1.0f): ", f.decimals);
      else
        std::snprintf(fmt, sizeof fmt, "%%s (%%#1.%df-%%#1.%df): ", f.decimals, f.decimals);
      char out[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      // The format is built at run time from the field's decimals, so the nonliteral-format
      // warning is switched off for this call.
      std::snprintf(out, sizeof out, fmt, f.label.c_str(), static_cast<double>(f.min), static_cast<double>(f.max));
#pragma GCC diagnostic pop
      return out;
    }
    case FieldType::Label: return f.label;
    default: return f.label + ": ";
  }
}

// Numbers are shown clamped to their range; a choice index outside the list shows as empty.
std::string field_value_text(const FormField& f) {
  switch (f.type) {
    case FieldType::Whole: return format("%ld", static_cast<long>(std::clamp(f.number, f.number_min, f.number_max)));
    case FieldType::Decimal:
      // The '#' flag keeps the point, e.g. decimals 0 and value 3 give "3.".
      return format("%#-1.*f", f.decimals, static_cast<double>(std::clamp(f.value, f.min, f.max)));
    case FieldType::Choice:
      return f.choice >= 0 && f.choice < static_cast<int>(f.choices.size()) ? f.choices[static_cast<size_t>(f.choice)]
                                                                             : "";
    case FieldType::Label: return "";
    default: return f.text;
  }
}

int run_form(FormDialog& form, int button_mode) {
  FormRun run{form, button_mode, {}, -1};
  for (auto& f : form.fields) {
    // Clamped before drawing, so both the shown values and the values read back lie within range.
    if (f.type == FieldType::Whole) f.number = std::clamp(f.number, f.number_min, f.number_max);
    if (f.type == FieldType::Decimal) f.value = std::clamp(f.value, f.min, f.max);
  }
  // The separator sits on row bottom, the buttons on bottom + 1.
  open_window(Rect{form.left, form.top, form.right, form.bottom + 2}, true, form.title, true);
  std::string sep(1, static_cast<char>(glyph::kFormSeparatorLeft));
  sep.append(static_cast<size_t>(std::max(form.right - form.left - 1, 0)), static_cast<char>(glyph::kSingleHorizontal));
  sep += static_cast<char>(glyph::kFormSeparatorRight);
  put_text(form.left, form.bottom, sep, box_attr());
  run.buttons.push_back(Button{form.right - 22, "Enter", Exit::Enter});
  run.buttons.push_back(Button{form.right - 11, " Esc ", Exit::Esc});
  if (const char* third = third_label(button_mode)) run.buttons.push_back(Button{form.left + 3, third, Exit::Third});
  for (const auto& b : run.buttons) draw_button(b, form.bottom + 1, false);
  for (const auto& f : form.fields) draw_field(form, f);

  int result = kFormCancelled;
  int n = static_cast<int>(form.fields.size());
  // A first name matching no field stops the program; a label at the start moves on to the next
  // field that takes input.
  int current = form.first.empty() ? 0 : static_cast<int>(named_field(form, form.first));
  // n > 0 guards the index; with no fields any_editable is false and current is never used as one.
  if (n > 0 && form.fields[static_cast<size_t>(current)].type == FieldType::Label) current = step_field(form, current, 1);
  bool any_editable = std::any_of(form.fields.begin(), form.fields.end(),
                                  [](const FormField& f) { return f.type != FieldType::Label; });
  for (;;) {
    EditorExit out;
    // With nothing to edit, only the leaving keys and the buttons count; an Alt key or a field
    // click just waits on.
    if (!any_editable) {
      uint16_t k = 0;
      if (!next_input(run, -1, k, out) && !leaving_key(run, k, out)) continue;
    } else if (form.fields[static_cast<size_t>(current)].type == FieldType::Choice) {
      out = edit_choice(run, current);
    } else {
      out = edit_text(run, current);
    }
    if (out.how == Exit::Enter) {
      result = kFormAccepted;
      break;
    }
    if (out.how == Exit::Esc) {
      result = kFormCancelled;
      break;
    }
    if (out.how == Exit::Third) {
      result = kFormThirdButton;
      break;
    }
    if (!any_editable) continue;
    if (out.how == Exit::Next) current = step_field(form, current, 1);
    if (out.how == Exit::Previous) current = step_field(form, current, -1);
    if ((out.how == Exit::AltKey || out.how == Exit::Mouse) && out.target >= 0) current = out.target;
  }
  // The cursor is hidden before the window closes, and the mouse edges are reset after it.
  pc::text_screen().set_cursor_shape(pc::TextScreen::kCursorOff);
  close_window();
  reset_mouse_edges();
  return result;
}

FormField text_field(int col, int row, const std::string& label, int width, const std::string& text) {
  FormField f;
  f.col = col;
  f.row = row;
  f.type = FieldType::Text;
  f.label = label;
  f.width = width;
  // The text is cut to width; long_text_field cuts it to length instead.
  f.text = text.substr(0, static_cast<size_t>(std::max(width, 0)));
  return f;
}

FormField long_text_field(int col, int row, const std::string& label, int width, int length,
                          const std::string& text) {
  // Built with empty text, since text_field would cut it to width.
  FormField f = text_field(col, row, label, width, "");
  f.length = length;
  f.text = text.substr(0, static_cast<size_t>(std::max(length, 0)));
  return f;
}

FormField multiline_field(int col, int row, const std::string& label, int width, int row_width,
                          const std::string& text) {
  // width is the total character count across all rows, so the text is cut to it.
  FormField f = text_field(col, row, label, width, text);
  f.type = FieldType::MultiLine;
  f.row_width = row_width;
  return f;
}

FormField whole_field(int col, int row, const std::string& label, int width, int32_t value, int32_t min, int32_t max) {
  FormField f;
  f.col = col;
  f.row = row;
  f.type = FieldType::Whole;
  f.label = label;
  f.width = width;
  f.number = value;
  f.number_min = min;
  f.number_max = max;
  return f;
}

FormField decimal_field(int col, int row, const std::string& label, int width, float value, float min, float max,
                        int decimals) {
  FormField f;
  f.col = col;
  f.row = row;
  f.type = FieldType::Decimal;
  f.label = label;
  f.width = width;
  f.value = value;
  f.min = min;
  f.max = max;
  f.decimals = decimals;
  return f;
}

FormField choice_field(int col, int row, const std::string& label, const std::vector<std::string>& choices,
                       int current) {
  FormField f;
  f.col = col;
  f.row = row;
  f.type = FieldType::Choice;
  f.label = label;
  // Choices past kMaxChoices (16) are dropped; current is clamped, e.g. 3 choices and 7 give 2,
  // and no choices give 0.
  f.choices.assign(choices.begin(), choices.begin() + std::min<size_t>(choices.size(), kMaxChoices));
  int count = static_cast<int>(f.choices.size());
  f.choice = std::clamp(current, 0, std::max(count - 1, 0));
  return f;
}

FormField label_field(int col, int row, const std::string& label) {
  FormField f;
  f.col = col;
  f.row = row;
  f.type = FieldType::Label;
  f.label = label;
  return f;
}

FormField with_hotkey(FormField f, uint16_t alt_key, int hot) {
  f.alt_key = alt_key;
  f.hot = hot;
  return f;
}

FormField with_key(FormField f, std::string key) {
  f.key = std::move(key);
  return f;
}

// Both lookups stop the program when the name picks no field or more than one.
FormField& FormDialog::field(std::string_view name) { return fields[named_field(*this, name)]; }

const FormField& FormDialog::field(std::string_view name) const { return fields[named_field(*this, name)]; }

// Narrowed by the cast; only values within int16 range come back unchanged.
int16_t form_int16(const FormDialog& form, std::string_view name) {
  return static_cast<int16_t>(form_int32(form, name));
}

// A choice reads as its index and a decimal cut toward zero: 2.9 gives 2, -2.9 gives -2.
int32_t form_int32(const FormDialog& form, std::string_view name) {
  const FormField& f = form.field(name);
  if (f.type == FieldType::Choice) return f.choice;
  if (f.type == FieldType::Decimal) return static_cast<int32_t>(f.value);
  return f.number;
}

float form_float(const FormDialog& form, std::string_view name) {
  const FormField& f = form.field(name);
  // Only a decimal field is read as a float directly; the others go through form_int32.
  return f.type == FieldType::Decimal ? f.value : static_cast<float>(form_int32(form, name));
}

}  // namespace tarvek
