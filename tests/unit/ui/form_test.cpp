/*
 * Drives the form dialog the way a user would, by queuing keys in the fixture's typing_ script
 * before run_form reads them, then checking what the form wrote back into its fields and what it
 * drew. Each key the form reads captures one screen in typing_.screens, so screens[i] shows the
 * form after i keys and front() shows it before any key. The FormTest cases cover clamping, focus
 * order, hotkeys, editing rules, prompts, choices, buttons and clipping at the frame.
 * FormFieldByName checks lookup by label or key, and its death tests check that a name matching no
 * field or several fields stops the program with a message naming the form.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include "support/program_state.h"
#include "ui_fixture.h"

namespace {

using pc::key::alt_letter;
using tarvek::FormDialog;
using tarvek::FieldType;

class FormTest : public ui_test::UiTest {
 protected:
  // Places the dialog from column 10 to 70 with its top at row 4. The bottom leaves one row per
  // field plus one, so two fields give bottom 4 + 2 + 1 = 7. That bottom row holds the separator
  // and the row below it the buttons.
  FormDialog form_with(std::vector<tarvek::FormField> fields) {
    FormDialog f;
    f.left = 10;
    f.top = 4;
    f.right = 70;
    f.bottom = 4 + static_cast<int>(fields.size()) + 1;
    f.title = "Test";
    f.fields = std::move(fields);
    return f;
  }
};

// The first key typed replaces the value, so "5000" replaces 10 outright. Leaving by Tab clamps it
// to the maximum 999 before Enter accepts the form.
TEST_F(FormTest, WholeNumberAboveRangeIsClampedWhenLeft) {
  FormDialog f = form_with({tarvek::whole_field(2, 1, "Count", 5, 10, 0, 999), tarvek::text_field(2, 2, "Name", 8, "")});
  type_text("5000");
  type({pc::key::kTab, pc::key::kEnter});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormAccepted);
  EXPECT_EQ(f.fields[0].number, 999);
}

// "3" replaces 50 and lies below the minimum 16, so accepting with Enter clamps it up to 16.
TEST_F(FormTest, WholeNumberBelowRangeIsClamped) {
  FormDialog f = form_with({tarvek::whole_field(2, 1, "Level", 6, 50, 16, 65535)});
  type_text("3");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_EQ(f.fields[0].number, 16);
}

// The label field takes no focus: Tab goes from A straight to B, and a second Tab wraps back to A,
// so only A is edited.
TEST_F(FormTest, TabOnLastFieldWrapsToFirstAndSkipsLabels) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "A", 8, "one"), tarvek::label_field(2, 2, "just a label"),
                            tarvek::text_field(2, 3, "B", 8, "two")});
  type({pc::key::kTab, pc::key::kTab});  // to B, then back to A
  type_text("x");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_EQ(f.fields[0].text, "x");
  EXPECT_EQ(f.fields[2].text, "two");
}

// Shift-Tab from the first field wraps backwards past the trailing label to B, the last editable
// field.
TEST_F(FormTest, ShiftTabOnFirstFieldGoesToLast) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "A", 8, "one"), tarvek::text_field(2, 2, "B", 8, "two"),
                            tarvek::label_field(2, 3, "label")});
  type({pc::key::kShiftTab});
  type_text("z");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_EQ(f.fields[1].text, "z");
}

// Count still holds the unfinished "77" when Alt-N jumps to Name, yet Count keeps its old 5 while
// Name receives "q".
TEST_F(FormTest, AltHotkeyOutOfChangedNumberKeepsOldValue) {
  FormDialog f = form_with({tarvek::whole_field(2, 1, "Count", 5, 5, 0, 999),
                            tarvek::with_hotkey(tarvek::text_field(2, 2, "Name", 8, "abc"), alt_letter('N'), 0)});
  type_text("77");
  type({alt_letter('N')});
  type_text("q");
  type({pc::key::kEnter});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormAccepted);
  EXPECT_EQ(f.fields[0].number, 5);
  EXPECT_EQ(f.fields[1].text, "q");
}

// Esc makes run_form return kFormCancelled. The text left by Tab stays "new", while the number
// still being edited at Esc keeps 5.
TEST_F(FormTest, EscKeepsNumberButWritesTextBack) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "Name", 8, "abc"), tarvek::whole_field(2, 2, "Count", 5, 5, 0, 999)});
  type_text("new");
  type({pc::key::kTab});
  type_text("12");
  type({pc::key::kEsc});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormCancelled);
  EXPECT_EQ(f.fields[0].text, "new");
  EXPECT_EQ(f.fields[1].number, 5);
}

// A lone "-" cannot be read as a number, so Tab is refused and the cursor stays. The next "4" is
// appended rather than replacing, because only the first key clears. "-4" lies within -100..999,
// so the second Tab moves on.
TEST_F(FormTest, UnreadableNumberKeepsTheCursorInTheField) {
  FormDialog f = form_with({tarvek::whole_field(2, 1, "Count", 5, 5, -100, 999), tarvek::text_field(2, 2, "Name", 8, "")});
  type_text("-");
  type({pc::key::kTab});  // "-" cannot be read: stays
  type_text("4");
  type({pc::key::kTab});  // now "-4"
  type_text("n");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_EQ(f.fields[0].number, -4);
  EXPECT_EQ(f.fields[1].text, "n");
}

// Each case starts from "abcde" in a field 6 wide, with the cursor at the end. A first printable
// key clears the field, while a first Backspace only deletes left ("abcd"). Left followed by a key
// inserts before "e". Del empties the field. Of seven digits, the first clears and only six fit
// the width.
TEST_F(FormTest, EditorRules) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    std::string expected;
  };
  const uint16_t bs = pc::key::kBackspace;
  std::vector<Case> cases = {
      {"first key clears", {pc::key::from_char('x')}, "x"},
      {"backspace first deletes left", {bs}, "abcd"},
      {"left then type inserts", {pc::key::kLeft, pc::key::from_char('x')}, "abcdxe"},
      {"del clears", {pc::key::kDel, pc::key::from_char('y')}, "y"},
      {"beyond the width is refused",
       {pc::key::from_char('1'), pc::key::from_char('2'), pc::key::from_char('3'), pc::key::from_char('4'),
        pc::key::from_char('5'), pc::key::from_char('6'), pc::key::from_char('7')},
       "123456"},
  };
  for (const auto& c : cases) {
    FormDialog f = form_with({tarvek::text_field(2, 1, "T", 6, "abcde")});
    type(std::initializer_list<uint16_t>{});
    // The case's keys go straight onto the queue, ahead of the Enter queued next, so the form
    // reads them first.
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    type({pc::key::kEnter});
    tarvek::run_form(f, tarvek::kButtonsStandard);
    EXPECT_EQ(f.fields[0].text, c.expected) << c.name;
  }
}

// Prompts show the label and the range. A maximum of 3600 is printed without its two decimals
// while the minimum keeps them ("0.01"), but 0.8-1.3 are printed to two places. A whole field
// prints its range as integers.
TEST_F(FormTest, DecimalRangeTextDropsDecimalsOfLargeMaximum) {
  auto exposure = tarvek::decimal_field(2, 1, "Exposure time", 8, 1.0f, 0.01f, 3600.0f, 2);
  EXPECT_EQ(tarvek::field_prompt(exposure), "Exposure time (0.01-3600): ");
  auto aspect = tarvek::decimal_field(2, 1, "Aspect", 5, 1.0f, 0.8f, 1.3f, 2);
  EXPECT_EQ(tarvek::field_prompt(aspect), "Aspect (0.80-1.30): ");
  auto whole = tarvek::whole_field(2, 1, "Range", 5, 16, 16, 65535);
  EXPECT_EQ(tarvek::field_prompt(whole), "Range (16-65535): ");
}

// 0.001 lies below the minimum 0.01 and is clamped to it. The first screen, captured before any
// key, shows the starting 1.5 formatted to two decimals on row 5 (top 4 + y 1).
TEST_F(FormTest, DecimalIsEditedAndClamped) {
  FormDialog f = form_with({tarvek::decimal_field(2, 1, "Exposure time", 8, 1.5f, 0.01f, 3600.0f, 2)});
  type_text("0.001");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_FLOAT_EQ(f.fields[0].value, 0.01f);
  ASSERT_FALSE(typing_.screens.empty());
  EXPECT_NE(row_of(typing_.screens.front(), 5).find("Exposure time (0.01-3600): 1.50"), std::string::npos);
}

// Right and Left step through the choices without wrapping. A letter selects the choice beginning
// with it regardless of case, so 'q' gives Quarter (2). A letter that starts no choice leaves the
// selection where it was.
TEST_F(FormTest, ChoiceKeys) {
  std::vector<std::string> choices = {"Full", "Half", "Quarter"};
  struct Case {
    std::vector<uint16_t> keys;
    int expected;
  };
  std::vector<Case> cases = {
      {{pc::key::kRight}, 1},
      {{pc::key::kRight, pc::key::kRight, pc::key::kRight}, 2},  // no wrap
      {{pc::key::kLeft}, 0},
      {{pc::key::from_char('q')}, 2},
      {{pc::key::from_char('h'), pc::key::from_char('x')}, 1},  // no choice starts with X
  };
  for (const auto& c : cases) {
    FormDialog f = form_with({tarvek::choice_field(2, 1, "Frame size", choices, 0)});
    typing_.keys.insert(typing_.keys.end(), c.keys.begin(), c.keys.end());
    type({pc::key::kEnter});
    tarvek::run_form(f, tarvek::kButtonsStandard);
    EXPECT_EQ(f.fields[0].choice, c.expected);
  }
}

// A starting index of 7 beyond three choices is set to the last, index 2.
TEST_F(FormTest, ChoiceFromSettingBeyondTheListIsTheLast) {
  EXPECT_EQ(tarvek::choice_field(0, 0, "X", {"A", "B", "C"}, 7).choice, 2);
}

// F2 ends the form with kFormThirdButton only under kButtonPath, which also draws "[ Path: ]" on
// the button row (bottom + 1). Under kButtonsStandard F2 is ignored and the queued Esc cancels.
TEST_F(FormTest, ThirdButtonOnlyWhenTheFormHasOne) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "Path", 8, "")});
  type({pc::key::function_key(2)});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonPath), tarvek::kFormThirdButton);
  ASSERT_FALSE(typing_.screens.empty());
  EXPECT_NE(row_of(typing_.screens.back(), f.bottom + 1).find("[ Path: ]"), std::string::npos);
  typing_.screens.clear();
  type({pc::key::function_key(2), pc::key::kEsc});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormCancelled);
}

// A single Esc gives exactly one screen. The title's frame starts at byte 9 of row 4. The buttons
// are found by byte offset, and the ║ before them takes 3 bytes in UTF-8, so Enter's button sits
// at 70 - 22 - 1 + 2 = 49.
TEST_F(FormTest, LayoutOfWindowSeparatorAndButtons) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "Name", 8, "abc")});
  type({pc::key::kEsc});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  EXPECT_EQ(row_of(s, 4).find("╔═ Test ═"), 9u);  // title at left + 2
  std::string sep = row_of(s, f.bottom);
  EXPECT_EQ(sep.find("╟──"), 9u);
  EXPECT_NE(sep.find("─╢"), std::string::npos);
  std::string buttons = row_of(s, f.bottom + 1);
  EXPECT_EQ(buttons.find("[ Enter ]"), static_cast<size_t>(f.right - 22 - 1) + 2);  // after the ║ (3 bytes in UTF-8)
  EXPECT_NE(buttons.find("[  Esc  ]"), std::string::npos);
  EXPECT_NE(row_of(s, 5).find("Name: abc"), std::string::npos);
  // The screen is restored after the form.
  EXPECT_EQ(row(4), std::string(80, ' '));
}

// 67 keys are read: 36 characters, 30 Left keys and Enter, giving one screen each. Only the first
// 30 characters are stored. The view scrolls so the cursor stays visible, and « or » marks text
// cut off at either side.
TEST_F(FormTest, LongTextFieldScrollsUnderTheCursorAndKeepsEveryCharacter) {
  // Shown in 10 columns from column 18 ("Name: " at 12), up to 30 characters.
  FormDialog f = form_with({tarvek::long_text_field(2, 1, "Name", 10, 30, "")});
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36: the last 6 are refused
  type_text(typed);
  for (int i = 0; i < 12; ++i) type({pc::key::kLeft});
  for (int i = 0; i < 18; ++i) type({pc::key::kLeft});  // to the start
  type({pc::key::kEnter});
  EXPECT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormAccepted);
  EXPECT_EQ(f.fields[0].text, typed.substr(0, 30));
  const auto& screens = typing_.screens;
  // 36 + 12 + 18 + 1 = 67 screens, one per key read.
  ASSERT_EQ(screens.size(), 67u);
  // After 20 characters: the cursor after the last, the start marked.
  EXPECT_EQ(ui_test::columns_text(screens[20], 5, 12, 28), "Name: «mnopqrst  ") << screens[20];
  // Full (30): the cursor on the last cell, after the text.
  EXPECT_EQ(ui_test::columns_text(screens[36], 5, 18, 28), "«wxyz0123  ") << screens[36];
  // Twelve to the left: the view follows the cursor, on its first cell; the
  // end is marked, the start is not (the cursor is there).
  EXPECT_EQ(ui_test::columns_text(screens[48], 5, 18, 28), "stuvwxyz0» ") << screens[48];
  // Back at the start.
  EXPECT_EQ(ui_test::columns_text(screens.back(), 5, 18, 28), "abcdefghi» ") << screens.back();
  EXPECT_EQ(pc::text_screen().row_text(4), std::string(80, ' ')) << "the form is closed";
}

// The 70-character label starts at column 12 and is cut at column 69 with », leaving 57 L's. The
// Wide field at column 50 stops before the frame at 70. The choice at 60 shows "third" cut to
// "fir»". Column 71 holds the shadow.
TEST_F(FormTest, NothingIsDrawnOverTheFrame) {
  FormDialog f = form_with({tarvek::label_field(2, 1, std::string(70, 'L')), tarvek::text_field(40, 2, "Wide", 40, "w"),
                            tarvek::choice_field(50, 3, "Pick", {"first", "second", "third"}, 2)});
  type({pc::key::kEsc});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  ASSERT_EQ(typing_.screens.size(), 1u);
  const std::string& s = typing_.screens[0];
  // Inside the frame (columns 10 and 70) at most up to column 69, the cut marked.
  EXPECT_EQ(ui_test::columns_text(s, 5, 10, 71), "║ " + std::string(57, 'L') + "»║█") << s;
  EXPECT_EQ(ui_test::columns_text(s, 6, 50, 71), "Wide: w" + std::string(13, ' ') + "║█") << s;
  EXPECT_EQ(ui_test::columns_text(s, 7, 60, 71), "Pick: fir»║█") << s;
}

// Dialogs read their results by field name; a name that does not pick out
// exactly one field must stop the program rather than hand back another field.
class FormFieldByName : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::reset_program_state(); }

  // The label field is named by its whole text. The last field is given the key "answer", so its
  // label "   Proceed" no longer names it.
  static FormDialog sample() {
    FormDialog f;
    f.title = "Sample";
    f.fields = {tarvek::label_field(2, 1, "File name: M42.QM4"),
                tarvek::decimal_field(2, 2, "Exposure time", 7, 1.5f, 0.01f, 3600.0f, 2),
                tarvek::whole_field(2, 3, "Count", 3, 12, 1, 64),
                tarvek::choice_field(2, 4, "Size", {"Full", "Half", "Quarter"}, 2),
                tarvek::text_field(2, 5, "Note", 20, "clear"),
                tarvek::with_key(tarvek::choice_field(2, 6, "   Proceed", {"Yes", "No"}, 1), "answer")};
    return f;
  }
};
using FormFieldByNameDeathTest = FormFieldByName;

TEST_F(FormFieldByName, FindsEachFieldByItsLabel) {
  FormDialog f = sample();
  EXPECT_EQ(&f.field("Exposure time"), &f.fields[1]);
  EXPECT_EQ(&f.field("Count"), &f.fields[2]);
  EXPECT_EQ(&f.field("Size"), &f.fields[3]);
  EXPECT_EQ(&f.field("Note"), &f.fields[4]);
  EXPECT_EQ(&f.field("File name: M42.QM4"), &f.fields[0]) << "a label field is named by its text";
}

TEST_F(FormFieldByName, WritesReachTheNamedField) {
  FormDialog f = sample();
  f.field("Note").text = "hazy";
  f.field("Count").number = 40;
  const FormDialog& read = f;
  EXPECT_EQ(read.field("Note").text, "hazy");
  EXPECT_EQ(read.fields[4].text, "hazy");
  EXPECT_EQ(read.fields[2].number, 40);
}

TEST_F(FormFieldByName, KeyNamesTheFieldInsteadOfItsLabel) {
  FormDialog f = sample();
  EXPECT_EQ(&f.field("answer"), &f.fields[5]);
  EXPECT_EQ(f.field("answer").label, "   Proceed");
}

// form_int32 cuts the decimal 1.5 to 1, form_float widens the whole 12 to 12.0, and a choice reads
// as its index.
TEST_F(FormFieldByName, ValuesReadBackByName) {
  FormDialog f = sample();
  EXPECT_FLOAT_EQ(tarvek::form_float(f, "Exposure time"), 1.5f);
  EXPECT_EQ(tarvek::form_int32(f, "Exposure time"), 1) << "a decimal read whole is cut";
  EXPECT_EQ(tarvek::form_int16(f, "Count"), 12);
  EXPECT_FLOAT_EQ(tarvek::form_float(f, "Count"), 12.0f);
  EXPECT_EQ(tarvek::form_int16(f, "Size"), 2) << "a choice reads as its index";
  EXPECT_EQ(tarvek::form_int16(f, "answer"), 1);
}

// "25" replaces Delay's 0, and Tab commits it before "Ann" goes into Observer. Lookup by name then
// finds both edited fields.
TEST_F(FormTest, EditedValuesReadBackByName) {
  FormDialog f = form_with({tarvek::label_field(2, 1, "Settings"), tarvek::whole_field(2, 2, "Delay", 3, 0, 0, 999),
                            tarvek::text_field(2, 3, "Observer", 10, "")});
  type_text("25");
  type({pc::key::kTab});
  type_text("Ann");
  type({pc::key::kEnter});
  ASSERT_EQ(tarvek::run_form(f, tarvek::kButtonsStandard), tarvek::kFormAccepted);
  EXPECT_EQ(f.field("Delay").number, 25);
  EXPECT_EQ(f.field("Observer").text, "Ann");
}

// Setting first to "B" starts the cursor on B, so the typed "x" replaces B's text and A keeps
// "one".
TEST_F(FormTest, CursorStartsOnTheFieldNamedFirst) {
  FormDialog f = form_with({tarvek::text_field(2, 1, "A", 8, "one"), tarvek::text_field(2, 2, "B", 8, "two")});
  f.first = "B";
  type_text("x");
  type({pc::key::kEnter});
  tarvek::run_form(f, tarvek::kButtonsStandard);
  EXPECT_EQ(f.field("A").text, "one");
  EXPECT_EQ(f.field("B").text, "x");
}

TEST_F(FormFieldByNameDeathTest, NameNotInTheFormStops) {
  // The threadsafe style re-runs the test binary in the child process, so the fixture's state is
  // rebuilt before the expected stop.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDialog f = sample();
  // The message names the form's title and the missing name. Matching is exact, so "Exposure" does
  // not match "Exposure time".
  EXPECT_DEATH(f.field("Exposure"), "form \"Sample\": no field \"Exposure\"");
  const FormDialog& read = f;
  EXPECT_DEATH(read.field("note"), "no field \"note\"") << "names are matched exactly";
  EXPECT_DEATH(tarvek::form_int16(f, "Delay"), "no field \"Delay\"");
}

TEST_F(FormFieldByNameDeathTest, FirstFieldNotInTheFormStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDialog f = sample();
  f.first = "Notes";
  EXPECT_DEATH(tarvek::run_form(f, tarvek::kButtonsStandard), "form \"Sample\": no field \"Notes\"");
}

TEST_F(FormFieldByNameDeathTest, KeyedFieldIsNotFoundByItsLabel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDialog f = sample();
  EXPECT_DEATH(f.field("   Proceed"), "no field");
}

// Even with a label field whose text is empty, the empty name picks out no field.
TEST_F(FormFieldByNameDeathTest, EmptyNameNamesNoField) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDialog f = sample();
  f.fields.push_back(tarvek::label_field(2, 7, ""));
  EXPECT_DEATH(f.field(""), "no field \"\"");
}

// Keys and labels share one namespace: a second "Note" label, or a key "Count" beside the label
// "Count", makes the lookup stop instead of returning either field.
TEST_F(FormFieldByNameDeathTest, TwoFieldsOfOneNameAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FormDialog f = sample();
  f.fields.push_back(tarvek::text_field(2, 7, "Note", 20, "second"));
  EXPECT_DEATH(f.field("Note"), "more than one field \"Note\"");
  f.fields.back() = tarvek::with_key(tarvek::text_field(2, 7, "Count2", 20, ""), "Count");
  EXPECT_DEATH(f.field("Count"), "more than one field \"Count\"") << "a key and a label of one name";
}

}  // namespace
