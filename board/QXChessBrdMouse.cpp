// Mouse input and piece dragging: the hit test, presses that report squares or toggle the selection, and
// the drag of a piece from square to square with its drag image, promotion and cancel.
#include <cstdint>
#include <cstdlib>

#include "board/QXChessBrd.h"

void TqxChessBrd::SquareAt(int X, int Y, TPoint& Sq) const {
  Sq = TPoint(-1, -1);
  const int G = FGridLineWidth;
  const int B = FBorder->GetWidth();
  const int Lo = G / 2;
  const int Hi = G - Lo;
  for (int rank = 0; rank < 8; ++rank) {
    for (int file = 0; file < 8; ++file) {
      // Widened in 64 bits: until the next render the rectangles may hold anything a diagram file gave.
      const TRect& q = Squares[file][rank].Rect;
      int64_t left = q.Left, top = q.Top, right = q.Right, bottom = q.Bottom;
      if (G > 0) {
        // Column and row of the square as drawn: the view mirrors both.
        const int col = FView == vwWhiteUnder ? file : 7 - file;
        const int row = FView == vwWhiteUnder ? 7 - rank : rank;
        left -= col == 0 ? B : Lo;
        right += col == 7 ? B : Hi;
        top -= row == 0 ? B : Lo;
        bottom += row == 7 ? B : Hi;
      }
      if (X >= left && X < right && Y >= top && Y < bottom) {
        Sq = TPoint(file, rank);
        return;
      }
    }
  }
}

void TqxChessBrd::RedrawSquareDirect(const TPoint& Sq) {
  if (!OnBoard(Sq) || !DiagramBitmap || DiagramBitmap->Empty()) return;
  DrawSquare(DiagramBitmap->Canvas(), Sq);
  if (!OnPaintDirect) return;
  // The control's surface shows the same pixels as the off-screen diagram.
  const TRect r = IntersectRect(Squares[Sq.X][Sq.Y].Rect, TRect(0, 0, DiagramBitmap->Width(), DiagramBitmap->Height()));
  if (r.IsEmpty()) return;
  TBitmap part(r.Width(), r.Height(), pf24bit);
  part.Canvas().CopyRect(TRect(0, 0, r.Width(), r.Height()), DiagramBitmap->Canvas(), r);
  OnPaintDirect(part, r.Left, r.Top);
}

void TqxChessBrd::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // While a piece is dragged the mouse belongs to the drag: other presses reach neither the board's events
  // nor the square under the pointer (a right press would open the board menu in the middle of the drag).
  if (Dragging) return;
  // A left press makes the release a click; the second press of a double click is a double click instead.
  if (Button == mbLeft) {
    ClickPending = (Shift & ssDouble) == 0;
    if (!ClickPending && OnDblClick) OnDblClick(this);
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  TPoint sq;
  SquareAt(X, Y, sq);
  if (!OnBoard(sq)) return;
  const TSquareInfo& info = Squares[sq.X][sq.Y];
  const int piece = info.Piece;
  const bool merged = info.Merged, highLighted = info.HighLighted, focused = info.Focused;
  switch (Button) {
    case mbLeft:
      if (Shift & ssCtrl) {
        ToggleFocus(sq);
        RedrawSquareDirect(sq);
        return;
      }
      if (OnLeftClick) OnLeftClick(this, sq, focused, highLighted, merged, piece, X, Y);
      // The handler may have changed the square: read it again.
      if (FMove && Squares[sq.X][sq.Y].Piece >= 1 && !Dragging) {
        DragSquare = Squares[sq.X][sq.Y];
        DragFrom = sq;
        DragCopy = (Shift & ssShift) != 0;
        DragPending = true;
        DragPressPoint = TPoint(X, Y);
      }
      break;
    case mbRight:
      if (OnRightClick) OnRightClick(this, sq, focused, highLighted, merged, piece, X, Y);
      break;
    case mbMiddle: break;
  }
}

void TqxChessBrd::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
  if (DragPending) {
    if (!(Shift & ssLeft)) {
      DragPending = false;
      return;
    }
    if (std::abs(X - DragPressPoint.X) < DragThreshold && std::abs(Y - DragPressPoint.Y) < DragThreshold) return;
    DragPending = false;
    ClickPending = false;
    Dragging = true;
    if (OnStartDrag) OnStartDrag(this);
    bool accept = false;
    DragInside = true;
    DragOver(this, X, Y, dsDragEnter, accept);
    DragAccepted = accept;
    return;
  }
  if (Dragging) {
    const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
    bool accept = false;
    if (inside) {
      DragOver(this, X, Y, DragInside ? dsDragMove : dsDragEnter, accept);
    } else if (DragInside) {
      DragOver(this, X, Y, dsDragLeave, accept);
    } else if (OnDragImageMove) {
      // Over the parent window beside the board: the image follows, the board does not accept.
      OnDragImageMove(X + FLeft, Y + FTop);
    }
    DragInside = inside;
    DragAccepted = inside && accept;
  }
}

void TqxChessBrd::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Dragging && Button != mbLeft) return;  // the release of a press that the drag took
  const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
  if (Button == mbLeft) {
    const bool click = ClickPending && !Dragging && inside;
    ClickPending = false;
    if (click) Click();
  }
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  DragPending = false;
  if (!Dragging || Button != mbLeft) return;
  if (inside && DragAccepted) {
    DragDrop(this, X, Y);
    if (OnEndDrag) OnEndDrag(this, this, X, Y);
  } else {
    DragCanceled();
    if (OnEndDrag) OnEndDrag(this, nullptr, X, Y);
  }
}

void TqxChessBrd::CancelDrag() {
  DragPending = false;
  if (!Dragging) return;
  DragCanceled();
  if (OnEndDrag) OnEndDrag(this, nullptr, 0, 0);
}

void TqxChessBrd::Click() {
  if (OnClick) OnClick(this);
}

void TqxChessBrd::DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) {
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
  if (!DragImageActive) {
    if (!DragCopy) {
      ClearSquare(DragFrom);
      RedrawSquareDirect(DragFrom);
    }
    DragImageActive = true;
    if (OnDragImageBegin && PieceImages && DragSquare.Piece >= 0 && DragSquare.Piece < PieceImages->Count()) {
      // The piece on magenta, which the drag image shows as transparent.
      TBitmap image(PieceImages->Width(), PieceImages->Height(), pf24bit);
      image.Canvas().Brush.Color = 0xFF00FF;
      image.Canvas().FillRect(TRect(0, 0, image.Width(), image.Height()));
      PieceImages->Draw(image.Canvas(), 0, 0, DragSquare.Piece);
      OnDragImageBegin(image, TPoint(FSquareSize / 2, FSquareSize / 2));
    }
  }
  if (OnDragImageMove) OnDragImageMove(X + FLeft, Y + FTop);
  if (Source == this) Accept = true;
}

void TqxChessBrd::EndDragImage() {
  Dragging = false;
  DragAccepted = false;
  if (DragImageActive) {
    DragImageActive = false;
    if (OnDragImageEnd) OnDragImageEnd();
  }
}

void TqxChessBrd::DragDrop(void* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
  EndDragImage();
  TPoint dest;
  SquareAt(X, Y, dest);
  const TPoint from = DragFrom;
  const int p = DragSquare.Piece;
  if (!OnBoard(dest)) {
    if (!DragCopy && OnBoard(from)) {
      Squares[from.X][from.Y].Piece = p;
      RedrawSquareDirect(from);
    }
    return;
  }
  const bool promotion = OnPromotion && ((p == pcWhitePawn && dest.Y == 7) || (p == pcBlackPawn && dest.Y == 0));
  if (promotion) {
    int promPiece = dest.Y == 7 ? pcWhiteQueen : pcBlackQueen;
    bool cancel = false;
    OnPromotion(this, promPiece, cancel);
    if (cancel) {
      if (OnBoard(from)) {
        Squares[from.X][from.Y].Piece = p;
        RedrawSquareDirect(from);
      }
      return;
    }
    Squares[dest.X][dest.Y].Piece = promPiece;
  } else {
    Squares[dest.X][dest.Y].Piece = p;
  }
  RedrawSquareDirect(dest);
  if (OnMove) OnMove(this, from, dest, p);
}

void TqxChessBrd::DragCanceled() {
  EndDragImage();
  if (!DragCopy && OnBoard(DragFrom)) {
    Squares[DragFrom.X][DragFrom.Y].Piece = DragSquare.Piece;
    Invalidate();
  }
}
