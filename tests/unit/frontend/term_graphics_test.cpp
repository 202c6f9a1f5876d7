/*
 * Tests the terminal picture helpers: the monochrome look of a text attribute, the shade glyphs,
 * fit_picture's scaling, the sixel and kitty encoders, and GraphicsProbe's choice of protocol.
 * Pictures are built with the local picture helper as 32-bit ARGB words in row-major order. The
 * kitty test decodes its base64 payload with the local unbase64 to check for a PNG signature. The
 * probe tests feed TermEvents of the kind the key decoder produces. They then read back the chosen
 * protocol and the cell and sixel sizes.
 */
#include "frontend/term_graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/term_colours.h"

namespace frontend {
namespace {

// Builds a w by h picture with every pixel set to fill. The size_t cast keeps w * h from being
// computed in int.
Picture picture(int w, int h, uint32_t fill) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<size_t>(w) * h, fill);
  return p;
}

TEST(MonochromeLookTest, SchemeRolesStayApart) {
  struct Case {
    const char* role;
    uint8_t attr;  // background << 4 | foreground
    // Roles that share an attribute, such as the screen and the hotkey letter, must get the same
    // expected look.
    MonoLook look;
  };
  // The monochrome scheme's roles (background / text).
  const Case cases[] = {
      {"screen 0/15", 0x0F, {false, true, false}},
      {"status and box text 0/7", 0x07, {false, false, false}},
      {"field and current item 7/0", 0x70, {true, false, false}},
      {"hotkey letter 0/15", 0x0F, {false, true, false}},
      {"button 7/0", 0x70, {true, false, false}},
      {"highlighted button 7/15", 0x7F, {true, true, false}},
      {"shadow 0/0", 0x00, {false, false, true}},
      {"dark grey text 0/8", 0x08, {false, false, false}},
      {"blinking 0/15", 0x8F, {false, true, false}},
  };
  // The blinking case 0x8F expects the same look as 0x0F, so the attribute's top bit does not
  // change the result. Dark grey 0x08 looks like plain 0x07 text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(monochrome_look(c.attr), c.look);
  }
}

// The glyph steps from a blank through the light, medium and dark shade blocks to a full block as
// the grey level rises.
TEST(MonochromeLookTest, ShadesFollowBrightness) {
  EXPECT_EQ(shade_of(0x000000), U' ');
  EXPECT_EQ(shade_of(0x404040), U'\u2591');
  EXPECT_EQ(shade_of(0x808080), U'\u2592');
  EXPECT_EQ(shade_of(0xB0B0B0), U'\u2593');
  EXPECT_EQ(shade_of(0xFFFFFF), U'\u2588');
}

TEST(FitPictureTest, WholeEnlargementOrShrinkKeepingTheShape) {
  struct Case {
    const char* name;
    int w, h, max_w, max_h, out_w, out_h;
  };
  // The picture is scaled by the largest whole factor that fits both ways, or shrunk keeping the
  // aspect ratio. Example: 320x200 into 1000x450 could be tripled across (960) but not down (600 >
  // 450), so both use 2, giving 640x400. 640x480 into a height of 240 is halved to 320x240.
  const Case cases[] = {
      {"fits as it is", 640, 480, 800, 500, 640, 480},
      {"twice fits", 320, 200, 800, 500, 640, 400},
      {"three times across, twice down", 320, 200, 1000, 450, 640, 400},
      {"too high", 640, 480, 1000, 240, 320, 240},
      {"too wide", 640, 350, 320, 1000, 320, 175},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case also checks the pixel count, so the reported size must match the buffer that was
    // filled.
    Picture out = fit_picture(picture(c.w, c.h, 0xFF000000), c.max_w, c.max_h);
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    EXPECT_EQ(out.pixels.size(), static_cast<size_t>(c.out_w) * c.out_h);
  }
}

TEST(FitPictureTest, AStarSurvivesShrinking) {
  Picture sky = picture(640, 480, 0xFF000010);
  sky.pixels[static_cast<size_t>(301) * 640 + 403] = 0xFFFFFFFF;  // one bright pixel
  // Shrinking by four must not average the single bright pixel away. It must land at row 301/4 =
  // 75, column 403/4 = 100, still pure white, and be the only such pixel.
  Picture small = fit_picture(sky, 160, 120);
  ASSERT_EQ(small.width, 160);
  int stars = 0;
  for (uint32_t p : small.pixels) stars += p == 0xFFFFFFFF;
  EXPECT_EQ(stars, 1);
  EXPECT_EQ(small.pixels[static_cast<size_t>(301 / 4) * 160 + 403 / 4], 0xFFFFFFFFu);
}

TEST(FitPictureTest, EnlargingRepeatsPixels) {
  Picture p = picture(2, 1, 0xFF000000);
  p.pixels[1] = 0xFFFFFFFF;
  // A 2x1 picture into 6x3 scales by three both ways. Columns 0 to 2 repeat the black pixel and
  // columns 3 to 5 the white one, on every row.
  Picture big = fit_picture(p, 6, 3);
  ASSERT_EQ(big.width, 6);
  ASSERT_EQ(big.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(big.pixels[static_cast<size_t>(y) * 6 + x], x < 3 ? 0xFF000000u : 0xFFFFFFFFu);
}

// The sixel header and colour registers, read as the format defines them.
TEST(SixelImageTest, RasterSizeAndRegistersInPercent) {
  Picture p = picture(4, 6, 0xFF000000);
  p.pixels[0] = 0xFFFF8000;  // orange: 100 %, 50 %, 0 %
  std::string six = sixel_image(p);
  ASSERT_FALSE(six.empty());
  EXPECT_EQ(six.substr(0, 3), "\033Pq");
  // The raster attributes give an aspect of 1:1, then the 4 by 6 size.
  EXPECT_NE(six.find("\"1;1;4;6"), std::string::npos) << six;
  // Sixel RGB colour registers (type 2) give each channel as a percentage of full scale. So
  // 0xFF8000 becomes 100;50;0, and the black fill becomes 0;0;0.
  EXPECT_NE(six.find(";2;100;50;0"), std::string::npos) << six;
  EXPECT_NE(six.find(";2;0;0;0"), std::string::npos) << six;
  // The image must end with the string terminator ESC backslash.
  EXPECT_EQ(six.substr(six.size() - 2), "\033\\");
}

// A minimal base64 decoder for the test. Characters outside the alphabet, including '=' padding,
// are skipped. A byte is emitted each time eight bits have gathered.
std::string unbase64(const std::string& in) {
  std::string out;
  int bits = 0, value = 0;
  for (char c : in) {
    int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (d < 0) continue;
    value = value << 6 | d;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(KittyImageTest, PngInChunksOverTheGivenCells) {
  Picture p = picture(640, 480, 0xFF000000);
  // Filling with a multiplicative hash of the index keeps the PNG from compressing small. That
  // forces it into more than one chunk, as checked below.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = 0xFF000000 | static_cast<uint32_t>(i * 2654435761u);
  std::string k = kitty_image(p, 64, 24, 1);
  ASSERT_FALSE(k.empty());
  // Split into the escape sequences ESC _ G … ESC \ .
  std::vector<std::string> parts;
  // Each part must start with ESC _ G. The part is cut at the next ESC backslash and kept without
  // the three-byte prefix.
  for (size_t at = 0; at < k.size();) {
    ASSERT_EQ(k.compare(at, 3, "\033_G"), 0) << at;
    size_t end = k.find("\033\\", at);
    ASSERT_NE(end, std::string::npos);
    parts.push_back(k.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  ASSERT_GT(parts.size(), 1u);
  std::string data;
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    size_t semi = parts[i].find(';');
    ASSERT_NE(semi, std::string::npos);
    std::string keys = parts[i].substr(0, semi);
    std::string payload = parts[i].substr(semi + 1);
    // No payload may exceed 4096 bytes. m=1 marks a chunk with more to follow, and the last chunk
    // must carry m=0.
    EXPECT_LE(payload.size(), 4096u);
    bool last = i + 1 == parts.size();
    EXPECT_NE(keys.find(last ? "m=0" : "m=1"), std::string::npos) << keys;
    if (i == 0) {
      // The first chunk must carry the transmit-and-display action, PNG format (100), image id 1,
      // and the 64 by 24 cell area passed to kitty_image.
      for (const char* key : {"a=T", "f=100", "i=1", "c=64", "r=24"}) EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
    data += payload;
  }
  std::string png = unbase64(data);
  // The joined payloads decode to data that starts with the eight-byte PNG signature.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Deletes image id 1 together with its data (d=I). q=2 asks the terminal not to reply.
  EXPECT_EQ(kitty_delete(1), "\033_Ga=d,d=I,q=2,i=1\033\\");
}

TEST(GraphicsProbeTest, TheTerminalsAnswersChooseTheProtocol) {
  struct Case {
    const char* name;
    std::vector<TermEvent> answers;
    TermGraphics best;
  };
  using K = TermEvent::Kind;
  // Replies to a kitty graphics query with id 31: OK accepts the protocol, and an error text
  // refuses it.
  const TermEvent kitty_ok{K::GraphicsReply, 0, {}, "i=31;OK"};
  const TermEvent kitty_error{K::GraphicsReply, 0, {}, "i=31;EINVAL:bad"};
  // A kitty OK alone does not pick Kitty; the device attributes answer must follow it. Sixel is
  // taken from a 4 after the leading class number. So {4, 6} does not count, but {62, 4} does,
  // even after a kitty refusal.
  const Case cases[] = {
      {"no answer yet", {}, TermGraphics::Cells},
      {"VT100", {TermEvent{K::DeviceAttributes, 0, {1, 2}, {}}}, TermGraphics::Cells},
      {"xterm with sixel", {TermEvent{K::DeviceAttributes, 0, {63, 1, 2, 4, 6, 9, 15, 22}, {}}}, TermGraphics::Sixel},
      {"class number 4 is not sixel", {TermEvent{K::DeviceAttributes, 0, {4, 6}, {}}}, TermGraphics::Cells},
      {"kitty", {kitty_ok, TermEvent{K::DeviceAttributes, 0, {62, 22}, {}}}, TermGraphics::Kitty},
      {"kitty protocol refused", {kitty_error, TermEvent{K::DeviceAttributes, 0, {62, 4}, {}}}, TermGraphics::Sixel},
      {"kitty answer without the end", {kitty_ok}, TermGraphics::Cells},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsProbe probe;
    for (const auto& e : c.answers) probe.on_event(e);
    EXPECT_EQ(probe.best(), c.best);
  }
  GraphicsProbe probe;
  // Before any answer, the sixel maximum is kSafeSixelSize.
  EXPECT_EQ(probe.sixel_max_width(), kSafeSixelSize);
  // The cell-size answer is 6;height;width, giving cells 20 high and 10 wide. The graphics limit's
  // last two numbers set the sixel maximum to 800 by 480.
  probe.on_event(TermEvent{K::CellSize, 0, {6, 20, 10}, {}});
  probe.on_event(TermEvent{K::GraphicsLimit, 0, {2, 0, 800, 480}, {}});
  EXPECT_EQ(probe.cell_width(), 10);
  EXPECT_EQ(probe.cell_height(), 20);
  EXPECT_EQ(probe.sixel_max_width(), 800);
  EXPECT_EQ(probe.sixel_max_height(), 480);
}

TEST(GraphicsProbeTest, TheQuestionsEndWithTheDeviceAttributes) {
  std::string q = terminal_setup_sequence();
  // The setup sequence must end with the device attributes query ESC [ c. The tests above use that
  // answer to close the terminal's replies.
  EXPECT_EQ(q.substr(q.size() - 3), "\033[c");
  // The setup sets xterm's meta-sends-escape mode 1036. The restore sequence puts it back with the
  // restore-mode form ?1036r.
  EXPECT_NE(q.find("\033[?1036h"), std::string::npos);
  EXPECT_EQ(terminal_restore_sequence(), "\033[?1036r");
}

}  // namespace
}  // namespace frontend
