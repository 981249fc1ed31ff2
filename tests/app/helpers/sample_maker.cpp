// Writes the sample pictures of the board settings dialog with the board's own renderer and the program's
// GIF writer: two highlighting examples (GIF), one picture per piece set and one of the orientation (BMP).
// Run by tools/make_samples.py:  sample_maker OUTPUT-FOLDER
#include <QApplication>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/QXChessBrd.h"
#include "gif/GIFPicture.h"
#include "platform/Files.h"

namespace {

// The part of the rendered diagram covering files f0..f1 and ranks r0..r1 (a1 = 0, 0).
TBitmap Crop(TqxChessBrd& b, int f0, int r0, int f1, int r1) {
  b.RenderBoard();
  const TRect a = b.Squares[f0][r1].Rect, z = b.Squares[f1][r0].Rect;
  const int left = std::min(a.Left, z.Left), top = std::min(a.Top, z.Top);
  const int right = std::max(a.Right, z.Right), bottom = std::max(a.Bottom, z.Bottom);
  TBitmap out(right - left, bottom - top);
  out.Canvas().CopyRect(TRect(0, 0, out.Width(), out.Height()), b.DiagramBitmap->Canvas(),
                        TRect(left, top, right, bottom));
  return out;
}

// A box-filtered reduction by an integer factor, so the small board stays legible.
TBitmap Reduce(const TBitmap& src, int factor) {
  TBitmap out(src.Width() / factor, src.Height() / factor);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      int r = 0, g = 0, bl = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) {
          const TColor c = src.GetPixel(x * factor + dx, y * factor + dy);
          r += GetRValue(c), g += GetGValue(c), bl += GetBValue(c);
        }
      const int n = factor * factor;
      out.SetPixel(x, y, RGB(uint8_t(r / n), uint8_t(g / n), uint8_t(bl / n)));
    }
  return out;
}

void Plain(TqxChessBrd& b) {
  b.SetCoordenateOrientation(0);
  b.GetBorder().Clear();
  b.ClearPieces();
  b.ClearAllHighlights();
  b.SetSquareSize(32);
}

void WriteGif(const TBitmap& bmp, const std::string& path) {
  TGIFPicture gif;
  gif.AddFrame(bmp);
  gif.CompactColorMaps();
  std::ostringstream out;
  gif.SaveToStream(out);
  platform::WriteFileAtomic(path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_maker OUTPUT-FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  TqxChessBrd b;

  // Highlighting: covering highlights on a few squares of a king's corner, then the same merged.
  for (bool merged : {false, true}) {
    Plain(b);
    b.SetPiece(6, 0, pcWhiteKing);
    b.SetPiece(5, 1, pcWhitePawn);
    b.SetPiece(6, 1, pcWhitePawn);
    b.SetPiece(7, 1, pcWhitePawn);
    b.SetPiece(4, 2, pcBlackKnight);
    b.SetPiece(7, 2, pcBlackQueen);
    b.HighlightSquare(clRed, merged, false, TPoint(4, 2));
    b.HighlightSquare(clLime, merged, false, TPoint(6, 0));
    b.HighlightSquare(clMaroon, merged, false, TPoint(7, 2));
    b.HighlightSquare(clGreen, merged, false, TPoint(5, 1));
    WriteGif(Crop(b, 4, 0, 7, 2), dir + (merged ? "/highlight2.gif" : "/highlight1.gif"));
  }

  // Piece sets: a white king on a light square and a black knight on a dark one.
  const std::pair<TPieceStyle, const char*> sets[3] = {
      {psSmartReg, "smart"}, {psHastings, "hastings"}, {psLinares, "linares"}};
  for (const auto& [style, name] : sets) {
    Plain(b);
    b.SetPieceStyle(style);
    b.SetPiece(1, 0, pcWhiteKing);
    b.SetPiece(2, 0, pcBlackKnight);
    Crop(b, 1, 0, 2, 0).SaveToFile(dir + "/" + name + ".bmp");
  }

  // Orientation: the starting position, white at the bottom, a quarter of its size.
  Plain(b);
  b.SetPieceStyle(psSmartReg);
  b.SetStartPosition();
  Reduce(Crop(b, 0, 0, 7, 7), 4).SaveToFile(dir + "/orientation.bmp");
  return 0;
}
