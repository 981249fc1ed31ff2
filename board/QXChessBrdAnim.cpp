// Move animation: the moving piece slides over the rendered diagram, then the squares take the move,
// including the pawn taken en passant, the promoted piece and the rook of a castling.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/QXChessBrd.h"
#include "platform/Services.h"

namespace {
bool ValidSquare(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

bool ValidMove(const TBoardMove& m) { return ValidSquare(m.FromFile, m.FromRank) && ValidSquare(m.ToFile, m.ToRank); }

// Sets the board's animation flag for the length of a slide, also when drawing fails.
class AnimatingScope {
 public:
  explicit AnimatingScope(bool& flag) : flag_(&flag) { flag = true; }
  ~AnimatingScope() {
    if (flag_) *flag_ = false;
  }
  void Release() { flag_ = nullptr; }  // the board is gone: touch nothing

 private:
  bool* flag_;
};

// The rook move that goes with a king's castling move; false when the move is no castling.
bool CastlingRookMove(const TBoardMove& king, TBoardMove& rook) {
  if (king.Piece != pcWhiteKing && king.Piece != pcBlackKing) return false;
  if (std::abs(king.ToFile - king.FromFile) != 2 || king.ToRank != king.FromRank) return false;
  rook = TBoardMove();
  rook.Piece = king.Piece + 4;
  rook.CheckMark = ' ';
  const bool kingSide = king.ToFile > king.FromFile;
  rook.FromFile = kingSide ? 7 : 0;
  rook.ToFile = kingSide ? 5 : 3;
  rook.FromRank = rook.ToRank = king.FromRank;
  return true;
}
}  // namespace

TRect TqxChessBrd::BoardArea() const {
  const TRect& a1 = Squares[0][0].Rect;
  const TRect& h1 = Squares[7][0].Rect;
  const TRect& a8 = Squares[0][7].Rect;
  TRect area;
  if (a1.Left <= h1.Left) {
    area.Left = a1.Left;
    area.Right = h1.Right;
  } else {
    area.Left = h1.Left;
    area.Right = a1.Right;
  }
  if (a1.Top <= a8.Top) {
    area.Top = a1.Top;
    area.Bottom = a8.Bottom;
  } else {
    area.Top = a8.Top;
    area.Bottom = a1.Bottom;
  }
  return area;
}

void TqxChessBrd::SlidePiece(TBitmap& Temp, const TRect& Area, int Piece, const TPoint& From, const TPoint& To,
                             bool Forward, const std::weak_ptr<void>& Alive) {
  const TRect& s0 = Squares[From.X][From.Y].Rect;
  const TRect& s1 = Squares[To.X][To.Y].Rect;
  float x = float(s0.Left - Area.Left);
  float y = float(s0.Top - Area.Top);
  const int dFile = To.X - From.X;
  const int dRank = To.Y - From.Y;
  const int steps = 6 * std::max(std::abs(dFile), std::abs(dRank));
  if (steps <= 0) return;
  const float stepX = dFile != 0 ? float(s1.Left - s0.Left) / float(steps) : 0.0f;
  const float stepY = dRank != 0 ? float(s1.Top - s0.Top) / float(steps) : 0.0f;
  platform::ITimingService& timing = platform::Services::Timing();
  const TRect whole(0, 0, Area.Width(), Area.Height());
  for (int i = 0; i <= steps; ++i) {
    const int fastest = settings::AnimationSpeed.Maximum;
    if (FAnimationSpeed >= 0 && FAnimationSpeed < fastest) timing.Sleep(unsigned(fastest - FAnimationSpeed));
    // Forward slides truncate the positions, backward ones round them (halves to the even neighbour).
    const int px = Forward ? int(x) : int(std::nearbyint(x));
    const int py = Forward ? int(y) : int(std::nearbyint(y));
    if (PieceImages && Piece >= 0 && Piece < PieceImages->Count()) PieceImages->Draw(Temp.Canvas(), px, py, Piece);
    if (OnPaintDirect) OnPaintDirect(Temp, Area.Left, Area.Top);
    timing.ProcessMessages();
    if (Alive.expired()) return;  // the board went away while messages were handled
    if (i < steps) {
      if (DiagramBitmap) Temp.Canvas().CopyRect(whole, DiagramBitmap->Canvas(), Area);
      x += stepX;
      y += stepY;
    }
  }
}

bool TqxChessBrd::Slide(int Piece, const TPoint& From, const TPoint& To, bool Forward) {
  const std::weak_ptr<void> alive = FLifeToken;
  TBitmap temp;
  RenderBoard();
  const TRect area = BoardArea();
  if (area.IsEmpty() || !DiagramBitmap) return true;
  temp.SetSize(area.Width(), area.Height());
  temp.Canvas().CopyRect(TRect(0, 0, area.Width(), area.Height()), DiagramBitmap->Canvas(), area);
  AnimatingScope scope(Animating);
  SlidePiece(temp, area, Piece, From, To, Forward, alive);
  if (!alive.expired()) return true;
  scope.Release();
  return false;
}

void TqxChessBrd::AnimateMove(const TBoardMove& Move) {
  if (!ValidMove(Move)) return;
  const TPoint from(Move.FromFile, Move.FromRank), to(Move.ToFile, Move.ToRank);
  ClearSquare(from);
  if (FAnimate && !Animating) {
    if (!Slide(Move.Piece, from, to, true)) return;  // the board went away meanwhile
  } else {
    // The diagram is rendered without the moving piece also when no frames are played; a step asked for
    // while another animation pumps messages is played without frames of its own.
    RenderBoard();
  }
  if (Move.EnPassant) ClearSquare(TPoint(Move.ToFile, Move.FromRank));
  SetPiece(to.X, to.Y, Move.PromotionPiece != 0 ? Move.PromotionPiece : Move.Piece);
  Invalidate();
  TBoardMove rook;
  if (CastlingRookMove(Move, rook)) AnimateMove(rook);
}

void TqxChessBrd::AnimateMoveBack(const TBoardMove& Move, int CapturedPiece) {
  if (!ValidMove(Move)) return;
  const TPoint from(Move.FromFile, Move.FromRank), to(Move.ToFile, Move.ToRank);
  if (Move.Captured) SetPiece(to.X, to.Y, CapturedPiece);
  else ClearSquare(to);
  if (FAnimate && !Animating && !Slide(Move.Piece, to, from, false)) return;
  SetPiece(from.X, from.Y, Move.Piece);
  if (Move.EnPassant) SetPiece(Move.ToFile, Move.FromRank, Move.Piece == pcWhitePawn ? pcBlackPawn : pcWhitePawn);
  Invalidate();
  TBoardMove rook;
  if (CastlingRookMove(Move, rook)) AnimateMoveBack(rook, 0);
}
