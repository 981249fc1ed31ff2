// The piece artwork reads at a glance on light and on dark squares: white pieces are white inside a closed
// black outline, black pieces are black with thin light lines at most, the pieces of a set have comparable
// widths, and the white and black marks of a kind have one shape.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"

namespace {

constexpr TColor kMagenta = 0xFF00FF;
constexpr TColor kDarkSquares = 0xC0C0C0;  // the board's default dark squares

TBitmap LoadSheet(const char* name) {
  TqxChessBrd board;  // registers the artwork
  QFile f(QString(":/artwork/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  QByteArray bytes = f.readAll();
  TBitmap sheet;
  sheet.LoadFromStream(std::string(bytes.constData(), size_t(bytes.size())));
  return sheet;
}

bool Light(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 128; }

// One 32 × 32 cell of a sheet and what its drawing is made of.
struct Cell {
  const TBitmap* Sheet;
  int Left, Top;
  TColor At(int x, int y) const {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return kMagenta;
    return Sheet->GetPixel(Left + x, Top + y);
  }
  bool Drawn(int x, int y) const { return At(x, y) != kMagenta; }
  int Count(bool (*what)(TColor)) const {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) n += Drawn(x, y) && what(At(x, y));
    return n;
  }
  int DrawnCount() const {
    return Count([](TColor) { return true; });
  }
  int Width() const {
    int lo = 32, hi = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (Drawn(x, y)) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
    return hi - lo + 1;
  }
  // Every pixel of the drawing next to the outside (left, right, above, below) is black.
  bool ClosedBlackOutline() const {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (Drawn(x, y) && At(x, y) != clBlack &&
            (!Drawn(x - 1, y) || !Drawn(x + 1, y) || !Drawn(x, y - 1) || !Drawn(x, y + 1)))
          return false;
    return true;
  }
  // Light parts no more than two pixels thick: no 3 × 3 block is all light.
  bool ThinLightLines() const {
    for (int y = 0; y + 2 < 32; ++y)
      for (int x = 0; x + 2 < 32; ++x) {
        bool all = true;
        for (int dy = 0; dy < 3 && all; ++dy)
          for (int dx = 0; dx < 3 && all; ++dx) all = Drawn(x + dx, y + dy) && Light(At(x + dx, y + dy));
        if (all) return false;
      }
    return true;
  }
};

const char* const kPieces[] = {"king", "queen", "bishop", "knight", "rook", "pawn"};

TEST(Artwork, PiecesReadAtAGlance) {
  for (const char* set : {"SMART", "HASTINGS", "LINARES"}) {
    SCOPED_TRACE(set);
    const TBitmap sheet = LoadSheet(set);
    ASSERT_EQ(sheet.Width(), 192);
    for (int row = 0; row < 2; ++row) {
      std::vector<int> width;
      for (int col = 0; col < 6; ++col) {
        SCOPED_TRACE(std::string(row ? "black " : "white ") + kPieces[col]);
        const Cell c{&sheet, col * 32, row * 32};
        const int drawn = c.DrawnCount();
        ASSERT_GT(drawn, 60);
        EXPECT_TRUE(c.ClosedBlackOutline());
        if (row == 0) {
          EXPECT_GE(2 * c.Count([](TColor p) { return p == clWhite; }), drawn);
          EXPECT_EQ(c.Count([](TColor p) { return p == kDarkSquares; }), 0);
        } else {
          EXPECT_LE(6 * c.Count(Light), drawn);
          EXPECT_TRUE(c.ThinLightLines());
        }
        width.push_back(c.Width());
      }
      const int widest = *std::max_element(width.begin(), width.end());
      for (int col = 0; col < 6; ++col) EXPECT_GE(3 * width[size_t(col)], 2 * widest) << kPieces[col];
      EXPECT_GE(width[2], width[5]) << "the bishop is narrower than the pawn";
    }
  }
}

TEST(Artwork, WhiteAndBlackMarksHaveOneShape) {
  const TBitmap sheet = LoadSheet("EXTRA");
  for (int col = 0; col < 2; ++col) {
    SCOPED_TRACE(col == 0 ? "cross" : "dot");
    const Cell white{&sheet, col * 32, 0}, black{&sheet, col * 32, 32};
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(white.Drawn(x, y), black.Drawn(x, y)) << x << "," << y;
    EXPECT_TRUE(white.ClosedBlackOutline());
    EXPECT_TRUE(black.ClosedBlackOutline());
    EXPECT_GE(2 * white.Count([](TColor p) { return p == clWhite; }), white.DrawnCount());
    EXPECT_EQ(black.Count(Light), 0);
  }
}

}  // namespace
