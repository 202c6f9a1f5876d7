/*
 * Checks the record of a stored dark frame. make_dark_record splits the exposure and records where
 * the dark is kept. dark_matches compares a stored record with a wanted one, either exactly or
 * allowing a window inside the stored one. invalidate_dark forgets a dark by its place.
 * stored_dark is the shared starting record, and each match case changes one field of a copy.
 */
#include "camera/dark_frame.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// A dark for window rows 10..109 and columns 20..219 in readout mode 1, at -10 degrees, head
// offset 175, camera type 2, kept in the camera because the last argument is true.
DarkRecord stored_dark() {
  ExposureRequest r;
  r.exposure = 0x00012345;
  r.top = 10, r.height = 100, r.left = 20, r.width = 200;
  r.readout_mode = 1;
  return make_dark_record(r, 0x64, -10.0, 175, 2, true);
}

TEST(MakeDarkRecord, SplitsTheExposureAndNamesWhereTheDarkIs) {
  DarkRecord d = stored_dark();
  EXPECT_EQ(d.valid, kDarkInCamera);
  // 0x00012345 splits into its low 16 bits, 0x2345, and the byte above them, 0x01.
  EXPECT_EQ(d.exposure_low, 0x2345);
  EXPECT_EQ(d.exposure_high, 0x01);
  EXPECT_EQ(d.exposure_state, 0x64);
  EXPECT_EQ(d.head_offset, 175);
  EXPECT_EQ(d.camera_type, 2);
  ExposureRequest r;
  // With false as the last argument, the record names the PC as the dark's place.
  EXPECT_EQ(make_dark_record(r, 0, 0, 0, 3, false).valid, kDarkInPc);
}

struct MatchCase {
  const char* what;
  void (*change)(DarkRecord&);
  bool exact_match, inside_match;
};

class DarkMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(DarkMatchTest, ComparesEveryField) {
  const MatchCase& c = GetParam();
  DarkRecord stored = stored_dark();
  DarkRecord wanted = stored;
  c.change(wanted);
  // Exact matching needs equal windows but ignores head offset and camera type. Inside matching
  // accepts a smaller window within the stored one but checks those two fields. Temperature passes
  // at +1.0 degree and fails at -1.01.
  EXPECT_EQ(dark_matches(stored, wanted, true), c.exact_match) << c.what << " (exact)";
  EXPECT_EQ(dark_matches(stored, wanted, false), c.inside_match) << c.what << " (inside)";
}

// The failing windows: top 11 with height 100 ends at row 110, past 109; left 19 starts before
// column 20; width 201 ends past column 219.
INSTANTIATE_TEST_SUITE_P(
    Fields, DarkMatchTest,
    ::testing::Values(
        MatchCase{"unchanged", [](DarkRecord&) {}, true, true},
        MatchCase{"exposure low half", [](DarkRecord& d) { d.exposure_low++; }, false, false},
        MatchCase{"exposure high byte", [](DarkRecord& d) { d.exposure_high++; }, false, false},
        MatchCase{"readout mode", [](DarkRecord& d) { d.readout_mode = 2; }, false, false},
        MatchCase{"1.0 degree warmer", [](DarkRecord& d) { d.temperature += 1.0; }, true, true},
        MatchCase{"1.01 degrees colder", [](DarkRecord& d) { d.temperature -= 1.01; }, false, false},
        MatchCase{"state word", [](DarkRecord& d) { d.exposure_state = 0x68; }, false, false},
        MatchCase{"smaller window inside", [](DarkRecord& d) { d.top = 20, d.height = 50, d.left = 40, d.width = 100; }, false, true},
        MatchCase{"window reaching past the bottom", [](DarkRecord& d) { d.top = 11; }, false, false},
        MatchCase{"window starting left of it", [](DarkRecord& d) { d.left = 19, d.width = 10; }, false, false},
        MatchCase{"window reaching past the right", [](DarkRecord& d) { d.width = 201; }, false, false},
        MatchCase{"head offset", [](DarkRecord& d) { d.head_offset = 176; }, true, false},
        MatchCase{"camera type", [](DarkRecord& d) { d.camera_type = 3; }, true, false}));

TEST(DarkMatch, NoStoredDarkNeverMatches) {
  DarkRecord stored = stored_dark();
  DarkRecord wanted = stored;
  // Once the stored record is marked as no dark, even an identical wanted record fails both
  // comparisons.
  stored.valid = kNoDark;
  EXPECT_FALSE(dark_matches(stored, wanted, true));
  EXPECT_FALSE(dark_matches(stored, wanted, false));
}

TEST(InvalidateDark, ForgetsOnlyTheNamedPlace) {
  const struct {
    int16_t before;
    int where;
    int16_t after;
  } cases[] = {
      {kDarkInCamera, kForgetCameraDark, kNoDark}, {kDarkInPc, kForgetCameraDark, kDarkInPc},
      {kDarkInCamera, kForgetPcDark, kDarkInCamera}, {kDarkInPc, kForgetPcDark, kNoDark},
      {kDarkInCamera, kForgetAnyDark, kNoDark}, {kDarkInPc, kForgetAnyDark, kNoDark},
  };
  // Each case sets the place, forgets one target, and checks that only a dark in the named place,
  // or any place, is cleared.
  for (const auto& c : cases) {
    dark_record().valid = c.before;
    invalidate_dark(c.where);
    EXPECT_EQ(dark_record().valid, c.after) << c.before << " " << c.where;
  }
  // The image buffer's notice means the PC's dark in block 0 is gone.
  dark_record().valid = kDarkInPc;
  // With no argument, only a dark held in the PC is forgotten. reset_exposure_state clears a dark
  // in either place.
  invalidate_dark();
  EXPECT_EQ(dark_record().valid, kNoDark);
  dark_record().valid = kDarkInCamera;
  invalidate_dark();
  EXPECT_EQ(dark_record().valid, kDarkInCamera);
  reset_exposure_state();
  EXPECT_EQ(dark_record().valid, kNoDark);
}

}  // namespace
}  // namespace tarvek
