// Parallel-port cameras end to end: the built-in simulated camera of each
// parallel model on LPT1, the link, its information screen, and grabs at
// full and binned resolution that deliver the simulated star field.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/parallel_configuration.h"

namespace {

using testing_support::parallel_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using e2e::bright_share;

// One parallel-port model and the text its screens must show; the last two fields have defaults,
// so most rows in kModels give only four values.
struct Model {
  const char* name;
  const char* type_line;  // the information screen's first line
  int width, height;      // full frame
  const char* modes_line = "Readout mode:    High  Medium     Low";
  const char* binned = "Medium";  // the name of the readout mode with 2 x 2 binning
};

// Eight models, each run through both ParallelCameraRun tests; QM-2C is the only row that
// overrides the modes line and the binned mode name.
const Model kModels[] = {
    {"QM-4", "Camera Type: QM-4 without Antiblooming", 765, 510},
    {"QM-5", "Camera Type: QM-5 without Antiblooming", 1530, 1020},
    {"QM-2C", "Camera Type: QM-2C with Variable Antiblooming", 320, 240, "Readout mode:    High     Low", "Low"},
    {"QM-420", "Camera Type: QM-420 with Antiblooming", 640, 480},
    {"QM-420A", "Camera Type: QM-420A with Antiblooming", 657, 495},
    {"QM-6", "Camera Type: QM-6 without Antiblooming", 512, 512},
    {"QM-7", "Camera Type: QM-7 with Antiblooming", 2184, 1472},
    {"QM-8K", "Camera Type: QM-8K without Antiblooming", 1024, 1024},
};

// Test names and failure messages show the model by name.
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

// gtest accepts only letters, digits and underscores in parameter names, so "QM-420A" becomes
// "QM_420A".
std::string model_name(const ::testing::TestParamInfo<Model>& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

std::string size_line(int w, int h) {
  return "Image size: " + std::to_string(w) + " Pixels Wide x " + std::to_string(h) + " Pixels High";
}

// The link, the information screen, a 1 s grab (no dark frame, full frame,
// shown) and its parameters.
std::string grab_script(const std::string& model, char dark) {
  // The second field of the grab dialog takes the dark letter; the callers pass 'N', and 'A' for
  // the dark-frame test. The run ends by quitting with Y, so a clean exit status means the whole
  // script ran.
  return "<WaitFor Link:[" + model + "]LPT1><Dump link><Wait 300>C<Wait 300>I<WaitFor Gain (Photons/ADU)><Dump info>"
         "<Enter><Wait 300><Alt-G><WaitFor Special processing><Del>1<Tab>" + std::string(1, dark) +
         "<Tab>F<Tab>A<Tab><Del>0<Enter><WaitFor Grab complete.><Wait 500><Dump shown><Esc><Wait 300>"
         "<Alt-I><WaitFor CCD Parameters><Dump params><Enter><Wait 300>"
         "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
}

// Empty fixture, present only so the tests below can be parametrised over Model.
class ParallelCameraRun : public ::testing::TestWithParam<Model> {};

TEST_P(ParallelCameraRun, LinkInformationAndFullFrameGrab) {
  const Model& m = GetParam();
  e2e::RunOptions o;
  o.files = parallel_configuration();
  o.args = {"--sim", m.name};
  o.script = grab_script(m.name, 'N');
  o.timeout_seconds = 150;
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err << r.screen("final");
  EXPECT_TRUE(contains(r.screen("link"), "Temp.: 20.")) << r.screen("link");  // the cooler is polled
  const std::string info = r.screen("info");
  EXPECT_TRUE(contains(info, m.type_line)) << info;
  EXPECT_TRUE(contains(info, "Driver info: Qlinkr Ver 3.32D")) << info;
  EXPECT_TRUE(contains(info, m.modes_line)) << info;
  // The width is right-aligned in eight columns: 765 has three digits, so five spaces give "Image
  // width:     765".
  EXPECT_TRUE(contains(info, "Image width:" + std::string(8 - std::to_string(m.width).size(), ' ') +
                                 std::to_string(m.width))) << info;
  EXPECT_TRUE(contains(r.screen("params"), size_line(m.width, m.height))) << r.screen("params");
  ASSERT_TRUE(r.has_png("shown"));
  const double share = bright_share(r.png("shown"), 200);
  EXPECT_GT(share, 0.0);  // stars
  EXPECT_LT(share, 0.05);  // on a dark sky
}

TEST_P(ParallelCameraRun, BinnedGrabIsHalfTheSize) {
  const Model& m = GetParam();
  e2e::RunOptions o;
  // Under the configuration from parallel_configuration(1), the checks below expect half of each
  // dimension and the model's binned mode name.
  o.files = parallel_configuration(1);
  o.args = {"--sim", m.name};
  o.script = "<WaitFor Link:[" + std::string(m.name) + "]LPT1><Wait 300><Alt-G><WaitFor Special processing>"
             "<Del>1<Tab>N<Tab>F<Tab>A<Tab><Del>0<Enter><WaitFor Grab complete.><Wait 500><Dump shown><Esc>"
             "<Wait 300><Alt-I><WaitFor CCD Parameters><Dump params><Enter><Wait 300>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  o.timeout_seconds = 150;
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Integer halves: QM-420A's 657 x 495 is expected as 328 x 247.
  EXPECT_TRUE(contains(r.screen("params"), size_line(m.width / 2, m.height / 2))) << r.screen("params");
  EXPECT_TRUE(contains(r.screen("params"), std::string("Resolution mode: ") + m.binned)) << r.screen("params");
  ASSERT_TRUE(r.has_png("shown"));
  EXPECT_GT(bright_share(r.png("shown"), 200), 0.0);
}

// Test names take the form Models/ParallelCameraRun.BinnedGrabIsHalfTheSize/QM_2C.
INSTANTIATE_TEST_SUITE_P(Models, ParallelCameraRun, ::testing::ValuesIn(kModels), model_name);

// The same script as the full-frame test, with 'A' in the dark field, on QM-6; the size and the
// star share must come out as they do without it.
TEST(ParallelCameraE2E, DarkFrameAlsoSubtractsInTheReadout) {
  e2e::RunOptions o;
  o.files = parallel_configuration();
  o.args = {"--sim", "QM-6"};
  o.script = grab_script("QM-6", 'A');
  o.timeout_seconds = 150;
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("params"), size_line(512, 512))) << r.screen("params");
  const double share = bright_share(r.png("shown"), 200);
  EXPECT_GT(share, 0.0);
  EXPECT_LT(share, 0.05);
}

TEST(ParallelCameraE2E, TrackingCcdGivesItsOwnImage) {
  e2e::RunOptions o;
  o.files = parallel_configuration();
  std::string& main = o.files["tarvek.cfg"];
  // Fourteen is the length of "Active_ccd = 0"; if the text is missing, find returns npos and
  // replace throws std::out_of_range.
  main.replace(main.find("Active_ccd = 0"), 14, "Active_ccd = 1");
  o.args = {"--sim", "QM-4"};
  o.script = grab_script("QM-4", 'N');
  o.timeout_seconds = 150;
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The tracking CCD reports its own widths, and the grab is 190 x 162 rather than QM-4's 765 x
  // 510.
  EXPECT_TRUE(contains(r.screen("info"), "Image width:     190      95")) << r.screen("info");
  EXPECT_TRUE(contains(r.screen("params"), size_line(190, 162))) << r.screen("params");
  EXPECT_GT(bright_share(r.png("shown"), 200), 0.0);
}

// No screen checks: the test passes when the link text for QM-K appears on LPT1 and the program
// then quits with status 0.
TEST(ParallelCameraE2E, QmKIsIdentifiedOnLpt1) {
  e2e::RunOptions o;
  o.files = parallel_configuration();
  o.args = {"--sim", "QM-K"};
  o.script = "<WaitFor Link:[QM-K]LPT1><Dump link><Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(ParallelCameraE2E, CommunicationsSetupChoosesTheParallelPort) {
  e2e::RunOptions o;
  o.files = parallel_configuration();
  std::string& main = o.files["tarvek.cfg"];
  // Twelve is the length of "Com_type = 1"; the check at the end expects the setup dialog to have
  // written that line back to tarvek.cfg.
  main.replace(main.find("Com_type = 1"), 12, "Com_type = 0");
  o.args = {"--sim", "QM-4"};
  // No interface yet: the parallel port is chosen, then the link made.
  o.script = "<Wait 1000>M<Wait 300>C<WaitFor Communications Setup><Alt-I><Right><Enter>"
             "<Wait 300>C<Wait 300>E<WaitFor Link:[QM-4]LPT1><Dump linked><Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err << r.screen("final");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "Com_type = 1"));
}

TEST(ParallelCameraE2E, MissingPrinterPortIsNamedAndTheProgramCarriesOn) {
  e2e::RunOptions o;
  o.files = parallel_configuration();
  // No --sim here, so the program looks for a real port at the given path; the alert must name
  // that path, and after COMMAND TIMEOUT is dismissed it must still quit normally.
  o.args = {"--lpt1", "/nonexistent/parport0"};
  o.script = "<WaitFor Hit any key><Dump alert><Enter><WaitFor COMMAND TIMEOUT><Enter><Wait 300>"
             "<Alt-X><WaitFor Do you want to quit?>Y<Enter>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(contains(r.screen("alert"), "/nonexistent/parport0: no such printer port")) << r.screen("alert");
  EXPECT_TRUE(contains(r.screen("alert"), "No camera could be found.")) << r.screen("alert");
}

}  // namespace
