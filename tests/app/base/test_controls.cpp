// The two small controls: the progress bar of the capture dialogs and the bevelled picture frame of the board
// settings dialog. Both render into a bitmap, so the pictures are checked pixel by pixel; text is checked
// only for where it lands, never for its glyphs.
#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <functional>
#include <string>

#include "app/base/BvlImage.h"
#include "app/base/QXProgressBar.h"

namespace {

// A control that counts its repaint requests.
template <class Control>
class Counted : public Control {
 public:
  using Control::Control;
  // Counts every Invalidate call since construction, including those made by setup writes, which
  // is why the frame cases reset it to zero before the write under test.
  int repaints = 0;
  // Counts first and then forwards, so the control still repaints as it would without the wrapper.
  void Invalidate() override {
    ++repaints;
    Control::Invalidate();
  }
};

using Bar = Counted<TQXProgressBar>;
using Frame = Counted<TBvlImage>;

// The smallest rectangle holding every pixel in which the two pictures differ; empty when they are equal.
TRect ChangedBox(const TBitmap& a, const TBitmap& b) {
  // The box starts inverted (left and top at INT_MAX, right and bottom at INT_MIN), so the first
  // differing pixel sets all four edges through min and max.
  TRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  // Both pictures are walked over a's size only, so b must be at least as large as a.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        // Right and Bottom are exclusive. For example, a single differing pixel at (3, 4) gives
        // the box (3, 4, 4, 5).
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  // If no pixel differed, the box is still inverted and is replaced by a default TRect, so callers
  // only need IsEmpty.
  return box.IsEmpty() ? TRect() : box;
}

// Lets the border test compare a pixel of one pair of pictures with a shifted pixel of another
// pair. The caller keeps both points inside the pictures.
bool Differs(const TBitmap& a, const TBitmap& b, int x, int y) { return a.GetPixel(x, y) != b.GetPixel(x, y); }

// Measures with the caller's font on a 1x1 scratch bitmap. The bitmap's size plays no part, and X
// is the width and Y the height.
TPoint TextSize(const TFont& font, const std::string& text) {
  TBitmap scratch(1, 1);
  scratch.Canvas().Font = font;
  return scratch.Canvas().TextExtent(text);
}

// Every pixel of the picture must be `expected(x, y)`; reports the first wrong one and how many there are.
void ExpectPixels(const TBitmap& pic, const std::function<TColor(int, int)>& expected) {
  // All mismatches are counted, but only the first is described, because `wrong++ == 0` holds
  // once.
  int wrong = 0;
  std::string first;
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x) {
      // The expected colour goes through ColorToRGB, so system colours such as clBtnFace compare
      // with the stored pixel values.
      TColor want = ColorToRGB(expected(x, y)), got = pic.GetPixel(x, y);
      if (want != got && wrong++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(got) + ", want " +
                std::to_string(want);
    }
  EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

// Converts Qt's grab of the widget to RGB32, so it compares in the same format as the control's
// own bitmap.
QImage ShownImage(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// ---------------------------------------------------------------------------------------------------------
// Progress bar

TEST(ProgressBarTest, NewBarHasItsDefaults) {
  TQXProgressBar bar;
  EXPECT_EQ(bar.width(), 60);
  EXPECT_EQ(bar.height(), 20);
  EXPECT_EQ(bar.GetBarColor(), clHighlight);
  EXPECT_EQ(bar.GetBackColor(), clBtnFace);
  EXPECT_EQ(bar.GetBorderStyle(), TQXProgressBar::bsSunken2);
  EXPECT_EQ(bar.GetProgressDirection(), TQXProgressBar::pbRight);
  EXPECT_TRUE(bar.GetShowPercent());
  EXPECT_EQ(bar.GetStep(), 1);
  EXPECT_EQ(bar.GetMinValue(), 0);
  EXPECT_EQ(bar.GetMaxValue(), 100);
  EXPECT_EQ(bar.GetValue(), 0);
  EXPECT_EQ(bar.GetFont().Size, 11);
  EXPECT_EQ(bar.GetFont().Style, fsBold);
  EXPECT_EQ(bar.GetFont().Color, clHighlightText);
  // The control paints every pixel itself, so Qt is told not to clear the background before each
  // paint.
  EXPECT_TRUE(bar.testAttribute(Qt::WA_OpaquePaintEvent));
}

// The range and the value: which writes are taken, how values are clamped, and which writes repaint.
TEST(ProgressBarTest, RangeAndValueWrites) {
  // Each case runs on a fresh bar with min 0, max 100, value 0 and step 1. It gives the repaint
  // count and the four values expected afterwards.
  struct Case {
    const char* name;
    std::function<void(TQXProgressBar&)> act;
    int repaints, min, max, value, step;
  };
  const Case cases[] = {
      {"value inside the range", [](auto& b) { b.SetValue(30); }, 1, 0, 100, 30, 1},
      {"same value again", [](auto& b) { b.SetValue(0); }, 0, 0, 100, 0, 1},
      {"value above the range is the maximum", [](auto& b) { b.SetValue(150); }, 1, 0, 100, 100, 1},
      {"value below the range is the minimum", [](auto& b) { b.SetValue(-5); }, 1, 0, 100, 0, 1},
      {"clamping repaints even when nothing changes",
       [](auto& b) {
         // Trace: 0 to 100 repaints (1). Then 150 is clamped to 100, which leaves the value as it
         // was but still repaints (2). The final 100 is the same value, so nothing happens, for a
         // total of 2.
         b.SetValue(100);
         b.SetValue(150);
         b.SetValue(100);
       },
       2, 0, 100, 100, 1},
      {"minimum below the maximum", [](auto& b) { b.SetMinValue(10); }, 1, 10, 100, 0, 1},
      {"minimum equal to the maximum is refused", [](auto& b) { b.SetMinValue(100); }, 0, 0, 100, 0, 1},
      {"minimum above the maximum is refused", [](auto& b) { b.SetMinValue(150); }, 0, 0, 100, 0, 1},
      {"maximum above the minimum", [](auto& b) { b.SetMaxValue(200); }, 1, 0, 200, 0, 1},
      {"maximum equal to the minimum is refused", [](auto& b) { b.SetMaxValue(0); }, 0, 0, 100, 0, 1},
      {"maximum below the minimum is refused", [](auto& b) { b.SetMaxValue(-5); }, 0, 0, 100, 0, 1},
      {"a new range leaves the value where it was",
       [](auto& b) {
         // Setting 50 repaints once and the new maximum repaints again. The value stays at 50,
         // above the new maximum, because a range write does not clamp it.
         b.SetValue(50);
         b.SetMaxValue(40);
       },
       2, 0, 40, 50, 1},
      {"step is stored without a repaint", [](auto& b) { b.SetStep(5); }, 0, 0, 100, 0, 5},
      {"step 0 is refused", [](auto& b) { b.SetStep(0); }, 0, 0, 100, 0, 1},
      {"a negative step is refused", [](auto& b) { b.SetStep(-3); }, 0, 0, 100, 0, 1},
  };
  // A new Bar for each case, so repaint counts never carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar bar;
    c.act(bar);
    EXPECT_EQ(bar.repaints, c.repaints);
    EXPECT_EQ(bar.GetMinValue(), c.min);
    EXPECT_EQ(bar.GetMaxValue(), c.max);
    EXPECT_EQ(bar.GetValue(), c.value);
    EXPECT_EQ(bar.GetStep(), c.step);
  }
}

// The appearance properties repaint when, and only when, they change.
TEST(ProgressBarTest, AppearanceWritesRepaintOnlyOnChange) {
  // `same` writes the default again and must not repaint. `other` writes a different value and
  // must repaint exactly once. `took` then checks the new value was stored.
  struct Case {
    const char* name;
    std::function<void(TQXProgressBar&)> same, other;
    std::function<bool(const TQXProgressBar&)> took;
  };
  // The default font has size 11, so size 20 is a real change.
  TFont bigger;
  bigger.Size = 20;
  const Case cases[] = {
      {"bar colour", [](auto& b) { b.SetBarColor(clHighlight); }, [](auto& b) { b.SetBarColor(clRed); },
       [](auto& b) { return b.GetBarColor() == clRed; }},
      {"back colour", [](auto& b) { b.SetBackColor(clBtnFace); }, [](auto& b) { b.SetBackColor(clBlue); },
       [](auto& b) { return b.GetBackColor() == clBlue; }},
      {"border", [](auto& b) { b.SetBorderStyle(TQXProgressBar::bsSunken2); },
       [](auto& b) { b.SetBorderStyle(TQXProgressBar::bsRaised1); },
       [](auto& b) { return b.GetBorderStyle() == TQXProgressBar::bsRaised1; }},
      {"direction", [](auto& b) { b.SetProgressDirection(TQXProgressBar::pbRight); },
       [](auto& b) { b.SetProgressDirection(TQXProgressBar::pbUp); },
       [](auto& b) { return b.GetProgressDirection() == TQXProgressBar::pbUp; }},
      {"percent", [](auto& b) { b.SetShowPercent(true); }, [](auto& b) { b.SetShowPercent(false); },
       [](auto& b) { return !b.GetShowPercent(); }},
      {"font", [](auto& b) { b.SetFont(b.GetFont()); }, [&](auto& b) { b.SetFont(bigger); },
       [&](auto& b) { return b.GetFont() == bigger; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar bar;
    c.same(bar);
    EXPECT_EQ(bar.repaints, 0);
    c.other(bar);
    EXPECT_EQ(bar.repaints, 1);
    EXPECT_TRUE(c.took(bar));
  }
}

// Worked numbers: 1 of 8 is 12.5 and 3 of 8 is 37.5, which round to 12 and 38. Across
// INT_MIN..INT_MAX, 0 lies 2^31 into a span of 2^32 - 1, so the result is just over 50. That span
// does not fit an int, so the sum must be done in wider arithmetic.
TEST(ProgressBarTest, PercentTextRoundsHalvesToEven) {
  struct Case {
    int min, max, value;
    const char* text;
  };
  const Case cases[] = {
      {0, 100, 0, "0 %"},
      {0, 100, 100, "100 %"},
      {0, 100, 50, "50 %"},
      {0, 8, 1, "12 %"},
      {0, 8, 3, "38 %"},
      {0, 3, 2, "67 %"},
      {10, 20, 15, "50 %"},
      {-50, 50, -25, "25 %"},
      {INT_MIN, INT_MAX, 0, "50 %"},
      {INT_MIN, INT_MAX, INT_MAX, "100 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.value));
    TQXProgressBar bar;
    // The maximum is written first because a minimum is refused unless it is below the current
    // maximum. With the maximum set first, each minimum here lies below it.
    bar.SetMaxValue(c.max);
    bar.SetMinValue(c.min);
    bar.SetValue(c.value);
    EXPECT_EQ(bar.PercentText(), c.text);
  }
}

// The filled part for each direction, with the border and the text out of the way.
TEST(ProgressBarTest, BarFillsFromItsSide) {
  using B = TQXProgressBar;
  // `bar` is the rectangle expected in the bar colour; every other pixel must be the back colour.
  // A default TRect means no filled pixel at all.
  struct Case {
    const char* name;
    B::TPBDirection dir;
    int w, h, min, max, value;
    TRect bar;
  };
  // Worked numbers: 60 pixels at 1/8 is 7.5, which becomes 8, and at 3/8 is 22.5, which becomes
  // 22. On the down bar, 20 pixels at 1/8 is 2.5, which becomes 2. Halves go to the even
  // neighbour, as the percent text does.
  const Case cases[] = {
      {"right, half", B::pbRight, 60, 20, 0, 100, 50, TRect(0, 0, 30, 20)},
      {"right, at the minimum", B::pbRight, 60, 20, 0, 100, 0, TRect()},
      {"right, at the maximum", B::pbRight, 60, 20, 0, 100, 100, TRect(0, 0, 60, 20)},
      {"right, 7.5 pixels round to 8", B::pbRight, 60, 20, 0, 8, 1, TRect(0, 0, 8, 20)},
      {"right, 22.5 pixels round to 22", B::pbRight, 60, 20, 0, 8, 3, TRect(0, 0, 22, 20)},
      {"right, range not from 0", B::pbRight, 60, 20, 10, 20, 15, TRect(0, 0, 30, 20)},
      {"right, range through 0", B::pbRight, 60, 20, -50, 50, 0, TRect(0, 0, 30, 20)},
      {"right, the whole integer range", B::pbRight, 60, 20, INT_MIN, INT_MAX, 0, TRect(0, 0, 30, 20)},
      {"left, half", B::pbLeft, 60, 20, 0, 100, 50, TRect(29, 0, 60, 20)},
      {"left, at the maximum", B::pbLeft, 60, 20, 0, 100, 100, TRect(0, 0, 60, 20)},
      {"left, at the minimum", B::pbLeft, 60, 20, 0, 100, 0, TRect()},
      {"down, half", B::pbDown, 60, 20, 0, 100, 50, TRect(0, 0, 60, 10)},
      {"down, 2.5 pixels round to 2", B::pbDown, 60, 20, 0, 8, 1, TRect(0, 0, 60, 2)},
      {"up, half", B::pbUp, 60, 20, 0, 100, 50, TRect(0, 9, 60, 20)},
      {"up, at the maximum", B::pbUp, 60, 20, 0, 100, 100, TRect(0, 0, 60, 20)},
      {"up on a tall bar", B::pbUp, 20, 60, 0, 100, 25, TRect(0, 44, 20, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQXProgressBar bar;
    bar.resize(c.w, c.h);
    // With no border and no text, every pixel must be either the bar colour or the back colour, so
    // the expected picture is exact.
    bar.SetBorderStyle(B::bsNone);
    bar.SetShowPercent(false);
    bar.SetBarColor(clRed);
    bar.SetBackColor(clBlue);
    bar.SetProgressDirection(c.dir);
    bar.SetMaxValue(c.max);
    bar.SetMinValue(c.min);
    bar.SetValue(c.value);
    // Paint renders into the control's Picture bitmap, so the picture is checked without showing
    // the widget.
    bar.Paint();
    ASSERT_EQ(bar.Picture().Width(), c.w);
    ASSERT_EQ(bar.Picture().Height(), c.h);
    ExpectPixels(bar.Picture(), [&](int x, int y) { return c.bar.Contains(TPoint(x, y)) ? clRed : clBlue; });
  }
}

// The value 50 stays above the new maximum of 40, so the bar draws no fill and the text reads 0 %.
// With no border, the whole picture is the default back colour.
TEST(ProgressBarTest, ValueLeftOutsideANewRangeShowsNoBarAndZeroPercent) {
  TQXProgressBar bar;
  bar.SetBorderStyle(TQXProgressBar::bsNone);
  bar.SetShowPercent(false);
  bar.SetValue(50);
  bar.SetMaxValue(40);
  EXPECT_EQ(bar.PercentText(), "0 %");
  bar.Paint();
  ExpectPixels(bar.Picture(), [](int, int) { return clBtnFace; });
}

// The border is two rings: the outer ring at 0 and w-1 or h-1, and the inner ring at 1 and w-2 or
// h-2.
TEST(ProgressBarTest, BorderStyles) {
  using B = TQXProgressBar;
  struct Case {
    B::TBorderStyle style;
    TColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  };
  const TColor back = clBlue;
  const Case cases[] = {
      {B::bsSunken2, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight},
      {B::bsSunken1, clBtnShadow, clBtnHighlight, back, back},
      {B::bsNone, back, back, back, back},
      {B::bsRaised1, clBtnHighlight, clBtnShadow, back, back},
      {B::bsRaised2, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TQXProgressBar bar;
    bar.SetShowPercent(false);
    bar.SetBackColor(back);
    bar.SetBorderStyle(c.style);
    bar.Paint();
    // This is the default size from the defaults test, because the bar is not resized.
    const int w = 60, h = 20;
    ExpectPixels(bar.Picture(), [&](int x, int y) {
      // The bottom-right test is made first, so the top-right and bottom-left corners take the
      // bottom-right colour. For example, (59, 0) is outerBottomRight.
      if (x == 0 || y == 0) return (x == w - 1 || y == h - 1) ? c.outerBottomRight : c.outerTopLeft;
      if (x == w - 1 || y == h - 1) return c.outerBottomRight;
      // The inner ring follows the same corner rule one pixel in. Its corners on the outer ring
      // were already decided above.
      if (x == 1 || y == 1) return (x == w - 2 || y == h - 2) ? c.innerBottomRight : c.innerTopLeft;
      if (x == w - 2 || y == h - 2) return c.innerBottomRight;
      return back;
    });
  }
}

// A text that fits is centred and drawn without a background: only glyph pixels inside its cell change.
TEST(ProgressBarTest, PercentIsCentredWhenItFits) {
  // These three values give percent texts of different widths.
  for (int value : {0, 50, 100}) {
    SCOPED_TRACE(value);
    TQXProgressBar with, without;
    // The two bars are identical except for the text, so any difference between their pictures
    // comes from glyphs.
    for (TQXProgressBar* b : {&with, &without}) {
      b->resize(80, 30);
      b->SetValue(value);
      b->SetBarColor(clRed);
    }
    without.SetShowPercent(false);
    with.Paint();
    without.Paint();
    const TPoint ext = TextSize(with.GetFont(), with.PercentText());
    // The centring uses integer division. For example, a text 35 wide in 80 pixels starts at x =
    // 22.
    const int x = (80 - ext.X) / 2, y = (30 - ext.Y) / 2;
    // These assertions confirm the text fits, so the centred branch is the one being tested.
    ASSERT_GT(x, 0);
    ASSERT_GT(y, 0);
    // The changed pixels must lie within the text's cell, which shows that no background was
    // filled behind the glyphs.
    const TRect box = ChangedBox(with.Picture(), without.Picture());
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_GE(box.Left, x);
    EXPECT_LE(box.Right, x + ext.X);
    EXPECT_GE(box.Top, y);
    EXPECT_LE(box.Bottom, y + ext.Y);
  }
}

// A text too wide or too high for the bar starts at the border's width on that axis (the other stays
// centred) and is clipped at the bar's edges.
TEST(ProgressBarTest, PercentTooLargeStartsInsideTheBorder) {
  // xMoved and yMoved mark the axes on which the text does not fit and so starts at the border
  // width instead of centred.
  struct Case {
    const char* name;
    bool xMoved, yMoved;
  };
  const Case cases[] = {{"too wide", true, false}, {"too high", false, true}, {"both", true, true}};
  const TFont font = TQXProgressBar().GetFont();
  // "100 %" is measured because every rendering below sets the value to 100.
  const TPoint ext = TextSize(font, "100 %");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bar just too small on a moved axis (the text is cut there), roomy on the other.
    const int w = c.xMoved ? ext.X - 6 : ext.X + 40, h = c.yMoved ? ext.Y : ext.Y + 20;
    // The lambda's deduced return type is TBitmap, so the picture is copied out before the bar is
    // destroyed at the end of the lambda.
    auto render = [&](TQXProgressBar::TBorderStyle style, bool text) {
      TQXProgressBar bar;
      bar.resize(w, h);
      bar.SetBorderStyle(style);
      bar.SetShowPercent(text);
      bar.SetValue(100);
      bar.SetBarColor(clRed);
      bar.Paint();
      return bar.Picture();
    };
    // This gives four pictures: with and without text, each with no border and with a two-pixel
    // sunken border.
    const TBitmap plain0 = render(TQXProgressBar::bsNone, false), text0 = render(TQXProgressBar::bsNone, true);
    const TBitmap plain2 = render(TQXProgressBar::bsSunken2, false), text2 = render(TQXProgressBar::bsSunken2, true);
    // These assertions confirm the chosen sizes hit the intended branch on each axis.
    ASSERT_EQ(c.xMoved, (w - ext.X) / 2 <= 0);
    ASSERT_EQ(c.yMoved, (h - ext.Y) / 2 <= 0);

    // Without a border the text sits at 0 on a moved axis: the picture is what the canvas draws there.
    TBitmap expected(w, h);
    // At value 100 the bar fills the whole control in red. The clear brush keeps TextRect from
    // painting a background, and TextRect clips the text to the control.
    expected.Canvas().Brush.Color = clRed;
    expected.Canvas().FillRect(TRect(0, 0, w, h));
    expected.Canvas().Brush.Style = bsClear;
    expected.Canvas().Font = font;
    expected.Canvas().TextRect(TRect(0, 0, w, h), c.xMoved ? 0 : (w - ext.X) / 2, c.yMoved ? 0 : (h - ext.Y) / 2,
                               "100 %");
    EXPECT_TRUE(ChangedBox(text0, expected).IsEmpty());
    // This guards the comparison below: without visible glyphs, the shifted comparison would pass
    // trivially.
    ASSERT_FALSE(ChangedBox(text0, plain0).IsEmpty());

    // With a two-pixel border the same glyphs move by two pixels on a moved axis only.
    const int dx = c.xMoved ? 2 : 0, dy = c.yMoved ? 2 : 0;
    int wrong = 0;
    // Within the border, a glyph pixel at (x, y) in the bordered pair must match one at (x - dx, y
    // - dy) in the borderless pair. Starting at 2 keeps the shifted point at 0 or more.
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x) wrong += Differs(text2, plain2, x, y) != Differs(text0, plain0, x - dx, y - dy);
    EXPECT_EQ(wrong, 0);
  }
}

// The widget must show exactly the bitmap its Paint produced, at the widget's size.
TEST(ProgressBarTest, ShowsTheRenderedPicture) {
  TQXProgressBar bar;
  bar.resize(80, 24);
  bar.SetValue(37);
  const QImage shown = ShownImage(bar);
  EXPECT_EQ(shown, bar.Picture().ToQImage().convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(shown.size(), QSize(80, 24));
}

// ---------------------------------------------------------------------------------------------------------
// Bevelled image

TBitmap Solid(int w, int h, TColor c) {
  // Builds a bitmap of one colour by filling its whole canvas.
  TBitmap b(w, h);
  b.Canvas().Brush.Color = c;
  b.Canvas().FillRect(TRect(0, 0, w, h));
  return b;
}

TEST(BvlImageTest, NewControlHasItsDefaults) {
  TBvlImage img;
  EXPECT_EQ(img.width(), 20);
  EXPECT_EQ(img.height(), 20);
  EXPECT_EQ(img.GetBackColor(), clBtnFace);
  EXPECT_TRUE(img.GetBitmap().Empty());
  EXPECT_EQ(img.GetBorderStyle(), TBvlImage::bsRaised);
  EXPECT_EQ(img.GetEmptyMessage(), "(none)");
  EXPECT_TRUE(img.GetStretchImage());
}

// "(none)" centred on the button face inside the raised frame; a message wider than the control is cut at
// the frame and never paints over it.
TEST(BvlImageTest, EmptyControlShowsItsMessageCentredInsideTheFrame) {
  // Two sizes are used; the measured text width decides which branch below each one takes.
  for (int size : {50, 20}) {
    SCOPED_TRACE(size);
    TBvlImage with, without;
    with.resize(size, size);
    without.resize(size, size);
    // An empty message leaves only the frame and the face, so the difference between the two
    // pictures is the text alone.
    without.SetEmptyMessage("");
    with.Paint();
    without.Paint();
    // The raised frame is one pixel wide. The shadow side is tested first, so the corners at
    // (size-1, 0) and (0, size-1) are shadow.
    ExpectPixels(without.Picture(), [&](int x, int y) {
      if (x == size - 1 || y == size - 1) return clBtnShadow;
      if (x == 0 || y == 0) return clBtnHighlight;
      return clBtnFace;
    });
    const TRect box = ChangedBox(with.Picture(), without.Picture());
    ASSERT_FALSE(box.IsEmpty());
    const TPoint ext = TextSize(with.GetFont(), "(none)");
    // The space inside the one-pixel frame on each side.
    const int inner = size - 2;
    if (ext.X <= inner) {
      // The text is centred in the inner area, offset by the frame's one pixel.
      const int x = 1 + (inner - ext.X) / 2, y = 1 + (inner - ext.Y) / 2;
      EXPECT_GE(box.Left, x);
      EXPECT_LE(box.Right, x + ext.X);
      EXPECT_GE(box.Top, y);
      EXPECT_LE(box.Bottom, y + ext.Y);
    } else {
      // A text wider than the inner area must still stay clear of the frame.
      EXPECT_GE(box.Left, 1);
      EXPECT_LE(box.Right, size - 1);
      EXPECT_GE(box.Top, 1);
      EXPECT_LE(box.Bottom, size - 1);
    }
  }
}

TEST(BvlImageTest, BorderStyles) {
  struct Case {
    TBvlImage::TBorderStyle style;
    TColor topLeft, bottomRight;
  };
  const Case cases[] = {
      {TBvlImage::bsBlack, clBlack, clBlack},
      {TBvlImage::bsSunken, clBtnShadow, clBtnHighlight},
      {TBvlImage::bsRaised, clBtnHighlight, clBtnShadow},
  };
  // The 4x4 bitmap is stretched over the 18x18 inside, so every inner pixel is lime.
  const TBitmap green = Solid(4, 4, clLime);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TBvlImage img;
    img.SetBitmap(&green);
    img.SetBorderStyle(c.style);
    img.Paint();
    ExpectPixels(img.Picture(), [&](int x, int y) {
      // Bottom-right is tested first, so the two mixed corners take the bottom-right colour.
      if (x == 19 || y == 19) return c.bottomRight;
      if (x == 0 || y == 0) return c.topLeft;
      return clLime;
    });
  }
}

// The rules: the back colour and the message repaint only while empty and only on change. A bitmap
// write always repaints, even for null or the same bitmap. The border and stretching repaint on
// change whether or not a bitmap shows.
TEST(BvlImageTest, PropertyWritesRepaintByTheirRules) {
  struct Case {
    const char* name;
    bool holdsBitmap;
    std::function<void(TBvlImage&)> act;
    int repaints;
  };
  // The picture is static so the case lambdas can use it without capturing it.
  static const TBitmap picture = Solid(3, 3, clRed);
  const Case cases[] = {
      {"back colour while empty", false, [](auto& i) { i.SetBackColor(clRed); }, 1},
      {"same back colour while empty", false, [](auto& i) { i.SetBackColor(clBtnFace); }, 0},
      {"back colour while a bitmap shows", true, [](auto& i) { i.SetBackColor(clRed); }, 0},
      {"message while empty", false, [](auto& i) { i.SetEmptyMessage("nothing"); }, 1},
      {"same message while empty", false, [](auto& i) { i.SetEmptyMessage("(none)"); }, 0},
      {"message while a bitmap shows", true, [](auto& i) { i.SetEmptyMessage("nothing"); }, 0},
      {"a bitmap", false, [](auto& i) { i.SetBitmap(&picture); }, 1},
      {"no bitmap while already empty", false, [](auto& i) { i.SetBitmap(nullptr); }, 1},
      {"its own bitmap again", true, [](auto& i) { i.SetBitmap(&i.GetBitmap()); }, 1},
      {"border", false, [](auto& i) { i.SetBorderStyle(TBvlImage::bsBlack); }, 1},
      {"same border", false, [](auto& i) { i.SetBorderStyle(TBvlImage::bsRaised); }, 0},
      {"stretching", true, [](auto& i) { i.SetStretchImage(false); }, 1},
      {"same stretching", true, [](auto& i) { i.SetStretchImage(true); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame img;
    if (c.holdsBitmap) img.SetBitmap(&picture);
    // SetBitmap during setup repaints too, so the count is reset to isolate the write under test.
    img.repaints = 0;
    c.act(img);
    EXPECT_EQ(img.repaints, c.repaints);
  }
}

// Values written while a bitmap shows are kept and appear once the bitmap goes.
TEST(BvlImageTest, SilentWritesShowOnceTheBitmapIsEmptied) {
  const TBitmap picture = Solid(3, 3, clLime);
  TBvlImage img;
  img.SetBitmap(&picture);
  img.SetBackColor(clRed);
  img.SetEmptyMessage("");
  EXPECT_EQ(img.GetBackColor(), clRed);
  EXPECT_EQ(img.GetEmptyMessage(), "");
  img.Paint();
  // (10, 10) lies inside the default 20x20 frame, where the stretched lime picture covers
  // everything.
  EXPECT_EQ(img.Picture().GetPixel(10, 10), clLime);
  img.SetBitmap(nullptr);
  EXPECT_TRUE(img.GetBitmap().Empty());
  img.Paint();
  // With the bitmap gone, the red back colour and the empty message take effect, so the whole
  // inside is red.
  ExpectPixels(img.Picture(), [](int x, int y) {
    if (x == 19 || y == 19) return clBtnShadow;
    if (x == 0 || y == 0) return clBtnHighlight;
    return clRed;
  });
}

TEST(BvlImageTest, KeepsItsOwnCopyOfTheBitmap) {
  TBitmap picture = Solid(3, 3, clLime);
  TBvlImage img;
  img.SetBitmap(&picture);
  // These changes to the caller's bitmap after SetBitmap must not reach the control's picture.
  picture.SetPixel(1, 1, clRed);
  picture.SetSize(7, 7);
  EXPECT_EQ(img.GetBitmap().Width(), 3);
  EXPECT_EQ(img.GetBitmap().GetPixel(1, 1), clLime);
}

// The 2x2 picture is stretched over the 8x8 inside of a 10x10 control, so each source pixel covers
// 4x4.
TEST(BvlImageTest, StretchedPictureFillsTheFrame) {
  TBitmap picture(2, 2);
  picture.SetPixel(0, 0, clRed);
  picture.SetPixel(1, 0, clLime);
  picture.SetPixel(0, 1, clBlue);
  picture.SetPixel(1, 1, clYellow);
  TBvlImage img;
  img.resize(10, 10);
  img.SetBorderStyle(TBvlImage::bsBlack);
  img.SetBitmap(&picture);
  img.Paint();
  ExpectPixels(img.Picture(), [](int x, int y) {
    if (x == 0 || y == 0 || x == 9 || y == 9) return clBlack;
    // Inner x runs from 1 to 8, so source column (x - 1) / 4 is 1 exactly when x >= 5, and the
    // same holds for y.
    const bool right = x >= 5, bottom = y >= 5;
    return bottom ? (right ? clYellow : clBlue) : (right ? clLime : clRed);
  });
}

// Without stretching the picture's top-left corner shows at full size; what it does not cover shows the
// dialog colour.
TEST(BvlImageTest, UnstretchedPictureIsCutToTheFrame) {
  struct Case {
    const char* name;
    int pictureSize, controlSize;
  };
  // The inside is 48 against a picture of 100, which is cut; 18 against 5, where the face shows;
  // and 18 against 18, an exact fit.
  const Case cases[] = {{"larger picture", 100, 50}, {"smaller picture", 5, 20}, {"same size as the inside", 18, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture(c.pictureSize, c.pictureSize);
    for (int y = 0; y < c.pictureSize; ++y)
      for (int x = 0; x < c.pictureSize; ++x) picture.SetPixel(x, y, RGB(uint8_t(x), uint8_t(y), 7));
    TBvlImage img;
    img.resize(c.controlSize, c.controlSize);
    img.SetBorderStyle(TBvlImage::bsBlack);
    img.SetStretchImage(false);
    img.SetBitmap(&picture);
    img.Paint();
    const int last = c.controlSize - 1;
    ExpectPixels(img.Picture(), [&](int x, int y) {
      if (x == 0 || y == 0 || x == last || y == last) return clBlack;
      // Inner pixel (x, y) shows picture pixel (x - 1, y - 1), because the picture's top-left sits
      // just inside the frame.
      if (x - 1 < c.pictureSize && y - 1 < c.pictureSize) return RGB(uint8_t(x - 1), uint8_t(y - 1), 7);
      // clBtnFace is the default back colour, and it shows wherever the picture ends before the
      // frame.
      return clBtnFace;
    });
  }
}

TEST(BvlImageTest, ShowsTheRenderedPicture) {
  const TBitmap picture = Solid(8, 8, clTeal);
  TBvlImage img;
  img.resize(50, 50);
  img.SetBitmap(&picture);
  // Shows the bitmap on screen even when Paint was never called explicitly, at the control's size.
  const QImage shown = ShownImage(img);
  EXPECT_EQ(shown, img.Picture().ToQImage().convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(shown.size(), QSize(50, 50));
}

}  // namespace
