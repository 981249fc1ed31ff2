// The board editing commands: keys, piece buttons, the Board menu and pop-up commands, the board's events and
// the promotion dialog.
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "CommandTestSupport.h"
#include "app/dialogs/Promote.h"
#include "app/epd/epd.h"

namespace {

using apptest::CommandTest;

// Fixture for the board editing tests; its helpers build on the shared command-test window and
// read the main window's undo list.
class EditTest : public CommandTest {
 protected:
  // Starts the main window with no pieces and makes it the active window; later tests show that
  // start position and invert do nothing while another window has the focus.
  TfrmCDravik& StartEmpty() {
    TfrmCDravik& w = Start();
    w.qxChessBrd1->ClearPieces();
    QApplication::setActiveWindow(&w);
    return w;
  }
  // Places the piece and marks the square selected straight on the board's square array; callers
  // then call EditEnding so this setup becomes the step a case is compared against.
  static void Select(TqxChessBrd& b, int file, int rank, int piece) {
    b.SetPiece(file, rank, piece);
    b.Squares[file][rank].Focused = true;
  }
  // The number of entries in the undo list; tests compare it before and after a command to count
  // the steps that command added.
  int Steps() const { return frmCDravik->UndoList->Count(); }
};

// ---- Keys ----

TEST_F(EditTest, KeysActOnTheSelection) {
  // One key press and its expected result at b2 and c3: space with a selection clears the
  // selection and leaves the pieces, while "K" puts code 1 and "q" puts code 8 on both selected
  // squares.
  struct Case {
    const char* Label;
    std::function<void(TfrmCDravik&)> Press;
    bool Selection;  // b2 (white rook) and c3 (black pawn) selected first
    int B2, C3;      // the pieces afterwards
    bool Unselected;
    int Steps;                // undo steps added
    bool MarkedOnly = false;  // marked modified with no change to record
  };
  // key sends a key code; ch sends the character as text, so upper and lower case reach the window
  // as typed.
  auto key = [](Qt::Key k) { return [k](TfrmCDravik& w) { QTest::keyClick(&w, k); }; };
  auto ch = [](char c) { return [c](TfrmCDravik& w) { QTest::keyClicks(&w, QString(QChar(c))); }; };
  const Case cases[] = {
      {"Delete", key(Qt::Key_Delete), true, 0, 0, true, 1},
      {"Backspace", key(Qt::Key_Backspace), true, 0, 0, true, 1},
      {"space with a selection", key(Qt::Key_Space), true, 5, 12, true, 1},  // the key changes no more
      {"space without a selection", key(Qt::Key_Space), false, 5, 12, true, 0, true},
      {"K", ch('K'), true, 1, 1, true, 1},
      {"q", ch('q'), true, 8, 8, true, 1},
      {"N", ch('N'), true, 4, 4, true, 1},
      {"p", ch('p'), true, 12, 12, true, 1},
      {"X", ch('X'), true, 13, 13, true, 1},
      {"O", ch('O'), true, 14, 14, true, 1},
      {"x", ch('x'), true, 15, 15, true, 1},
      {"o", ch('o'), true, 16, 16, true, 1},
      {"a", ch('a'), true, 5, 12, false, 0},
      {"digit", ch('5'), true, 5, 12, false, 0},
  };
  // The window is started once; each case rebuilds b2, c3 and the selection itself so earlier
  // cases cannot leak into later ones.
  TfrmCDravik& w = StartEmpty();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TqxChessBrd& b = *w.qxChessBrd1;
    b.UnfocusAll();
    b.SetPiece(1, 1, 5);
    b.SetPiece(2, 2, 12);
    if (c.Selection) b.Squares[1][1].Focused = b.Squares[2][2].Focused = true;
    w.EditEnding();  // the case's own start is the step it is compared with
    // Clearing the flag lets the last check see only what this key press did.
    ProgramSettings.Modified = false;
    const int before = Steps();
    c.Press(w);
    EXPECT_EQ(b.Squares[1][1].Piece, c.B2);
    EXPECT_EQ(b.Squares[2][2].Piece, c.C3);
    // The selection check runs only when there was a selection, since without one the count is
    // already zero.
    if (c.Selection) {
      EXPECT_EQ(b.FocusedCount() == 0, c.Unselected);
    }
    EXPECT_EQ(Steps() - before, c.Steps);
    // A press counts as modifying when it recorded a step, or when the case expects a mark with no
    // step, as space does without a selection.
    EXPECT_EQ(ProgramSettings.Modified, c.Steps > 0 || c.MarkedOnly);
  }
}

// One key, one undo step: a key held down repeats, and repeats that change nothing record nothing, so after Select
// All and a piece key the first Undo brings back the pieces and the second the selection as it was.
TEST_F(EditTest, SelectAllAndAHeldPieceKeyAreAnUndoStepEach) {
  TfrmCDravik& w = Start();
  TqxChessBrd& b = *w.qxChessBrd1;
  b.SetStartPosition();
  w.EditEnding();
  // Flattens every square, file by file, into one vector so whole boards can be compared.
  auto pieces = [&b] {
    std::vector<int> p;
    for (auto& file : b.Squares)
      for (const TSquareInfo& s : file) p.push_back(s.Piece);
    return p;
  };
  const std::vector<int> start = pieces();
  const int steps = Steps();
  w.mnuBrdSelAllClick();
  EXPECT_EQ(b.FocusedCount(), 64);
  // The first event is a fresh press and the next three carry the auto-repeat flag; only the first
  // changes the board, so the repeats add no step.
  for (bool repeat : {false, true, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n", repeat);
    QCoreApplication::sendEvent(&w, &press);
  }
  // The piece key has already cleared the selection, so Delete and space find nothing to act on.
  QTest::keyClick(&w, Qt::Key_Delete);  // nothing selected: no change
  QTest::keyClick(&w, Qt::Key_Space);
  EXPECT_EQ(b.Squares[0][0].Piece, 10);
  // Two steps: Select All and the first "n", which put code 10 on a1.
  EXPECT_EQ(Steps(), steps + 2);
  // The first Undo restores the pieces with all 64 squares still selected; the second restores the
  // state before Select All.
  w.mnuEditUndoClick();
  EXPECT_EQ(pieces(), start);
  EXPECT_EQ(b.FocusedCount(), 64);
  w.mnuEditUndoClick();
  EXPECT_EQ(pieces(), start);
  EXPECT_EQ(b.FocusedCount(), 0);
  // A command that changes nothing keeps what can be redone.
  QTest::keyClick(&w, Qt::Key_Space);
  // Space changed nothing, so the two undone steps can still be redone.
  EXPECT_TRUE(w.CanRedo());
  w.mnuEditRedoClick();
  w.mnuEditRedoClick();
  EXPECT_EQ(b.Squares[0][0].Piece, 10);
}

// ---- Piece buttons ----

TEST_F(EditTest, PieceButtonPlacesWhileDownOrFillsTheSelection) {
  TfrmCDravik& w = StartEmpty();
  TqxChessBrd& b = *w.qxChessBrd1;
  // Nothing selected: the buttons toggle, and a click on the board places the piece of the one down.
  w.tmrButtonsEnableTimer();
  // With no button down a click places nothing, and the undo list holds one step.
  w.qxChessBrd1LeftClick(TPoint(3, 3), false, false, false, 0, 0, 0);
  EXPECT_EQ(b.Squares[3][3].Piece, 0);
  EXPECT_EQ(Steps(), 1);
  // With no button down the board lets a piece be dragged; with one down it does not.
  w.qxChessBrd1MouseDown();
  EXPECT_TRUE(b.GetMove());
  w.SpeedButtons[1]->click();  // white queen
  ASSERT_TRUE(w.SpeedButtons[1]->isChecked());
  w.qxChessBrd1MouseDown();
  EXPECT_FALSE(b.GetMove());  // no dragging while a button is down
  // Each placing click pumps pending events once, so two clicks on the board give two pumps and
  // two steps; the off-board click places, pumps and records nothing.
  const int pumps = timing_.Pumps;
  for (TPoint sq : {TPoint(3, 3), TPoint(4, 4)}) w.qxChessBrd1LeftClick(sq, false, false, false, 0, 0, 0);
  w.qxChessBrd1LeftClick(TPoint(-1, 2), false, false, false, 0, 0, 0);  // off the board
  EXPECT_EQ(b.Squares[3][3].Piece, 2);
  EXPECT_EQ(b.Squares[4][4].Piece, 2);
  EXPECT_TRUE(w.SpeedButtons[1]->isChecked());
  EXPECT_EQ(timing_.Pumps - pumps, 2);
  EXPECT_EQ(Steps(), 3);
  // A selection: the timer makes them plain buttons, and a click fills the selected squares.
  b.Squares[0][0].Focused = b.Squares[7][7].Focused = true;
  w.tmrButtonsEnableTimer();
  EXPECT_FALSE(w.SpeedButtons[1]->isChecked());
  // In these tests a button's piece code is its index plus one, so button 9 fills both selected
  // squares with code 10.
  w.SpeedButtons[9]->click();  // black knight
  EXPECT_EQ(b.Squares[0][0].Piece, 10);
  EXPECT_EQ(b.Squares[7][7].Piece, 10);
  EXPECT_EQ(b.FocusedCount(), 0);
  EXPECT_EQ(Steps(), 4);
}

// The placing click lets pending events run: input meanwhile starts nothing, and a window closed meanwhile
// is left alone.
TEST_F(EditTest, PlacingPumpIsGuarded) {
  TfrmCDravik& w = StartEmpty();
  TqxChessBrd& b = *w.qxChessBrd1;
  w.tmrButtonsEnableTimer();
  // Button 0 is held down, so clicks place code 1.
  w.SpeedButtons[0]->click();
  b.SetPiece(6, 6, 5);
  b.Squares[6][6].Focused = true;
  // Runs inside the placing click's event pump and clears itself first, so it fires only once; the
  // typed key, the Delete and the file opening must all be ignored.
  timing_.OnProcessMessages = [&]() {
    timing_.OnProcessMessages = nullptr;
    QTest::keyClicks(&w, "q");
    QTest::keyClick(&w, Qt::Key_Delete);
    w.OpenChessFile(paths_.Dir + "default.zdg");
  };
  w.qxChessBrd1LeftClick(TPoint(2, 2), false, false, false, 0, 0, 0);
  EXPECT_EQ(b.Squares[2][2].Piece, 1);
  EXPECT_EQ(b.Squares[6][6].Piece, 5);
  EXPECT_TRUE(b.Squares[6][6].Focused);
  EXPECT_TRUE(ProgramSettings.CurrentFile.empty());
  // The placement adds a step; the input during the pump adds none.
  EXPECT_EQ(Steps(), 2);

  ProgramSettings.Modified = false;
  // This time the window is closed during the pump, so the click must not mark anything modified
  // or record a step.
  timing_.OnProcessMessages = [&]() {
    timing_.OnProcessMessages = nullptr;
    w.close();
  };
  w.qxChessBrd1LeftClick(TPoint(3, 2), false, false, false, 0, 0, 0);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(ProgramSettings.Modified);
  EXPECT_EQ(Steps(), 2);
}

// ---- Board menu and pop-up ----

struct CommandCase {
  // Run invokes the command, Check inspects the board afterwards, and Steps is the number of undo
  // steps it must add.
  const char* Label;
  std::function<void(TfrmCDravik&)> Run;
  std::function<void(const TqxChessBrd&)> Check;
  int Steps;
};

// The selection is a1 (white rook, highlighted red, merged) and b1 (black cross); h8 holds an unselected white
// pawn, the square right-clicked for the pop-up cases that are about one square.
TEST_F(EditTest, CommandsOnTheSelectionAndOnTheClickedSquare) {
  const TPoint a1(0, 0), b1(1, 0), h8(7, 7);
  // Sets the pop-up state as a right-click would: a selected square means a1 with its rook (5),
  // otherwise h8 with its pawn (6); then it runs the command.
  auto onPop = [h8](bool focused, auto f) {
    return [=](TfrmCDravik& w) {
      w.PopupSquare = focused ? TPoint(0, 0) : h8;
      w.PopupFocused = focused;
      w.PopupPiece = focused ? 5 : 6;
      f(w);
    };
  };
  const CommandCase cases[] = {
      {"Defect", [](TfrmCDravik& w) { w.mnuBrdDefectClick(); },
       [&](const TqxChessBrd& b) {
         // Defect changes only the selection: 5 becomes 11 and 15 becomes 13, while the unselected
         // pawn on h8 stays 6.
         EXPECT_EQ(b.Squares[0][0].Piece, 11);
         EXPECT_EQ(b.Squares[1][0].Piece, 13);
         EXPECT_EQ(b.Squares[7][7].Piece, 6);
       },
       1},
      {"Delete", [](TfrmCDravik& w) { w.mnuBrdDeleteClick(); },
       [&](const TqxChessBrd& b) {
         EXPECT_EQ(b.Squares[0][0].Piece, 0);
         EXPECT_EQ(b.FocusedCount(), 0);
       },
       1},
      {"Insert black queen", [](TfrmCDravik& w) { w.mnuBrdWKClick(8); },
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.Squares[1][0].Piece, 8); }, 1},
      {"Highlight clear", [](TfrmCDravik& w) { w.mnuBrdHLClearClick(); },
       [&](const TqxChessBrd& b) { EXPECT_FALSE(b.Squares[0][0].HighLighted); }, 1},
      {"Unmerge", [](TfrmCDravik& w) { w.mnuBrdHLUnmergeClick(); },
       [&](const TqxChessBrd& b) { EXPECT_FALSE(b.Squares[0][0].Merged); }, 1},
      {"Option 2 brings its own merge flag", [](TfrmCDravik& w) { w.mnuBrdHLSettingClick(2); },
       [&](const TqxChessBrd& b) {
         // Option 2 takes both colour and merge flag from HLColor2 and HLMerge2 and applies them
         // to both selected squares.
         for (int f : {0, 1}) {
           EXPECT_EQ(b.Squares[f][0].HLColor, clBlue);
           EXPECT_TRUE(b.Squares[f][0].Merged);
         }
       },
       1},
      {"Option 1 unmerged", [](TfrmCDravik& w) { w.mnuBrdHLSettingClick(1); },
       [&](const TqxChessBrd& b) { EXPECT_FALSE(b.Squares[0][0].Merged); }, 1},
      {"Select all", [](TfrmCDravik& w) { w.mnuBrdSelAllClick(); },
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.FocusedCount(), 64); }, 1},
      {"Unselect all", [](TfrmCDravik& w) { w.mnuBrdUnselAllClick(); },
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.FocusedCount(), 0); }, 1},
      {"Clear board", [](TfrmCDravik& w) { w.spbClearBoardClick(); },
       [&](const TqxChessBrd& b) {
         EXPECT_TRUE(b.IsEmpty());
         EXPECT_EQ(b.FocusedCount(), 0);
       },
       2},  // one from the selection's change, one of its own
      {"Hastings", [](TfrmCDravik& w) { w.mnuBrdStyleClick(psHastings); },
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.GetPieceStyle(), psHastings); }, 1},
      {"pop-up Defect on the clicked square", onPop(false, [](TfrmCDravik& w) { w.popDefectClick(); }),
       [&](const TqxChessBrd& b) {
         // When the unselected h8 was clicked, only h8 changes (6 becomes 12) and the selection
         // keeps its rook.
         EXPECT_EQ(b.Squares[7][7].Piece, 12);
         EXPECT_EQ(b.Squares[0][0].Piece, 5);
       },
       1},
      {"pop-up Defect on a selected square", onPop(true, [](TfrmCDravik& w) { w.popDefectClick(); }),
       [&](const TqxChessBrd& b) {
         // When a selected square was clicked, the whole selection changes and h8 is left alone.
         EXPECT_EQ(b.Squares[7][7].Piece, 6);
         EXPECT_EQ(b.Squares[1][0].Piece, 13);
       },
       1},
      {"pop-up Delete", onPop(false, [](TfrmCDravik& w) { w.popDeleteClick(); }),
       [&](const TqxChessBrd& b) {
         EXPECT_EQ(b.Squares[7][7].Piece, 0);
         EXPECT_EQ(b.Squares[0][0].Piece, 5);
       },
       1},
      {"pop-up insert", onPop(false, [](TfrmCDravik& w) { w.popWKClick(3); }),
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.Squares[7][7].Piece, 3); }, 1},
      {"pop-up Option 2", onPop(false, [](TfrmCDravik& w) { w.popHLSettingClick(2); }),
       [&](const TqxChessBrd& b) {
         EXPECT_TRUE(b.Squares[7][7].HighLighted);
         EXPECT_TRUE(b.Squares[7][7].Merged);
         EXPECT_EQ(b.Squares[1][0].HighLighted, false);
       },
       1},
      {"pop-up Merge",
       onPop(false,
             [](TfrmCDravik& w) {
               w.qxChessBrd1->HighlightSquare(clRed, false, false, TPoint(7, 7));
               w.popHLMergeClick();
             }),
       [&](const TqxChessBrd& b) { EXPECT_TRUE(b.Squares[7][7].Merged); }, 1},
      {"pop-up Clear on a selected square", onPop(true, [](TfrmCDravik& w) { w.popHLClearClick(); }),
       [&](const TqxChessBrd& b) { EXPECT_FALSE(b.Squares[0][0].HighLighted); }, 1},
      {"pop-up Select", onPop(false, [](TfrmCDravik& w) { w.popSelectClick(); }),
       [&](const TqxChessBrd& b) { EXPECT_TRUE(b.Squares[7][7].Focused); }, 1},
      {"pop-up Unselect all", onPop(false, [](TfrmCDravik& w) { w.popUnAllClick(); }),
       [&](const TqxChessBrd& b) { EXPECT_EQ(b.FocusedCount(), 0); }, 1},
  };
  TfrmCDravik& w = StartEmpty();
  w.UndoList->MaxSteps = 1000;  // every case counts its own steps
  // Option n of the highlight commands reads HLColorn and HLMergen, so option 1 gives red unmerged
  // and option 2 blue merged.
  BoardSettings.HLColor1 = clRed;
  BoardSettings.HLMerge1 = false;
  BoardSettings.HLColor2 = clBlue;
  BoardSettings.HLMerge2 = true;
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TqxChessBrd& b = *w.qxChessBrd1;
    // Each case starts from the same board: a1 rook and b1 code 15 selected, a1 highlighted red,
    // an unselected pawn on h8, and the default piece style.
    b.ClearPieces();
    b.ClearAllHighlights();
    b.UnfocusAll();
    b.SetPieceStyle(psSmartReg);
    Select(b, 0, 0, 5);
    b.HighlightSquare(clRed, true, false, a1);
    Select(b, 1, 0, 15);
    b.SetPiece(7, 7, 6);
    w.EditEnding();  // the case's own start is the step it is compared with
    ProgramSettings.Modified = false;
    const int before = Steps();
    c.Run(w);
    c.Check(b);
    EXPECT_EQ(Steps() - before, c.Steps);
    // Every command in the table marks the game as modified.
    EXPECT_TRUE(ProgramSettings.Modified);
  }
  (void)b1;
}

TEST_F(EditTest, CustomColourOnOkOnly) {
  TfrmCDravik& w = StartEmpty();
  TqxChessBrd& b = *w.qxChessBrd1;
  const TPoint a1(0, 0), h8(7, 7);
  b.Squares[0][0].Focused = true;
  b.HighlightSquare(clRed, true, false, a1);
  b.HighlightSquare(clRed, true, false, h8);
  const int before = Steps();
  // The scripted dialog answers are used in order; the first is a cancel, which leaves the colour
  // unchanged and records no step.
  dialogs_.Colors = {{false, 0}};
  w.mnuBrdHLCustomColorClick();
  EXPECT_EQ(b.Squares[0][0].HLColor, clRed);
  EXPECT_EQ(Steps(), before);
  // The Board menu's colour is unmerged; the pop-up's keeps each square's merge flag.
  dialogs_.Colors = {{true, clYellow}, {true, clAqua}, {true, clLime}};
  w.mnuBrdHLCustomColorClick();
  EXPECT_EQ(b.Squares[0][0].HLColor, clYellow);
  EXPECT_FALSE(b.Squares[0][0].Merged);
  // a1 is merged again so the pop-up command can show that it keeps an existing merge flag.
  b.SetMerged(a1, true);
  w.PopupFocused = true;
  w.PopupSquare = a1;
  w.popHLCustomColorClick();
  EXPECT_EQ(b.Squares[0][0].HLColor, clAqua);
  EXPECT_TRUE(b.Squares[0][0].Merged);
  // Clicking the unselected h8 recolours only h8 and leaves a1 aqua.
  w.PopupFocused = false;
  w.PopupSquare = h8;
  w.popHLCustomColorClick();
  EXPECT_EQ(b.Squares[7][7].HLColor, clLime);
  EXPECT_TRUE(b.Squares[7][7].Merged);
  EXPECT_EQ(b.Squares[0][0].HLColor, clAqua);
  EXPECT_EQ(Steps(), before + 3);
  // Four colour dialogs were opened, the cancelled one included.
  EXPECT_EQ(dialogs_.Asked, std::vector<std::string>(4, "ColorDialog1"));
}

TEST_F(EditTest, StartingPositionAndInvertOnlyWithTheFocus) {
  TfrmCDravik& w = StartEmpty();
  TqxChessBrd& b = *w.qxChessBrd1;
  // While the position window is active, start position and invert must leave the board empty,
  // keep the view and record no step.
  frmEPD->show();
  QApplication::setActiveWindow(frmEPD);
  const int before = Steps();
  w.spbStartPosClick();
  w.mnuBrdSwitchClick();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetView(), vwWhiteUnder);
  EXPECT_EQ(Steps(), before);
  QApplication::setActiveWindow(&w);
  b.Squares[3][3].Focused = true;
  w.spbStartPosClick();
  // The starting position puts code 1 on e1 and clears the selection.
  EXPECT_EQ(b.Squares[4][0].Piece, 1);
  EXPECT_EQ(b.FocusedCount(), 0);
  w.mnuBrdSwitchClick();
  EXPECT_EQ(b.GetView(), vwBlackUnder);
  w.mnuBrdSwitchClick();
  EXPECT_EQ(b.GetView(), vwWhiteUnder);
  // At least three steps: the start position and the two view switches.
  EXPECT_GE(Steps(), before + 3);
}

// ---- Promotion ----

TEST_F(EditTest, PromotionChosenCancelledOrClosed) {
  TfrmCDravik& w = StartEmpty();
  struct Case {
    const char* Label;
    // Queen is the queen code of the side that promotes (2 white, 8 black); Piece is the code
    // expected back, so a black knight turns 8 into 10 and a white bishop turns 2 into 3.
    int Queen;
    std::function<void(TfrmPromote&)> Act;
    int Piece;
    bool Cancel;
  };
  const Case cases[] = {
      {"queen", 2, [](TfrmPromote& d) { d.btnQueen->click(); }, 2, false},
      {"white bishop", 2, [](TfrmPromote& d) { d.btnBishop->click(); }, 3, false},
      {"black knight", 8, [](TfrmPromote& d) { d.btnKnight->click(); }, 10, false},
      {"black rook", 8, [](TfrmPromote& d) { d.btnRook->click(); }, 11, false},
      {"Cancel", 2, [](TfrmPromote& d) { d.btnCancel->click(); }, 2, true},
      {"Escape", 8, [](TfrmPromote& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 8, true},
      {"close box", 2, [](TfrmPromote& d) { d.close(); }, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // Runs when the promotion dialog opens modally: it checks the texts and the icons, then
    // chooses, cancels or closes.
    OnModal<TfrmPromote>([&c](TfrmPromote& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Promotion");
      EXPECT_EQ(d.grpPromote->title().toStdString(), "Promote Pawn to:");
      EXPECT_EQ(d.btnKnight->text().toStdString(), "&Knight");
      // The glyph shows on its own: the fuchsia ground is transparent.
      const QImage glyph = d.btnRook->icon().pixmap(32, 32).toImage();
      // The rook glyph's corner pixel must be fully transparent.
      EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
      EXPECT_FALSE(d.btnQueen->icon().isNull());
      c.Act(d);
    });
    int piece = c.Queen;
    bool cancel = false;
    // piece goes in as the queen code and comes back as the choice; on cancel it comes back
    // unchanged and cancel is set.
    w.qxChessBrd1Promotion(piece, cancel);
    EXPECT_EQ(piece, c.Piece);
    EXPECT_EQ(cancel, c.Cancel);
  }
}

}  // namespace
