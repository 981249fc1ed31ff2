// Pictures of the rendered board for a person to look at: the default board and a busy diagram with every
// kind of decoration, written into the build folder.
#include <gtest/gtest.h>

#include <string>

#include "board/QXChessBrd.h"
#include "platform/qt/Graphics.h"

namespace {

// The folder comes from the DRAVIK_BINARY_DIR macro, which the build must define; the name is
// joined after a slash with no check on either part.
std::string OutPath(const std::string& name) { return std::string(DRAVIK_BINARY_DIR) + "/" + name; }

// RenderBoard runs first so the board's own image is current before its width and height size the
// bitmap; drawing at 0,0 then fills the bitmap exactly, with no margin.
TBitmap Render(TqxChessBrd& board) {
  board.RenderBoard();
  TBitmap out(board.GetWidth(), board.GetHeight());
  board.DrawTo(out, 0, 0);
  return out;
}

TEST(RenderPictures, DefaultBoardIsSavedForALook) {
  TqxChessBrd board;
  TBitmap out = Render(board);
  // With default settings the picture is 328 by 328 pixels, so any change to the defaults that
  // alters the board's size fails here.
  EXPECT_EQ(out.Width(), 328);
  EXPECT_EQ(out.Height(), 328);
  // Only the save's success is checked; what the picture shows is left for a person to judge.
  EXPECT_TRUE(out.SavePng(OutPath("render_default.png")));
}

TEST(RenderPictures, BusyDiagramIsSavedForALook) {
  TqxChessBrd board;
  board.SetSquareSize(44);
  board.SetPieceStyle(psHastings);
  // CoordBit turns each side into one bit and the bits are or-ed, so coordinates are drawn on all
  // four sides.
  board.SetCoordenateOrientation(CoordBit(North) | CoordBit(West) | CoordBit(East) | CoordBit(South));
  board.SetCoordenateInCapitals(true);
  board.SetCoordenateBackColor(0xE0F0F0);
  // The border is cleared first so the three rings added below replace the default border instead
  // of adding to it.
  board.GetBorder().Clear();
  board.GetBorder().Add({1, clBlack, clBlack});
  board.GetBorder().Add({3, clSilver, clGray});
  board.GetBorder().Add({1, clBlack, clBlack});
  board.SetGridLineWidth(1);
  board.SetGridLineColor(clGray);
  board.SetDarkShading(shDiagonalLR);
  board.SetDarkShadingColor(clGray);
  board.SetDarkSquares(clWhite);
  // Crosses and dots of both colours go on neighbouring squares so each mark can be told apart in
  // the picture.
  board.SetPiece(2, 3, pcWhiteCross);
  board.SetPiece(3, 3, pcWhiteDot);
  board.SetPiece(4, 4, pcBlackCross);
  board.SetPiece(5, 4, pcBlackDot);
  board.HighlightSquare(clYellow, true, false, TPoint(4, 1));
  board.HighlightSquare(0x80FF80, false, false, TPoint(4, 3));
  board.ToggleFocus(TPoint(6, 0));
  TBitmap out = Render(board);
  EXPECT_TRUE(out.SavePng(OutPath("render_busy.png")));
  // The second picture reuses the same board, so the size, border, coordinates, pieces, highlights
  // and focus from above carry over and only the settings changed here differ.
  board.SetPieceStyle(psLinares);
  board.SetView(vwBlackUnder);
  board.SetLightShading(shHorizontal);
  board.SetDarkShading(shNone);
  board.SetDarkSquares(0x60A0C0);
  EXPECT_TRUE(Render(board).SavePng(OutPath("render_busy_linares.png")));
}

}  // namespace

TEST(RenderPictures, EveryPieceSetOnBothSquareColoursIsSavedForALook) {
  // Each piece and mark stands once on a light and once on a dark square, at the smallest, a middle and
  // the largest square size.
  const int black[8] = {pcBlackKing, pcBlackQueen, pcBlackBishop, pcBlackKnight,
                        pcBlackRook, pcBlackPawn,  pcBlackCross,  pcBlackDot};
  const int white[8] = {pcWhiteKing, pcWhiteQueen, pcWhiteBishop, pcWhiteKnight,
                        pcWhiteRook, pcWhitePawn,  pcWhiteCross,  pcWhiteDot};
  const struct {
    TPieceStyle Style;
    const char* Name;
  } sets[] = {{psSmartReg, "smart"}, {psHastings, "hastings"}, {psLinares, "linares"}};
  // Three sets times three sizes give nine pictures.
  for (const auto& set : sets) {
    for (int size : {32, 48, 64}) {
      TqxChessBrd board;
      board.SetPieceStyle(set.Style);
      board.SetSquareSize(size);
      // The board is cleared so only the four ranks placed below show.
      board.ClearPieces();
      for (int f = 0; f < 8; ++f) {
        board.SetPiece(f, 7, black[f]);
        // Rank 6 repeats rank 7 one file to the right, wrapping round: black[f] stands on file f
        // of rank 7 and file f+1 of rank 6, e.g. the king on files 0 and 1 and the dot on files 7
        // and 0; ranks 5 and 4 do the same for White.
        board.SetPiece(f, 6, black[(f + 7) % 8]);
        board.SetPiece(f, 5, white[f]);
        board.SetPiece(f, 4, white[(f + 7) % 8]);
      }
      TBitmap out = Render(board);
      // Names come out like render_set_hastings_48.png, one per set and size.
      EXPECT_TRUE(out.SavePng(OutPath("render_set_" + std::string(set.Name) + "_" + std::to_string(size) + ".png")));
    }
  }
}
