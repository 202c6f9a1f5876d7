// What the menu dialogs make of what the user typed.
#include <gtest/gtest.h>

#include "camera/camera_info.h"
#include "menu/grab_command.h"
#include "menu/dialogs_common.h"
#include "menu/dialogs_file.h"

namespace {

TEST(MenuDialogRules, PathAndFilterAsStored) {
  struct Case {
    const char* typed;
    const char* path;
  };
  const Case cases[] = {
      {"a:", "A:"},                      // a bare drive gets no backslash
      {"c:\\images\\m31", "C:\\IMAGES\\M31\\"},
      {"c:\\images\\", "C:\\IMAGES\\"},  // already closed
      {"", ".\\"},                       // empty: the current directory
      {"b:x", "B:X\\"},                  // three characters are no bare drive
      {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarvek::path_from_dialog(c.typed), c.path) << c.typed;
  EXPECT_EQ(tarvek::filter_from_dialog(""), "*.*");
  EXPECT_EQ(tarvek::filter_from_dialog("*.qm3"), "*.QM3");
}

TEST(MenuDialogRules, CreateDirectoryPreset) {
  struct Case {
    const char* path;
    const char* preset;
  };
  const std::string long_path = "C:\\" + std::string(68, 'X') + "\\";  // 72 characters: no room
  const Case cases[] = {
      {"C:\\IMAGES\\", "C:\\IMAGES\\DATA0307"},
      {"C:\\IMAGES\\DATA1231\\", "C:\\IMAGES\\DATA0307"},      // an earlier folder of this command is replaced
      {"C:\\DATA\\", "C:\\DATA\\DATA0307"},                    // "DATA" alone is not one of them
      {"C:\\DATA12345\\", "C:\\DATA12345\\DATA0307"},          // nor is a longer name
      {"C:\\DATA1231\\SUB\\", "C:\\DATA1231\\SUB\\DATA0307"},  // only at the end of the path
      {".\\", ".\\DATA0307"},
      {long_path.c_str(), long_path.c_str()},
  };
  for (const auto& c : cases) EXPECT_EQ(tarvek::directory_preset(c.path, 3, 7), c.preset) << c.path;
  EXPECT_EQ(tarvek::directory_from_dialog("c:\\my new data"), "C:\\MY_NEW_DATA");
}

TEST(MenuDialogRules, ExposureTimeFieldsRoundToHundredths) {
  struct Case {
    double seconds;
    int32_t hundredths;
  };
  const Case cases[] = {{0.01, 1}, {1.0, 100}, {9.99, 999}, {10.0, 1000}, {0.004, 0}, {0.006, 1}, {3600.0, 360000}};
  for (const auto& c : cases) EXPECT_EQ(tarvek::exposure_hundredths(c.seconds), c.hundredths) << c.seconds;
  EXPECT_FLOAT_EQ(tarvek::exposure_seconds(1234), 12.34f);
}

TEST(MenuDialogRules, LongExposureOnTheTrackingCcdOffersTheImagingCcd) {
  using tarvek::long_exposure_question_due;
  EXPECT_TRUE(long_exposure_question_due(1000, 1, tarvek::cam::kQM4));
  EXPECT_FALSE(long_exposure_question_due(999, 1, tarvek::cam::kQM4));
  EXPECT_FALSE(long_exposure_question_due(1000, 0, tarvek::cam::kQM4));
  EXPECT_FALSE(long_exposure_question_due(5000, 1, tarvek::cam::kQMK));  // its second chip is a preamp
}

}  // namespace
