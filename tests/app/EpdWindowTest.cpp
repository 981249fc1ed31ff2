// The EPD browser window: listing, choosing, editing, deleting, sorting, closing and quitting.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <sstream>

#include "EpdTestSupport.h"
#include "app/AutoDravik.h"
#include "app/CDravik.h"
#include "app/ProgramMain.h"
#include "app/epd.h"
#include "app/uUndoList.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using EpdWindowTest = epdtest::EpdTest;
using epdtest::ReadAll;

// Three records: the second with the kings away from their squares, the third with an en passant square.
const char* const kThree =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"Start\";\r\n"
    "8/8/3k4/8/8/2K5/8/R6R b - -; id \"bare kings\"; c0 \"kept\";\r\n"
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6; id \"Alpha\";\r\n";

// Open plays the one sound and lists the records with their number, id and best move in columns 1
// to 3; the second record has no bm, so its column 3 is empty. Choosing a row then puts that
// record on the board, which is one undo step and marks the diagram modified, while the EPD window
// itself stays unmodified.
TEST_F(EpdWindowTest, ListsTheRecordsAndChoosingOneMakesItTheDocument) {
  TfrmEPD& w = Open(kThree);
  EXPECT_EQ(w.windowTitle().toStdString(), "EPD Archive: " + path_);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Start", "bare kings", "Alpha"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"e4", "", "exd6"}));
  EXPECT_EQ(sound_.Played, (std::vector<std::string>{"birdie.wav"}));
  // The count is taken after Open and the modified mark cleared here, so the checks below see only
  // what the choice itself added.
  const int steps = frmCDravik->UndoList->Count();
  ProgramSettings.Modified = false;

  Choose(1);
  EXPECT_EQ(BoardPiece(3, 5), pcBlackKing);  // d6
  EXPECT_EQ(BoardPiece(2, 2), pcWhiteKing);  // c3
  // e1 is empty although the starting diagram has a king there: the record's position replaced the
  // whole board.
  EXPECT_EQ(BoardPiece(4, 0), pcEmpty);
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "bare kings");
  // The record says "b", so the side box is unchecked.
  EXPECT_FALSE(w.chkWhiteToMove->isChecked());
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps + 1);
  EXPECT_FALSE(w.Modified);  // showing is not editing

  // Choosing the shown record again does nothing.
  w.lvwEPD->selectionModel()->clearSelection();
  Choose(1);
  // The selection was cleared first, so this is a fresh selection of the same row; the count still
  // at steps + 1 shows no second undo step was pushed.
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps + 1);
}

// A castling box is enabled only when the king and that rook stand on their starting squares. In
// the fourth case the black rooks are on b8 and g8, so both black boxes are disabled even though
// no right is given.
TEST_F(EpdWindowTest, CastlingBoxesFollowKingAndRookSquares) {
  struct Case {
    const char* fen;
    bool wks, wqs, bks, bqs;  // enabled
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true, true, true},
      {"r3k3/8/8/8/8/8/8/4K2R w Kq -", true, false, false, true},
      {"r3k2r/8/8/8/8/8/8/R2K3R w - -", false, false, true, true},  // White king on d1
      {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQ -", true, true, false, false},
  };
  std::string file;
  // Each FEN becomes one record ended by ";\r\n", in the order of the cases, so row i holds case
  // i.
  for (const Case& c : cases) file += std::string(c.fen) + ";\r\n";
  TfrmEPD& w = Open(file);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].fen);
    Choose(i);
    EXPECT_EQ(w.chkWhiteKS->isEnabled(), cases[i].wks);
    EXPECT_EQ(w.chkWhiteQS->isEnabled(), cases[i].wqs);
    EXPECT_EQ(w.chkBlackKS->isEnabled(), cases[i].bks);
    EXPECT_EQ(w.chkBlackQS->isEnabled(), cases[i].bqs);
  }
  // A disabled box still shows the right: the third record has none, the second has K and q.
  Choose(1);
  // Record 1 gives "Kq": white short is checked, white long is not, and black long is checked.
  EXPECT_TRUE(w.chkWhiteKS->isChecked());
  EXPECT_FALSE(w.chkWhiteQS->isChecked());
  EXPECT_TRUE(w.chkBlackQS->isChecked());
}

// The cases run in order on record 0 without re-choosing it, so the expected columns carry the
// earlier edits ("Opening" from the first, "d4" from the second). Record 0 starts white to move
// with KQkq and no en passant, so each click flips a flag that was set to unset, or the unset en
// passant to set.
TEST_F(EpdWindowTest, EachControlWritesItsFieldOnlyWhenTheUserChangesIt) {
  TfrmEPD& w = Open(kThree);
  Choose(0);
  ASSERT_FALSE(w.Modified);
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<bool(const TEPDRec&)> written;
    const char* description, *bestMove;  // the row's columns afterwards
  } cases[] = {
      {"description", [&] { w.edtGameInfo->setText("Opening"); },
       [](const TEPDRec& r) { return r.Id == "Opening"; }, "Opening", "e4"},
      {"best move", [&] { w.edtBestMove->setText("d4"); }, [](const TEPDRec& r) { return r.BestMove == "d4"; },
       "Opening", "d4"},
      {"side", [&] { w.chkWhiteToMove->click(); }, [](const TEPDRec& r) { return !r.WhiteToMove; }, "Opening", "d4"},
      {"white short", [&] { w.chkWhiteKS->click(); }, [](const TEPDRec& r) { return !r.WhiteCastleShort; },
       "Opening", "d4"},
      {"white long", [&] { w.chkWhiteQS->click(); }, [](const TEPDRec& r) { return !r.WhiteCastleLong; },
       "Opening", "d4"},
      {"black short", [&] { w.chkBlackKS->click(); }, [](const TEPDRec& r) { return !r.BlackCastleShort; },
       "Opening", "d4"},
      {"black long", [&] { w.chkBlackQS->click(); }, [](const TEPDRec& r) { return !r.BlackCastleLong; },
       "Opening", "d4"},
      {"en passant", [&] { w.chkEP->click(); }, [](const TEPDRec& r) { return r.EnPassant; }, "Opening", "d4"},
      {"en passant square", [&] { w.edtEP->setText("e3"); },
       [](const TEPDRec& r) { return r.EnPassantSquare == "e3"; }, "Opening", "d4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case, so each case proves that its own edit set the mark.
    w.Modified = false;
    c.edit();
    EXPECT_TRUE(w.Modified);
    // Read from the model, not the widget: the edit reached the stored record.
    EXPECT_TRUE(c.written(*w.Model->Record(0)));
    EXPECT_EQ(Cell(0, 2), c.description);
    EXPECT_EQ(Cell(0, 3), c.bestMove);
  }
  // The other records are untouched, and the board is not changed by the edits.
  EXPECT_EQ(w.Model->Record(1)->Id, "bare kings");
  // e2 still holds record 0's white pawn: changing the side, the rights or the texts does not
  // redraw the board.
  EXPECT_EQ(BoardPiece(4, 1), pcWhitePawn);
  // Filling the panel for another record is no edit.
  w.Modified = false;
  Choose(2);
  // Filling the controls for record 2 goes through the same setText and setChecked calls as an
  // edit, yet sets no mark and writes nothing into record 2.
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Model->Record(2)->Id, "Alpha");
}

// Record 2 carries d6. Three clicks leave the box unchecked and the edit disabled; showing other
// records afterwards changes the box and the text but never the edit's enabled state, even when
// record 2 checks the box again.
TEST_F(EpdWindowTest, EnPassantEditFollowsItsBoxOnlyWhenTheUserClicksIt) {
  TfrmEPD& w = Open(kThree);
  Choose(2);
  EXPECT_TRUE(w.chkEP->isChecked());
  EXPECT_EQ(w.edtEP->text().toStdString(), "d6");
  w.chkEP->click();
  EXPECT_FALSE(w.edtEP->isEnabled());
  w.chkEP->click();
  EXPECT_TRUE(w.edtEP->isEnabled());
  w.chkEP->click();
  // Showing a record fills the box but leaves the edit's state alone.
  Choose(0);
  EXPECT_FALSE(w.chkEP->isChecked());
  EXPECT_TRUE(w.edtEP->text().isEmpty());
  EXPECT_FALSE(w.edtEP->isEnabled());
  Choose(2);
  EXPECT_FALSE(w.edtEP->isEnabled());
}

TEST_F(EpdWindowTest, EditedTextsKeepTheEncodingTheyWereShownIn) {
  // "Café" once in UTF-8, once in Windows-1252; both edited to "Caféx".
  TfrmEPD& w = Open(
      "8/8/8/8/8/8/8/K6k w - -; id \"Caf\xC3\xA9\";\r\n"
      "8/8/8/8/8/8/8/K6k w - -; id \"Caf\xE9\";\r\n");
  // Both rows show the same text; each edit is written back in the bytes of its own record, as the
  // two checks below show.
  for (int row : {0, 1}) {
    Choose(row);
    EXPECT_EQ(w.edtGameInfo->text(), QString::fromUtf8("Caf\xC3\xA9"));
    w.edtGameInfo->setText(QString::fromUtf8("Caf\xC3\xA9x"));
  }
  EXPECT_EQ(w.Model->Record(0)->Id, "Caf\xC3\xA9x");
  EXPECT_EQ(w.Model->Record(1)->Id, "Caf\xE9x");
  // The limits the window puts on its three edits.
  EXPECT_EQ(w.edtGameInfo->maxLength(), 28);
  EXPECT_EQ(w.edtEP->maxLength(), 2);
  EXPECT_EQ(w.edtBestMove->maxLength(), 14);
}

// Numbers keep the records' places in the file instead of being renumbered. After a delete the
// next record is shown, or the one before when the last row was deleted (the second case).
// Deleting row 0 four times empties the list, and then nothing is shown to check.
TEST_F(EpdWindowTest, DeletingSelectsTheNextRecordAndKeepsTheNumbers) {
  const std::string four =
      std::string(kThree) + "8/8/8/8/8/8/8/K6k b - -; id \"Last\";\r\n";
  struct Case {
    std::vector<int> deletes;  // rows chosen and deleted, in order
    std::vector<std::string> numbers;
    std::string shown;  // the description of the record on show afterwards
  } cases[] = {
      {{1}, {"1", "3", "4"}, "Alpha"},
      {{3}, {"1", "2", "3"}, "Alpha"},
      {{1, 1}, {"1", "4"}, "Last"},
      {{0, 0, 0, 0}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deletes.size());
    // Open writes the four records to the file again and loads them, so each case starts from all
    // four.
    TfrmEPD& w = Open(four);
    for (int row : c.deletes) {
      Choose(row);
      w.mnpDelete->trigger();
    }
    EXPECT_EQ(Column(1), c.numbers);
    EXPECT_EQ(w.EPD.RecordCount(), int(c.numbers.size()));
    EXPECT_TRUE(w.Modified);
    if (!c.shown.empty()) {
      EXPECT_EQ(w.edtGameInfo->text().toStdString(), c.shown);
      EXPECT_EQ(w.ShownRecord->Id, c.shown);
    }
    // Modified is cleared before closing, so the close asks nothing and writes no file.
    w.Modified = false;
    w.close();
  }
}

// Clicks are sent as header signals. The first click on a column sorts it ascending and the next
// descending; column 1 starts ascending, so its first click gives descending. Column 2 ignores
// case, and column 0 keeps the order it has.
TEST_F(EpdWindowTest, SortingByColumnAndChoosingAfterASort) {
  TfrmEPD& w = Open(
      "8/8/8/8/8/8/8/K6k w - - bm Kb2; id \"beta\";\r\n"
      "8/8/8/8/8/8/8/K6k w - - bm Ka2; id \"Alpha\";\r\n"
      "8/8/8/8/8/8/8/K6k w - - bm Kb1; id \"gamma\";\r\n");
  QHeaderView* header = w.lvwEPD->header();
  struct Step {
    int column;
    std::vector<std::string> numbers;
  } steps[] = {
      {1, {"3", "2", "1"}},  // the list starts ascending by number: descending
      {1, {"1", "2", "3"}},
      {2, {"2", "1", "3"}},  // Alpha, beta, gamma without regard to case
      {2, {"3", "1", "2"}},
      {3, {"2", "3", "1"}},  // Ka2, Kb1, Kb2
      {0, {"2", "3", "1"}},  // the check-box column does not sort
  };
  for (const Step& s : steps) {
    emit header->sectionClicked(s.column);
    EXPECT_EQ(Column(1), s.numbers) << s.column;
  }
  // Row 0 shows record 2; after a sort row 0 holds another record, and choosing it shows that one.
  Choose(0);
  EXPECT_EQ(w.ShownRecord->Id, "Alpha");
  emit header->sectionClicked(2);
  emit header->sectionClicked(2);  // descending: gamma, beta, Alpha
  // Cleared so that choosing row 0 is a change of selection again, after the sort moved the
  // records under the rows.
  w.lvwEPD->selectionModel()->clearSelection();
  Choose(0);
  EXPECT_EQ(w.ShownRecord->Id, "gamma");
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "gamma");
}

// Checking goes through the model's check role on column 0. NextCheckedPosition answers -1 when no
// checked row follows, also for a start past the last row (7 with three rows). Invert turns {1}
// into {0, 2}.
TEST_F(EpdWindowTest, CheckingCommandsAndTheCaptureQueries) {
  TfrmEPD& w = Open(kThree);
  EXPECT_TRUE(w.NoPositionChecked());
  w.Model->setData(w.Model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(w.CheckedPositionCount(), 1);
  EXPECT_EQ(w.NextCheckedPosition(0), 1);
  EXPECT_EQ(w.NextCheckedPosition(2), -1);
  EXPECT_EQ(w.NextCheckedPosition(7), -1);
  w.mnpInvert->trigger();
  EXPECT_EQ(w.CheckedPositionCount(), 2);
  EXPECT_EQ(w.NextCheckedPosition(1), 2);
  w.mnpAll->trigger();
  EXPECT_EQ(w.CheckedPositionCount(), 3);
  w.mnpNone->trigger();
  EXPECT_TRUE(w.NoPositionChecked());
  EXPECT_TRUE(w.ListReacts);
}

// Modified or not × records left or not × the answer: the file, the recent list and the window afterwards.
TEST_F(EpdWindowTest, ClosingAsksToSaveOrDeleteAsTheEditsRequire) {
  // Each case gives whether the record is edited, whether all records are deleted, the answer the
  // fake message box returns, and the expected question, written file, deleted file and open
  // window.
  struct Case {
    bool edit, emptyAll;
    int answer;
    bool asked, saved, deleted, open;
  } cases[] = {
      {false, false, platform::mrYes, false, false, false, false},
      {true, false, platform::mrYes, true, true, false, false},
      {true, false, platform::mrNo, true, false, false, false},
      {true, false, platform::mrCancel, true, false, false, true},
      {true, true, platform::mrYes, true, false, true, false},
      {true, true, platform::mrNo, true, false, false, false},
      {true, true, platform::mrCancel, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edit << c.emptyAll << c.answer);
    messages_.Calls.clear();
    messages_.Answers = {c.answer};
    TfrmEPD& w = Open(kThree);
    // Two recent entries with the archive last, so a deleted file shows as the list falling to one
    // entry.
    ProgramSettings.EPDFiles = {"/other.epd", path_};
    if (c.edit) {
      Choose(0);
      if (c.emptyAll)
        for (int i = 0; i < 3; ++i) w.mnpDelete->trigger();
      else
        w.edtBestMove->setText("d4");
    }
    w.btnCancel->click();
    ASSERT_EQ(messages_.Calls.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(messages_.Calls[0].Msg, c.emptyAll ? "You have deleted all positions from the \r\nEPD archive. Do "
                                                     "you want to delete the file?"
                                                   : "You have made some changes to the EPD file.\r\nDo you want "
                                                     "to save these changes?");
    }
    EXPECT_EQ(w.isVisible(), c.open);
    EXPECT_EQ(platform::FileExists(path_), !c.deleted);
    if (!c.deleted) {
      // Unedited records go back as they were read, the edited one from its fields.
      const std::string expect =
          c.saved ? std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm d4; id \"Start\";\r\n") +
                        (std::string(kThree).substr(std::string(kThree).find("8/8/3k")))
                  : std::string(kThree);
      EXPECT_EQ(ReadAll(path_), expect);
    }
    EXPECT_EQ(ProgramSettings.EPDFiles.size(), c.deleted ? 1u : 2u);
    EXPECT_EQ(ProgramSettings.ArchiveOpen, c.open);
    EXPECT_EQ(frmCDravik->spbOpenFile->isEnabled(), !c.open);
    // A cancelled close leaves the records in memory, none when all were deleted; the window is
    // then closed unmodified so the next case starts clean.
    if (c.open) {
      EXPECT_EQ(w.EPD.RecordCount(), c.emptyAll ? 0 : 3);
      w.Modified = false;
      w.close();
    } else {
      // A closed window keeps no records, and its title no longer names the path.
      EXPECT_EQ(w.Model->Count(), 0);
      EXPECT_EQ(w.windowTitle().toStdString(), "EPD Archive: ");
    }
  }
}

TEST_F(EpdWindowTest, ClosingSavesToThePathItWasShownWith) {
  TfrmEPD& w = Open(kThree);
  Choose(0);
  w.edtGameInfo->setText("New");
  const std::string other = dir_ / "other.epd";
  // Saving must use the path the window was opened with, not this later one, which stays
  // uncreated.
  LastOpenedFile = other;  // whatever the dispatcher was handed since
  messages_.Answers = {platform::mrYes};
  w.close();
  EXPECT_FALSE(fs::exists(other));
  EXPECT_NE(ReadAll(path_).find("id \"New\""), std::string::npos);
}

TEST_F(EpdWindowTest, AFailingSaveOrDeleteIsShownAndTheWindowStaysOpen) {
  for (bool emptyAll : {false, true}) {
    SCOPED_TRACE(emptyAll);
    messages_.Calls.clear();
    TfrmEPD& w = Open(kThree);
    Choose(0);
    if (emptyAll)
      for (int i = 0; i < 3; ++i) w.mnpDelete->trigger();
    else
      w.edtBestMove->setText("d4");
    // A folder that is gone cannot take the file; a file of the kernel's cannot be deleted.
    w.ShownPath = emptyAll ? "/proc/version" : dir_ / "gone/pos.epd";
    // The recent list holds only the shown path, so a failed delete leaving one entry shows that
    // the entry is kept.
    ProgramSettings.EPDFiles = {w.ShownPath};
    messages_.Answers = {platform::mrYes};
    w.close();
    // The first call is the question and the second the error.
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Type, platform::mtError);
    EXPECT_FALSE(messages_.Calls[1].Msg.empty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ProgramSettings.EPDFiles.size(), 1u);
    EXPECT_EQ(w.EPD.RecordCount(), emptyAll ? 0 : 3);
    // After the failure a No closes the window, and it leaves the records as they are.
    messages_.Answers = {platform::mrNo};
    w.close();
    EXPECT_FALSE(w.isVisible());
  }
}

TEST_F(EpdWindowTest, QuittingWithEditsAsksThroughTheWindowFirst) {
  for (int answer : {platform::mrCancel, platform::mrYes}) {
    SCOPED_TRACE(answer);
    TfrmEPD& w = Open(kThree);
    Choose(0);
    // With the diagram unmodified, the only question on quitting is the EPD window's.
    ProgramSettings.Modified = false;  // the diagram itself asks nothing
    w.edtGameInfo->setText("Quit");
    messages_.Calls.clear();
    messages_.Answers = {answer};
    frmCDravik->close();
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(w.isVisible(), answer == platform::mrCancel);
    EXPECT_EQ(frmCDravik->isVisible(), answer == platform::mrCancel);
    // Cancel keeps both windows open and writes nothing; Yes saves the edit to the file and closes
    // both.
    EXPECT_EQ(ReadAll(path_).find("Quit") != std::string::npos, answer == platform::mrYes);
    w.Modified = false;
    w.close();
  }
}

TEST_F(EpdWindowTest, AfterANoAFailedLoadClosesWithoutAQuestion) {
  TfrmEPD& w = Open(kThree);
  Choose(0);
  w.edtGameInfo->setText("Changed");
  messages_.Answers = {platform::mrNo};
  w.close();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  // A file that fails to load, as the dispatcher handles it: the window closed again without showing.
  const std::string bad = dir_ / "bad.epd";
  // A file LoadFromFile rejects, as the line below checks.
  std::ofstream(bad, std::ios::binary) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"x\";\r\n$$$";
  const std::string before = ReadAll(bad);
  LastOpenedFile = bad;
  EXPECT_FALSE(w.EPD.LoadFromFile(bad));
  messages_.Calls.clear();
  // After the failed load, closing asks nothing, leaves the bad file as it was and holds no
  // records.
  EXPECT_TRUE(w.CloseQuery());
  EXPECT_TRUE(messages_.Calls.empty());
  EXPECT_EQ(ReadAll(bad), before);
  EXPECT_EQ(w.EPD.RecordCount(), 0);
}

TEST_F(EpdWindowTest, CaptureButtonChecksTheListAndPutsTheBoardBack) {
  TfrmEPD& w = Open(kThree);
  // With nothing checked, the button gives a message instead of opening the dialog.
  w.btnAutoDravik->click();
  EXPECT_EQ(messages_.Calls.back().Msg,
            "There are no EPD positions selected for auto-capturing...\r\n"
            "You can select positions by clicking the boxes in the list.");
  // Crosses and dots on the board survive the capture's positions.
  TqxChessBrd& board = *frmCDravik->qxChessBrd1;
  board.ClearPieces();
  board.SetPiece(0, 0, pcWhiteCross);
  board.SetPiece(7, 7, pcBlackDot);
  board.SetPiece(4, 4, pcWhiteQueen);
  w.mnpAll->trigger();
  TEPDRec* current = w.EPD.Current;
  bool seen = false;
  // The second click runs the dialog modally; this timer fires inside its loop and stands in for
  // the capture, showing record 0 on the board before cancelling.
  QTimer::singleShot(0, [&] {
    TfrmAutoDravik* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    seen = true;
    // The capture puts its own positions on the board.
    w.EPD.Current = w.Model->Record(0);
    w.ShowCurrentPosition();
    dlg->edtHeaderText->setText("Head");
    dlg->btnCancel->click();
  });
  w.btnAutoDravik->click();
  EXPECT_TRUE(seen);
  // After the dialog, the board is as it was before: the marks and the queen are back, and e2 from
  // record 0 is empty again. The shown record is restored too, and the header typed is kept even
  // though the dialog was cancelled.
  EXPECT_EQ(BoardPiece(0, 0), pcWhiteCross);
  EXPECT_EQ(BoardPiece(7, 7), pcBlackDot);
  EXPECT_EQ(BoardPiece(4, 4), pcWhiteQueen);
  EXPECT_EQ(BoardPiece(4, 1), pcEmpty);
  EXPECT_EQ(w.EPD.Current, current);
  EXPECT_EQ(w.CaptureHeader, "Head");

  w.Modified = false;
  w.close();
  // Open reuses the one EPD window, so w still names it, now with an empty archive.
  Open("");
  messages_.Calls.clear();
  w.btnAutoDravik->click();
  EXPECT_EQ(messages_.Calls.back().Msg, "There are no EPD positions in the archive...");
}

TEST_F(EpdWindowTest, HelpAndButtonPlacing) {
  TfrmEPD& w = Open(kThree);
  w.btnHelp->click();
  EXPECT_EQ(help_->Calls, (std::vector<std::string>{"3000"}));
  w.resize(420, 282);
  Pump();
  // The buttons stand right to left from the window's right edge with a gap of 11 pixels between
  // each.
  EXPECT_EQ(w.btnCancel->x(), w.width() - w.btnCancel->width() - 11);
  EXPECT_EQ(w.btnAutoDravik->x(), w.btnCancel->x() - 11 - w.btnAutoDravik->width());
  EXPECT_EQ(w.btnHelp->x(), w.btnAutoDravik->x() - 11 - w.btnHelp->width());
  EXPECT_TRUE(w.btnHelp->isVisible());
  w.chkOnTop->click();
  // The click leaves the stay-on-top flag cleared. Setting window flags hides a Qt widget, so the
  // visibility check shows the window was shown again.
  EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
