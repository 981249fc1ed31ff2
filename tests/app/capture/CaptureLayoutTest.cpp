// The capture layout: diagram size, fit, spacing, placing on pages and the numbered file names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "AppTestSupport.h"
#include "app/capture/CaptureLayout.h"

namespace {

TEST(CaptureLayoutTest, SizeIsBoardAndBandsTimesTheScale) {
  struct Case {
    int w, h, bands;
    float scale;
    int dw, dh;
  } cases[] = {
      {330, 330, 0, 0.4f, 133, 133},  // 132.0000019... rounds away from zero
      {330, 330, 44, 2.0f, 660, 748},
      {300, 300, 0, 1.0f, 300, 300},
  };
  for (const Case& c : cases) {
    TCaptureLayout l;
    l.SetSize(c.w, c.h, c.bands, c.scale);
    EXPECT_EQ(l.DiagramWidth, c.dw);
    EXPECT_EQ(l.DiagramHeight, c.dh);
  }
}

TEST(CaptureLayoutTest, FitsWithinTheMargins) {
  TCaptureLayout l;
  l.DiagramWidth = 1000;
  l.DiagramHeight = 2000;
  EXPECT_TRUE(l.Fits(1080, 2120));
  EXPECT_FALSE(l.Fits(1079, 2120));
  EXPECT_FALSE(l.Fits(1080, 2119));
}

TEST(CaptureLayoutTest, SpreadFindsTheMostDiagramsWithTheMinimumGap) {
  struct Case {
    int room, size, minGap;
    int count, gap;
  } cases[] = {
      {2320, 700, 40, 3, 110},  // (2320 - 2100) / 2
      {2320, 760, 40, 2, 800},  // three leave 20 / 2 = 10: two
      {2320, 1200, 40, 1, 40},  // one fits: no division by n - 1 = 0
      {2320, 1150, 40, 1, 40},  // two fit with a gap of 20 only: one per row
      {2320, 3000, 40, 1, 40},  // none fits at all
      {1000, 333, 1, 3, 1},     // (1000 - 999) / 2 = 0.5 rounds up to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.room << " " << c.size);
    int gap = -1;
    EXPECT_EQ(TCaptureLayout::Spread(c.room, c.size, c.minGap, gap), c.count);
    EXPECT_EQ(gap, c.gap);
  }
}

// Diagrams placed on pages: x = 40, 40 + w + GapX, ..., then rows, then pages.
TEST(CaptureLayoutTest, PlacingFillsRowsThenPages) {
  struct Case {
    int pageW, pageH, w, h;
    std::vector<TRect> page;  // every rectangle of one full page, in order
  } cases[] = {
      // Three across (gap 110), two down ((3180 - 2800) = 380 ≥ 60 with two rows of 1400).
      {2400,
       3300,
       700,
       1400,
       {Bounds(40, 60, 700, 1400), Bounds(850, 60, 700, 1400), Bounds(1660, 60, 700, 1400), Bounds(40, 1840, 700, 1400),
        Bounds(850, 1840, 700, 1400), Bounds(1660, 1840, 700, 1400)}},
      // Two would fit across with a gap of 20 only: one a row, and one a page down.
      {2400, 3300, 1150, 1700, {Bounds(40, 60, 1150, 1700)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    TCaptureLayout l;
    l.DiagramWidth = c.w;
    l.DiagramHeight = c.h;
    l.SetPage(c.pageW, c.pageH);
    for (int pass = 0; pass < 2; ++pass) {  // the next page starts over
      std::vector<TRect> placed;
      TRect r;
      while (l.Place(r)) placed.push_back(r);
      EXPECT_EQ(placed, c.page);
      l.StartPage();
    }
  }
}

TEST(CaptureLayoutTest, NumberWidthNeverCutsAndNamesNeverRepeat) {
  struct Case {
    int minWidth;
    long long largest;
    int width;
  } cases[] = {{3, 1, 3}, {3, 999, 3}, {3, 1000, 4}, {3, 1001, 4}, {5, 250000, 6}, {4, 10, 4}};
  for (const Case& c : cases) EXPECT_EQ(TCaptureLayout::NumberWidth(c.minWidth, c.largest), c.width) << c.largest;
  for (int count : {999, 1000, 1001}) {
    const int width = TCaptureLayout::NumberWidth(3, count);
    std::set<std::string> names;
    for (int n = 1; n <= count; ++n) names.insert(TCaptureLayout::FileName("/f/", "D", n, width, ".gif"));
    EXPECT_EQ(int(names.size()), count);
    EXPECT_EQ(*names.begin(), width == 3 ? "/f/D001.gif" : "/f/D0001.gif");
  }
}

TEST(CaptureLayoutTest, AnyExistingMatchesTheRunsNamePatternOnly) {
  apptest::TempDir dir;
  const std::string folder = dir.Path() + "/";
  struct Case {
    const char* present;
    bool found;
  } cases[] = {
      {nullptr, false},     {"D001.gif", true},  {"D001.GIF", false}, {"D01.gif", false},
      {"D0001.gif", false}, {"DX01.gif", false}, {"E001.gif", false}, {"D999.gif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present ? c.present : "none");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (c.present) std::ofstream(folder + c.present) << "x";
    EXPECT_EQ(TCaptureLayout::AnyExisting(folder, "D", 3, ".gif"), c.found);
  }
}

}  // namespace
