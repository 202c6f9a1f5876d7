/*
 * Checks how save_configuration and load_configuration carry the settings and link records through
 * three text files, filter.cfg, path.cfg and tarvek.cfg, on DOS drive K, which is mapped to a
 * fresh host temp folder. Each test starts from the default records. It saves, reads or damages
 * the host files byte by byte through read_host and write_host, then loads and compares the global
 * records. changed_settings and changed_link give every key a non-default value, so any key lost
 * on the way shows up as a mismatch. Only a bad tarvek.cfg makes the load fail; filter.cfg and
 * path.cfg fall back to defaults.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/program_state.h"
#include "core/settings.h"
#include "core/link_state.h"
#include "pc/dosfs.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

// The files every key writes with its default value, spelled out by hand.
const char* const kDefaultFilterFile =
    "Filter_wheel = 1\n"
    "Filter_desired = 0\n"
    "Dark_filter = -1\n"
    "Filter_1 = Red\n"
    "Filter_2 = Green\n"
    "Filter_3 = Blue\n"
    "Filter_4 = Clear\n"
    "Filter_5 = Lunar\n"
    "Filter_6 = Deep Sky\n"
    "Filter_pos_1 = 1264\n"
    "Filter_pos_2 = 1862\n"
    "Filter_pos_3 = 2570\n"
    "Filter_pos_4 = 3218\n"
    "Filter_pos_5 = 3931\n"
    "Filter_pos_6 = 4590\n";

const char* const kDefaultPathFile = "Path = .\\\n";

// The first and last lines are tag lines around 124 key lines. Numbers keep their exact padding
// and decimals, and the per-camera arrays are written as fourteen values on one line. Com_address
// and Com_irq are comma-separated lists of four.
const char* const kDefaultMainFile =
    "<TARVEK.CFG>\n"
    "Focal_length =     80.000\n"
    "Area =     43.0000\n"
    "File_filter = *.*\n"
    "Imaging_time = 100\n"
    "Tracking_time = 100\n"
    "ABG_rate = 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n"
    "Head_offset = 175\n"
    "Setpoint_temperature =  25.00\n"
    "Resolution_mode = 3 3 3 3 3 3 3 3 3 3 3 3 3 3\n"
    "Reuse_dark = 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "Destreak = 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "Cal_factor =   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000"
    "   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000   2000.000\n"
    "Active_ccd = 0\n"
    "Vertical_binning = 1\n"
    "Enable_fan = 1\n"
    "Flip_eeye = 0\n"
    "Focus_frame_mode = 0\n"
    "Focus_update = 0\n"
    "Focus_delay = 0\n"
    "Focus_zoom = 0\n"
    "Focus_readout = 0\n"
    "Contrast_background = 0\n"
    "Contrast_range = 65535\n"
    "Auto_contrast = 1\n"
    "Smoothing = 0\n"
    "Negative = 0\n"
    "Standard_color = 1\n"
    "Aspect_ratio =      1.000\n"
    "Photo_mode = 1\n"
    "Display_top = 0\n"
    "Display_left = 0\n"
    "Cross_size = 11\n"
    "Cross_x = 5000\n"
    "Cross_y = 5000\n"
    "Zoom_x = 5000\n"
    "Zoom_y = 5000\n"
    "Crop_x = 5000\n"
    "Crop_y = 5000\n"
    "Crop_h = 5000\n"
    "Crop_w = 5000\n"
    "Video_card = 0\n"
    "VESA_res = 0\n"
    "Video_color = 0\n"
    "Grab_dark = 0\n"
    "Grab_display = 2\n"
    "Grab_delay = 0\n"
    "Grab_size = 0\n"
    "Com_type = 0\n"
    "LPT_port = 0\n"
    "Com_port = 0\n"
    "Com_address = 0x3f8, 0x2f8, 0x3e8, 0x2e8\n"
    "Com_irq = 4, 3, 4, 3\n"
    "Desired_baud_rate = 0\n"
    "Actual_baud_rate = 5\n"
    "Mouse_left = 1\n"
    "Annunciator_on = 0\n"
    "Cursor_acc = 0\n"
    "Num_strips = 0\n"
    "Tiff_bits = 0\n"
    "Tiff_order = 0\n"
    "Fits_bits = 0\n"
    "Telescope = Telescope\n"
    "Observer = Observer's Name\n"
    "Default_note = -\n"
    "Snapshot_time = 1500\n"
    "Number_snapshots = 4\n"
    "Dark_interval = 2\n"
    "Snapshot_size = 0\n"
    "Track_mode = 0\n"
    "Xplus_speed =   1.00   1.00   1.00\n"
    "Xminus_speed =   1.00   1.00   1.00\n"
    "Yplus_speed =   1.00   1.00   1.00\n"
    "Yminus_speed =   1.00   1.00   1.00\n"
    "Xplus_dir = -90.00 -90.00 -90.00\n"
    "Xminus_dir =   0.00   0.00   0.00\n"
    "Yplus_dir =  90.00  90.00  90.00\n"
    "Yminus_dir = 180.00 180.00 180.00\n"
    "Max_move = 1000.0 1000.0 4000.0\n"
    "Min_move =  20.0  20.0   0.0\n"
    "Move_1 = 0 0 0\n"
    "Move_2 = 1 1 1\n"
    "Move_3 = 2 2 2\n"
    "Move_4 = 3 3 3\n"
    "Aggr = 10 10 10\n"
    "Active_set = 0\n"
    "X_cal =  5.0\n"
    "Y_cal =  5.0\n"
    "Log_tracking = 0\n"
    "Cal_dec =  0.0\n"
    "Track_dec =  0.0\n"
    "X_back = 0.0\n"
    "Y_back = 0.0\n"
    "Cal_steps = 1\n"
    "Active_dirs = 1\n"
    "Cal_frame = 0\n"
    "X_direction = 0\n"
    "Alarm_count = 4\n"
    "AGrab_name = AUTO\n"
    "AGrab_ext = -\n"
    "AGrab_type = 0\n"
    "AGrab_no = 1\n"
    "AGrab_interval = 60\n"
    "AGrab_dark = 4\n"
    "Printer_type = 1\n"
    "Printer_port = 0\n"
    "Printer_negative = 0\n"
    "Print_overlay = 1\n"
    "Print_darkness = 100\n"
    "CGrab_name = COLOR\n"
    "CGrab_type = 0\n"
    "CGrab_gmult = 1.0\n"
    "CGrab_bmult = 2.0\n"
    "Slide_interval = 5.0\n"
    "Slide_loop = 1\n"
    "Slide_note = 1\n"
    "AO = 0\n"
    "AO_track_box = 1\n"
    "AO_use_quad = 1\n"
    "AO_use_pdf = 0\n"
    "AO_exp = 25\n"
    "DA_address = 0x0\n"
    "DA_swing = 2047\n"
    "AO_slew = 500\n"
    "AO_relay_threshold = 75\n"
    "</TARVEK.CFG>\n";

// A value other than the default for every key of the three files, each
// representable at the precision it is written with.
Settings changed_settings() {
  // Each line written from these values differs from its default line as a whole, even where
  // single array entries, such as Reuse_dark[0] = 0, still match the default.
  Settings s;
  s.Filter_wheel = 0;
  s.Filter_desired = 4;
  s.Dark_filter = 5;
  // Each name fits the ten characters a filter name keeps (Methane 89 is exactly ten), and blanks
  // inside a name survive. The empty third name is written as a dash.
  s.Filter = {"Ha 656", "OIII", "", "L", "Moon Skyg", "Methane 89"};
  s.Filter_pos = {1000, 1100, 1200, 1300, 1400, -1500};
  // The path has no blank, because a blank cuts the path on loading (see the path cut at a blank
  // case).
  s.Path = "D:\\IMAGES\\M42\\";
  s.Focal_length = 123.456f;
  s.Area = 12.3456f;
  s.File_filter = "*.QM4";
  s.Imaging_time = 360000;
  // A negative value checks that the sign survives the text format.
  s.Tracking_time = -7;
  for (int i = 0; i < kCameraTypes; ++i) {
    s.ABG_rate[i] = static_cast<int16_t>(i);
    s.Resolution_mode[i] = static_cast<int16_t>(13 - i);
    s.Reuse_dark[i] = static_cast<int16_t>(i % 2);
    s.Destreak[i] = static_cast<int16_t>(-i);
    // 100.125 × (i + 1) needs at most three decimals, the precision Cal_factor is written with
    // (2000.000 in the default file). For i = 13 it is 1401.750.
    s.Cal_factor[i] = 100.125 * (i + 1);
  }
  s.Head_offset = 255;
  s.Setpoint_temperature = -35.25;
  s.Active_ccd = 1;
  s.Vertical_binning = 4;
  s.Enable_fan = 0;
  s.Flip_eeye = 1;
  s.Focus_frame_mode = 3;
  s.Focus_update = 2;
  s.Focus_delay = 99;
  s.Focus_zoom = 2;
  s.Focus_readout = 1;
  s.Contrast_background = 123456;
  s.Contrast_range = 70000;
  s.Auto_contrast = 0;
  s.Smoothing = 1;
  s.Negative = 1;
  s.Standard_color = 0;
  s.Aspect_ratio = 1.125f;
  s.Photo_mode = 0;
  s.Display_top = 17;
  s.Display_left = 33;
  s.Cross_size = 31;
  s.Cross_x = 10;
  s.Cross_y = 20;
  s.Zoom_x = 30;
  s.Zoom_y = 40;
  s.Crop_x = 50;
  s.Crop_y = 60;
  s.Crop_h = 70;
  s.Crop_w = 80;
  s.Video_card = 6;
  s.VESA_res = 2;
  s.Video_color = 2;
  s.Grab_dark = 2;
  s.Grab_display = 0;
  s.Grab_delay = 999;
  s.Grab_size = 2;
  s.Mouse_left = 0;
  s.Annunciator_on = 1;
  s.Cursor_acc = 1;
  s.Num_strips = 1;
  s.Tiff_bits = 1;
  s.Tiff_order = 1;
  s.Fits_bits = 1;
  s.Telescope = "C14 at the dome";
  s.Observer = "A. N. Other";
  s.Default_note = "M42 through thin cloud, seeing 3/5";
  s.Snapshot_time = 2500;
  s.Number_snapshots = 40;
  s.Dark_interval = 8;
  s.Snapshot_size = 1;
  s.Track_mode = 2;
  for (int set = 0; set < kTrackingSets; ++set) {
    for (int relay = 0; relay < kRelayDirections; ++relay) {
      // relay_speed and relay_dir reach Xplus, Xminus, Yplus and Yminus in that order, as checked
      // in settings_test. For set 1 and relay 2, the speed is 0.25 + 2 + 4 = 6.25 and the
      // direction is −179.5 + 20 + 1 = −158.5.
      relay_speed(s, relay, set) = 0.25 + relay + set * 4;
      relay_dir(s, relay, set) = -179.5 + 10 * relay + set;
      // 3 − relay − set runs from 3 down to −2, so negative Move entries are written too.
      s.Move[relay][set] = static_cast<int16_t>(3 - relay - set);
    }
    s.Max_move[set] = 2500.5 + set;
    s.Min_move[set] = 10.5 + set;
    s.Aggr[set] = static_cast<int16_t>(5 + set);
  }
  s.Active_set = 2;
  s.X_cal = 12.5;
  s.Y_cal = 7.5;
  s.Log_tracking = 1;
  s.Cal_dec = -45.5;
  s.Track_dec = 60.5;
  s.X_back = 1.5;
  s.Y_back = 2.5;
  s.Cal_steps = 99;
  s.Active_dirs = 0;
  s.Cal_frame = 2;
  s.X_direction = 1;
  s.Alarm_count = 9;
  s.AGrab_name = "M42";
  s.AGrab_ext = ".FIT";
  s.AGrab_type = 3;
  s.AGrab_no = 9999;
  s.AGrab_interval = 3600;
  s.AGrab_dark = 2;
  s.Printer_type = 2;
  s.Printer_port = 2;
  s.Printer_negative = 1;
  s.Print_overlay = 0;
  s.Print_darkness = 150;
  s.CGrab_name = "SATURN";
  s.CGrab_type = 3;
  s.CGrab_gmult = 1.5;
  s.CGrab_bmult = 9.9;
  s.Slide_interval = 99.9;
  s.Slide_loop = 0;
  s.Slide_note = 0;
  s.AO = 1;
  s.AO_track_box = 3;
  s.AO_use_quad = 0;
  s.AO_use_pdf = 1;
  s.AO_exp = 5;
  // Written in hex, like the default 0x0.
  s.DA_address = 0x300;
  s.DA_swing = 1023;
  s.AO_slew = 250;
  s.AO_relay_threshold = 90;
  return s;
}

// A link record with every configuration field off its default; the defaults are listed in
// LinkRecordDefaults.
LinkState changed_link() {
  LinkState l;
  l.type = LinkType::Serial;
  l.lpt_port = 2;
  l.com_port = 3;
  // 0xFFE8 does not fit a positive int16_t, so it is stored as the negative value −24. The saved
  // file shows it as 0xffe8, which the only-three-COM-addresses case searches for.
  l.com_base = {0x3F8, 0x2F8, 0x3E8, static_cast<int16_t>(0xFFE8)};
  l.com_irq = {5, 7, 10, 11};
  l.baud_choice = 6;
  l.baud_index = 1;
  return l;
}

// Compares the seven configuration fields one by one, so a failure names the field rather than the
// whole record.
void expect_link_config(const LinkState& got, const LinkState& want) {
  EXPECT_EQ(got.type, want.type);
  EXPECT_EQ(got.lpt_port, want.lpt_port);
  EXPECT_EQ(got.com_port, want.com_port);
  EXPECT_EQ(got.com_base, want.com_base);
  EXPECT_EQ(got.com_irq, want.com_irq);
  EXPECT_EQ(got.baud_choice, want.baud_choice);
  EXPECT_EQ(got.baud_index, want.baud_index);
}

// The settings as a successful load leaves them (File_filter never empty).
Settings as_loaded(Settings s) {
  // A saved empty filter is written as a dash, and loading turns it into *.*, as
  // EmptyTextsTravelAsADash checks.
  if (s.File_filter.empty()) s.File_filter = "*.*";
  return s;
}

// Only the keys of tarvek.cfg back at their defaults.
Settings main_group_defaulted(const Settings& s) {
  // Starts from defaults and copies back only the filter.cfg and path.cfg fields, which the damage
  // cases leave intact. This is the record a failed tarvek.cfg load is expected to leave.
  Settings d;
  d.Filter_wheel = s.Filter_wheel;
  d.Filter_desired = s.Filter_desired;
  d.Dark_filter = s.Dark_filter;
  d.Filter = s.Filter;
  d.Filter_pos = s.Filter_pos;
  d.Path = s.Path;
  return d;
}

class ConfigFiles : public ::testing::Test {
 protected:
  // The host folder from mkdtemp is mapped as DOS drive K and made current, so the configuration
  // files are read and written there. The live records and the current drive are saved for
  // TearDown, and the records start at their defaults.
  void SetUp() override {
    testing_support::reset_program_state();
    char tmpl[] = "/tmp/tarvek-config-XXXXXX";
    // mkdtemp replaces the six X characters in place and returns null on failure. The ASSERT ends
    // SetUp before a drive is mapped to a folder that does not exist.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    saved_settings_ = settings();
    saved_link_ = link_state();
    saved_drive_ = pc::current_drive();
    pc::map_drive('K', root_);
    // 'K' − 'A' = 10 is the zero-based drive number that set_current_drive takes.
    ASSERT_TRUE(pc::set_current_drive('K' - 'A'));
    settings() = Settings{};
    link_state() = LinkState{};
  }
  void TearDown() override {
    // Restores the drive and records saved in SetUp, so later tests see the program state as it
    // was. remove_all with an error code does not throw if the folder cannot be removed.
    pc::set_current_drive(saved_drive_);
    settings() = saved_settings_;
    link_state() = saved_link_;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Binary mode keeps every byte, including the \r of DOS line ends. A file that cannot be opened
  // reads as an empty string.
  std::string read_host(const char* name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write_host(const char* name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before any load
    // reads the file.
    std::ofstream(root_ + "/" + name, std::ios::binary) << text;
  }
  // Saves the changed values of every key, then puts the records back to
  // their defaults so that a load has to bring the values back.
  void save_changed() {
    // Both live records are set because tarvek.cfg also holds the link fields (Com_type, Com_port,
    // Com_address and so on).
    settings() = changed_settings();
    link_state() = changed_link();
    save_configuration();
    settings() = Settings{};
    link_state() = LinkState{};
  }

  std::string root_;
  Settings saved_settings_;
  LinkState saved_link_;
  // SetUp replaces the 2 with the drive that is current at start, and TearDown restores it.
  int saved_drive_ = 2;
};

TEST_F(ConfigFiles, DefaultsAreWrittenInOrderWithTheExactFormats) {
  // Saving the untouched defaults must reproduce the three hand-written texts byte for byte,
  // including key order and number padding.
  save_configuration();
  EXPECT_EQ(read_host("filter.cfg"), kDefaultFilterFile);
  EXPECT_EQ(read_host("path.cfg"), kDefaultPathFile);
  EXPECT_EQ(read_host("tarvek.cfg"), kDefaultMainFile);
}

TEST_F(ConfigFiles, WrittenFilesLoadBackUnchanged) {
  save_changed();
  // Kept for comparison with a second save after the load. An identical second save shows that
  // writing and reading are exact inverses for these values.
  std::string first[] = {read_host("filter.cfg"), read_host("path.cfg"), read_host("tarvek.cfg")};
  ASSERT_TRUE(load_configuration());
  EXPECT_EQ(settings(), as_loaded(changed_settings()));
  expect_link_config(link_state(), changed_link());

  // Every line of the changed files differs from the default one, so each key
  // was really carried through the files and back.
  std::istringstream changed(first[2]), defaults(kDefaultMainFile);
  std::string a, b;
  int lines = 0;
  while (std::getline(changed, a) && std::getline(defaults, b)) {
    // Tag lines are the same in both files and are skipped.
    if (a[0] != '<') {
      EXPECT_NE(a, b);
    }
    ++lines;
  }
  // The loop stops at the end of the shorter text, so a count of 126 shows the changed file was
  // walked to its end.
  EXPECT_EQ(lines, 126) << "124 keys between the two tag lines";

  save_configuration();
  EXPECT_EQ(read_host("filter.cfg"), first[0]);
  EXPECT_EQ(read_host("path.cfg"), first[1]);
  EXPECT_EQ(read_host("tarvek.cfg"), first[2]);
}

TEST_F(ConfigFiles, EmptyTextsTravelAsADash) {
  settings().Observer = "";
  settings().Filter[2] = "";
  settings().Default_note = "";
  // An empty File_filter is also written as a dash, but it comes back as *.* rather than empty.
  settings().File_filter = "";
  save_configuration();
  EXPECT_NE(read_host("tarvek.cfg").find("\nObserver = -\n"), std::string::npos);
  EXPECT_NE(read_host("filter.cfg").find("\nFilter_3 = -\n"), std::string::npos);
  settings() = Settings{};
  ASSERT_TRUE(load_configuration());
  EXPECT_EQ(settings().Observer, "");
  EXPECT_EQ(settings().Filter[2], "");
  EXPECT_EQ(settings().Default_note, "");
  EXPECT_EQ(settings().File_filter, "*.*") << "an empty file filter becomes *.*";
}

// Replaces the first occurrence of a line's text in a file image.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The EXPECT flags a case whose text no longer occurs in the saved file, so such a case cannot
  // pass while leaving the file undamaged.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(ConfigFiles, DamagedMainFileGivesEveryKeyItsDefault) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> damage;  // nullptr: no file
  };
  // Each case spoils tarvek.cfg in one way. The 13-values case turns ABG_rate = 0 1 2 3 … into 0 1
  // 2 …, dropping one of the fourteen values. The cut-short case keeps the text only up to the
  // Observer line.
  const Case cases[] = {
      {"13 values for ABG_rate",
       [](const std::string& t) { return replaced(t, "ABG_rate = 0 1 2 3", "ABG_rate = 0 1 2"); }},
      {"no closing tag", [](const std::string& t) { return replaced(t, "</TARVEK.CFG>\n", ""); }},
      {"first line wrong", [](const std::string& t) { return replaced(t, "<TARVEK.CFG>", "<TARVEK.CFX>"); }},
      {"unreadable number", [](const std::string& t) { return replaced(t, "Head_offset = 255", "Head_offset = x"); }},
      {"value missing", [](const std::string& t) { return replaced(t, "Grab_size = 2", "Grab_size ="); }},
      {"missing line", [](const std::string& t) { return replaced(t, "Cross_size = 31\n", ""); }},
      {"cut short", [](const std::string& t) { return t.substr(0, t.find("Observer")); }},
      {"only three COM addresses",
       [](const std::string& t) { return replaced(t, "0x3e8, 0xffe8", "0x3e8"); }},
      {"empty file", [](const std::string&) { return std::string(); }},
      {"missing file", nullptr},
  };
  // Every case starts from a fresh save of the changed values, so no case sees another's damage.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_changed();
    std::string text = read_host("tarvek.cfg");
    if (c.damage) write_host("tarvek.cfg", c.damage(text));
    else fs::remove(root_ + "/tarvek.cfg");
    settings() = changed_settings();  // values already in memory go too
    link_state() = changed_link();
    // The failed load resets every tarvek.cfg key and the link record to defaults. The filter and
    // path keys, read from their own intact files, keep the changed values.
    EXPECT_FALSE(load_configuration());
    EXPECT_EQ(settings(), main_group_defaulted(changed_settings()));
    expect_link_config(link_state(), LinkState{});
  }
}

TEST_F(ConfigFiles, ReadingIsLenientWhereTheFormatAllows) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    std::function<void(Settings&)> expect;
  };
  // Each case rewrites one line and states how the loaded settings then differ from the changed
  // ones. A telescope name keeps 20 characters, so the name ends after SC, and only the first word
  // of File_filter is taken. Offset_of_head = 12 still sets Head_offset, so a value is not matched
  // by its key word.
  const Case cases[] = {
      {"long telescope name is cut to 20", "Telescope = C14 at the dome",
       "Telescope = Celestron 14 inch SCT at the dome",
       [](Settings& s) { s.Telescope = "Celestron 14 inch SC"; }},
      {"observer as a dash reads empty", "Observer = A. N. Other", "Observer = -",
       [](Settings& s) { s.Observer = ""; }},
      {"file filter is one word", "File_filter = *.QM4", "File_filter = *.QM5 and more",
       [](Settings& s) { s.File_filter = "*.QM5"; }},
      {"the key word is not compared", "Head_offset = 255", "Offset_of_head = 12",
       [](Settings& s) { s.Head_offset = 12; }},
      {"blank lines are passed over", "Cross_size = 31\n", "\n\nCross_size = 31\n  \n", [](Settings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_changed();
    write_host("tarvek.cfg", replaced(read_host("tarvek.cfg"), c.from, c.to));
    EXPECT_TRUE(load_configuration());
    Settings want = changed_settings();
    c.expect(want);
    EXPECT_EQ(settings(), want);
  }
}

TEST_F(ConfigFiles, FilesWithDosLineEndsLoad) {
  save_changed();
  for (const char* name : {"filter.cfg", "path.cfg", "tarvek.cfg"}) {
    std::string text = read_host(name), dos;
    // Every \n becomes \r\n in all three files.
    for (char ch : text) {
      if (ch == '\n') dos += '\r';
      dos += ch;
    }
    write_host(name, dos);
  }
  ASSERT_TRUE(load_configuration());
  // The \r added before each line end shows up in no loaded value, the texts included.
  EXPECT_EQ(settings(), changed_settings());
}

TEST_F(ConfigFiles, FilterAndPathFilesFallBackSilently) {
  struct Case {
    const char* what;
    const char* file;
    std::function<std::string(const std::string&)> damage;  // nullptr: no file
    std::function<void(Settings&)> expect;                   // from the changed settings
  };
  // The result once filter.cfg is rejected: all five filter fields go back to defaults together,
  // even when only one line was bad.
  auto filter_defaults = [](Settings& s) {
    Settings d;
    s.Filter_wheel = d.Filter_wheel;
    s.Filter_desired = d.Filter_desired;
    s.Dark_filter = d.Dark_filter;
    s.Filter = d.Filter;
    s.Filter_pos = d.Filter_pos;
  };
  const Case cases[] = {
      {"filter.cfg missing", "filter.cfg", nullptr, filter_defaults},
      {"last filter position missing", "filter.cfg",
       [](const std::string& t) { return replaced(t, "Filter_pos_6 = -1500\n", ""); }, filter_defaults},
      {"filter name without a value", "filter.cfg",
       [](const std::string& t) { return replaced(t, "Filter_2 = OIII", "Filter_2 ="); }, filter_defaults},
      {"filter name cut to 10", "filter.cfg",
       [](const std::string& t) { return replaced(t, "Filter_1 = Ha 656", "Filter_1 = Hydrogen alpha"); },
       [](Settings& s) { s.Filter[0] = "Hydrogen a"; }},
      {"path.cfg missing", "path.cfg", nullptr, [](Settings& s) { s.Path = ".\\"; }},
      {"path.cfg empty", "path.cfg", [](const std::string&) { return std::string(); },
       [](Settings& s) { s.Path = ".\\"; }},
      {"path cut at a blank", "path.cfg", [](const std::string&) { return std::string("Path = C:\\MY IMAGES\\\n"); },
       [](Settings& s) { s.Path = "C:\\MY"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_changed();
    if (c.damage) write_host(c.file, c.damage(read_host(c.file)));
    else fs::remove(root_ + "/" + c.file);
    EXPECT_TRUE(load_configuration()) << "only tarvek.cfg decides the result";
    Settings want = changed_settings();
    c.expect(want);
    EXPECT_EQ(settings(), want);
  }
}

TEST_F(ConfigFiles, WheelPositionIsDerivedFromTheWheelKind) {
  struct Case {
    int16_t wheel;
    int16_t want_desired;
    int16_t want_position;
  };
  // filter_position is set on load from Filter_wheel and Filter_desired. Wheel 2 takes the desired
  // slot 4, and wheel 3 sets both to −1. Wheels 0, 1 and 5 keep Filter_desired at 4, with position
  // −2.
  const Case cases[] = {{0, 4, -2}, {1, 4, -2}, {2, 4, 4}, {3, -1, -1}, {5, 4, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wheel);
    settings().Filter_wheel = c.wheel;
    settings().Filter_desired = 4;
    // Zeroed before each round, so a value left by the previous load cannot satisfy the check.
    filter_position() = 0;
    save_configuration();
    load_configuration();
    EXPECT_EQ(settings().Filter_desired, c.want_desired);
    EXPECT_EQ(filter_position(), c.want_position);
  }
  // With filter.cfg gone the defaults apply, and the default wheel 1 gives −2 as in the cases
  // above.
  fs::remove(root_ + "/filter.cfg");
  filter_position() = 0;
  load_configuration();
  EXPECT_EQ(filter_position(), -2) << "the default KR-2 wheel has to report its position";
}

TEST_F(ConfigFiles, LoadSetsTheRunTimeStartValues) {
  // Both Mouse_left values are tried because the mask depends on it: 1 gives mask 1, and 0 gives
  // mask 2.
  for (int16_t left : {int16_t{0}, int16_t{1}}) {
    settings().Mouse_left = left;
    save_configuration();
    // Each run-time value is first set away from its start value, so the checks prove that
    // load_configuration set them.
    temperature_regulation() = 2;
    ccd_temperature() = -20.0;
    print_file_name() = "OTHER.PRN";
    slide_base_name() = "SHOW";
    mouse_select_mask() = 0;
    load_configuration();
    EXPECT_EQ(mouse_select_mask(), left ? 1 : 2);
    EXPECT_EQ(temperature_regulation(), 0);
    EXPECT_DOUBLE_EQ(ccd_temperature(), -99.99);
    EXPECT_EQ(print_file_name(), "PRINT.TXT");
    EXPECT_EQ(slide_base_name(), "SLIDE");
  }
}

TEST_F(ConfigFiles, TextsWithLineBreaksStayOnTheirLine) {
  settings().Default_note = "first row\nsecond row";
  save_configuration();
  settings() = Settings{};
  ASSERT_TRUE(load_configuration());
  // The note comes back with a blank where the line break was, and the load still succeeds, so the
  // text did not split its key line.
  EXPECT_EQ(settings().Default_note, "first row second row");
}

TEST_F(ConfigFiles, AFileThatCannotBeWrittenIsSkipped) {
  fs::create_directory(root_ + "/tarvek.cfg");  // a folder where the file should go
  settings().Observer = "Someone";
  save_configuration();
  EXPECT_NE(read_host("path.cfg"), "") << "the other files are still written";
  // The folder is left in place, not replaced by a file.
  EXPECT_TRUE(fs::is_directory(root_ + "/tarvek.cfg"));
}

}  // namespace
}  // namespace tarvek
