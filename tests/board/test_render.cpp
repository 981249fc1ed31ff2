// Rendering of the board: layout, strips, rings, grid, square composition, hatching, piece images, artwork
// and the resize event. Pixel values are exact; coordinate text is only checked for being there.
#include <gtest/gtest.h>

#include <QFile>
#include <ctime>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"
#include "tests/common/StretchReference.h"

namespace {

constexpr TColor kMagenta = 0xFF00FF;
constexpr TColor kKey = 0xFFFF00;

// The board with its protected drawing steps in reach.
class Board : public TqxChessBrd {
 public:
  using TqxChessBrd::DrawShadingHatch;
  // Rendered into a bitmap of its own size.
  TBitmap Render() {
    RenderBoard();
    TBitmap out(GetWidth(), GetHeight());
    DrawTo(out, 0, 0);
    return out;
  }
  TRect RectOf(int f, int r) const { return Squares[f][r].Rect; }
};

// A board without pieces, plain colours that occur nowhere in the artwork, and one ring.
void Plain(Board& b) {
  b.ClearPieces();
  b.SetLightSquares(0xE0E0E0);
  b.SetDarkSquares(0xC0C0C0);
}

void SetRings(Board& b, const std::vector<TBorderInfo>& rings) {
  b.GetBorder().Clear();
  for (const TBorderInfo& r : rings) b.GetBorder().Add(r);
}

bool AllOf(const TBitmap& bmp, const TRect& r, TColor c) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (bmp.GetPixel(x, y) != c) return false;
  return true;
}

int CountNot(const TBitmap& bmp, const TRect& r, TColor c) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += bmp.GetPixel(x, y) != c;
  return n;
}

TEST(RenderLayout, SizesAndSquareRectangles) {
  const TCoordenateOrientation ES = CoordBit(East) | CoordBit(South);
  const TCoordenateOrientation all = ES | CoordBit(North) | CoordBit(West);
  struct Case {
    TCoordenateOrientation coords;
    int S;
    int G;
    std::vector<TBorderInfo> rings;
    TView view;
    int width, height;
    TRect a1, h8, b3;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {ES, 36, 0, {{2, 0, 0}}, vwWhiteUnder, 328, 328, {2, 254, 38, 290}, {254, 2, 290, 38}, {38, 182, 74, 218}},
      {ES, 36, 0, {{2, 0, 0}}, vwBlackUnder, 328, 328, {254, 2, 290, 38}, {2, 254, 38, 290}, {218, 74, 254, 110}},
      {0, 36, 2, {{2, 0, 0}}, vwWhiteUnder, 306, 306, {2, 268, 38, 304}, {268, 2, 304, 38}, {40, 192, 76, 228}},
      {all, 40, 1, {{1, 0, 0}, {3, 0, 0}}, vwWhiteUnder, 415, 415, {44, 331, 84, 371}, {331, 44, 371, 84},
       {85, 249, 125, 289}},
      {CoordBit(North), 32, 0, {}, vwBlackUnder, 256, 288, {224, 32, 256, 64}, {0, 256, 32, 288}, {192, 96, 224, 128}},
      {CoordBit(West), 48, 3, {{4, 0, 0}}, vwWhiteUnder, 461, 413, {52, 4 + 7 * 51, 100, 4 + 7 * 51 + 48},
       {52 + 7 * 51, 4, 52 + 7 * 51 + 48, 52}, {52 + 51, 4 + 5 * 51, 52 + 51 + 48, 4 + 5 * 51 + 48}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Board b;
    b.SetCoordenateOrientation(c.coords);
    b.SetSquareSize(c.S);
    b.SetGridLineWidth(c.G);
    SetRings(b, c.rings);
    b.SetView(c.view);
    TBitmap out = b.Render();
    EXPECT_EQ(b.GetWidth(), c.width) << "case S=" << c.S << " coords " << int(c.coords);
    EXPECT_EQ(b.GetHeight(), c.height);
    EXPECT_EQ(out.Width(), c.width);
    EXPECT_EQ(b.RectOf(0, 0), c.a1);
    EXPECT_EQ(b.RectOf(7, 7), c.h8);
    EXPECT_EQ(b.RectOf(1, 2), c.b3);
  }
}

TEST(RenderLayout, GridBarsLieBetweenTheSquaresInsideTheRing) {
  Board b;
  Plain(b);
  b.SetCoordenateOrientation(0);
  b.SetGridLineWidth(2);
  b.SetGridLineColor(clRed);
  SetRings(b, {{2, clBlue, clBlue}});
  TBitmap out = b.Render();
  ASSERT_EQ(out.Width(), 306);
  struct Probe {
    int x, y;
    TColor c;
  };
  const Probe probes[] = {
      {37, 10, 0xE0E0E0}, {38, 10, clRed},   {39, 10, clRed},      {40, 10, 0xC0C0C0},  // first vertical bar
      {10, 37, 0xE0E0E0}, {10, 38, clRed},   {10, 39, clRed},      {10, 40, 0xC0C0C0},  // first horizontal bar
      {38, 1, clBlue},    {38, 2, clRed},    {38, 303, clRed},     {38, 304, clBlue},   // bars stop at the ring
      {1, 38, clBlue},    {303, 38, clRed},  {304, 38, clBlue},    {265, 100, 0xE0E0E0},
      {266, 100, clRed},  {267, 100, clRed}, {268, 100, 0xC0C0C0},  // last bar
      {39, 39, clRed},                                              // crossing
  };
  for (const Probe& p : probes) EXPECT_EQ(out.GetPixel(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST(RenderLayout, RingsOutermostFirstWithTheirTwoColours) {
  Board b;
  Plain(b);
  b.SetCoordenateOrientation(0);
  b.SetSquareSize(32);
  SetRings(b, {{1, clRed, clRed}, {3, clBlue, clBlue}});
  TBitmap out = b.Render();
  ASSERT_EQ(out.Width(), 2 * 4 + 8 * 32);
  const int last = out.Width() - 1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.GetPixel(i, 100), clBlue);
    EXPECT_EQ(out.GetPixel(100, last - i), clBlue);
  }
  EXPECT_EQ(out.GetPixel(3, 100), clRed);
  EXPECT_EQ(out.GetPixel(100, 3), clRed);
  EXPECT_EQ(out.GetPixel(last - 3, 100), clRed);
  EXPECT_EQ(out.GetPixel(4, 4), 0xE0E0E0);  // a8, light
  EXPECT_EQ(b.RectOf(0, 7), Rect(4, 4, 36, 36));

  // One ring of two colours: top and left in the first, right and bottom with both far corners in the
  // second.
  SetRings(b, {{2, clRed, clBlue}});
  out = b.Render();
  const int w = out.Width(), h = out.Height();
  struct Probe {
    int x, y;
    TColor c;
  };
  const Probe probes[] = {{0, 0, clRed},      {w - 2, 0, clRed},      {w - 1, 0, clBlue},  {0, h - 2, clRed},
                          {0, h - 1, clBlue}, {w - 1, h - 1, clBlue}, {1, 1, clRed},       {w - 2, 1, clBlue},
                          {1, h - 2, clBlue}, {w - 3, 1, clRed},      {100, h - 2, clBlue}};
  for (const Probe& p : probes) EXPECT_EQ(out.GetPixel(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST(RenderLayout, CoordinateStripsCarryTextOnTheirBackground) {
  Board b;
  Plain(b);
  b.SetCoordenateBackColor(clYellow);
  b.SetCoordenateOrientation(CoordBit(North) | CoordBit(West) | CoordBit(East) | CoordBit(South));
  SetRings(b, {{2, clBlack, clBlack}});
  TBitmap out = b.Render();
  const int S = 36, B = 2, width = out.Width(), height = out.Height();
  ASSERT_EQ(width, 2 * B + 8 * S + 2 * S);
  for (int i = 0; i < 8; ++i) {
    const int along = B + S + i * S;
    const TRect cells[] = {Rect(0, along, S, along + S), Rect(width - S, along, width, along + S),
                           Rect(along, 0, along + S, S), Rect(along, height - S, along + S, height)};
    for (const TRect& cell : cells) {
      EXPECT_GT(CountNot(out, cell, clYellow), 0) << "no text in a cell at " << cell.Left << "," << cell.Top;
      EXPECT_EQ(out.GetPixel(cell.Left, cell.Top), clYellow);
    }
  }
  // The strip corners and the strips' ends beside the border carry no text.
  EXPECT_TRUE(AllOf(out, Rect(0, 0, S, S), clYellow));
  EXPECT_TRUE(AllOf(out, Rect(width - S, height - S, width, height), clYellow));
  EXPECT_TRUE(AllOf(out, Rect(0, S, S, S + B), clYellow));

  // Without strips nothing but rings and squares.
  b.SetCoordenateOrientation(0);
  out = b.Render();
  EXPECT_EQ(out.Width(), 2 * B + 8 * S);
  EXPECT_EQ(CountNot(out, Rect(0, 0, out.Width(), out.Height()), clYellow), out.Width() * out.Height());
}

TEST(RenderSquares, HighlightsPlainAndMerged) {
  struct Case {
    TPoint sq;
    TColor colour;
    bool merged;
    TColor expected;
  };
  const Case cases[] = {
      {{1, 0}, clYellow, true, clYellow},  // b1, light 0xFFFFFF: AND leaves the highlight
      {{0, 0}, clYellow, true, 0x00C0C0},  // a1, dark 0xC0C0C0
      {{0, 0}, 0x3366FF, true, 0x0040C0},
      {{0, 0}, clRed, false, clRed},  // plain: the colour regardless of the background
      {{1, 0}, 0x123456, false, 0x123456},
  };
  for (const Case& c : cases) {
    Board b;
    b.ClearPieces();
    b.SetLightSquares(0xFFFFFF);
    b.SetDarkSquares(0xC0C0C0);
    b.HighlightSquare(c.colour, c.merged, false, c.sq);
    TBitmap out = b.Render();
    const TRect r = b.RectOf(c.sq.X, c.sq.Y);
    EXPECT_TRUE(AllOf(out, r, c.expected)) << std::hex << c.colour << " merged " << c.merged;
  }
  // The piece is drawn over the highlight: the king's drawing still shows.
  Board b;
  b.HighlightSquare(clRed, false, false, TPoint(4, 0));
  TBitmap out = b.Render();
  const TRect e1 = b.RectOf(4, 0);
  EXPECT_GT(CountNot(out, e1, clRed), 20);
  EXPECT_EQ(out.GetPixel(e1.Left, e1.Top), clRed);
}

TEST(RenderSquares, BackgroundPicturesCroppedOrStretched) {
  TBitmap picture(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) picture.SetPixel(x, y, RGB(uint8_t(x * 6), uint8_t(y * 6), 77));
  Board b;
  b.ClearPieces();
  b.SetLightSquareBitmap(&picture);
  TBitmap out = b.Render();
  // Every light square shows the picture's top-left 36 × 36 pixels; dark squares keep their colour.
  for (TPoint sq : {TPoint(1, 0), TPoint(0, 7), TPoint(6, 7)}) {
    const TRect r = b.RectOf(sq.X, sq.Y);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x) ASSERT_EQ(out.GetPixel(r.Left + x, r.Top + y), picture.GetPixel(x, y));
  }
  EXPECT_TRUE(AllOf(out, b.RectOf(0, 0), 0xC0C0C0));

  // Fitted: a 72 × 72 photograph halves, each 2 × 2 block averaged, so its colours stay.
  TBitmap big(72, 72);
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 72; ++x) big.SetPixel(x, y, RGB(uint8_t(x * 3), uint8_t(y * 3), 5));
  b.SetDarkSquareBitmap(&big);
  b.SetDarkSquareAutoFit(true);
  out = b.Render();
  const TRect a1 = b.RectOf(0, 0);
  const TBitmap half = stretchtest::AreaAveraged(big, 36, 36);
  TBitmap square(36, 36);
  square.Canvas().CopyRect(Rect(0, 0, 36, 36), out.Canvas(), a1);
  EXPECT_LE(stretchtest::LargestChannelDifference(square, half), 1);
  // A merged highlight tints the picture.
  b.HighlightSquare(0x00FF00, true, false, TPoint(0, 0));
  out = b.Render();
  EXPECT_EQ(out.GetPixel(a1.Left + 10, a1.Top + 20), square.GetPixel(10, 20) & 0x00FF00);
}

// A fitted picture is shrunk once for each picture and square size: a large one costs its pixels once, not
// once for every square of every render (32 times a render, seconds for a picture of 4096 x 4096), and a new
// picture, size or diagram shows at once.
TEST(RenderSquares, AFittedPictureIsShrunkOnceForEachPictureAndSize) {
  auto plain = [](int edge, TColor c) {
    TBitmap p(edge, edge);
    p.Canvas().Brush.Color = c;
    p.Canvas().FillRect(Rect(0, 0, edge, edge));
    return p;
  };
  Board b;
  Plain(b);
  const TBitmap large = plain(2048, clRed);
  b.SetLightSquareAutoFit(true);
  b.SetLightSquareBitmap(&large);
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  TBitmap out;
  for (int i = 0; i < 3; ++i) out = b.Render();
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  const double seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
  EXPECT_LT(seconds, 5) << "for six renders";
  EXPECT_TRUE(AllOf(out, b.RectOf(1, 0), clRed));
  EXPECT_TRUE(AllOf(out, b.RectOf(0, 0), 0xC0C0C0));

  const TBitmap other = plain(100, clBlue);
  b.SetLightSquareBitmap(&other);
  EXPECT_TRUE(AllOf(b.Render(), b.RectOf(7, 0), clBlue));
  b.SetSquareSize(50);
  out = b.Render();
  EXPECT_EQ(b.RectOf(7, 0).Width(), 50);
  EXPECT_TRUE(AllOf(out, b.RectOf(7, 0), clBlue));
  // The same picture as the dark one is fitted for the dark squares too.
  b.SetDarkSquareAutoFit(true);
  b.SetDarkSquareBitmap(&other);
  EXPECT_TRUE(AllOf(b.Render(), b.RectOf(0, 0), clBlue));
  // A diagram read from a file brings its own picture.
  TqxChessBrd source;
  source.SetLightSquareAutoFit(true);
  const TBitmap green = plain(64, clLime);
  source.SetLightSquareBitmap(&green);
  THeaderFooterInfo h, f;
  b.LoadFromBytes(source.SaveToBytes(220, h, f), h, f);
  out = b.Render();
  EXPECT_TRUE(AllOf(out, b.RectOf(1, 2), clLime));  // an empty light square of the diagram read
  b.SetLightSquareBitmap(nullptr);
  EXPECT_TRUE(AllOf(b.Render(), b.RectOf(1, 2), 0xFFFFFF));
}

TEST(RenderSquares, ASmallPictureLeavesTheSquaresOwnColourWhereItDoesNotReach) {
  // Pieces on the board fill the shared work bitmap; none of it may show beside a small picture.
  TBitmap picture(10, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) picture.SetPixel(x, y, kMagenta);
  Board b;
  b.SetLightSquares(0xE0E0E0);
  b.SetDarkSquares(0xC0C0C0);
  b.SetLightSquareBitmap(&picture);
  b.SetDarkSquareBitmap(&picture);
  b.ClearPieces();
  b.SetPiece(0, 0, 7);  // a dark square with a piece first, then empty squares of both colours
  TBitmap out = b.Render();
  for (TPoint sq : {TPoint(1, 0), TPoint(2, 0), TPoint(0, 7), TPoint(7, 7)}) {
    const TRect r = b.RectOf(sq.X, sq.Y);
    const TColor own = (sq.X + sq.Y) % 2 ? 0xE0E0E0 : 0xC0C0C0;
    EXPECT_TRUE(AllOf(out, TRect(r.Left, r.Top, r.Left + 10, r.Top + 20), kMagenta)) << sq.X << sq.Y;
    EXPECT_TRUE(AllOf(out, TRect(r.Left + 10, r.Top, r.Right, r.Bottom), own)) << sq.X << sq.Y;
    EXPECT_TRUE(AllOf(out, TRect(r.Left, r.Top + 20, r.Left + 10, r.Bottom), own)) << sq.X << sq.Y;
  }
}

TEST(RenderSquares, ACodeOutsideTheArtworkDrawsAnEmptySquare) {
  // SetFocusedPiece takes any code; such a square is drawn without a piece, plain or shaded.
  Board b;
  Plain(b);
  b.ToggleFocus(TPoint(1, 0));
  b.ToggleFocus(TPoint(0, 0));
  b.SetFocusedPiece(99);
  b.SetDarkShading(shVertical);
  b.SetDarkShadingColor(clRed);
  TBitmap out = b.Render();
  EXPECT_TRUE(AllOf(out, b.RectOf(1, 0), 0xE0E0E0));
  const TRect a1 = b.RectOf(0, 0);
  EXPECT_EQ(out.GetPixel(a1.Left + 2, a1.Top), clRed);
  EXPECT_EQ(out.GetPixel(a1.Left + 1, a1.Top), 0xC0C0C0);
}

TEST(RenderSquares, SelectedSquaresCarryADoubleBlackFrame) {
  Board b;
  Plain(b);
  b.ToggleFocus(TPoint(1, 0));
  TBitmap out = b.Render();
  const TRect r = b.RectOf(1, 0);
  EXPECT_TRUE(AllOf(out, Rect(r.Left, r.Top, r.Right, r.Top + 2), clBlack));
  EXPECT_TRUE(AllOf(out, Rect(r.Left, r.Bottom - 2, r.Right, r.Bottom), clBlack));
  EXPECT_TRUE(AllOf(out, Rect(r.Left, r.Top, r.Left + 2, r.Bottom), clBlack));
  EXPECT_TRUE(AllOf(out, Rect(r.Right - 2, r.Top, r.Right, r.Bottom), clBlack));
  EXPECT_TRUE(AllOf(out, Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2), 0xE0E0E0));
  EXPECT_TRUE(AllOf(out, b.RectOf(2, 0), 0xC0C0C0));  // the neighbour is untouched
}

// Whether pixel (x, y) of an empty S × S square is on a hatch line.
bool OnHatch(TShading sh, int x, int y) {
  switch (sh) {
    case shHorizontal: return y % 4 == 2;
    case shVertical: return x % 4 == 2;
    case shDiagonalLR: return (x - y) % 4 == 0;
    case shDiagonalRL: return (x + y) % 4 == 3;
    default: return false;
  }
}

TEST(RenderShading, HatchLinesOnEmptySquares) {
  for (TShading sh : {shHorizontal, shVertical, shDiagonalLR, shDiagonalRL}) {
    Board b;
    Plain(b);
    b.SetLightShading(sh);
    b.SetLightShadingColor(clRed);
    TBitmap out = b.Render();
    const TRect light = b.RectOf(1, 0);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x)
        ASSERT_EQ(out.GetPixel(light.Left + x, light.Top + y), OnHatch(sh, x, y) ? clRed : 0xE0E0E0)
            << "shading " << int(sh) << " at " << x << "," << y;
    EXPECT_TRUE(AllOf(out, b.RectOf(0, 0), 0xC0C0C0));  // dark squares stay plain
  }
}

TEST(RenderShading, HatchKeepsOnePixelClearOfTheDrawing) {
  // On a dark square with a knight: a hatch row pixel shows the shading colour exactly when it and its
  // eight neighbours are outside the drawing.
  Board b;
  Plain(b);
  b.SetPiece(3, 3, pcBlackKnight);  // d4, dark
  b.SetDarkShading(shHorizontal);
  b.SetDarkShadingColor(clRed);
  TBitmap out = b.Render();
  TBitmap mask;
  b.PieceImages->GetMask(pcBlackKnight, mask);
  auto transparent = [&](int x, int y) {
    return x < 0 || y < 0 || x >= 36 || y >= 36 || mask.GetPixel(x, y) == clWhite;
  };
  const TRect r = b.RectOf(3, 3);
  int hatched = 0, interrupted = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 36; ++x) {
      bool clear = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) clear = clear && transparent(x + dx, y + dy);
      const TColor got = out.GetPixel(r.Left + x, r.Top + y);
      if (y % 4 == 2 && clear) {
        ASSERT_EQ(got, clRed) << x << "," << y;
        ++hatched;
      } else if (transparent(x, y)) {
        ASSERT_EQ(got, 0xC0C0C0) << x << "," << y;
        interrupted += y % 4 == 2;
      } else {
        ASSERT_NE(got, clRed);
      }
    }
  EXPECT_GT(hatched, 100);
  EXPECT_GT(interrupted, 0);
}

TEST(RenderShading, ClearanceRuleOnASyntheticImage) {
  // 12 × 12 of magenta with one drawn pixel at (5, 5): every line keeps off the pixel and its eight
  // neighbours and is whole elsewhere.
  for (TShading sh : {shHorizontal, shVertical, shDiagonalLR, shDiagonalRL}) {
    Board b;
    TBitmap img(12, 12);
    img.Canvas().Brush.Color = kMagenta;
    img.Canvas().FillRect(Rect(0, 0, 12, 12));
    img.SetPixel(5, 5, clBlack);
    b.DrawShadingHatch(img, kKey, sh);
    int cut = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool near = std::abs(x - 5) <= 1 && std::abs(y - 5) <= 1;
        const TColor want = x == 5 && y == 5 ? clBlack : (OnHatch(sh, x, y) && !near ? kKey : kMagenta);
        ASSERT_EQ(img.GetPixel(x, y), want) << "shading " << int(sh) << " at " << x << "," << y;
        cut += near && OnHatch(sh, x, y);
      }
    EXPECT_GE(cut, 2) << "shading " << int(sh);  // some line really passed by the drawing
  }
  // A bitmap too small for a horizontal or vertical hatch stays as it was.
  Board b;
  TBitmap tiny(2, 2);
  tiny.Canvas().Brush.Color = kMagenta;
  tiny.Canvas().FillRect(Rect(0, 0, 2, 2));
  b.DrawShadingHatch(tiny, kKey, shHorizontal);
  b.DrawShadingHatch(tiny, kKey, shVertical);
  EXPECT_TRUE(AllOf(tiny, Rect(0, 0, 2, 2), kMagenta));
}

TEST(RenderShading, KeyColouredPixelsTakeTheShadingColourWhereverTheyComeFrom) {
  struct Case {
    bool shaded;
    TColor squareColour;
    TColor highlight;
    bool merged;
    TColor expected;
  };
  const Case cases[] = {
      {true, 0xE0E0E0, kKey, false, clRed},  // a highlight in the key colour
      {true, kKey, clWhite, true, clRed},    // white ANDed with a key-coloured square
      {true, kKey, 0, false, clRed},         // no highlight (0 stands for none): the square colour itself
      {false, 0xE0E0E0, kKey, false, kKey},  // without shading nothing is replaced
  };
  for (const Case& c : cases) {
    Board b;
    b.ClearPieces();
    b.SetLightSquares(c.squareColour);
    if (c.shaded) {
      b.SetLightShading(shVertical);
      b.SetLightShadingColor(clRed);
    }
    if (c.highlight) b.HighlightSquare(c.highlight, c.merged, false, TPoint(1, 0));
    TBitmap out = b.Render();
    EXPECT_TRUE(AllOf(out, b.RectOf(1, 0), c.expected)) << std::hex << c.squareColour << " " << c.highlight;
  }
}

TEST(RenderPieces, ImageListsAndGlyphs) {
  for (int S : {32, 36, 40}) {
    Board b;
    b.SetSquareSize(S);
    for (const TImageList* list : {b.PieceImages.get(), b.LightShadedImages.get(), b.DarkShadedImages.get()}) {
      EXPECT_EQ(list->Count(), 17);
      EXPECT_EQ(list->Width(), S);
      EXPECT_EQ(list->Height(), S);
    }
    TBitmap mask;
    b.PieceImages->GetMask(0, mask);
    EXPECT_TRUE(AllOf(mask, Rect(0, 0, S, S), clWhite));  // the empty square is all transparent

    // The glyph is the 32 × 32 artwork cell of the piece image.
    const int off = (S - 32) / 2;
    TBitmap image;
    b.PieceImages->GetBitmap(pcWhiteKing, image);
    b.PieceImages->GetMask(pcWhiteKing, mask);
    TBitmap glyph(32, 32);
    glyph.Canvas().Brush.Color = kMagenta;
    glyph.Canvas().FillRect(Rect(0, 0, 32, 32));
    b.DrawPieceGlyph(pcWhiteKing, glyph);
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool opaque = mask.GetPixel(x + off, y + off) == clBlack;
        ASSERT_EQ(glyph.GetPixel(x, y), opaque ? image.GetPixel(x + off, y + off) : kMagenta);
        drawn += opaque;
      }
    EXPECT_GT(drawn, 100);
    // Nothing lies outside the centred cell.
    EXPECT_TRUE(AllOf(mask, Rect(0, 0, S, off), clWhite));
    TBitmap before(glyph);
    b.DrawPieceGlyph(0, glyph);
    b.DrawPieceGlyph(17, glyph);
    EXPECT_EQ(glyph.SaveToStream(), before.SaveToStream());
  }
}

TEST(RenderPieces, EachStyleDrawsItsOwnSet) {
  std::vector<std::string> sheets;
  for (TPieceStyle style : {psSmartReg, psHastings, psLinares}) {
    Board b;
    int changes = 0;
    b.OnPieceStyleChange = [&](TqxChessBrd*) { ++changes; };
    b.SetPieceStyle(style);
    EXPECT_EQ(changes, style == psSmartReg ? 0 : 1);
    std::string all;
    for (int code = 1; code <= 12; ++code) {
      TBitmap img;
      b.PieceImages->GetBitmap(code, img);
      all += img.SaveToStream();
    }
    sheets.push_back(all);
  }
  EXPECT_NE(sheets[0], sheets[1]);
  EXPECT_NE(sheets[1], sheets[2]);
  EXPECT_NE(sheets[0], sheets[2]);
}

TEST(RenderArtwork, SheetsAreSixteenColourOnTheMaskColour) {
  Board b;  // registers the artwork
  struct Sheet {
    const char* name;
    int width, height;
  };
  const Sheet sheets[] = {{"SMART", 192, 64}, {"HASTINGS", 192, 64}, {"LINARES", 192, 64}, {"EXTRA", 64, 64}};
  const std::vector<TColor> vga = TBitmap::DefaultPalette(pf4bit);
  for (const Sheet& s : sheets) {
    QFile f(QString(":/artwork/") + s.name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.name;
    QByteArray bytes = f.readAll();
    TBitmap sheet;
    sheet.LoadFromStream(std::string(bytes.constData(), size_t(bytes.size())));
    EXPECT_EQ(sheet.PixelFormat(), pf4bit);
    EXPECT_EQ(sheet.Palette(), vga);
    ASSERT_EQ(sheet.Width(), s.width);
    ASSERT_EQ(sheet.Height(), s.height);
    const int columns = s.width / 32;
    std::vector<int> blackShare(size_t(columns) * 2);
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < columns; ++col) {
        const TRect cell = Bounds(col * 32, row * 32, 32, 32);
        int drawn = 0, black = 0;
        for (int y = cell.Top; y < cell.Bottom; ++y)
          for (int x = cell.Left; x < cell.Right; ++x) {
            const TColor c = sheet.GetPixel(x, y);
            ASSERT_NE(c, kKey) << s.name << " " << x << "," << y;
            // No fringe: a pixel is the mask or a neutral black, grey or white, never a blend with the mask.
            ASSERT_TRUE(c == kMagenta || (GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)))
                << s.name << " " << std::hex << c << " at " << std::dec << x << "," << y;
            const bool border = x == cell.Left || y == cell.Top || x == cell.Right - 1 || y == cell.Bottom - 1;
            if (border) {
              ASSERT_EQ(c, kMagenta) << s.name << " cell edge at " << x << "," << y;
            }
            drawn += c != kMagenta;
            black += c == clBlack;
          }
        EXPECT_GT(drawn, 60) << s.name << " cell " << col << "," << row;
        blackShare[size_t(row * columns + col)] = black * 100 / std::max(drawn, 1);
      }
    // Row 1 holds the black pieces: each is darker than the white one above it.
    for (int col = 0; col < columns; ++col)
      EXPECT_GT(blackShare[size_t(columns + col)], blackShare[size_t(col)]) << s.name << " column " << col;
  }
}

TEST(RenderEvents, ResizeFiresOnceForEveryNewSize) {
  Board b;
  EXPECT_EQ(b.GetWidth(), 292);
  struct Call {
    int w, h, dw, dh, widthBefore;
  };
  std::vector<Call> calls;
  b.OnResize = [&](TqxChessBrd* s, int w, int h, int dw, int dh) { calls.push_back({w, h, dw, dh, s->GetWidth()}); };
  b.Render();
  b.Render();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].w, 328);
  EXPECT_EQ(calls[0].h, 328);
  EXPECT_EQ(calls[0].dw, 36);
  EXPECT_EQ(calls[0].dh, 36);
  EXPECT_EQ(calls[0].widthBefore, 292);  // fired before the control takes its new size
  b.SetCoordenateOrientation(CoordBit(East));
  b.Render();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].w, 328);
  EXPECT_EQ(calls[1].h, 292);
  EXPECT_EQ(calls[1].dw, 0);
  EXPECT_EQ(calls[1].dh, -36);
  EXPECT_EQ(b.GetHeight(), 292);
}

TEST(RenderEvents, PaintRespectsTheUpdateLockAndDrawToItsOffset) {
  Board b;
  TBitmap screen(400, 400);
  b.BeginUpdate();
  b.Paint(screen.Canvas());
  EXPECT_TRUE(AllOf(screen, Rect(0, 0, 400, 400), clWhite));
  b.EndUpdate();
  b.Paint(screen.Canvas());
  EXPECT_EQ(screen.GetPixel(0, 0), clBlack);  // the ring
  EXPECT_EQ(screen.GetPixel(330, 330), clWhite);

  TBitmap page(400, 400);
  b.DrawTo(page, 30, 40);
  for (int y = 0; y < 328; y += 7)
    for (int x = 0; x < 328; x += 5) ASSERT_EQ(page.GetPixel(30 + x, 40 + y), screen.GetPixel(x, y));
  EXPECT_EQ(page.GetPixel(29, 40), clWhite);
  EXPECT_EQ(page.GetPixel(30, 39), clWhite);
  // A diagram partly off the page is clipped.
  TBitmap small(50, 50);
  b.DrawTo(small, -300, -300);
  EXPECT_EQ(small.GetPixel(0, 0), screen.GetPixel(300, 300));
}

}  // namespace
