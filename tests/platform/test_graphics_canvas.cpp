// The canvas: fills, frames, block copies with raster operations, stretching, colour replacement,
// transparency, clipping, text, fonts and the image list.
#include <gtest/gtest.h>

#include <QFont>

#include <string>

#include "platform/qt/Graphics.h"
#include "tests/common/StretchReference.h"

namespace {

// The pixels of a small bitmap as text, one character per pixel, for readable comparisons.
// K black, W white, R red, B blue, Y yellow, G lime, ? anything else.
std::string Picture(const TBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      TColor c = b.GetPixel(x, y);
      char ch = '?';
      if (c == clBlack) ch = 'K';
      else if (c == clWhite) ch = 'W';
      else if (c == clRed) ch = 'R';
      else if (c == clBlue) ch = 'B';
      else if (c == clYellow) ch = 'Y';
      else if (c == clLime) ch = 'G';
      out += ch;
    }
    out += '\n';
  }
  return out;
}

// W × h pixels of made-up colours, the same for the same seed.
TBitmap Noise(int w, int h, uint32_t seed) {
  TBitmap b(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      b.SetPixel(x, y, (seed >> 4) & 0xFFFFFF);
    }
  return b;
}

TBitmap Filled(int w, int h, TColor c, TPixelFormat pf = pf24bit) {
  TBitmap b(w, h, pf);
  b.Canvas().Brush.Color = c;
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

TEST(GraphicsCanvas, FillAndFrameClipAtEveryEdge) {
  TBitmap b = Filled(4, 3, clWhite);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().FillRect(Rect(-5, -5, 2, 1));  // negative origin
  b.Canvas().Brush.Color = clBlue;
  b.Canvas().FillRect(Rect(3, 2, 10, 10));
  EXPECT_EQ(Picture(b), "RRWW\nWWWW\nWWWB\n");

  TBitmap f = Filled(5, 4, clWhite);
  f.Canvas().Brush.Color = clBlack;
  f.Canvas().FrameRect(Rect(0, 0, 5, 4));
  EXPECT_EQ(Picture(f), "KKKKK\nKWWWK\nKWWWK\nKKKKK\n");
  f.Canvas().Brush.Style = bsClear;
  f.Canvas().Brush.Color = clRed;
  f.Canvas().FillRect(Rect(0, 0, 5, 4));  // a clear brush paints nothing
  EXPECT_EQ(f.GetPixel(2, 2), clWhite);
}

TEST(GraphicsCanvas, Frame3DSidesAndCorners) {
  // Two nested frames: left and top in the top colour, right and bottom with both far corners in the
  // bottom colour; the rectangle comes back shrunk by the width.
  TBitmap b = Filled(6, 5, clWhite);
  TRect r(0, 0, 6, 5);
  Frame3D(b.Canvas(), r, clRed, clBlue, 2);
  EXPECT_EQ(r, Rect(2, 2, 4, 3));
  EXPECT_EQ(Picture(b),
            "RRRRRB\n"
            "RRRRBB\n"
            "RRWWBB\n"
            "RBBBBB\n"
            "BBBBBB\n");
  TBitmap c = Filled(3, 3, clWhite);
  TRect off(-1, -1, 2, 2);  // clipped where it leaves the bitmap
  c.Canvas().Frame3D(off, clRed, clBlue, 1);
  EXPECT_EQ(Picture(c), "WBW\nBBW\nWWW\n");
}

TEST(GraphicsCanvas, CopyRectRasterOperationsAndStretching) {
  struct Case {
    TCopyMode mode;
    TColor src;
    TColor dst;
    TColor out;
  };
  const Case cases[] = {
      {SRCCOPY, 0x123456, 0xFFFFFF, 0x123456},    {SRCAND, 0x00FFFF, 0xC0C0C0, 0x00C0C0},
      {SRCPAINT, 0x0000F0, 0x00F000, 0x00F0F0},   {SRCINVERT, 0xFF00FF, 0xFFFFFF, 0x00FF00},
      {NOTSRCCOPY, 0x00FF00, 0x123456, 0xFF00FF}, {BLACKNESS, 0x123456, 0x654321, 0x000000},
      {WHITENESS, 0x123456, 0x654321, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    TBitmap src = Filled(2, 2, c.src), dst = Filled(2, 2, c.dst);
    dst.Canvas().CopyMode = c.mode;
    dst.Canvas().CopyRect(Rect(0, 0, 2, 2), src.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(dst.GetPixel(1, 1), c.out) << std::hex << c.mode;
  }
  // Nearest neighbour: a 2 × 1 source doubled to 4 × 2.
  TBitmap src(2, 1);
  src.SetPixel(0, 0, clRed);
  src.SetPixel(1, 0, clBlue);
  TBitmap dst = Filled(5, 2, clWhite);
  dst.Canvas().CopyRect(Rect(0, 0, 4, 2), src.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(Picture(dst), "RRBBW\nRRBBW\n");
  // Copying within one bitmap reads the source as it was.
  TBitmap same(4, 1);
  same.SetPixel(0, 0, clRed);
  same.SetPixel(1, 0, clBlue);
  same.Canvas().CopyRect(Rect(1, 0, 3, 1), same.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(Picture(same), "RRBW\n");
}

// Shrinking combines the pixels that fall together with AND; growing repeats pixels. Both the block copy
// and StretchDraw, on either axis alone or both, checked against the rule worked out pixel by pixel.
TEST(GraphicsCanvas, ShrinkingCombinesThePixelsThatFallTogether) {
  const TBitmap src = Noise(37, 23, 12345);
  const std::pair<int, int> sizes[] = {{15, 9}, {36, 22}, {1, 1}, {37, 23}, {74, 46}, {20, 40}, {50, 7}, {100, 60}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const TBitmap expected = stretchtest::AndStretched(src, w, h);
    TBitmap copied(w + 2, h + 2, pf24bit), drawn(w + 2, h + 2, pf24bit);
    copied.Canvas().CopyRect(Rect(1, 1, w + 1, h + 1), src.Canvas(), Rect(0, 0, 37, 23));
    drawn.Canvas().StretchDraw(Rect(1, 1, w + 1, h + 1), src);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        wrong += (copied.GetPixel(x + 1, y + 1) != expected.GetPixel(x, y)) +
                 (drawn.GetPixel(x + 1, y + 1) != expected.GetPixel(x, y));
    EXPECT_EQ(wrong, 0);
  }
  // One-pixel black lines every 5 pixels on white keep every line when shrunk to 40 %.
  TBitmap lines = Filled(50, 50, clWhite);
  for (int i = 2; i < 50; i += 5)
    for (int j = 0; j < 50; ++j) lines.SetPixel(i, j, clBlack);
  TBitmap small = Filled(20, 20, clRed);
  small.Canvas().StretchDraw(Rect(0, 0, 20, 20), lines);
  int blackColumns = 0;
  for (int x = 0; x < 20; ++x) blackColumns += small.GetPixel(x, 10) == clBlack;
  EXPECT_EQ(blackColumns, 10);
}

// The averaging stretch mode gives each destination pixel the area average of what it covers, for the block
// copy and StretchDraw, onto true colour and onto a palette format, also from a rectangle that runs off the
// source; the mode of a canvas is its own, so the default one beside it still combines with AND.
TEST(GraphicsCanvas, HalftoneShrinkingAveragesTheCoveredArea) {
  const TBitmap src = Noise(37, 23, 777);
  const std::pair<int, int> sizes[] = {{15, 9}, {36, 22}, {1, 1}, {37, 23}, {20, 40}, {50, 7}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const TBitmap expected = stretchtest::AreaAveraged(src, w, h);
    TBitmap copied(w, h, pf24bit), drawn(w, h, pf32bit), anded(w, h, pf24bit);
    copied.Canvas().StretchMode = HALFTONE;
    drawn.Canvas().StretchMode = HALFTONE;
    copied.Canvas().CopyRect(Rect(0, 0, w, h), src.Canvas(), Rect(0, 0, 37, 23));
    drawn.Canvas().StretchDraw(Rect(0, 0, w, h), src);
    anded.Canvas().CopyRect(Rect(0, 0, w, h), src.Canvas(), Rect(0, 0, 37, 23));
    EXPECT_LE(stretchtest::LargestChannelDifference(copied, expected), 1);
    EXPECT_LE(stretchtest::LargestChannelDifference(drawn, expected), 1);
    EXPECT_EQ(stretchtest::LargestChannelDifference(anded, stretchtest::AndStretched(src, w, h)), 0);
  }
  // Black and white columns in turn shrunk to half become grey, not black.
  TBitmap stripes = Filled(8, 2, clWhite);
  for (int x = 0; x < 8; x += 2) {
    stripes.SetPixel(x, 0, clBlack);
    stripes.SetPixel(x, 1, clBlack);
  }
  TBitmap grey(4, 1, pf24bit);
  grey.Canvas().StretchMode = HALFTONE;
  grey.Canvas().StretchDraw(Rect(0, 0, 4, 1), stripes);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey.GetPixel(x, 0), RGB(128, 128, 128)) << x;
  // Source pixels beyond the bitmap do not count: half of the rectangle lies left of the source.
  TBitmap edge = Filled(3, 1, clRed);
  edge.Canvas().StretchMode = HALFTONE;
  edge.Canvas().CopyRect(Rect(0, 0, 1, 1), stripes.Canvas(), Rect(-2, 0, 2, 2));
  EXPECT_EQ(edge.GetPixel(0, 0), RGB(128, 128, 128));
  // In a palette format the average takes the nearest entry.
  TBitmap vga = Filled(4, 1, clWhite, pf4bit);
  vga.Canvas().StretchMode = HALFTONE;
  vga.Canvas().StretchDraw(Rect(0, 0, 4, 1), stripes);
  EXPECT_EQ(vga.GetPixel(0, 0), clGray);
}

// A plain copy of 24 bits onto 24 bits goes row by row over the bytes; it picks and combines the same pixels
// as the copy onto any other format, also where the rectangles run off the target or off the source.
TEST(GraphicsCanvas, TrueColourCopyMatchesTheCopyOntoOtherFormats) {
  TBitmap src(7, 5, pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src.SetPixel(x, y, RGB(uint8_t(x * 30 + 1), uint8_t(y * 50 + 3), uint8_t(x * y)));
  const struct {
    TRect dest, from;
  } cases[] = {{{0, 0, 7, 5}, {0, 0, 7, 5}},   {{1, 2, 4, 4}, {0, 0, 7, 5}},   {{0, 0, 20, 13}, {0, 0, 7, 5}},
               {{-6, -3, 9, 8}, {0, 0, 7, 5}}, {{5, 4, 30, 30}, {0, 0, 7, 5}}, {{3, 3, 3, 9}, {0, 0, 7, 5}},
               {{0, 0, 16, 12}, {2, 1, 6, 4}}, {{2, 1, 5, 3}, {-3, -2, 9, 8}}, {{0, 0, 16, 12}, {5, 3, 12, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dest.Left << "," << c.dest.Top << "," << c.dest.Right << "," << c.dest.Bottom
                                    << " from " << c.from.Left << "," << c.from.Top << "," << c.from.Right << ","
                                    << c.from.Bottom);
    TBitmap rows = Filled(16, 12, clBlack), other = Filled(16, 12, clBlack, pf32bit);
    rows.Canvas().CopyRect(c.dest, src.Canvas(), c.from);
    other.Canvas().CopyRect(c.dest, src.Canvas(), c.from);
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) wrong += rows.GetPixel(x, y) != other.GetPixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GraphicsCanvas, DrawAndStretchDrawHonourTransparency) {
  TBitmap sprite(2, 2);
  sprite.SetPixel(0, 0, clRed);
  sprite.SetPixel(1, 0, clFuchsia);
  sprite.SetPixel(0, 1, clFuchsia);
  sprite.SetPixel(1, 1, clBlue);
  TBitmap dst = Filled(4, 3, clBlack);
  dst.Canvas().Draw(-1, 0, sprite);  // only the right column lands
  EXPECT_EQ(Picture(dst), "?KKK\nBKKK\nKKKK\n");
  sprite.SetTransparent(true);
  sprite.SetTransparentColor(clFuchsia);
  TBitmap t = Filled(4, 4, clBlack);
  t.Canvas().StretchDraw(Rect(0, 0, 4, 4), sprite);
  EXPECT_EQ(Picture(t), "RRKK\nRRKK\nKKBB\nKKBB\n");
}

TEST(GraphicsCanvas, BrushCopyReplacesOneColour) {
  TBitmap src(3, 1);
  src.SetPixel(0, 0, clAqua);
  src.SetPixel(1, 0, clRed);
  src.SetPixel(2, 0, clAqua);
  TBitmap dst = Filled(3, 1, clWhite);
  dst.Canvas().Brush.Color = clBlue;
  dst.Canvas().BrushCopy(Rect(0, 0, 3, 1), src, Rect(0, 0, 3, 1), clAqua);
  EXPECT_EQ(Picture(dst), "BRB\n");
}

TEST(GraphicsCanvas, PixelsInPaletteFormatsTakeTheNearestEntry) {
  TBitmap b(2, 1, pf4bit);
  b.Canvas().SetPixels(0, 0, RGB(250, 10, 10));
  EXPECT_EQ(b.Canvas().Pixels(0, 0), clRed);
  EXPECT_EQ(b.Canvas().Pixels(5, 0), clNone);
  b.Canvas().SetPixels(1, 0, clBtnFace);  // a system colour through the fixed table
  EXPECT_EQ(b.Canvas().Pixels(1, 0), clSilver);
}

TEST(GraphicsCanvas, LinesAndRectangles) {
  TBitmap b = Filled(5, 4, clWhite);
  b.Canvas().Pen.Color = clRed;
  b.Canvas().MoveTo(0, 0);
  b.Canvas().LineTo(4, 0);  // the end point stays
  b.Canvas().Brush.Color = clBlue;
  b.Canvas().Pen.Color = clBlack;
  b.Canvas().Rectangle(Rect(1, 1, 5, 4));
  EXPECT_EQ(Picture(b), "RRRRW\nWKKKK\nWKBBK\nWKKKK\n");
  EXPECT_EQ(b.Canvas().PenPos(), Point(4, 0));
}

TEST(GraphicsText, FontSizesInPixels) {
  struct Case {
    int size;
    int pixels;
  };
  const Case cases[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {-12, 16}, {72, 96}};
  for (const Case& c : cases) {
    TFont f;
    f.Size = c.size;
    EXPECT_EQ(f.PixelHeight(), c.pixels) << c.size;
    EXPECT_EQ(f.Height(), -c.pixels);
  }
  TFont f;
  f.SetHeight(-16);
  EXPECT_EQ(f.Size, 12);
  f.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
  QFont q = f.ToQFont();
  EXPECT_TRUE(q.bold() && q.italic() && q.underline() && q.strikeOut());
  EXPECT_EQ(q.pixelSize(), 16);
}

int InkIn(const TBitmap& b, const TRect& r, TColor background) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += b.GetPixel(x, y) != background;
  return n;
}

TEST(GraphicsText, TextRectIsOpaqueAndClipped) {
  for (TPixelFormat pf : {pf24bit, pf4bit}) {
    TBitmap b = Filled(60, 40, clWhite, pf);
    TCanvas& c = b.Canvas();
    c.Font.Size = 12;
    c.Font.Color = clBlack;
    EXPECT_GT(c.TextWidth("Wg"), c.TextWidth("W"));
    EXPECT_GE(c.TextHeight("W"), 16);
    c.Brush.Color = clYellow;
    const TRect cell(10, 10, 30, 30);
    c.TextRect(cell, 12, 12, "WWWWWWWW");  // far wider than the cell
    // Outside the cell nothing changed; inside there is text on the brush colour.
    EXPECT_EQ(InkIn(b, Rect(0, 0, 60, 10), clWhite), 0);
    EXPECT_EQ(InkIn(b, Rect(30, 0, 60, 40), clWhite), 0);
    EXPECT_EQ(b.GetPixel(10, 10), clYellow);
    EXPECT_GT(InkIn(b, cell, clYellow), 0);
  }
  // A clear brush leaves the background.
  TBitmap b = Filled(40, 30, clWhite);
  b.Canvas().Brush.Style = bsClear;
  b.Canvas().TextOut(2, 2, "x");
  EXPECT_EQ(b.GetPixel(1, 1), clWhite);
  EXPECT_GT(InkIn(b, Rect(0, 0, 40, 30), clWhite), 0);
}

TEST(GraphicsImageList, MaskedImagesDrawOnlyTheirDrawing) {
  TImageList list(3, 2);
  TBitmap img(3, 2);
  img.Canvas().Brush.Color = clFuchsia;
  img.Canvas().FillRect(Rect(0, 0, 3, 2));
  img.SetPixel(1, 0, clRed);
  img.SetPixel(2, 1, clBlue);
  EXPECT_EQ(list.AddMasked(img, clFuchsia), 0);
  TBitmap small(1, 1);  // smaller than the list's size: the rest is transparent
  small.SetPixel(0, 0, clLime);
  EXPECT_EQ(list.AddMasked(small, clFuchsia), 1);
  TBitmap mask(3, 2, pf1bit);  // all white: all transparent
  EXPECT_EQ(list.Add(img, &mask), 2);
  EXPECT_EQ(list.Count(), 3);

  TBitmap dst = Filled(4, 3, clBlack);
  list.Draw(dst.Canvas(), 1, 1, 0);
  EXPECT_EQ(Picture(dst), "KKKK\nKKRK\nKKKB\n");
  list.Draw(dst.Canvas(), -1, -1, 0);  // clipped: only the blue pixel lands, at (1, 0)
  EXPECT_EQ(Picture(dst), "KBKK\nKKRK\nKKKB\n");
  list.Draw(dst.Canvas(), 0, 0, 1);  // the padding of the small image is transparent
  EXPECT_EQ(Picture(dst), "GBKK\nKKRK\nKKKB\n");
  TBitmap before(dst);
  list.Draw(dst.Canvas(), 0, 0, 2);
  list.Draw(dst.Canvas(), 0, 0, 3);  // no such image
  list.Draw(dst.Canvas(), 0, 0, -1);
  EXPECT_EQ(dst.SaveToStream(), before.SaveToStream());

  TBitmap m;
  list.GetMask(0, m);
  EXPECT_EQ(m.GetPixel(0, 0), clWhite);
  EXPECT_EQ(m.GetPixel(1, 0), clBlack);
  TBitmap got;
  list.GetBitmap(0, got);
  EXPECT_EQ(got.GetPixel(0, 0), clBlack);  // transparent pixels are black in the image
  EXPECT_EQ(got.GetPixel(1, 0), clRed);
  list.SetSize(5, 5);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
