// The camera, telescope and default-note setup forms: the form each camera
// family gets, what each field shows and stores, limits, Esc, and the
// configuration file they end up in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>

#include "camera/camera_info.h"
#include "camera/filter_wheel.h"
#include "camera/dark_frame.h"
#include "core/settings.h"
#include "menu/setup_dialogs.h"
#include "pc/dosfs.h"
#include "unit/ui/ui_fixture.h"

namespace {

using namespace tarvek;
using pc::key::kEnter;
using pc::key::kEsc;
using pc::key::kTab;

class SetupDialogsTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    init_camera_models();
    settings() = Settings{};
  }
  // Runs the camera form of a type with the typed keys; true when accepted.
  bool run_camera_form(int type) {
    // A camera type with no form returns false before anything is shown; otherwise the form runs
    // with the standard buttons and is stored only when accepted.
    FormDialog form;
    if (!camera_setup_form(type, form)) return false;
    if (run_form(form, kButtonsStandard) != kFormAccepted) return false;
    // Storing only after acceptance is what lets an Esc leave every setting untouched, as
    // EscStoresNothing checks.
    store_camera_setup(type, form);
    return true;
  }
};

TEST_F(SetupDialogsTest, EachFamilyHasItsFormAndTheFieldsInOrder) {
  struct Row {
    int type;
    const char* title;
    std::vector<std::string> labels;
  };
  // Rows map a camera type number to its title and labels; types 1 and 6 share the QM-2/Orvo510
  // form, and the QM-4/5/6/7 form is the only one with eight fields.
  const Row rows[] = {
      {0, "QM-1X Camera Setup", {"Cooling", "Reuse dark frames", "Antiblooming rate", "Resolution mode", "Response factor"}},
      {1, "QM-2/Orvo510 Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor",
        "Antiblooming rate"}},
      {6, "QM-2/Orvo510 Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor",
        "Antiblooming rate"}},
      {2, "QM-3 Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor",
        "Antiblooming rate"}},
      {3, "QM-X Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor"}},
      {12, "QM-4/5/6/7 Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor",
        "Active CCD", "Non-ABG Streak Removal", "Vertical binning (N)"}},
      {8, "QM-420 Camera Setup",
       {"Temperature regulation", "Setpoint", "Reuse dark frames", "Resolution mode", "Response factor",
        "Cooling fan"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.title);
    FormDialog form;
    ASSERT_TRUE(camera_setup_form(r.type, form));
    EXPECT_EQ(form.title, r.title);
    ASSERT_EQ(form.fields.size(), r.labels.size());
    for (size_t k = 0; k < r.labels.size(); ++k) {
      EXPECT_EQ(form.fields[k].label, r.labels[k]);
      // Rows are numbered from 1 in field order, so Tab presses in the other tests count down this
      // list.
      EXPECT_EQ(form.fields[k].row, static_cast<int>(k) + 1);
      // Every value starts 34 columns right of the form's left edge.
      EXPECT_EQ(form.fields[k].col + static_cast<int>(field_prompt(form.fields[k]).size()), 34);
    }
  }
  // Types 9 and 11 have no setup form, so camera_setup_form returns false for them.
  FormDialog none;
  EXPECT_FALSE(camera_setup_form(9, none));
  EXPECT_FALSE(camera_setup_form(11, none));
}

// A stored 1 for type 3 is shown as choice 0, and accepting it unchanged stores 0, so the middle
// setting is not kept on this camera.
TEST_F(SetupDialogsTest, ThreeWayResolutionShowsMediumAsHighAndStoresZero) {
  settings().Resolution_mode[3] = 1;
  FormDialog form;
  ASSERT_TRUE(camera_setup_form(3, form));
  EXPECT_EQ(form.field("Resolution mode").choice, 0);
  type({kEnter});
  ASSERT_TRUE(run_camera_form(3));
  EXPECT_EQ(settings().Resolution_mode[3], 0);
  // "Low" stores 2, "Auto" 3.
  type({kTab, kTab, kTab, pc::key::from_char('l'), kEnter});
  ASSERT_TRUE(run_camera_form(3));
  EXPECT_EQ(settings().Resolution_mode[3], 2);
}

TEST_F(SetupDialogsTest, FixedDriveShowsActiveAndIsStoredAsRegulation) {
  // The stored 2 is the fixed-drive value; the form shows it as active regulation, and Enter alone
  // stores 1.
  temperature_regulation() = 2;
  type({kEnter});
  ASSERT_TRUE(run_camera_form(2));
  EXPECT_EQ(temperature_regulation(), 1);
}

TEST_F(SetupDialogsTest, CoolingOfTheQm1xIsOffOrFixedDrive) {
  temperature_regulation() = 0;
  // On the QM-1X form the first field is Cooling: 'e' stores 2 and 'o' stores 0.
  type({pc::key::from_char('e'), kEnter});
  ASSERT_TRUE(run_camera_form(0));
  EXPECT_EQ(temperature_regulation(), 2);
  type({pc::key::from_char('o'), kEnter});
  ASSERT_TRUE(run_camera_form(0));
  EXPECT_EQ(temperature_regulation(), 0);
}

TEST_F(SetupDialogsTest, TheQm8kOffersOnlyTheImagingCcd) {
  // With a stored 1 the only choice offered is Imaging, so accepting unchanged stores 0.
  settings().Active_ccd = 1;
  FormDialog form;
  ASSERT_TRUE(camera_setup_form(13, form));
  EXPECT_EQ(form.field("Active CCD").choices, (std::vector<std::string>{"Imaging"}));
  type({kEnter});
  ASSERT_TRUE(run_camera_form(13));
  EXPECT_EQ(settings().Active_ccd, 0);
}

TEST_F(SetupDialogsTest, NumbersOutsideTheLimitsAreClamped) {
  struct Row {
    std::string typed;
    double want;
  };
  // The setpoint is the second field, one Tab down; values are clamped to the range -50 to 25, and
  // -12.5 inside it is kept.
  const Row setpoints[] = {{"-99", -50.0}, {"40", 25.0}, {"-12.5", -12.5}};
  for (const Row& r : setpoints) {
    SCOPED_TRACE(r.typed);
    type({kTab});
    type_text(r.typed);
    type({kEnter});
    ASSERT_TRUE(run_camera_form(2));
    EXPECT_NEAR(settings().Setpoint_temperature, r.want, 1e-6);
  }
  // Four Tabs reach Response factor, the fifth field of type 2; 0.5 rises to 1 and 2000000 falls
  // to 1000000.
  const Row factors[] = {{"0.5", 1.0}, {"2000000", 1000000.0}};
  for (const Row& r : factors) {
    SCOPED_TRACE(r.typed);
    for (int i = 0; i < 4; ++i) type({kTab});
    type_text(r.typed);
    type({kEnter});
    ASSERT_TRUE(run_camera_form(2));
    EXPECT_NEAR(settings().Cal_factor[2], r.want, 1e-3);
  }
  // Seven Tabs reach Vertical binning, the eighth field of the type 4 form; 0 becomes 1 and 300
  // becomes 255.
  const Row binnings[] = {{"0", 1}, {"300", 255}};
  for (const Row& r : binnings) {
    SCOPED_TRACE(r.typed);
    for (int i = 0; i < 7; ++i) type({kTab});
    type_text(r.typed);
    type({kEnter});
    ASSERT_TRUE(run_camera_form(4));
    EXPECT_EQ(settings().Vertical_binning, r.want);
  }
}

TEST_F(SetupDialogsTest, EscStoresNothing) {
  type({kTab});
  type_text("-20");
  type({kEsc});
  EXPECT_FALSE(run_camera_form(2));
  // The typed -20 never reaches the settings: the setpoint keeps its default of 25.0.
  EXPECT_NEAR(settings().Setpoint_temperature, 25.0, 1e-6);
}

TEST_F(SetupDialogsTest, TelescopeSetupStoresOnEnterOnly) {
  // The fields are focal length, area and observer; after Esc all three keep their defaults.
  type_text("100.25");
  type({kTab});
  type_text("78.5");
  type({kTab});
  type_text("Someone");
  type({kEsc});
  telescope_setup();
  EXPECT_EQ(settings().Observer, "Observer's Name");
  EXPECT_FLOAT_EQ(settings().Focal_length, 80.0f);

  // The focal length field starts with the current value, and typing replaces it; the 5000 is
  // clamped to 2000.
  type_text("5000");  // above the 2000 inches the form allows
  type({kTab});
  type_text("78.5");
  // Del clears the observer's pre-filled name so that the typed name replaces it instead of being
  // added to it.
  type({kTab, pc::key::kDel});
  type_text("A. Observer");
  type({kEnter});
  telescope_setup();
  EXPECT_FLOAT_EQ(settings().Focal_length, 2000.0f);
  EXPECT_FLOAT_EQ(settings().Area, 78.5f);
  EXPECT_EQ(settings().Observer, "A. Observer");
}

// The note is edited in a copy: Esc drops the copy and leaves the stored note, and Enter writes
// the copy back.
TEST_F(SetupDialogsTest, DefaultNoteIsEditedInACopy) {
  settings().Default_note = "M42 from the roof";
  type({pc::key::kDel});
  type_text("Changed");
  type({kEsc});
  default_note_setup();
  EXPECT_EQ(settings().Default_note, "M42 from the roof");
  type({pc::key::kDel});
  type_text("Seeing 2 arcsec, some haze in the east");
  type({kEnter});
  default_note_setup();
  EXPECT_EQ(settings().Default_note, "Seeing 2 arcsec, some haze in the east");
}

TEST_F(SetupDialogsTest, FilterSetupMakesTheDarkPositionTheShutter) {
  // Covering the telescope first shows that setting up a wheel with a dark position clears the
  // cover.
  set_telescope_covered(true);
  // KR-6A, dark position 3, a new name for filter 6.
  type({pc::key::from_char('k'), kTab});
  type_text("3");
  for (int i = 0; i < 6; ++i) type({kTab});
  type({pc::key::kDel});
  type_text("Halpha");
  type({kEnter});
  filter_setup();
  EXPECT_EQ(settings().Filter_wheel, wheel::kServo);
  EXPECT_EQ(settings().Dark_filter, 2);
  EXPECT_EQ(settings().Filter[5], "Halpha");
  EXPECT_TRUE(filter_flags().has_dark_position);
  EXPECT_TRUE(filter_flags().motorized);
  EXPECT_FALSE(telescope_covered());
  // The kind changed (from the KR-2): where the wheel stands is not known.
  EXPECT_EQ(filter_position(), kUnknownFilter);
  EXPECT_EQ(settings().Filter_desired, kUnknownFilter);
}

TEST_F(SetupDialogsTest, AcceptedFormsSurviveTheConfigurationFiles) {
  namespace fs = std::filesystem;
  // The settings file is written on the current drive, so a temporary folder is mapped as drive K
  // and made current.
  char tmpl[] = "/tmp/tarvek-setup-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const int old_drive = pc::current_drive();
  pc::map_drive('K', dir.string());
  ASSERT_TRUE(pc::set_current_drive('K' - 'A'));
  type({kTab});
  type_text("-31.25");
  // The keys set the setpoint, answer 'y' for reuse dark frames, 'm' for resolution mode and 'l'
  // for the last choice, with 1500.5 as the response factor.
  type({kTab, pc::key::from_char('y'), kTab, pc::key::from_char('m'), kTab});
  type_text("1500.5");
  type({kTab, pc::key::from_char('l'), kEnter});
  ASSERT_TRUE(run_camera_form(2));
  save_settings();
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const std::string written = read(dir / "tarvek.cfg");
  // Each per-camera array is written as fourteen values, one per camera type, and only index 2,
  // the camera edited here, differs from the rest.
  EXPECT_NE(written.find("Setpoint_temperature = -31.25\n"), std::string::npos) << written;
  EXPECT_NE(written.find("ABG_rate = 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n"), std::string::npos);
  EXPECT_NE(written.find("Resolution_mode = 3 3 1 3 3 3 3 3 3 3 3 3 3 3\n"), std::string::npos);
  EXPECT_NE(written.find("Reuse_dark = 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos);
  EXPECT_NE(written.find("Cal_factor =   2000.000   2000.000   1500.500   2000.000"), std::string::npos);
  // The accepted settings are kept, reset and loaded back, and a second save must match the first
  // file byte for byte, so a load and save round trip loses nothing.
  const Settings accepted = settings();
  settings() = Settings{};
  ASSERT_TRUE(load_settings());
  EXPECT_NEAR(settings().Setpoint_temperature, -31.25, 1e-9);
  EXPECT_EQ(settings().Resolution_mode, accepted.Resolution_mode);
  EXPECT_EQ(settings().Reuse_dark, accepted.Reuse_dark);
  save_settings();
  EXPECT_EQ(read(dir / "tarvek.cfg"), written);
  pc::set_current_drive(old_drive);
  fs::remove_all(dir);
}

}  // namespace
