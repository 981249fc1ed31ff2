// The board model: construction, property write rules (which writes repaint), square operations, events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"

namespace {

// A board whose repaint requests and events are counted.
struct Counted {
  // The board under test; the constructor below wires its three callbacks to the counters.
  TqxChessBrd B;
  int Repaints = 0;
  int FocusEvents = 0;
  int StyleEvents = 0;
  // The callbacks capture this, so a Counted must not be copied or moved, or the board's callbacks
  // would keep counting into the old object.
  Counted() {
    B.OnInvalidate = [this] { ++Repaints; };
    B.OnFocusChange = [this](TqxChessBrd*) { ++FocusEvents; };
    B.OnPieceStyleChange = [this](TqxChessBrd*) { ++StyleEvents; };
  }
  // Zeroes the counters but leaves the callbacks wired, so only the step after the reset is
  // counted.
  void Reset() { Repaints = FocusEvents = StyleEvents = 0; }
};

// Points are (file, rank) from zero, the same order as the Squares[file][rank] index, so e4 is
// Squares[4][3].
const TPoint e4(4, 3);

TEST(BoardModel, NewBoardHoldsStartPositionAndDefaults) {
  TqxChessBrd b;
  // White back rank codes by file, a to h; the king code 1 sits on the e-file.
  const int back[8] = {5, 4, 3, 2, 1, 3, 4, 5};
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) {
      const TSquareInfo& s = b.Squares[f][r];
      // Rank 0 holds back[f], rank 1 code 6, rank 6 code 12 and rank 7 back[f] + 6; for example a8
      // expects 5 + 6 = 11. Every other square is 0.
      int want = r == 0 ? back[f] : r == 1 ? 6 : r == 6 ? 12 : r == 7 ? back[f] + 6 : 0;
      EXPECT_EQ(s.Piece, want) << f << "," << r;
      // A square is light when file + rank is odd, so a1 (0 + 0) is dark and b1 (1 + 0) is light.
      EXPECT_EQ(s.IsLight, (f + r) % 2 == 1);
      EXPECT_FALSE(s.Focused);
      EXPECT_FALSE(s.HighLighted);
      EXPECT_FALSE(s.Merged);
      // Even squares that are not highlighted start with white as their highlight colour.
      EXPECT_EQ(s.HLColor, clWhite);
    }
  ASSERT_EQ(b.GetBorder().GetCount(), 1);
  TBorderInfo ring;
  b.GetBorder().GetBorder(0, ring);
  EXPECT_EQ(ring, (TBorderInfo{2, clBlack, clBlack}));
  // 292 matches eight squares of 36 (288) plus the 2-wide ring on each side.
  EXPECT_EQ(b.GetWidth(), 292);
  EXPECT_EQ(b.GetHeight(), 292);
  EXPECT_EQ(b.GetCoordenateBackColor(), clWhite);
  EXPECT_EQ(b.GetCoordenateOrientation(), CoordBit(East) | CoordBit(South));
  // Pins the numeric value of East | South, which the later tests and saved files use as the
  // default orientation.
  EXPECT_EQ(b.GetCoordenateOrientation(), 12);
  EXPECT_EQ(b.GetSquareSize(), 36);
  EXPECT_EQ(b.GetAnimationSpeed(), 45);
  EXPECT_FALSE(b.GetAnimate());
  EXPECT_TRUE(b.GetMove());
  EXPECT_EQ(b.GetDarkSquares(), 0xC0C0C0u);
  EXPECT_EQ(b.GetLightSquares(), 0xFFFFFFu);
  EXPECT_EQ(b.GetFont().Size, 12);
  EXPECT_EQ(b.GetFont().Style, 1u);
  EXPECT_EQ(b.GetFont().Color, clBlack);
  EXPECT_EQ(b.GetDragCursor(), -1);
}

// Each property write: a changed value and how many repaints it asks for; an equal write asks for none.
struct WriteCase {
  // Shown by SCOPED_TRACE; cases whose name contains "Bitmap" also get a different expectation for
  // the repeated write.
  const char* Name;
  std::function<void(TqxChessBrd&)> Prepare;  // state before the write
  std::function<void(TqxChessBrd&)> Write;
  // OnInvalidate calls expected from the first write only.
  int Repaints;
  // OnPieceStyleChange calls expected from the first write; only the piece style case expects one.
  int StyleEvents;
};

TEST(BoardModel, PropertyWritesRepaintExactlyWhereTheyShould) {
  // Prepare step for cases that write on a new board as it is.
  auto none = [](TqxChessBrd&) {};
  const std::vector<WriteCase> cases = {
      {"CoordenateBackColor", none, [](TqxChessBrd& b) { b.SetCoordenateBackColor(clRed); }, 1, 0},
      {"CoordenateInCapitals", none, [](TqxChessBrd& b) { b.SetCoordenateInCapitals(true); }, 1, 0},
      {"CoordenateOrientation", none, [](TqxChessBrd& b) { b.SetCoordenateOrientation(CoordBit(North)); }, 1, 0},
      {"DarkSquares", none, [](TqxChessBrd& b) { b.SetDarkSquares(clGreen); }, 1, 0},
      {"LightSquares", none, [](TqxChessBrd& b) { b.SetLightSquares(clYellow); }, 1, 0},
      {"DarkShading", none, [](TqxChessBrd& b) { b.SetDarkShading(shVertical); }, 1, 0},
      {"LightShading", none, [](TqxChessBrd& b) { b.SetLightShading(shDiagonalRL); }, 1, 0},
      {"DarkShadingColor without shading", none, [](TqxChessBrd& b) { b.SetDarkShadingColor(clRed); }, 0, 0},
      {"DarkShadingColor with shading", [](TqxChessBrd& b) { b.SetDarkShading(shHorizontal); },
       [](TqxChessBrd& b) { b.SetDarkShadingColor(clRed); }, 1, 0},
      {"LightShadingColor without shading", none, [](TqxChessBrd& b) { b.SetLightShadingColor(clRed); }, 0, 0},
      {"LightShadingColor with shading", [](TqxChessBrd& b) { b.SetLightShading(shDiagonalLR); },
       [](TqxChessBrd& b) { b.SetLightShadingColor(clRed); }, 1, 0},
      {"DarkSquareAutoFit without picture", none, [](TqxChessBrd& b) { b.SetDarkSquareAutoFit(true); }, 0, 0},
      {"LightSquareAutoFit without picture", none, [](TqxChessBrd& b) { b.SetLightSquareAutoFit(true); }, 0, 0},
      {"DarkSquareAutoFit with picture",
       [](TqxChessBrd& b) {
         // A 4 x 4 picture is present, so the auto-fit flag written next has something to act on
         // and repaints.
         TBitmap p(4, 4);
         b.SetDarkSquareBitmap(&p);
       },
       [](TqxChessBrd& b) { b.SetDarkSquareAutoFit(true); }, 1, 0},
      {"LightSquareAutoFit with picture",
       [](TqxChessBrd& b) {
         TBitmap p(4, 4);
         b.SetLightSquareBitmap(&p);
       },
       [](TqxChessBrd& b) { b.SetLightSquareAutoFit(true); }, 1, 0},
      {"DarkSquareBitmap set", none,
       [](TqxChessBrd& b) {
         // Setting a picture repaints each time, even when the same picture is written again.
         TBitmap p(3, 5);
         b.SetDarkSquareBitmap(&p);
       },
       1, 0},
      {"DarkSquareBitmap emptied again", none, [](TqxChessBrd& b) { b.SetDarkSquareBitmap(nullptr); }, 1, 0},
      {"LightSquareBitmap emptied again", none, [](TqxChessBrd& b) { b.SetLightSquareBitmap(nullptr); }, 1, 0},
      {"GridLineColor without grid", none, [](TqxChessBrd& b) { b.SetGridLineColor(clRed); }, 0, 0},
      {"GridLineColor with grid", [](TqxChessBrd& b) { b.SetGridLineWidth(2); },
       [](TqxChessBrd& b) { b.SetGridLineColor(clRed); }, 1, 0},
      {"GridLineWidth", none, [](TqxChessBrd& b) { b.SetGridLineWidth(3); }, 1, 0},
      {"PieceStyle", none, [](TqxChessBrd& b) { b.SetPieceStyle(psLinares); }, 1, 1},
      {"SquareSize", none, [](TqxChessBrd& b) { b.SetSquareSize(40); }, 1, 0},
      {"View", none, [](TqxChessBrd& b) { b.SetView(vwBlackUnder); }, 1, 0},
      {"Font", none,
       [](TqxChessBrd& b) {
         // Starting from the current font changes only the name, so the write differs from the
         // default font in exactly one field.
         TBoardFont f = b.GetFont();
         f.Name = "Arial";
         b.SetFont(f);
       },
       1, 0},
      {"Animate", none, [](TqxChessBrd& b) { b.SetAnimate(true); }, 0, 0},
      {"AnimationSpeed", none, [](TqxChessBrd& b) { b.SetAnimationSpeed(10); }, 0, 0},
      {"Move", none, [](TqxChessBrd& b) { b.SetMove(false); }, 0, 0},
  };
  // Each case gets a fresh Counted, so settings from one case cannot affect the repaint counts of
  // the next.
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Counted t;
    c.Prepare(t.B);
    // The reset comes after Prepare, so repaints caused by the preparation are not counted against
    // the write.
    t.Reset();
    c.Write(t.B);
    EXPECT_EQ(t.Repaints, c.Repaints);
    EXPECT_EQ(t.StyleEvents, c.StyleEvents);
    // The same value once more: nothing (the two picture properties always repaint).
    t.Reset();
    c.Write(t.B);
    // Cases are recognised by name; renaming one to drop "Bitmap" would change what its second
    // write must produce.
    bool picture = std::string(c.Name).find("Bitmap") != std::string::npos;
    EXPECT_EQ(t.Repaints, picture ? 1 : 0);
    EXPECT_EQ(t.StyleEvents, 0);
  }
}

TEST(BoardModel, IgnoredPropertyValues) {
  struct Case {
    int Size;
    int Expected;
  };
  // Odd, too small and (so that every board can be saved) above 64 are ignored; 50 and 64 are taken.
  for (Case c : std::vector<Case>{{31, 36}, {33, 36}, {30, 36}, {50, 50}, {64, 64}, {66, 36}, {-2, 36}}) {
    Counted t;
    t.B.SetSquareSize(c.Size);
    EXPECT_EQ(t.B.GetSquareSize(), c.Expected) << c.Size;
    // Only an accepted size differs from the default 36, so only 50 and 64 ask for a repaint;
    // rejected sizes leave both size and counter untouched.
    EXPECT_EQ(t.Repaints, c.Expected != 36 ? 1 : 0) << c.Size;
  }
  // Grid widths 0 to 8 are taken; -1, 9 and 1000 leave the default 0 and ask for no repaint.
  for (Case c : std::vector<Case>{{-1, 0}, {8, 8}, {9, 0}, {1000, 0}}) {
    Counted t;
    t.B.SetGridLineWidth(c.Size);
    EXPECT_EQ(t.B.GetGridLineWidth(), c.Expected) << c.Size;
    EXPECT_EQ(t.Repaints, c.Expected != 0 ? 1 : 0) << c.Size;
  }
  Counted t;
  TBoardFont f = t.B.GetFont();
  // Unlike square size, an oversized font size is not ignored: it comes back as MaxFontSize, and
  // style 0xFF comes back as 15.
  f.Size = 200;
  f.Style = 0xFF;
  t.B.SetFont(f);
  EXPECT_EQ(t.B.GetFont().Size, MaxFontSize);
  EXPECT_EQ(t.B.GetFont().Style, 15u);
}

TEST(BoardModel, SelectionQueriesAndEvents) {
  Counted t;
  TqxChessBrd& b = t.B;
  // Nothing selected.
  EXPECT_EQ(b.FocusedPiece(), -1);
  EXPECT_TRUE(b.FocusedSamePiece());
  EXPECT_FALSE(b.FocusedAllEmpty());
  EXPECT_TRUE(b.NoFocusedHighlighted());
  EXPECT_TRUE(b.AllFocusedMerged());
  EXPECT_TRUE(b.AllFocusedUnmerged());
  // Unfocusing an empty selection fires no focus event.
  b.UnfocusAll();
  EXPECT_EQ(t.FocusEvents, 0);
  EXPECT_EQ(t.Repaints, 0);

  // e1 (king) and e4 (empty): pieces differ.
  b.ToggleFocus(TPoint(4, 0));
  b.ToggleFocus(e4);
  EXPECT_EQ(t.FocusEvents, 2);
  EXPECT_EQ(t.Repaints, 0);
  EXPECT_EQ(b.FocusedCount(), 2);
  // e1 holds code 1 and e4 holds 0, so there is no common piece and FocusedPiece gives -1.
  EXPECT_EQ(b.FocusedPiece(), -1);
  EXPECT_FALSE(b.FocusedSamePiece());
  // A second toggle deselects e1, which leaves only the empty e4, so the common piece is 0.
  b.ToggleFocus(TPoint(4, 0));
  EXPECT_EQ(t.FocusEvents, 3);
  EXPECT_EQ(b.FocusedPiece(), 0);
  EXPECT_TRUE(b.FocusedAllEmpty());
  EXPECT_TRUE(b.IsFocused(e4));
  // Points off the board are reported as not focused rather than raising an error.
  EXPECT_FALSE(b.IsFocused(TPoint(8, 0)));
  EXPECT_FALSE(b.IsFocused(TPoint(0, -1)));

  // e4 is selected and highlighted without merging, so "all merged" fails and "all unmerged"
  // holds.
  b.HighlightSquare(clRed, false, false, e4);
  EXPECT_FALSE(b.NoFocusedHighlighted());
  EXPECT_FALSE(b.AllFocusedMerged());
  EXPECT_TRUE(b.AllFocusedUnmerged());
  b.SetMerged(e4, true);
  EXPECT_TRUE(b.AllFocusedMerged());
  EXPECT_FALSE(b.AllFocusedUnmerged());

  t.Reset();
  // Selecting all squares at once fires a single event and repaints, unlike ToggleFocus.
  b.FocusAll();
  EXPECT_EQ(b.FocusedCount(), 64);
  EXPECT_EQ(t.FocusEvents, 1);
  EXPECT_EQ(t.Repaints, 1);
  b.FocusAll();  // already all selected: repaint, no event
  EXPECT_EQ(t.FocusEvents, 1);
  EXPECT_EQ(t.Repaints, 2);
  t.Reset();
  // Clearing a full selection fires one event and, like ToggleFocus, asks for no repaint.
  b.UnfocusAll();
  EXPECT_EQ(b.FocusedCount(), 0);
  EXPECT_EQ(t.FocusEvents, 1);
  EXPECT_EQ(t.Repaints, 0);
}

TEST(BoardModel, PieceOperations) {
  Counted t;
  TqxChessBrd& b = t.B;
  // Code 17, squares off the board and code -1 are all ignored, so d4 keeps its 0.
  b.SetPiece(3, 3, 17);
  b.SetPiece(8, 0, 1);
  b.SetPiece(0, -1, 1);
  b.SetPiece(3, 3, -1);
  EXPECT_EQ(b.Squares[3][3].Piece, 0);
  // 16 is the highest code SetPiece accepts.
  b.SetPiece(3, 3, 16);
  EXPECT_EQ(b.Squares[3][3].Piece, 16);
  EXPECT_EQ(b.PieceAt(TPoint(3, 3)), 0);  // crosses and dots read as empty
  // e8 holds back[4] + 6 = 7.
  EXPECT_EQ(b.PieceAt(TPoint(4, 7)), 7);

  // A code of -1 (SetFocusedPiece takes any) does not pass for "no common piece yet".
  b.Squares[0][0].Piece = -1;
  // a2 normally holds 6; it is set to 5 so the selection mixes 5 with the -1 on a1.
  b.Squares[0][1].Piece = 5;
  b.ToggleFocus(TPoint(0, 0));
  b.ToggleFocus(TPoint(0, 1));
  EXPECT_EQ(b.FocusedPiece(), -1);
  EXPECT_FALSE(b.FocusedSamePiece());
  // Puts selection and pieces back before the next part of the test.
  b.UnfocusAll();
  b.SetStartPosition();

  // SetFocusedPiece puts any code and deselects, without a focus event.
  b.ToggleFocus(e4);
  b.ToggleFocus(TPoint(0, 0));
  t.Reset();
  // 42 is outside the range that SetPiece accepts, but SetFocusedPiece writes it anyway.
  b.SetFocusedPiece(42);
  EXPECT_EQ(b.Squares[4][3].Piece, 42);
  EXPECT_EQ(b.Squares[0][0].Piece, 42);
  EXPECT_EQ(b.FocusedCount(), 0);
  EXPECT_EQ(t.FocusEvents, 0);
  // One repaint for the whole group of squares.
  EXPECT_EQ(t.Repaints, 1);

  t.Reset();
  // ClearSquare, ClearPieces and SetStartPosition change pieces without asking for a repaint.
  b.ClearSquare(e4);
  b.ClearPieces();
  b.SetStartPosition();
  EXPECT_EQ(t.Repaints, 0);
  EXPECT_FALSE(b.IsEmpty());
  b.ClearPieces();
  EXPECT_TRUE(b.IsEmpty());
  b.SetPiece(7, 7, 13);
  EXPECT_FALSE(b.IsEmpty());  // a cross counts
}

TEST(BoardModel, SwapPieceColour) {
  // Each pair maps a code to its other-colour code: pieces move by 6 (1 and 7, 6 and 12), the
  // marks pair up as 13 with 15 and 14 with 16, and 0 stays 0.
  const int pairs[][2] = {{0, 0}, {1, 7}, {6, 12}, {7, 1}, {12, 6}, {13, 15}, {14, 16}, {15, 13}, {16, 14}};
  TqxChessBrd b;
  for (auto& p : pairs) {
    b.Squares[4][3].Piece = p[0];
    b.SwapPieceColour(e4);
    EXPECT_EQ(b.Squares[4][3].Piece, p[1]) << p[0];
    // Swapping twice must restore the original code.
    b.SwapPieceColour(e4);
    EXPECT_EQ(b.Squares[4][3].Piece, p[0]) << p[0];
  }
  Counted t;
  t.B.SwapPieceColour(TPoint(-1, 0));  // ignored
  t.B.ToggleFocus(TPoint(0, 0));
  t.B.ToggleFocus(TPoint(0, 7));
  t.Reset();
  // a1 (5) and a8 (11) trade colours; the selection stays and the group costs one repaint.
  t.B.SwapFocusedColours();
  EXPECT_EQ(t.B.Squares[0][0].Piece, 11);
  EXPECT_EQ(t.B.Squares[0][7].Piece, 5);
  EXPECT_EQ(t.B.FocusedCount(), 2);
  EXPECT_EQ(t.Repaints, 1);
}

TEST(BoardModel, FindPieceSearchesFileMajorFromTheGivenSquare) {
  TqxChessBrd b;
  TPoint sq(0, 0);
  // sq is both the start and the result; from a1, the first 6 found is a2.
  ASSERT_TRUE(b.FindPiece(6, sq));
  EXPECT_EQ(sq, TPoint(0, 1));
  sq = TPoint(0, 2);  // rest of file a, then b from rank 0
  ASSERT_TRUE(b.FindPiece(6, sq));
  EXPECT_EQ(sq, TPoint(1, 1));
  sq = TPoint(1, 1);  // the given square itself counts
  ASSERT_TRUE(b.FindPiece(6, sq));
  EXPECT_EQ(sq, TPoint(1, 1));
  // Only h3 to h8 remain after this start, and none of them holds a 6.
  sq = TPoint(7, 2);
  EXPECT_FALSE(b.FindPiece(6, sq));
  // A start off the board finds nothing.
  sq = TPoint(8, 0);
  EXPECT_FALSE(b.FindPiece(6, sq));
  b.ClearPieces();
  sq = TPoint(0, 0);
  EXPECT_FALSE(b.FindPiece(0, sq));  // an empty board finds nothing, not even empty squares
}

TEST(BoardModel, Highlights) {
  Counted t;
  TqxChessBrd& b = t.B;
  // A merged highlight asks for one repaint.
  b.HighlightSquare(clRed, true, false, e4);
  EXPECT_EQ(t.Repaints, 1);
  b.HighlightSquare(clBlue, false, true, e4);  // KeepMerge keeps the earlier flag
  EXPECT_EQ(b.Squares[4][3].HLColor, clBlue);
  EXPECT_TRUE(b.Squares[4][3].Merged);
  // Without KeepMerge, the call's own flag replaces the merged flag.
  b.HighlightSquare(clBlue, false, false, e4);
  EXPECT_FALSE(b.Squares[4][3].Merged);

  t.Reset();
  b.SetMerged(TPoint(0, 0), true);  // not highlighted: nothing
  EXPECT_FALSE(b.Squares[0][0].Merged);
  EXPECT_EQ(t.Repaints, 0);
  b.SetMerged(e4, true);
  EXPECT_TRUE(b.Squares[4][3].Merged);
  EXPECT_EQ(t.Repaints, 1);

  // e4 is empty and unselected, so once its highlight is cleared it equals a default TSquareInfo
  // apart from its colour flag.
  b.ClearHighlight(e4);
  TSquareInfo cleared;
  cleared.IsLight = b.Squares[4][3].IsLight;
  EXPECT_EQ(b.Squares[4][3], cleared);
  // One repaint each for the SetMerged and the ClearHighlight.
  EXPECT_EQ(t.Repaints, 2);

  // Selected squares: a1 highlighted, e4 not.
  b.ToggleFocus(TPoint(0, 0));
  b.ToggleFocus(e4);
  b.HighlightSquare(clGreen, false, false, TPoint(0, 0));
  t.Reset();
  // Only the highlighted selected square (a1) becomes merged; e4 is selected but not highlighted.
  b.SetFocusedMerged(true);
  EXPECT_TRUE(b.Squares[0][0].Merged);
  EXPECT_FALSE(b.Squares[4][3].Merged);
  // With KeepMerge set, a1 stays merged, the unhighlighted e4 gets a highlight, and the selection
  // is kept.
  b.HighlightFocused(clYellow, false, true);
  EXPECT_TRUE(b.Squares[0][0].Merged);
  EXPECT_TRUE(b.Squares[4][3].HighLighted);
  EXPECT_EQ(b.FocusedCount(), 2);
  b.HighlightSquare(clRed, false, false, TPoint(7, 7));
  // Only selected squares lose their highlight, so the unselected h8 keeps its own.
  b.ClearFocusedHighlights();
  EXPECT_FALSE(b.Squares[0][0].HighLighted);
  EXPECT_TRUE(b.Squares[7][7].HighLighted);
  b.ClearAllHighlights();
  EXPECT_FALSE(b.Squares[7][7].HighLighted);
  // Clearing puts the highlight colour back to white as well.
  EXPECT_EQ(b.Squares[7][7].HLColor, clWhite);
  // One repaint for each of the five calls since the reset.
  EXPECT_EQ(t.Repaints, 5);
}

TEST(BoardModel, UpdateBracketIsASingleFlag) {
  Counted t;
  t.B.BeginUpdate();
  // BeginUpdate does not nest: one EndUpdate releases the lock after two BeginUpdate calls.
  t.B.BeginUpdate();
  EXPECT_TRUE(t.B.GetUpdateLock());
  t.B.EndUpdate();
  EXPECT_FALSE(t.B.GetUpdateLock());
  // EndUpdate asks for exactly one repaint when it releases the lock.
  EXPECT_EQ(t.Repaints, 1);
  // Redraw asks for a repaint on its own, outside any update bracket.
  t.B.Redraw();
  EXPECT_EQ(t.Repaints, 2);
}

TEST(BoardModel, ResetSettingsRestoresDefaultsButNotAnimationOrMove) {
  Counted t;
  TqxChessBrd& b = t.B;
  b.SetAnimate(true);
  b.SetAnimationSpeed(3);
  b.SetMove(false);
  b.SetSquareSize(48);
  b.SetView(vwBlackUnder);
  b.SetPieceStyle(psHastings);
  b.SetGridLineWidth(4);
  b.SetDarkShading(shVertical);
  b.SetCoordenateOrientation(0);
  b.SetCoordenateInCapitals(true);
  TBoardFont f;
  f.Name = "Arial";
  f.Size = 20;
  f.Style = 6;
  f.Charset = 0;
  b.SetFont(f);
  // A second ring, so the reset must bring the border back to a single ring.
  b.GetBorder().Add({5, clRed, clBlue});
  b.ClearPieces();
  b.ToggleFocus(e4);
  b.HighlightSquare(clRed, true, false, e4);
  t.Reset();

  // The reset must undo everything set above: one focus event for dropping the selection, one
  // style event because the style differed, and the start position and default border restored.
  b.ResetSettings();
  EXPECT_FALSE(b.GetUpdateLock());
  EXPECT_EQ(t.FocusEvents, 1);
  EXPECT_EQ(t.StyleEvents, 1);
  // The number of repaints is not pinned, only that at least one is asked for.
  EXPECT_GE(t.Repaints, 1);
  EXPECT_EQ(b.FocusedCount(), 0);
  EXPECT_FALSE(b.Squares[4][3].HighLighted);
  // e1 holds code 1 again after ClearPieces emptied the board.
  EXPECT_EQ(b.Squares[4][0].Piece, 1);
  EXPECT_EQ(b.GetBorder().GetCount(), 1);
  EXPECT_EQ(b.GetBorder().GetWidth(), 2);
  EXPECT_EQ(b.GetCoordenateBackColor(), clBtnFace);  // unlike a new board's white
  EXPECT_EQ(b.GetCoordenateOrientation(), 12);
  EXPECT_FALSE(b.GetCoordenateInCapitals());
  EXPECT_EQ(b.GetFont(), TqxChessBrd::DefaultFont());
  EXPECT_EQ(b.GetSquareSize(), 36);
  EXPECT_EQ(b.GetView(), vwWhiteUnder);
  EXPECT_EQ(b.GetPieceStyle(), psSmartReg);
  EXPECT_EQ(b.GetGridLineWidth(), 0);
  EXPECT_EQ(b.GetDarkShading(), shNone);
  // Animation and move settings keep the values written before the reset.
  EXPECT_TRUE(b.GetAnimate());
  EXPECT_EQ(b.GetAnimationSpeed(), 3);
  EXPECT_FALSE(b.GetMove());
}

TEST(BorderArray, RingsWidthAndRange) {
  Counted t;
  TBorderArray& list = t.B.GetBorder();
  // Clearing the one default ring asks for a repaint.
  list.Clear();
  EXPECT_EQ(t.Repaints, 1);
  list.Add({1, clRed, clRed});
  list.Add({3, clBlue, clGreen});
  // Each accepted Add asks for its own repaint.
  EXPECT_EQ(t.Repaints, 3);
  EXPECT_EQ(list.GetCount(), 2);
  // The border width is the sum of the ring widths, 1 + 3.
  EXPECT_EQ(list.GetWidth(), 4);
  TBorderInfo info;
  list.GetBorder(1, info);
  EXPECT_EQ(info, (TBorderInfo{3, clBlue, clGreen}));
  // Rings the border cannot hold are not added: a negative width, or one past MaxBorderWidth in all.
  t.Reset();
  // A width of -1 is refused. MaxBorderWidth - 3 would bring the total to MaxBorderWidth + 1, and
  // MaxBorderWidth alone would exceed it too.
  list.Add({-1, clRed, clRed});
  list.Add({MaxBorderWidth - 3, clRed, clRed});
  list.Add({MaxBorderWidth, clRed, clRed});
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetWidth(), 4);
  // Refused rings leave count, width and the repaint counter unchanged.
  EXPECT_EQ(t.Repaints, 0);
  // 4 + (MaxBorderWidth - 4) reaches the limit exactly, which is accepted.
  list.Add({MaxBorderWidth - 4, clRed, clRed});  // exactly the limit
  EXPECT_EQ(list.GetWidth(), MaxBorderWidth);
  // A zero-width ring still fits when the width is already at the limit.
  list.Add({0, clRed, clRed});
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(t.Repaints, 2);
  // No more rings than MaxBorderRings, whatever their widths.
  list.Clear();
  // Widths alternate 0, 1, 0, ..., so the MaxBorderRings rings kept add up to MaxBorderRings / 2;
  // the extra five are refused.
  for (int i = 0; i < MaxBorderRings + 5; ++i) list.Add({i % 2, clRed, clRed});
  EXPECT_EQ(list.GetCount(), MaxBorderRings);
  EXPECT_EQ(list.GetWidth(), MaxBorderRings / 2);
  list.Clear();
  EXPECT_EQ(list.GetWidth(), 0);
  list.Add({1, clRed, clRed});
  EXPECT_EQ(list.GetCount(), 1);
  // With one ring, both -1 and 4 lie outside the valid index range and must throw.
  for (int bad : {-1, 4}) {
    try {
      list.GetBorder(bad, info);
      ADD_FAILURE() << bad;
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Index out of range.");
    }
  }
}

}  // namespace
