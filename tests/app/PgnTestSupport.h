/*
 * Writes PGN text to a file in the test's folder and loads it into the browser form frmPGN; the
 * editor is started for each test and its windows are freed before the base fixture tears down.
 * The static readers then inspect what the forms show: move grid cells, game list text, navigation
 * buttons, board squares and the undo count. Clicks go through QTest to the viewports, so they
 * take the same path as a user's.
 */
#pragma once
// The PGN browser tests' fixture: the editor's windows with the services doubled, and a file opened into
// the browser as the open dispatcher does it.
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <fstream>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/pgn/MoveList.h"
#include "app/pgn/Pgn.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"

namespace pgntest {

// Tags already end in a newline, so the added one leaves a blank line before the moves, and the
// trailing pair separates one game from the next.
inline std::string Game(const std::string& tags, const std::string& moves) { return tags + "\n" + moves + "\n\n"; }

inline std::string Tags(const std::string& white, const std::string& black, const std::string& result,
                        const std::string& extra = "") {
  // Extra goes after the Result tag and must carry its own newline.
  return "[Event \"Ev\"]\n[Site \"Si\"]\n[Date \"2001.01.01\"]\n[Round \"1\"]\n[White \"" + white + "\"]\n[Black \"" +
         black + "\"]\n[Result \"" + result + "\"]\n" + extra;
}

class PgnBrowserTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    apptest::AppTest::SetUp();
    StoreInt(RegMainKey, "ShowTips", 0);
    StartEditor();
  }
  void TearDown() override {
    FreeApplicationWindows();
    apptest::AppTest::TearDown();
  }
  // Loads a file into the browser and shows it, as the open dispatcher does.
  TfrmPGN& Open(const std::string& text, const std::string& name = "Games.pgn") {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    // EXPECT rather than ASSERT, so a failed load still shows and returns the form.
    EXPECT_TRUE(frmPGN->PGN.LoadFromFile(path));
    LastOpenedFile = path;
    ProgramSettings.ArchiveOpen = true;
    frmPGN->show();
    Pump();
    return *frmPGN;
  }
  static TStringGrid& Grid() { return *frmPGN->MoveListForm->sgrMoves; }
  static std::vector<std::string> Row(int r) { return {Grid().Cell(0, r), Grid().Cell(1, r), Grid().Cell(2, r)}; }
  static std::string ListText(int row, int col) {
    return frmPGN->Model->data(frmPGN->Model->index(row, col), Qt::DisplayRole).toString().toStdString();
  }
  // One character per button in this order: "001100" means only Back and Forward are enabled.
  static std::string Nav() {
    std::string s;
    for (QToolButton* b :
         {frmPGN->spbStart, frmPGN->spbFBack, frmPGN->spbBack, frmPGN->spbForward, frmPGN->spbFForward, frmPGN->spbEnd})
      s += b->isEnabled() ? '1' : '0';
    return s;
  }
  static std::string Label() { return frmPGN->lblMove->text().toStdString(); }
  static int Board(int f, int r) { return frmCDravik->qxChessBrd1->Squares[f][r].Piece; }
  static int Undos() { return frmCDravik->UndoList->Count(); }
  static void ClickRow(int row) {
    QTableView* v = frmPGN->lvwPGN;
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(frmPGN->Model->index(row, 2)).center());
  }
  // Col and row count from 1, and the model index takes each of them less one.
  static void ClickCell(int col, int row) {
    TStringGrid& g = Grid();
    // As a user's click: the move list need not be the active window yet.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(row - 1, col - 1)).center());
  }
  static int ColWidth(int c) {
    QHeaderView* h = frmPGN->lvwPGN->horizontalHeader();
    // A hidden column counts as width 0.
    return h->isSectionHidden(c) ? 0 : h->sectionSize(c);
  }
};

}  // namespace pgntest
