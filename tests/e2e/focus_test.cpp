// Focus mode and the viewer end to end, against the built-in simulated camera.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"
#include "support/parallel_configuration.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The Focus dialog with a short exposure and the given frame size key
// (F, P, D or S typed into the choice).
std::string open_focus(const std::string& frame_key) {
  return "<WaitFor Link:[QM-3]COM1><Alt-F><WaitFor Readout type><Dump dialog>"
         "<Del>0.1<Tab><Tab><Tab><Tab>" +
         frame_key + "<Enter>";
}

TEST(FocusE2e, FullFramesRunUntilEsc) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = open_focus("F") + "<Wait 6000><Dump focus1><Wait 3000><Dump focus2><Esc><Wait 500><Dump menu>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("dialog"), "Frame size: Full  Planet  Dim  Spot")) << r.screen("dialog");
  EXPECT_TRUE(r.has_png("focus1"));
  EXPECT_TRUE(r.has_png("focus2"));
  EXPECT_FALSE(r.has_png("menu"));
}

TEST(FocusE2e, EyepieceShowsFullFramesUntilEsc) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = "<WaitFor Link:[QM-3]COM1><Alt-U><WaitFor Flip image><Dump dialog><Del>0.2<Enter><Wait 6000><Dump eyepiece>"
             "<Esc><Wait 1000><Dump menu><Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.has_png("eyepiece"));
  EXPECT_FALSE(r.has_png("menu"));
  EXPECT_TRUE(contains(r.screen("menu"), "Data Buffer"));
}

TEST(FocusE2e, EveryFrameModeShowsItsRegion) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = open_focus("F") + "<Wait 4000><Dump full>p<Wait 4000><Dump planet_place>6666<Wait 300><Dump planet_moved>"
             "l<Wait 4000><Dump planet>b<Wait 4000><Dump spot>d<Wait 4000><Dump dim>"
             // The Focus menu by a click: "Pause".
             "<Click 40 17><Wait 600><Dump menu_open><Click 40 101><Wait 1500><Dump paused>x<Wait 500>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const char* shot : {"full", "planet_place", "planet_moved", "planet", "spot", "dim", "menu_open", "paused"})
    EXPECT_TRUE(r.has_png(shot)) << shot;
}

// The QM-2C has no shutter: its wheel's opaque position takes the dark frames
// of focus mode, the light frames come through the clear filter again, and
// the wheel stays where the user had it.
TEST(FocusE2e, ShutterlessParallelCameraTakesItsDarksWithTheWheel) {
  e2e::RunOptions o;
  o.files = testing_support::parallel_configuration();
  o.args = {"--sim", "QM-2C"};
  o.timeout_seconds = 120;
  // The wheel turns and settles twice before the first frame shows.
  o.script = "<WaitFor Link:[QM-2C]LPT1><Alt-F><WaitFor Frame size><Del>0.5<Tab><Tab><Tab><Tab>F<Enter>"
             "<Wait 15000><Dump focus><Esc><Wait 1000><Dump menu><Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  ASSERT_TRUE(r.has_png("focus")) << r.screen("focus");
  EXPECT_GT(e2e::bright_share(r.png("focus"), 200), 0.0) << "stars through the clear filter";
  EXPECT_FALSE(contains(r.screen("menu"), "Cover")) << r.screen("menu");
  EXPECT_TRUE(contains(r.screen("menu"), "Filter:Clear")) << r.screen("menu");
}


// The Display menu's bar and its items at the graphics screen's menu
// position (x 4, y 10; items 10 pixels apart under the bar).
// A person's clicks come a moment apart.
std::string click_bar() { return "<Click 40 17><Wait 400>"; }
std::string click_item(int i) { return "<Click 40 " + std::to_string(31 + 10 * i) + "><Wait 400>"; }

const char kGrabShown[] =
    "<WaitFor Link:[QM-3]COM1><Alt-G><WaitFor Special processing>"
    "<Del>0.5<Tab>N<Tab>F<Tab>A<Tab><Del>0<Enter><WaitFor Grab complete.><Wait 800>";

TEST(ViewerE2e, DisplayMenuItemsByClicksAndKeysReachTheViewer) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.script = std::string(kGrabShown) + "<Dump shown>" +
             // H-Flip and V-Flip by clicks.
             click_bar() + click_item(1) + "<Wait 300>" + click_bar() + click_item(2) + "<Wait 300>" +
             // X-Hairs by keys: Enter opens the list at its first item; then its own menu by clicks.
             "<Enter><Enter><Wait 500><Dump xhairs>" + click_bar() + click_item(4) + "<Wait 300><Dump xhairs_box>" +
             click_bar() + click_item(7) + "<Wait 300>" +
             // Crop by a click, then the Crop menu's own "Crop".
             click_bar() + click_item(4) + "<Wait 300><Dump crop>" + click_bar() + click_item(0) + "<Wait 800>"
             // Zoom by its hotkey, the question answered, Replicate by a click.
             "z<Wait 300>y<Wait 300><Dump zoom>" + click_bar() + click_item(1) + "<Wait 800><Dump zoomed>" +
             // Quit by a click, then the modifications the image went through.
             click_bar() + click_item(7) + "<Wait 500><Alt-M><WaitFor Replicate><Dump history><Esc><Wait 300>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  const std::string history = r.screen("history");
  for (const char* step : {"H-Flip", "V-Flip", "Crop", "Replicate"}) EXPECT_TRUE(contains(history, step)) << step << "\n" << history;
  for (const char* shot : {"shown", "xhairs", "xhairs_box", "crop", "zoom", "zoomed"}) EXPECT_TRUE(r.has_png(shot)) << shot;
}

}  // namespace
