// Slide shows end to end: three grabbed images saved, a show made of them
// through the file chooser, and the show played full screen with a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/serial_configuration.h"

namespace {

using testing_support::serial_configuration;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each grab carries the camera's default note ("Image taken ...").
std::string grab_and_save(const std::string& name) {
  return "<Alt-G><WaitFor Special processing><Del>0.1<Tab>N<Tab>F<Tab>N<Enter><WaitFor Grab complete.>"
         "<Alt-S><WaitFor Save Image>" + name + "<Tab>C<Enter><WaitFor Image Save completed OK.>";
}

TEST(OutputSlideShowE2e, MadeFromThreeImagesAndPlayed) {
  e2e::RunOptions o;
  o.files = serial_configuration();
  o.args = {"--sim", "QM-3"};
  o.timeout_seconds = 180;
  o.script = "<WaitFor Link:[QM-3]COM1>" + grab_and_save("A1") + grab_and_save("A2") + grab_and_save("A3") +
             "f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>*.qm3<Enter>"
             "f<WaitFor Make Slide Show>m<WaitFor File name><Dump makedlg>SHOW<Enter>"
             "<WaitFor Select 1st Slide><Dump first><Right><Right><Enter>"
             // The chooser stays where the last choice was.
             "<WaitFor Select 2nd Slide><Right><Enter>"
             "<WaitFor Select 3rd Slide><Right><Enter>"
             "<WaitFor Select 4th Slide><Esc><WaitFor Slide show created with 3 slides.><Dump made>"
             "f<WaitFor Set Path/Filter>f<WaitFor Path/Filter>.<Tab>*.*<Enter>"
             "d<WaitFor Slide Show>s<WaitFor Select Slide Show><Dump choose><Right><Right><Enter>"
             "<WaitFor Slide interval><Dump showdlg><Del>3<Tab>N<Enter><Wait 1500><Dump playing>"
             "<WaitFor Slide show complete.><Dump done><Alt-X>";
  e2e::RunResult r = e2e::run_tarvek(o);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.screen("final");
  EXPECT_TRUE(contains(r.screen("makedlg"), "Make Slide Show")) << r.screen("makedlg");
  EXPECT_TRUE(contains(r.screen("made"), "Slide show created with 3 slides.")) << r.screen("made");
  std::string sld = r.file("SHOW.SLD");
  // Full paths, so that the show plays from anywhere.
  EXPECT_EQ(sld.find(".\\"), std::string::npos) << sld;
  EXPECT_EQ(sld.find(":\\"), 1u) << sld;
  EXPECT_TRUE(contains(sld, "A1.QM3\r\n")) << sld;
  EXPECT_TRUE(contains(sld, "A2.QM3\r\n")) << sld;
  EXPECT_TRUE(contains(sld, "A3.QM3\r\n")) << sld;
  EXPECT_TRUE(contains(r.screen("showdlg"), "Loop at end")) << r.screen("showdlg");
  EXPECT_TRUE(r.has_png("playing")) << r.screen("playing") << r.screen("final");
  // The note is written in white under the picture, in the lower part of the screen.
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(e2e::read_png(r.png("playing"), w, h, px));
  long white_low = 0, white_top = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((px[static_cast<size_t>(y) * w + x] >> 8) & 0xFF) > 240) (y > h / 2 ? white_low : white_top) += 1;
  EXPECT_GT(white_low, 200) << "the note's letters";
  EXPECT_TRUE(contains(r.screen("done"), "Slide show complete.")) << r.screen("done");
  EXPECT_TRUE(contains(r.screen("done"), "No data present")) << r.screen("done");
  EXPECT_TRUE(contains(r.file("tarvek.cfg"), "Slide_interval = 3.0\nSlide_loop = 0")) << r.file("tarvek.cfg");
}

}  // namespace
