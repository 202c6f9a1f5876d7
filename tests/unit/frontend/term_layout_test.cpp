/*
 * Checks the text-screen layout helpers: whether a terminal of given columns and rows can show the
 * 80 by 25 screen, where that screen is centred, and the message shown when it does not fit.
 */
#include "frontend/term_layout.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

TEST(TermLayoutTest, WhatFitsAndWhere) {
  struct Case {
    int cols, rows;
    bool fits;
    int x, y;
  };
  // The origin is the spare space halved and rounded down. For example, 100 columns give (100 -
  // 80) / 2 = 10, 31 rows give 3, and 81 by 26 gives 0, 0.
  const Case cases[] = {
      {80, 25, true, 0, 0},  {80, 24, false, 0, 0}, {79, 25, false, 0, 0},
      {100, 31, true, 10, 3}, {81, 26, true, 0, 0}, {200, 60, true, 60, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    EXPECT_EQ(text_screen_fits(c.cols, c.rows), c.fits);
    if (c.fits) {
      EXPECT_EQ(centred_origin(c.cols, 80), c.x);
      EXPECT_EQ(centred_origin(c.rows, 25), c.y);
    }
  }
}

TEST(TermLayoutTest, TheMessageNamesBothSizesAndFitsTheWidth) {
  std::vector<std::string> wide = size_message(80, 24);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[0], "TARVEK needs a terminal of at least 80 x 25 characters.");
  EXPECT_EQ(wide[1], "This one has 80 x 24.");
  // At each narrow width, every line must fit, and the message must still name 80 and the
  // terminal's own width.
  for (int cols : {40, 20, 12, 5}) {
    SCOPED_TRACE(cols);
    std::vector<std::string> lines = size_message(cols, 10);
    std::string joined;
    for (const auto& l : lines) {
      EXPECT_LE(static_cast<int>(l.size()), cols) << l;
      joined += l;
    }
    EXPECT_NE(joined.find("80"), std::string::npos);
    EXPECT_NE(joined.find(std::to_string(cols)), std::string::npos);
  }
  // Words stay whole where the width allows.
  std::vector<std::string> narrow = size_message(20, 10);
  EXPECT_EQ(narrow[0], "TARVEK needs a");
}

}  // namespace
}  // namespace frontend
