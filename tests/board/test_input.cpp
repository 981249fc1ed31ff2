// Mouse input, dragging and move animation of the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>
#include <vector>

#include "board/BoardWidget.h"
#include "board/QXChessBrd.h"
#include "platform/Doubles.h"

// Gives gtest a readable form for a TPoint, so a failed EXPECT_EQ on squares prints "(file, rank)"
// rather than raw bytes.
void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

// Lays the squares out as the renderer does, so the hit test and the slides work on known rectangles.
void Layout(TqxChessBrd& b) {
  // S, G and B are the square size, the grid line width and the border's total width; the
  // rectangles below are built only from these and the coordinate strips.
  const int S = b.GetSquareSize(), G = b.GetGridLineWidth(), B = b.GetBorder().GetWidth();
  // A West or North coordinate strip is one square wide and pushes every square right or down by
  // S; without it the offset is 0.
  const int W = (b.GetCoordenateOrientation() & CoordBit(West)) ? S : 0;
  const int N = (b.GetCoordenateOrientation() & CoordBit(North)) ? S : 0;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) {
      int left, top;
      // With White below, files run left to right and rank 0 is the bottom row; with Black below
      // both axes are mirrored. Default board (S 36, G 0, B 2, strips East and South): a1 gets
      // left 2, top 2 + 7 * 36 = 254.
      if (b.GetView() == vwWhiteUnder) {
        left = B + W + f * (S + G);
        top = B + N + (7 - r) * (S + G);
      } else {
        left = B + W + (7 - f) * (S + G);
        top = B + N + r * (S + G);
      }
      // The rectangle's right and bottom are one past the last pixel, so a1 above becomes (2, 254,
      // 38, 290).
      b.Squares[f][r].Rect = TRect(left, top, left + S, top + S);
    }
  const int E = (b.GetCoordenateOrientation() & CoordBit(East)) ? S : 0;
  const int So = (b.GetCoordenateOrientation() & CoordBit(South)) ? S : 0;
  // Width and height add both border sides, eight squares, seven grid gaps and the strips; for the
  // default board that is 2 * 2 + 8 * 36 + 0 + 36 = 328 each way. Bounds always start at (0, 0).
  b.SetBounds(0, 0, 2 * B + 8 * S + 7 * G + W + E, 2 * B + 8 * S + 7 * G + N + So);
}

// Integer midpoint of the square's rectangle, e.g. (20, 272) for the default a1 at (2, 254, 38,
// 290).
TPoint Centre(const TqxChessBrd& b, int f, int r) {
  const TRect& q = b.Squares[f][r].Rect;
  return TPoint((q.Left + q.Right) / 2, (q.Top + q.Bottom) / 2);
}

// One OnMove report: source and destination as (file, rank) and the piece code the event carried.
struct MoveRecord {
  TPoint From, To;
  int Piece;
};

// Attach overwrites the board's four handlers with lambdas that capture this, so the Recorder has
// to stay alive while the board can still raise them. LastClickPiece stays -1 until a left click
// arrives.
struct Recorder {
  std::vector<MoveRecord> Moves;
  int LeftClicks = 0, RightClicks = 0, FocusChanges = 0, LastClickPiece = -1;
  void Attach(TqxChessBrd& b) {
    b.OnMove = [this](TqxChessBrd*, TPoint s, TPoint d, int p) { Moves.push_back({s, d, p}); };
    // Of the click's arguments only the piece code is kept; the point, the three flags and the two
    // trailing ints are ignored.
    b.OnLeftClick = [this](TqxChessBrd*, TPoint, bool, bool, bool, int piece, int, int) {
      ++LeftClicks;
      LastClickPiece = piece;
    };
    b.OnRightClick = [this](TqxChessBrd*, TPoint, bool, bool, bool, int, int, int) { ++RightClicks; };
    b.OnFocusChange = [this](TqxChessBrd*) { ++FocusChanges; };
  }
};

// A press, a move past the threshold and a release at the centres of two squares.
void Drag(TqxChessBrd& b, TPoint from, TPoint to, TShiftState shift = 0) {
  // ssLeft stays in the shift state while the button is held and is dropped on release, as a real
  // mouse reports it.
  b.MouseDown(mbLeft, shift | ssLeft, from.X, from.Y);
  // A 10-pixel diagonal step lifts the piece, as the 2-pixel step in the threshold test below does
  // not, so the next move is already a drag over the target.
  b.MouseMove(shift | ssLeft, from.X + 10, from.Y + 10);
  b.MouseMove(shift | ssLeft, to.X, to.Y);
  b.MouseUp(mbLeft, shift, to.X, to.Y);
}

TEST(BoardHitTest, SquareAtWithAndWithoutGrid) {
  struct Case {
    int grid;
    TView view;
    int dx, dy;  // offset from a1's rectangle corner (positive: from its right/bottom side, negative: left/top)
    TPoint expect;
    const char* what;
  };
  // The default board has one 2-pixel ring and coordinates East and South.
  const Case cases[] = {
      {3, vwWhiteUnder, 0, 0, TPoint(0, 0), "the first grid pixel right of a1 belongs to a1"},
      {3, vwWhiteUnder, 1, 0, TPoint(0, 0), "so does the second (Hi = 2)"},
      {3, vwWhiteUnder, 2, 0, TPoint(1, 0), "the third belongs to b1 (Lo = 1)"},
      {0, vwWhiteUnder, 0, 0, TPoint(1, 0), "without grid the next pixel is b1"},
  };
  // A fresh board per case keeps grid and view settings from carrying over.
  for (const Case& c : cases) {
    TqxChessBrd b;
    b.SetGridLineWidth(c.grid);
    b.SetView(c.view);
    Layout(b);
    const TRect& a1 = b.Squares[0][0].Rect;
    TPoint sq;
    // The probe row is 5 pixels below a1's top, so it stays inside rank 0 and only the horizontal
    // split of the gap is measured.
    b.SquareAt(a1.Right + c.dx, a1.Top + 5, sq);
    EXPECT_EQ(sq, c.expect) << c.what;
  }
  {
    // Lo = 1: 2 px left of b1's left side lies in a1, 1 px left of it lies in b1.
    TqxChessBrd b;
    b.SetGridLineWidth(3);
    Layout(b);
    // With S 36, B 2 and a 3-pixel grid a1 ends at 38 and b1 starts at 41, so b1.Left - 2 is 39,
    // the middle pixel of the gap.
    const TRect& b1 = b.Squares[1][0].Rect;
    TPoint sq;
    b.SquareAt(b1.Left - 2, b1.Top + 5, sq);
    EXPECT_EQ(sq, TPoint(0, 0));
    b.SquareAt(b1.Left - 1, b1.Top + 5, sq);
    EXPECT_EQ(sq, TPoint(1, 0));
  }
  // The square next to the bottom-left corner of the ring is a1 with White below and h8 with Black
  // below.
  for (TView view : {vwWhiteUnder, vwBlackUnder}) {
    // The border ring beside the bottom-left square belongs to it with a grid, to no square without.
    TqxChessBrd b;
    b.SetView(view);
    b.SetGridLineWidth(3);
    Layout(b);
    TPoint sq;
    // With a 3-pixel grid the height is 2 * 2 + 8 * 36 + 7 * 3 + 36 = 349, so this row is 312, the
    // lower of the two ring rows under rank 0's squares.
    const int bottom = b.GetHeight() - b.GetSquareSize() - 1;  // the ring's lowest row above the South strip
    b.SquareAt(0, bottom, sq);
    EXPECT_EQ(sq, view == vwWhiteUnder ? TPoint(0, 0) : TPoint(7, 7));
    // Layout must run again, since the rectangles were computed with the old grid width.
    b.SetGridLineWidth(0);
    Layout(b);
    b.SquareAt(0, bottom, sq);
    EXPECT_EQ(sq, TPoint(-1, -1));
    b.SquareAt(b.GetWidth() - 5, 5, sq);  // the East coordinate strip
    EXPECT_EQ(sq, TPoint(-1, -1));
  }
}

TEST(BoardHitTest, RectanglesFromADiagramFileBeforeTheFirstRender) {
  // A diagram file restores the rectangles as saved, whatever they hold, until the next render.
  TqxChessBrd b;
  // Saves the default diagram so that the squares record can be cut out of real bytes.
  std::string squares = b.SaveToBytes(220, THeaderFooterInfo(), THeaderFooterInfo());
  const size_t at = squares.find(char(25), 40);  // the squares record after signature, version and settings
  ASSERT_NE(at, std::string::npos);
  // Keeps the record's leading byte and 64 entries of 36 bytes each, prefixed with two bytes that
  // LoadFromBytes accepts as a file start.
  std::string file = std::string(1, char(10)) + char(8) + squares.substr(at, 1 + 64 * 36);
  const int32_t extremes[] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Writes four int32 values little-endian, byte k being the value shifted right by 8 * k, 8 bytes
  // into the first entry; the assertion below shows they land in a1's Left, Top, Right and Bottom.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) file[2 + 1 + 8 + size_t(i) * 4 + size_t(k)] = char(uint32_t(extremes[i]) >> (8 * k));
  THeaderFooterInfo h, f;
  // Rendering first means the load happens after a layout, so the saved rectangles are what the
  // hit test and the redraw see.
  b.RenderBoard();
  b.LoadFromBytes(file, h, f);
  ASSERT_EQ(b.Squares[0][0].Rect.Left, INT32_MIN);
  TPoint sq;
  // (5, 5) lies inside a rectangle spanning the whole int32 range, whose width does not fit in an
  // int32, and the hit test still reports a1.
  b.SquareAt(5, 5, sq);
  EXPECT_EQ(sq, TPoint(0, 0));
  b.MouseDown(mbLeft, ssLeft | ssCtrl, 5, 5);  // selects a1 and redraws it where its rectangle says
  EXPECT_TRUE(b.IsFocused(TPoint(0, 0)));
}

TEST(BoardMouse, PressesReportSquaresAndToggleSelection) {
  TqxChessBrd b;
  Layout(b);
  Recorder rec;
  rec.Attach(b);
  // In the default position e4 (file 4, rank 3) is empty and e2 (file 4, rank 1) holds a piece.
  TPoint e4 = Centre(b, 4, 3), e2 = Centre(b, 4, 1);
  b.MouseDown(mbLeft, ssLeft, e4.X, e4.Y);
  EXPECT_EQ(rec.LeftClicks, 1);
  // An empty square is reported with piece code 0.
  EXPECT_EQ(rec.LastClickPiece, 0);
  EXPECT_FALSE(b.DragPending) << "an empty square arms no drag";
  b.MouseUp(mbLeft, 0, e4.X, e4.Y);

  // Ctrl turns the press into a selection toggle: focus changes, no click event and no drag armed.
  b.MouseDown(mbLeft, ssLeft | ssCtrl, e2.X, e2.Y);
  EXPECT_EQ(rec.LeftClicks, 1) << "Ctrl+press fires no left click";
  EXPECT_EQ(rec.FocusChanges, 1);
  EXPECT_TRUE(b.IsFocused(TPoint(4, 1)));
  EXPECT_FALSE(b.DragPending);

  b.MouseDown(mbRight, ssRight, e2.X, e2.Y);
  EXPECT_EQ(rec.RightClicks, 1);
  // The middle button reaches neither click handler, so the two counts stay at one each.
  b.MouseDown(mbMiddle, ssMiddle, e2.X, e2.Y);
  EXPECT_EQ(rec.LeftClicks + rec.RightClicks, 2);

  // The click handler may change the square before the drag is armed.
  b.OnLeftClick = [](TqxChessBrd* s, TPoint sq, bool, bool, bool, int, int, int) { s->SetPiece(sq.X, sq.Y, 0); };
  b.MouseDown(mbLeft, ssLeft, e2.X, e2.Y);
  EXPECT_FALSE(b.DragPending);
}

TEST(BoardMouse, ClickAndDoubleClickFireAsForAnyControl) {
  enum Step { Press, DoublePress, RightPress, MoveFar, Release, ReleaseOutside, RightRelease };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* events;  // C click, D double click, U mouse up
  };
  const Case cases[] = {
      {"press and release", {Press, Release}, "CU"},
      {"on an empty square too", {Press, Release}, "CU"},
      {"released beside the control", {Press, ReleaseOutside}, "U"},
      {"a drag is no click", {Press, MoveFar, Release}, "U"},
      {"double click", {Press, Release, DoublePress, Release}, "CUDU"},
      {"right button", {RightPress, RightRelease}, "U"},
  };
  for (const Case& c : cases) {
    TqxChessBrd b;
    Layout(b);
    std::string events;
    b.OnClick = [&](TqxChessBrd*) { events += 'C'; };
    b.OnDblClick = [&](TqxChessBrd*) { events += 'D'; };
    b.OnMouseUp = [&](TqxChessBrd*, TMouseButton, TShiftState, int, int) { events += 'U'; };
    // Every case presses a1 except the one named "empty", which uses a4 (file 0, rank 3), empty in
    // the default position.
    const TPoint p = Centre(b, 0, std::string(c.what).find("empty") != std::string::npos ? 3 : 0);
    for (Step st : c.steps) switch (st) {
        case Press: b.MouseDown(mbLeft, ssLeft, p.X, p.Y); break;
        // ssDouble marks the second press of a double click; its release then fires only
        // OnMouseUp, so the sequence reads "CUDU".
        case DoublePress: b.MouseDown(mbLeft, ssLeft | ssDouble, p.X, p.Y); break;
        case RightPress: b.MouseDown(mbRight, ssRight, p.X, p.Y); break;
        case MoveFar: b.MouseMove(ssLeft, p.X + 40, p.Y); break;
        // Only the drag case has three steps, and its release lands 40 pixels right, where MoveFar
        // took the pointer.
        case Release: b.MouseUp(mbLeft, 0, p.X + (c.steps.size() == 3 ? 40 : 0), p.Y); break;
        // A release beyond the right edge is no click, though OnMouseUp still fires.
        case ReleaseOutside: b.MouseUp(mbLeft, 0, b.GetWidth() + 5, p.Y); break;
        case RightRelease: b.MouseUp(mbRight, 0, p.X, p.Y); break;
      }
    EXPECT_EQ(events, c.events) << c.what;
  }
}

TEST(BoardDrag, DropsMovesCopiesPromotesAndCancels) {
  struct Case {
    const char* what;
    TPoint from, to;
    int pieceFrom;  // what stands on the source before the drag
    TShiftState shift;
    bool move;      // the board's Move property
    int promotion;  // -1 no promotion handler, 0 handler accepts (queen), 1 handler cancels
    int expectFrom, expectTo;
    int moves;  // OnMove events
  };
  // Codes follow from the rows themselves: the "Move off" row shows 12 standing on a7 by default,
  // the cancelled promotion leaves 7 on e8, and the accepting handler leaves prom untouched yet
  // the square ends with 2.
  const Case cases[] = {
      {"plain move replaces the target", TPoint(0, 0), TPoint(0, 6), 5, 0, true, -1, 0, 5, 1},
      {"Shift copies", TPoint(0, 0), TPoint(0, 7), 5, ssShift, true, -1, 5, 5, 1},
      {"promotion accepted", TPoint(4, 6), TPoint(4, 7), 6, 0, true, 0, 0, 2, 1},
      {"promotion cancelled", TPoint(4, 6), TPoint(4, 7), 6, 0, true, 1, 6, 7, 0},
      {"no handler: the pawn stays a pawn", TPoint(4, 6), TPoint(4, 7), 6, 0, true, -1, 0, 6, 1},
      {"black pawn on rank index 7 is no promotion", TPoint(4, 6), TPoint(4, 7), 12, 0, true, 0, 0, 12, 1},
      {"a cross can be dragged", TPoint(3, 3), TPoint(3, 4), 13, 0, true, -1, 0, 13, 1},
      {"drop on the source square still reports", TPoint(1, 0), TPoint(1, 0), 4, 0, true, -1, 4, 4, 1},
      {"Move off: no drag", TPoint(0, 0), TPoint(0, 6), 5, 0, false, -1, 5, 12, 0},
  };
  for (const Case& c : cases) {
    TqxChessBrd b;
    Layout(b);
    // The case's piece overrides whatever the default position had on the source.
    b.SetPiece(c.from.X, c.from.Y, c.pieceFrom);
    b.SetMove(c.move);
    Recorder rec;
    rec.Attach(b);
    int promotions = 0;
    // With -1 no OnPromotion handler is set at all, which leaves a promoting pawn unchanged.
    if (c.promotion >= 0)
      b.OnPromotion = [&](TqxChessBrd*, int& prom, bool& cancel) {
        ++promotions;
        cancel = c.promotion == 1;
      };
    Drag(b, Centre(b, c.from.X, c.from.Y), Centre(b, c.to.X, c.to.Y), c.shift);
    EXPECT_EQ(b.Squares[c.from.X][c.from.Y].Piece, c.expectFrom) << c.what;
    // When source and target coincide the source check already covers the square.
    if (c.from != c.to) {
      EXPECT_EQ(b.Squares[c.to.X][c.to.Y].Piece, c.expectTo) << c.what;
    }
    ASSERT_EQ(int(rec.Moves.size()), c.moves) << c.what;
    if (c.moves) {
      EXPECT_EQ(rec.Moves[0].From, c.from);
      EXPECT_EQ(rec.Moves[0].To, c.to);
      EXPECT_EQ(rec.Moves[0].Piece, c.pieceFrom) << "the event carries the dragged code";
    }
    // However the drop ends, including a cancelled promotion, the drag state and the drag image
    // are both cleared.
    EXPECT_FALSE(b.Dragging) << c.what;
    EXPECT_FALSE(b.DragImageActive) << c.what;
  }
}

TEST(BoardDrag, DropOffSquaresOutsideAndEscapePutThePieceBack) {
  enum End { OnStrip, Outside, Escape };
  for (End end : {OnStrip, Outside, Escape})
    for (bool copy : {false, true}) {
      TqxChessBrd b;
      Layout(b);
      Recorder rec;
      rec.Attach(b);
      int images = 0, ended = 0;
      // The hot spot (18, 18) is half of the default 36-pixel square, so the image is held by its
      // centre.
      b.OnDragImageBegin = [&](const TBitmap&, TPoint hot) {
        ++images;
        EXPECT_EQ(hot, TPoint(18, 18));
      };
      b.OnDragImageEnd = [&] { ++ended; };
      const TPoint g1 = Centre(b, 6, 0);
      const TShiftState shift = copy ? ssShift : 0;
      b.MouseDown(mbLeft, shift | ssLeft, g1.X, g1.Y);
      // A 2-pixel step stays under the drag threshold; the 20-pixel one after it crosses it.
      b.MouseMove(shift | ssLeft, g1.X + 2, g1.Y + 2);
      EXPECT_FALSE(b.Dragging) << "below the threshold nothing starts";
      b.MouseMove(shift | ssLeft, g1.X + 20, g1.Y);
      ASSERT_TRUE(b.Dragging);
      // g1 holds 4 in the default position; a plain drag lifts it, a Shift drag leaves it where it
      // stood.
      EXPECT_EQ(b.Squares[6][0].Piece, copy ? 4 : 0) << "the source is emptied unless copying";
      if (end == OnStrip) {
        // Three pixels from the right edge near the top lies in the East coordinate strip, where
        // no square is.
        b.MouseMove(shift | ssLeft, b.GetWidth() - 3, 10);
        b.MouseUp(mbLeft, shift, b.GetWidth() - 3, 10);
      } else if (end == Outside) {
        b.MouseMove(shift | ssLeft, b.GetWidth() + 50, 10);
        b.MouseUp(mbLeft, shift, b.GetWidth() + 50, 10);
      } else {
        // Cancelling from code ends the drag as Escape does.
        b.CancelDrag();
      }
      // All three endings put the piece back, report no move and pair the single image begin with
      // a single image end.
      EXPECT_EQ(b.Squares[6][0].Piece, 4);
      EXPECT_TRUE(rec.Moves.empty());
      EXPECT_EQ(images, 1);
      EXPECT_EQ(ended, 1);
      EXPECT_FALSE(b.Dragging);
    }
}

TEST(BoardDrag, DragOverReportsEnterMoveAndLeave) {
  TqxChessBrd b;
  Layout(b);
  Recorder rec;
  rec.Attach(b);
  std::vector<TDragState> states;
  b.OnDragOver = [&](TqxChessBrd*, void*, int, int, TDragState state, bool&) { states.push_back(state); };
  std::vector<TPoint> images;
  b.OnDragImageMove = [&](int x, int y) { images.push_back(TPoint(x, y)); };
  const TPoint a2 = Centre(b, 0, 1), a4 = Centre(b, 0, 3);
  b.MouseDown(mbLeft, ssLeft, a2.X, a2.Y);
  // The drag starts on this move and reports its first dsDragEnter at once.
  b.MouseMove(ssLeft, a2.X, a2.Y - 10);  // the drag begins
  b.MouseMove(ssLeft, a2.X, a2.Y - 20);
  // The pointer leaves the board: one dsDragLeave, and the next move over the parent reports
  // nothing.
  b.MouseMove(ssLeft, -30, a2.Y);  // off the board, over its parent
  b.MouseMove(ssLeft, -40, a2.Y);
  b.MouseMove(ssLeft, a4.X, a4.Y);  // back again
  b.MouseMove(ssLeft, a4.X + 1, a4.Y);
  b.MouseUp(mbLeft, 0, a4.X + 1, a4.Y);
  EXPECT_EQ(states, (std::vector<TDragState>{dsDragEnter, dsDragMove, dsDragLeave, dsDragEnter, dsDragMove}));
  // Six pointer moves give six image moves, including those reported while off the board.
  EXPECT_EQ(images.size(), 6u) << "the image follows the pointer everywhere";
  ASSERT_EQ(rec.Moves.size(), 1u);
  EXPECT_EQ(rec.Moves[0].To, TPoint(0, 3));
  EXPECT_EQ(b.Squares[0][3].Piece, pcWhitePawn);
}

TEST(BoardDrag, PressesDuringADragBelongToTheDrag) {
  TqxChessBrd b;
  Layout(b);
  Recorder rec;
  rec.Attach(b);
  int downs = 0;
  b.OnMouseDown = [&](TqxChessBrd*, TMouseButton, TShiftState, int, int) { ++downs; };
  const TPoint b1 = Centre(b, 1, 0), c3 = Centre(b, 2, 2), e4 = Centre(b, 4, 3);
  b.MouseDown(mbLeft, ssLeft, b1.X, b1.Y);
  // One step from b1 to c3 is far beyond the threshold, so the drag starts here.
  b.MouseMove(ssLeft, c3.X, c3.Y);
  ASSERT_TRUE(b.Dragging);
  // A right press (which opens the board menu) or a Ctrl+press meanwhile does nothing on the board.
  b.MouseDown(mbRight, ssLeft | ssRight, e4.X, e4.Y);
  b.MouseDown(mbLeft, ssLeft | ssCtrl, e4.X, e4.Y);
  b.MouseUp(mbRight, ssLeft, e4.X, e4.Y);
  // Only the press that started the drag reached OnMouseDown; the left click counted is that press
  // too.
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(rec.RightClicks, 0);
  EXPECT_EQ(rec.LeftClicks, 1);
  EXPECT_EQ(rec.FocusChanges, 0);
  ASSERT_TRUE(b.Dragging);
  // The drop still lands where the left button is released, after the ignored presses.
  b.MouseUp(mbLeft, 0, c3.X, c3.Y);
  ASSERT_EQ(rec.Moves.size(), 1u);
  EXPECT_EQ(b.Squares[2][2].Piece, pcWhiteKnight);
}

TEST(BoardAnimation, FramesPausesAndSquares) {
  struct Case {
    const char* what;
    TBoardMove move;
    bool animate;
    int speed;
    int frames;  // direct paints, one per frame
    int sleeps;
  };
  auto mv = [](int piece, int ff, int fr, int tf, int tr) {
    TBoardMove m;
    m.Piece = piece;
    m.FromFile = ff, m.FromRank = fr, m.ToFile = tf, m.ToRank = tr;
    return m;
  };
  // Frames are six per square of the longer axis plus one: one square 7, the knight's two 13, a
  // whole file 43; castling slides king and rook two squares each, 13 + 13 = 26. Each frame gets a
  // pause of 50 - speed unless speed is 50 or negative.
  const Case cases[] = {
      {"one square straight", mv(6, 4, 1, 4, 2), true, 45, 7, 7},
      {"knight", mv(4, 6, 0, 5, 2), true, 45, 13, 13},
      {"whole file", mv(5, 0, 0, 0, 7), true, 45, 43, 43},
      {"castling: king then rook", mv(1, 4, 0, 6, 0), true, 45, 26, 26},
      {"speed 50: no pause", mv(6, 4, 1, 4, 3), true, 50, 13, 0},
      {"negative speed: no pause", mv(6, 4, 1, 4, 3), true, -1, 13, 0},
      {"animation off", mv(6, 4, 1, 4, 3), false, 45, 0, 0},
      {"same square", mv(6, 4, 1, 4, 1), true, 45, 0, 0},
  };
  for (const Case& c : cases) {
    // FakeTiming collects requested pauses in Sleeps instead of waiting; ScopedService installs it
    // until the end of the loop body.
    platform::FakeTiming timing;
    platform::ScopedService use(timing);
    TqxChessBrd b;
    Layout(b);
    b.SetAnimate(c.animate);
    b.SetAnimationSpeed(c.speed);
    int frames = 0;
    b.OnPaintDirect = [&](const TBitmap&, int, int) { ++frames; };
    // The renderer may not lay out a board that has never been shown: give it a surface.
    b.AnimateMove(c.move);
    EXPECT_EQ(frames, c.frames) << c.what;
    EXPECT_EQ(int(timing.Sleeps.size()), c.sleeps) << c.what;
    // At speed 45 every pause is 5.
    for (unsigned s : timing.Sleeps) EXPECT_EQ(s, unsigned(50 - c.speed)) << c.what;
    EXPECT_EQ(b.Squares[c.move.ToFile][c.move.ToRank].Piece, c.move.Piece) << c.what;
    // A move to its own square leaves the piece there, so only differing squares check the source
    // is empty.
    if (c.move.FromFile != c.move.ToFile || c.move.FromRank != c.move.ToRank) {
      EXPECT_EQ(b.Squares[c.move.FromFile][c.move.FromRank].Piece, 0) << c.what;
    }
  }
}

// Where the piece stands in each frame, from the frames as drawn: forward positions are truncated, backward
// ones rounded. With a 1-pixel grid a square is 37 pixels on, so a step is 37/6 pixels.
TEST(BoardAnimation, FramePositionsTruncateForwardAndRoundBack) {
  platform::FakeTiming timing;
  platform::ScopedService use(timing);
  TqxChessBrd b;
  // Only the rook stands on the board, so any pixel differing from the diagram belongs to the
  // slide.
  b.ClearPieces();
  b.SetPiece(0, 0, pcWhiteRook);
  // No Layout call: the render inside AnimateMove lays the board out, and a 1-pixel grid makes
  // squares 37 pixels apart.
  b.SetGridLineWidth(1);
  b.SetAnimate(true);
  std::vector<int> lefts;  // leftmost column of each frame that differs from the diagram behind it
  // Each frame is compared with the same area of DiagramBitmap, and the first column with any
  // differing pixel marks the piece's left edge.
  b.OnPaintDirect = [&](const TBitmap& frame, int x, int y) {
    const QImage shown = frame.ToQImage(),
                 behind = b.DiagramBitmap->ToQImage().copy(x, y, frame.Width(), frame.Height());
    int left = -1;
    for (int cx = 0; cx < shown.width() && left < 0; ++cx)
      for (int cy = 0; cy < shown.height(); ++cy)
        if (shown.pixel(cx, cy) != behind.pixel(cx, cy)) {
          left = cx;
          break;
        }
    lefts.push_back(left);
  };
  auto offsets = [&] {
    std::vector<int> v;
    // Offsets are measured from the leftmost frame, which makes them independent of where the
    // frame area sits.
    for (int l : lefts) v.push_back(l - *std::min_element(lefts.begin(), lefts.end()));
    lefts.clear();
    return v;
  };
  TBoardMove m;
  m.Piece = pcWhiteRook, m.FromFile = 0, m.FromRank = 0, m.ToFile = 1, m.ToRank = 0;
  b.AnimateMove(m);
  // Forward steps are 37 * k / 6 truncated: 6.17, 12.33, 18.5, 24.67 and 30.83 become 6, 12, 18,
  // 24 and 30.
  EXPECT_EQ(offsets(), (std::vector<int>{0, 6, 12, 18, 24, 30, 37}));
  // The second argument is the code put back on the destination; 0 leaves it empty. Rounded back:
  // 30.83 to 31, 24.67 to 25, 18.5 to 19.
  b.AnimateMoveBack(m, 0);
  EXPECT_EQ(offsets(), (std::vector<int>{37, 31, 25, 19, 12, 6, 0}));
  EXPECT_EQ(b.Squares[0][0].Piece, pcWhiteRook);
}

TEST(BoardAnimation, SideEffectsForwardAndBack) {
  platform::FakeTiming timing;
  platform::ScopedService use(timing);
  TqxChessBrd b;
  Layout(b);
  b.SetAnimate(true);
  // Castling: the rook follows the king, and goes back with it.
  TBoardMove castle;
  castle.Piece = 1, castle.FromFile = 4, castle.FromRank = 0, castle.ToFile = 6, castle.ToRank = 0;
  // f1 and g1 are emptied so the king's path is free in the default position.
  b.SetPiece(5, 0, 0), b.SetPiece(6, 0, 0);
  b.AnimateMove(castle);
  EXPECT_EQ(b.Squares[6][0].Piece, 1);
  // The king's two-square move also carries the rook from h1 to f1.
  EXPECT_EQ(b.Squares[5][0].Piece, 5);
  EXPECT_EQ(b.Squares[7][0].Piece, 0);
  EXPECT_EQ(b.Squares[4][0].Piece, 0);
  b.AnimateMoveBack(castle, 0);
  EXPECT_EQ(b.Squares[4][0].Piece, 1);
  EXPECT_EQ(b.Squares[7][0].Piece, 5);
  EXPECT_EQ(b.Squares[5][0].Piece, 0);
  EXPECT_EQ(b.Squares[6][0].Piece, 0);
  // Long castling for Black.
  TBoardMove longCastle;
  longCastle.Piece = 7, longCastle.FromFile = 4, longCastle.FromRank = 7, longCastle.ToFile = 2, longCastle.ToRank = 7;
  // b8, c8 and d8 are cleared for the long castling; the rook 11 then goes from a8 to d8.
  for (int f = 1; f <= 3; ++f) b.SetPiece(f, 7, 0);
  b.AnimateMove(longCastle);
  EXPECT_EQ(b.Squares[2][7].Piece, 7);
  EXPECT_EQ(b.Squares[3][7].Piece, 11);
  EXPECT_EQ(b.Squares[0][7].Piece, 0);

  // Promotion, taken back to the pawn.
  b.ClearPieces();
  TBoardMove prom;
  // PromotionPiece is what appears on the target; taking back restores the Piece code on the
  // source.
  prom.Piece = 6, prom.PromotionPiece = 2, prom.FromFile = 4, prom.FromRank = 6, prom.ToFile = 4, prom.ToRank = 7;
  b.SetPiece(4, 6, 6);
  b.AnimateMove(prom);
  EXPECT_EQ(b.Squares[4][7].Piece, 2);
  EXPECT_EQ(b.Squares[4][6].Piece, 0);
  b.AnimateMoveBack(prom, 0);
  EXPECT_EQ(b.Squares[4][7].Piece, 0);
  EXPECT_EQ(b.Squares[4][6].Piece, 6);

  // En passant: the taken pawn disappears and comes back.
  b.ClearPieces();
  TBoardMove ep;
  // The pawn on e5 takes on d6 and the black pawn on d5 is removed; taken back it returns even
  // though 0 is passed, so it comes from the move record.
  ep.Piece = 6, ep.EnPassant = true, ep.Captured = true, ep.FromFile = 4, ep.FromRank = 4, ep.ToFile = 3, ep.ToRank = 5;
  b.SetPiece(4, 4, 6), b.SetPiece(3, 4, 12);
  b.AnimateMove(ep);
  EXPECT_EQ(b.Squares[3][5].Piece, 6);
  EXPECT_EQ(b.Squares[3][4].Piece, 0);
  b.AnimateMoveBack(ep, 0);
  EXPECT_EQ(b.Squares[3][4].Piece, 12);
  EXPECT_EQ(b.Squares[4][4].Piece, 6);
  EXPECT_EQ(b.Squares[3][5].Piece, 0);

  // A capture taken back puts the captured piece back.
  TBoardMove cap;
  // The rook on a1 takes 10 on a7; passing 10 back puts the captured piece on a7 again.
  cap.Piece = 5, cap.Captured = true, cap.FromFile = 0, cap.FromRank = 0, cap.ToFile = 0, cap.ToRank = 6;
  b.SetPiece(0, 0, 5), b.SetPiece(0, 6, 10);
  b.AnimateMove(cap);
  b.AnimateMoveBack(cap, 10);
  EXPECT_EQ(b.Squares[0][6].Piece, 10);
  EXPECT_EQ(b.Squares[0][0].Piece, 5);

  // A move record off the board changes nothing.
  TBoardMove bad;
  // File 9 is off the board, so neither call touches any square; a1 still holds the rook from the
  // capture above.
  bad.Piece = 5, bad.FromFile = 9, bad.ToFile = 0;
  b.AnimateMove(bad);
  b.AnimateMoveBack(bad, 3);
  EXPECT_EQ(b.Squares[0][0].Piece, 5);
}

TEST(BoardAnimation, ReentryAndDestructionWhileMessagesArePumped) {
  platform::FakeTiming timing;
  platform::ScopedService use(timing);
  {
    // A second step arrives while the first slides: it is applied at once, without frames of its own.
    TqxChessBrd b;
    Layout(b);
    b.SetAnimate(true);
    TBoardMove first, second;
    first.Piece = 6, first.FromFile = 4, first.FromRank = 1, first.ToFile = 4, first.ToRank = 3;
    second.Piece = 12, second.FromFile = 4, second.FromRank = 6, second.ToFile = 4, second.ToRank = 4;
    bool nested = false;
    // The hook runs whenever the board pumps messages between frames; the guard lets the second
    // move start only once.
    timing.OnProcessMessages = [&] {
      if (nested) return;
      nested = true;
      b.AnimateMove(second);
    };
    b.AnimateMove(first);
    EXPECT_EQ(b.Squares[4][3].Piece, 6);
    EXPECT_EQ(b.Squares[4][4].Piece, 12);
    EXPECT_EQ(b.Squares[4][6].Piece, 0);
    // The nested move is applied at once, and the outer slide finishes with the animation flag
    // cleared.
    EXPECT_FALSE(b.Animating);
  }
  {
    // The window closes mid-slide: the animation stops without touching the board again.
    auto b = std::make_unique<TqxChessBrd>();
    Layout(*b);
    b->SetAnimate(true);
    TBoardMove m;
    m.Piece = 5, m.FromFile = 0, m.FromRank = 0, m.ToFile = 0, m.ToRank = 7;
    // Destroying the board inside the message pump; raw keeps the address so the call can be made
    // on the object before it goes.
    timing.OnProcessMessages = [&] { b.reset(); };
    TqxChessBrd* raw = b.get();
    raw->AnimateMove(m);
    EXPECT_EQ(b, nullptr);
  }
}

TEST(BoardWidgetInput, MouseEventsDriveTheBoard) {
  QWidget parent;
  TqxChessBrd board;
  TBoardWidget widget(&parent, &board);
  // Layout always sets the position to (0, 0), so the bounds are set again after it to put the
  // board at (10, 20) with its new size.
  board.SetBounds(10, 20, board.GetWidth(), board.GetHeight());
  Layout(board);
  board.SetBounds(10, 20, board.GetWidth(), board.GetHeight());
  widget.setFixedSize(board.GetWidth(), board.GetHeight());
  parent.resize(500, 500);
  parent.show();
  Recorder rec;
  rec.Attach(board);
  std::vector<TPoint> imagePositions;
  // Keeps the board's current image handler, which the wrapper calls after recording so the
  // widget's own reaction still runs.
  auto moveHook = board.OnDragImageMove;
  board.OnDragImageMove = [&](int x, int y) {
    imagePositions.push_back(TPoint(x, y));
    moveHook(x, y);
  };
  auto send = [&](QEvent::Type type, TPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QPointF local(p.X, p.Y);
    QMouseEvent e(type, local, widget.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &e);
  };
  const TPoint b1 = Centre(board, 1, 0), c3 = Centre(board, 2, 2);
  send(QEvent::MouseButtonPress, b1, Qt::LeftButton, Qt::LeftButton);
  // An 8-pixel diagonal step starts the drag and opens the drag image window.
  send(QEvent::MouseMove, TPoint(b1.X + 8, b1.Y - 8), Qt::NoButton, Qt::LeftButton);
  ASSERT_NE(widget.DragImageWindow(), nullptr);
  send(QEvent::MouseMove, c3, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, c3, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(rec.Moves.size(), 1u);
  EXPECT_EQ(rec.Moves[0].From, TPoint(1, 0));
  EXPECT_EQ(rec.Moves[0].To, TPoint(2, 2));
  EXPECT_EQ(board.Squares[2][2].Piece, 4);
  EXPECT_EQ(widget.DragImageWindow(), nullptr);
  ASSERT_FALSE(imagePositions.empty());
  // The board sits at (10, 20) in its parent, so the last image position is c3 shifted by that
  // offset.
  EXPECT_EQ(imagePositions.back(), TPoint(c3.X + 10, c3.Y + 20)) << "positions are in the parent's coordinates";
}

// The widget on a window, with the board laid out by its first render.
struct ShownBoard {
  // Member order matters: Widget is destroyed first, then Board, then Parent.
  QWidget Parent;
  TqxChessBrd Board;
  // Held through a pointer so tests can destroy the widget or replace it with a new one.
  std::unique_ptr<TBoardWidget> Widget = std::make_unique<TBoardWidget>(&Parent, &Board);
  ShownBoard() {
    Parent.resize(400, 400);
    Parent.show();
    // Processing events lets the first show and paint happen, which renders and lays out the
    // board.
    QApplication::processEvents();
  }
  void Send(QEvent::Type type, TPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPointF local(p.X, p.Y);
    QMouseEvent e(type, local, Widget->mapToGlobal(local), button, buttons, mods);
    QApplication::sendEvent(Widget.get(), &e);
  }
  // Presses on a square and moves far enough for the drag to begin.
  void StartDrag(int file, int rank) {
    const TPoint p = Centre(Board, file, rank);
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    // A 10-pixel step crosses the drag threshold.
    Send(QEvent::MouseMove, TPoint(p.X + 10, p.Y), Qt::NoButton, Qt::LeftButton);
  }
};

TEST(BoardWidgetShow, KeepsThePictureWhileLockedAndRedrawsSquaresDirectly) {
  ShownBoard s;
  const QImage first = s.Widget->Picture();
  // 328 × 328 is the default board with its East and South strips.
  ASSERT_EQ(first.size(), QSize(328, 328));
  s.Board.BeginUpdate();
  s.Board.SetView(vwBlackUnder);
  QApplication::processEvents();
  EXPECT_EQ(s.Widget->Picture(), first) << "the update lock keeps the last picture";
  // Ending the lock lets the pending view change reach the picture.
  s.Board.EndUpdate();
  QApplication::processEvents();
  EXPECT_NE(s.Widget->Picture(), first);
  s.Board.SetView(vwWhiteUnder);
  QApplication::processEvents();
  // Turning back to White below redraws exactly the first picture.
  ASSERT_EQ(s.Widget->Picture(), first);

  // Ctrl+press selects e2 and draws its frame at once, without a render.
  const TRect e2 = s.Board.Squares[4][1].Rect;
  // The alpha byte is masked off so only RGB is compared; e2's corner is not black before the
  // selection.
  ASSERT_NE(first.pixel(e2.Left, e2.Top) & 0xFFFFFF, 0u);
  s.Send(QEvent::MouseButtonPress, Centre(s.Board, 4, 1), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(s.Board.IsFocused(TPoint(4, 1)));
  // The selection frame is two black pixels deep, so both the corner and the pixel inside it turn
  // black.
  EXPECT_EQ(s.Widget->Picture().pixel(e2.Left, e2.Top) & 0xFFFFFF, 0u);
  EXPECT_EQ(s.Widget->Picture().pixel(e2.Left + 1, e2.Top + 1) & 0xFFFFFF, 0u);
}

TEST(BoardWidgetShow, DragHidesTheCursorAndEscapeCancelsIt) {
  ShownBoard s;
  s.StartDrag(1, 0);
  ASSERT_TRUE(s.Board.Dragging);
  ASSERT_NE(s.Widget->DragImageWindow(), nullptr);
  // While dragging the cursor is hidden and only the image window shows the piece.
  EXPECT_EQ(s.Widget->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(s.Board.Squares[1][0].Piece, 0);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(s.Widget.get(), &esc);
  EXPECT_FALSE(s.Board.Dragging);
  EXPECT_EQ(s.Widget->DragImageWindow(), nullptr);
  EXPECT_NE(s.Widget->cursor().shape(), Qt::BlankCursor);
  // Escape ends the drag and puts the knight back on b1.
  EXPECT_EQ(s.Board.Squares[1][0].Piece, pcWhiteKnight);
}

TEST(BoardWidgetShow, ADragEndsWhenTheWidgetLetsGoOfTheBoard) {
  for (bool destroy : {false, true}) {
    ShownBoard s;
    s.StartDrag(1, 0);
    ASSERT_TRUE(s.Board.Dragging);
    // Destroying the widget and detaching it through SetBoard(nullptr) both have to end the drag
    // and put the piece back.
    if (destroy) s.Widget.reset();
    else s.Widget->SetBoard(nullptr);
    EXPECT_FALSE(s.Board.Dragging) << destroy;
    EXPECT_EQ(s.Board.Squares[1][0].Piece, pcWhiteKnight) << "the lifted piece goes back";
    // The board can be dragged again from a new widget.
    s.Widget = std::make_unique<TBoardWidget>(&s.Parent, &s.Board);
    s.StartDrag(6, 0);
    EXPECT_TRUE(s.Board.Dragging) << destroy;
  }
}

}  // namespace
