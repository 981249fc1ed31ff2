// The EPD browser window: listing, choosing, editing, deleting, sorting, closing and quitting.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <fstream>
#include <random>
#include <sstream>

#include "EpdTestSupport.h"
#include "FileNameCases.h"
#include "app/base/FileProposal.h"
#include "app/epd/AutoDravik.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"
#include "app/epd/epd.h"
#include "app/base/uUndoList.h"
#include "platform/Files.h"
#include "platform/qt/QtDoubles.h"
#include "app/dialogs/PosData.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;
using EpdWindowTest = epdtest::EpdTest;
using epdtest::ReadAll;

// Three records: the second with the kings away from their squares, the third with an en passant square.
const char* const kThree =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"Start\";\r\n"
    "8/8/3k4/8/8/2K5/8/R6R b - -; id \"bare kings\"; c0 \"kept\";\r\n"
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6; id \"Alpha\";\r\n";

TEST_F(EpdWindowTest, ListsTheRecordsAndChoosingOneMakesItTheDocument) {
  TfrmEPD& w = Open(kThree);
  EXPECT_EQ(w.windowTitle().toStdString(), "EPD Archive: " + path_);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Start", "bare kings", "Alpha"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"e4", "", "exd6"}));
  EXPECT_EQ(sound_.Played, (std::vector<std::string>{"birdie.wav"}));
  const int steps = frmCDravik->UndoList->Count();
  ProgramSettings.Modified = false;

  Choose(1);
  EXPECT_EQ(BoardPiece(3, 5), pcBlackKing);  // d6
  EXPECT_EQ(BoardPiece(2, 2), pcWhiteKing);  // c3
  EXPECT_EQ(BoardPiece(4, 0), pcEmpty);
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "bare kings");
  EXPECT_FALSE(w.chkWhiteToMove->isChecked());
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps + 1);
  EXPECT_FALSE(w.Modified);  // showing is not editing

  // Choosing the shown record again does nothing.
  w.lvwEPD->selectionModel()->clearSelection();
  Choose(1);
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps + 1);
}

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
  EXPECT_TRUE(w.chkWhiteKS->isChecked());
  EXPECT_FALSE(w.chkWhiteQS->isChecked());
  EXPECT_TRUE(w.chkBlackQS->isChecked());
}

TEST_F(EpdWindowTest, EachControlWritesItsFieldOnlyWhenTheUserChangesIt) {
  TfrmEPD& w = Open(kThree);
  Choose(0);
  ASSERT_FALSE(w.Modified);
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<bool(const TEPDRec&)> written;
    const char *description, *bestMove;  // the row's columns afterwards
  } cases[] = {
      {"description", [&] { w.edtGameInfo->setText("Opening"); }, [](const TEPDRec& r) { return r.Id == "Opening"; },
       "Opening", "e4"},
      {"best move", [&] { w.edtBestMove->setText("d4"); }, [](const TEPDRec& r) { return r.BestMove == "d4"; },
       "Opening", "d4"},
      {"side", [&] { w.chkWhiteToMove->click(); }, [](const TEPDRec& r) { return !r.WhiteToMove; }, "Opening", "d4"},
      {"white short", [&] { w.chkWhiteKS->click(); }, [](const TEPDRec& r) { return !r.WhiteCastleShort; }, "Opening",
       "d4"},
      {"white long", [&] { w.chkWhiteQS->click(); }, [](const TEPDRec& r) { return !r.WhiteCastleLong; }, "Opening",
       "d4"},
      {"black short", [&] { w.chkBlackKS->click(); }, [](const TEPDRec& r) { return !r.BlackCastleShort; }, "Opening",
       "d4"},
      {"black long", [&] { w.chkBlackQS->click(); }, [](const TEPDRec& r) { return !r.BlackCastleLong; }, "Opening",
       "d4"},
      {"en passant", [&] { w.chkEP->click(); }, [](const TEPDRec& r) { return r.EnPassant; }, "Opening", "d4"},
      {"en passant square", [&] { w.edtEP->setText("e3"); }, [](const TEPDRec& r) { return r.EnPassantSquare == "e3"; },
       "Opening", "d4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.Modified = false;
    c.edit();
    EXPECT_TRUE(w.Modified);
    EXPECT_TRUE(c.written(*w.Model->Record(0)));
    EXPECT_EQ(Cell(0, 2), c.description);
    EXPECT_EQ(Cell(0, 3), c.bestMove);
  }
  // The other records are untouched, and the board is not changed by the edits.
  EXPECT_EQ(w.Model->Record(1)->Id, "bare kings");
  EXPECT_EQ(BoardPiece(4, 1), pcWhitePawn);
  // Filling the panel for another record is no edit.
  w.Modified = false;
  Choose(2);
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Model->Record(2)->Id, "Alpha");
}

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
  for (int row : {0, 1}) {
    Choose(row);
    EXPECT_EQ(w.edtGameInfo->text(), QString::fromUtf8("Caf\xC3\xA9"));
    w.edtGameInfo->setText(QString::fromUtf8("Caf\xC3\xA9x"));
  }
  EXPECT_EQ(w.Model->Record(0)->Id, "Caf\xC3\xA9x");
  EXPECT_EQ(w.Model->Record(1)->Id, "Caf\xE9x");
}

// Small files edited through the panel, saved on closing and opened again: the edited record comes back with
// every character the window showed in it, and the record behind it byte for byte.
TEST_F(EpdWindowTest, AnEditedRecordKeepsWhatTheWindowShowed) {
  const std::string k = "4k3/8/8/8/8/8/8/4K3";
  const std::string other = k + " b - -; id \"M\xFCller\";\r\n";  // Windows-1252
  const std::string d26(26, 'd'), d27(27, 'd');
  const struct {
    const char* Name;
    std::string Line;  // the record edited, as it stands in the file
    std::function<void(TfrmEPD&)> Edit;
    std::string Written;        // its line as the save writes it
    const char *Id, *BestMove;  // as the window shows them, before the edit and after the file is opened again
  } cases[] = {
      {"characters beyond Windows-1252 pasted into a description read as Windows-1252",
       k + " w - - bm Kd2; id \"Caf\xE9\"; c0 \"Stra\xDF"
           "e\";",
       [](TfrmEPD& w) {
         w.edtGameInfo->end(false);
         w.edtGameInfo->insert(QString::fromUtf8("\xE6\xBC\xA2\xF0\x9F\x98\x80"));
       },
       k + " w - - bm Kd2; id \"Caf\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\"; c0 \"Stra\xC3\x9F"
           "e\";",
       "Caf\xC3\xA9", "Kd2"},
      {"a text whose Windows-1252 bytes would read as UTF-8", k + " w - -; id \"Caf\xE9\";",
       [](TfrmEPD& w) { w.edtGameInfo->setText(QString::fromUtf8("\xC3\x83\xC2\xA9")); },
       k + " w - -; id \"\xC3\x83\xC2\xA9\";", "Caf\xC3\xA9", ""},
      {"a character beyond Windows-1252 typed into a record read as Windows-1252 and removed again",
       k + " w - - bm Kd2; id \"Caf\xE9\"; c0 \"Stra\xDF"
           "e\";",
       [](TfrmEPD& w) {
         w.edtGameInfo->end(false);
         w.edtGameInfo->insert(QString::fromUtf8("\xE6\xBC\xA2"));
         QTest::keyClick(w.edtGameInfo, Qt::Key_Backspace);
         w.chkWhiteToMove->click();
         w.chkWhiteToMove->click();
       },
       k + " w - - bm Kd2; id \"Caf\xE9\"; c0 \"Stra\xDF"
           "e\";",
       "Caf\xC3\xA9", "Kd2"},
      {"the same, then a character Windows-1252 holds",
       k + " w - - bm Kd2; id \"Caf\xE9\"; c0 \"Stra\xDF"
           "e\";",
       [](TfrmEPD& w) {
         w.edtGameInfo->end(false);
         w.edtGameInfo->insert(QString::fromUtf8("\xE6\xBC\xA2"));
         QTest::keyClick(w.edtGameInfo, Qt::Key_Backspace);
         w.edtGameInfo->insert(QString::fromUtf8("\xC3\xA8"));
       },
       k + " w - - bm Kd2; id \"Caf\xE9\xE8\"; c0 \"Stra\xDF"
           "e\";",
       "Caf\xC3\xA9", "Kd2"},
      // The limits count characters: an emoji is one, kept whole or not taken at all.
      {"an emoji pasted at the end of a 27-character description", k + " w - -; id \"" + d27 + "\";",
       [](TfrmEPD& w) {
         w.edtGameInfo->end(false);
         w.edtGameInfo->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));
       },
       k + " w - -; id \"" + d27 + "\xF0\x9F\x98\x80\";", d27.c_str(), ""},
      {"an emoji pasted into a full description and best move", k + " w - - bm Kd2; id \"" + d26 + "\";",
       [](TfrmEPD& w) {
         w.edtGameInfo->end(false);
         w.edtGameInfo->insert(QString::fromUtf8("e\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
         w.edtBestMove->end(false);
         w.edtBestMove->insert(QString::fromUtf8(" Ke2 Kf2 K\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
       },
       k + " w - - bm Kd2 Ke2 Kf2 K\xF0\x9F\x98\x80; id \"" + d26 + "e\xF0\x9F\x98\x80\";", d26.c_str(), "Kd2"},
      {"half a surrogate pair pasted", k + " w - - bm Kd2;",
       [](TfrmEPD& w) {
         w.edtGameInfo->insert(QString(QChar(0xD83D)) + "x" + QChar(0xDE00));
         w.edtBestMove->end(false);
         w.edtBestMove->insert(QString(QChar(0xDE00)));
       },
       k + " w - - bm Kd2; id \"x\";", "", "Kd2"},
      // A byte-order mark at the top is the file's, not its first record's.
      {"a byte-order mark before record 1, record 1 edited", "\xEF\xBB\xBF" + k + " w - - bm Kd2;",
       [](TfrmEPD& w) { w.edtGameInfo->setText("bom"); }, "\xEF\xBB\xBF" + k + " w - - bm Kd2; id \"bom\";", "", "Kd2"},
      {"two operations of a kind", k + " w - - bm Kb7; bm Kb8; id \"WAC\"; id \"001\";",
       [](TfrmEPD& w) { w.chkWhiteToMove->click(); }, k + " b - - bm Kb7 Kb8; id \"WAC 001\";", "WAC 001", "Kb7 Kb8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmEPD& w = Open(c.Line + "\r\n" + other);
    EXPECT_EQ(Cell(0, 2), c.Id);
    EXPECT_EQ(Cell(0, 3), c.BestMove);
    Choose(0);
    c.Edit(w);
    const std::string shownId = w.edtGameInfo->text().toStdString(), shownBest = w.edtBestMove->text().toStdString();
    messages_.Answers = {platform::mrYes};
    w.close();
    ASSERT_FALSE(w.isVisible());
    EXPECT_EQ(ReadAll(path_), c.Written + "\r\n" + other);
    Open(ReadAll(path_));
    Choose(0);
    EXPECT_EQ(w.edtGameInfo->text().toStdString(), shownId);
    EXPECT_EQ(w.edtBestMove->text().toStdString(), shownBest);
    Choose(1);
    EXPECT_EQ(w.edtGameInfo->text().toStdString(), "M\xC3\xBCller");
    w.close();
  }
}

// The fields show a record's texts whole; their limits bound only what the user types.
TEST_F(EpdWindowTest, FieldsShowTextsWholeAndLimitOnlyTyping) {
  const std::string url = "https://tcec-chess.com/#div=sf&game=1&season=21";  // 48 characters
  TfrmEPD& w = Open("8/8/8/8/8/8/8/K6k w - - bm Be3 Bd2 Bc1 Bh5; id \"" + url +
                    "\";\r\n"
                    "8/8/8/8/8/8/8/K6k b - -;\r\n");
  Choose(0);
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), url);
  EXPECT_EQ(w.edtBestMove->text().toStdString(), "Be3 Bd2 Bc1 Bh5");
  EXPECT_EQ(Cell(0, 2), url);
  struct Case {
    QLineEdit* edit;
    int limit;
  } cases[] = {{w.edtGameInfo, 28}, {w.edtBestMove, 14}, {w.edtEP, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit->objectName().toStdString());
    // A long text takes no more characters; shortened, it takes them again up to its length as shown.
    Choose(0);
    const QString whole = c.edit->text();
    c.edit->setEnabled(true);
    QTest::keyClick(c.edit, Qt::Key_End);
    QTest::keyClicks(c.edit, "zz");
    const QString typed = (whole + "zz").left(std::max<int>(c.limit, whole.size()));
    EXPECT_EQ(c.edit->text(), typed);
    QTest::keyClick(c.edit, Qt::Key_Backspace);
    QTest::keyClicks(c.edit, "yy");
    EXPECT_EQ(c.edit->text(), typed.left(typed.size() - 1) + "y");
    // On a record with short texts typing stops at the limit.
    Choose(1);
    QTest::keyClicks(c.edit, QString(40, 'q'));
    EXPECT_EQ(c.edit->text(), QString(c.limit, 'q'));
  }
  // The description cannot hold a double quote: the file has no way to write one.
  w.edtGameInfo->clear();
  QTest::keyClicks(w.edtGameInfo, "say \"hi\"");
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "say hi");
  EXPECT_EQ(w.Model->Record(1)->Id, "say hi");
  // A pasted line break is one blank, CR LF included.
  w.edtGameInfo->clear();
  w.edtGameInfo->insert("a\r\nb\rc\nd");
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "a b c d");
}

// Small files that lost records before: each is loaded, edited through the panel, saved and read again. The
// edited record holds the edit and what else it held; every other record comes back byte for byte.
TEST_F(EpdWindowTest, EditsThroughThePanelKeepEveryOtherRecordAsRead) {
  const std::string url = "https://tcec-chess.com/#div=sf&game=1&season=21";
  const std::string nul(1, '\0');
  const std::string invalid = "r1bq2rk/1p1p1p1/2p1p1pQ/8/8/8/8/4K3 w - - acd 5; id \"broken\";";
  const std::string k = "4k3/8/8/8/8/8/8/4K3";
  const std::string longId = std::string(300, 'x') + "END", idA(600, 'a'), idB(600, 'b'), joined = idA + " " + idB;
  // What a paste brings: a Ctrl+Z (which ends a file for its reader), a DEL, a NUL, a tab.
  const QString controls = QString::fromLatin1(
      "a\x1A"
      "b\x7F"
      "c\0d\te",
      9);
  // The last character deleted and typed again, or one typed and deleted again.
  auto typeNothing = [](QLineEdit* e) {
    const QString last = e->text().right(1);
    QTest::keyClick(e, Qt::Key_End);
    if (last.isEmpty()) {
      QTest::keyClicks(e, "x");
      QTest::keyClick(e, Qt::Key_Backspace);
    } else {
      QTest::keyClick(e, Qt::Key_Backspace);
      QTest::keyClicks(e, last);
    }
  };
  struct Case {
    const char* name;
    std::string bytes;
    int row;  // the record edited
    std::function<void(TfrmEPD&)> edit;
    const char *bestMove, *id;  // the edited record's fields read again
    bool same;                  // the whole file comes back unchanged
  } cases[] = {
      {"a long id and a long best move, an edit typed and taken back",
       k + " w - - bm Be3 Bd2 Bc1 Bh5; id \"" + url + "\";\r\n" + k + " b - -;\r\n", 0,
       [&](TfrmEPD& w) {
         typeNothing(w.edtGameInfo);
         typeNothing(w.edtBestMove);
       },
       "Be3 Bd2 Bc1 Bh5", url.c_str(), true},
      {"the best move of a record with a long id", k + " w - - bm Be3 Bd2 Bc1 Bh5; id \"" + url + "\";\r\n", 0,
       [](TfrmEPD& w) { w.edtBestMove->setText("Kd2"); }, "Kd2", url.c_str(), false},
      {"a no-op edit of a side and a castling box", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O; id \"c\"; ce 3;\r\n", 0,
       [](TfrmEPD& w) {
         w.chkWhiteToMove->click();
         w.chkWhiteToMove->click();
         w.chkBlackQS->click();
         w.chkBlackQS->click();
       },
       "O-O", "c", true},
      {"an invalid record beside edited valid ones",
       k + " w - - bm Kd2; id \"one\";\r\n" + invalid + "\r\n" + k + " b - - bm Kd7;\r\n", 0,
       [](TfrmEPD& w) {
         w.edtGameInfo->setText("first");
         Choose(1);
         w.edtGameInfo->setText("changed");  // refused: the record is kept as read
         w.chkWhiteToMove->click();
         Choose(2);
         w.edtBestMove->setText("Ke7");
       },
       "Kd2", "first", false},
      {"a NUL before the placement", nul + k + " w - - bm Kd2;\r\n" + nul + k + " b - -;\r\n", 1,
       [](TfrmEPD& w) { w.edtGameInfo->setText("nul"); }, "", "nul", false},
      {"a form feed before the placement", k + " w - - bm Kd2;\r\n\f" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) { w.edtGameInfo->setText("ff"); }, "Kd2", "ff", false},
      {"a byte-order mark before the placement",
       "\xEF\xBB\xBF" + k + " w - - bm Kd2;\r\n\xEF\xBB\xBF" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) { w.edtGameInfo->setText("bom"); }, "Kd2", "bom", false},
      {"a quoted operand over CR LF",
       k + " w - - bm Kd2; c0 \"Kubbel 1927, e2 3\r\na8/Q e1/Q\";\r\n" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) { w.edtGameInfo->setText("crlf"); }, "Kd2", "crlf", false},
      {"a quoted operand over LF", k + " b - -;\r\n" + k + " w - - bm Kd2; c0 \"Kubbel 1927, e2 3\na8/Q e1/Q\";\r\n", 1,
       [](TfrmEPD& w) { w.edtGameInfo->setText("lf"); }, "Kd2", "lf", false},
      {"a quoted operand over LF, untouched", k + " w - - bm Kd2; c0 \"Kubbel 1927, e2 3\na8/Q e1/Q\";\r\n", 0,
       [&](TfrmEPD& w) { typeNothing(w.edtGameInfo); }, "Kd2", "", true},
      {"blanks behind the last semicolon, an edit typed and taken back",
       k + " w - - bm Kd2; id \"x\"; \r\n" + k + " b - -; \t\r\n", 0, [&](TfrmEPD& w) { typeNothing(w.edtGameInfo); },
       "Kd2", "x", true},
      {"a 303-character id, the side to move changed", k + " w - -; id \"" + longId + "\";\r\n" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) { w.chkWhiteToMove->click(); }, "", longId.c_str(), false},
      {"two id operations longer together than one may be, the side to move changed",
       k + " w - - bm Kd2; id \"" + idA + "\"; id \"" + idB + "\";\r\n" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) { w.chkWhiteToMove->click(); }, "Kd2", joined.c_str(), false},
      {"control bytes pasted into the description and the best move", k + " w - - bm Kd2;\r\n" + k + " b - -;\r\n", 0,
       [&](TfrmEPD& w) {
         w.edtGameInfo->insert(controls);
         w.edtBestMove->insert(QString::fromLatin1("\x1A Ke2\x01"));
       },
       "Kd2 Ke2", "abcd e", false},
      {"a semicolon and a double quote typed and pasted into the best move",
       k + " w - - bm Kd2;\r\n" + k + " b - -;\r\n", 0,
       [](TfrmEPD& w) {
         w.edtBestMove->clear();
         QTest::keyClicks(w.edtBestMove, "Qh7; Qg8\"+");
         w.edtBestMove->insert(" \"Kd1;\"");
       },
       "Qh7 Qg8+ Kd1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmEPD& w = Open(c.bytes);
    TEPD before;
    ASSERT_TRUE(before.LoadFromFile(path_));
    Choose(c.row);
    c.edit(w);
    EXPECT_TRUE(w.Modified);
    messages_.Answers = {platform::mrYes};
    w.close();
    ASSERT_FALSE(w.isVisible());
    if (c.same) {
      EXPECT_EQ(ReadAll(path_), c.bytes);
    }
    TEPD after;
    ASSERT_TRUE(after.LoadFromFile(path_));
    ASSERT_EQ(after.RecordCount(), before.RecordCount());
    int row = 0;
    for (const TEPDRec *a = after.First, *b = before.First; a; a = a->Next, b = b->Next, ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(a->Valid, b->Valid);
      if (row == c.row) {
        EXPECT_EQ(a->BestMove, c.bestMove);
        EXPECT_EQ(a->Id, c.id);
        EXPECT_EQ(a->Operations, b->Operations);
        EXPECT_EQ(EPDPlacement(*a), EPDPlacement(*b));
      } else if (b->Valid && b->BestMove == "Kd7") {
        EXPECT_EQ(a->BestMove, "Ke7");  // the third record of the invalid case, edited too
      } else {
        EXPECT_EQ(a->SourceText, b->SourceText);  // byte for byte
      }
    }
  }
}

// Random edits through the panel on files with odd bytes, saved on closing and read again: no record that
// was not edited changes, and no saved file is refused by the reader. The rounds come in parts of their own
// random sequence, so that CTest runs the parts side by side.
constexpr int kEditRoundsPerPart = 750;
class EpdWindowEdits : public EpdWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(EpdWindowEdits, RandomPanelEditsChangeOnlyTheEditedRecords) {
  // Saving syncs the file to its disk; a memory file system keeps the thousands of saves below quick.
  const testutil::TempDir memory(testutil::TempDir::InMemory());
  ASSERT_FALSE(memory.Path().empty());
  const std::string path = memory / "odd.epd";
  // Each record shown adds an undo step, a file of its own: the run keeps to the records.
  struct NoUndo {
    TUndoList* list = frmCDravik->UndoList;
    NoUndo() { frmCDravik->UndoList = nullptr; }
    ~NoUndo() { frmCDravik->UndoList = list; }
  } noUndo;
  frmCDravik->hide();
  const std::string seed =
      std::string("\xEF\xBB\xBF") +
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#; id \"WAC.001\";\r\n" +
      std::string(1, '\0') +
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2 bm exd6; id \"https://tcec-chess.com/#div=sf&game=1&season=21\";\r\n"
      "\fr3k2r/8/8/8/8/8/8/R3K2R b KQkq - bm O-O-O Kd8 Ke7 Kf8; c0 \"Kubbel 1927, e2 3\r\na8/Q e1/Q\";\r\n"
      "r1bq2rk/1p1p1p1/2p1p1pQ/8/8/8/8/4K3 w - - acd 5; id \"broken\";\n"
      "8/8/8/8/8/8/8/K6k b - - id \"first\"; c1 \"lf\nbreak\"; bm Kg2 Kh2; ce 0;\r\n";
  const std::string odd = std::string("; \"\r\n\t\0\f\xEF/wbK1x", 14);
  const QString typed = QString::fromUtf8("ab \"; 1-\xC3\xA9\nKd");
  std::mt19937 rng(23 + GetParam());
  auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int loaded = 0, edits = 0;
  for (int round = 0; round < kEditRoundsPerPart; ++round) {
    std::string bytes = seed;
    for (size_t m = below(4); m > 0; --m) {
      const size_t at = below(bytes.size());
      const char c = odd[below(odd.size())];
      switch (below(3)) {
        case 0: bytes[at] = c; break;
        case 1: bytes.insert(at, 1, c); break;
        default: bytes.erase(at, 1);
      }
    }
    std::ofstream(path, std::ios::binary) << bytes;
    LastOpenedFile = path;
    // Each file goes through the window's showing and closing steps; the windows stay hidden, as painting
    // them thousands of times would only cost time.
    TfrmEPD& w = *frmEPD;
    if (!w.EPD.LoadFromFile(path)) {
      ASSERT_TRUE(w.FormClose());
      continue;
    }
    ++loaded;
    ProgramSettings.ArchiveOpen = true;
    w.FormShow();
    // The records as read, and which of them the panel edits or deletes.
    struct Kept {
      const TEPDRec* rec;
      std::string source;
      bool valid, edited = false, deleted = false;
    };
    std::vector<Kept> kept;
    for (const TEPDRec* r = w.EPD.First; r; r = r->Next) kept.push_back({r, r->SourceText, r->Valid});
    auto find = [&](const TEPDRec* r) {
      return std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return !k.deleted && k.rec == r; });
    };
    // Pasted text may hold anything; keys are typed from the printable ASCII ones.
    auto text = [&](bool keys = false) {
      const QString from = keys ? typed.left(7) : typed;
      QString t;
      for (size_t n = below(keys ? 6 : 20); n > 0; --n) t += from[qsizetype(below(size_t(from.size())))];
      return t;
    };
    for (size_t e = 1 + below(4); e > 0 && w.Model->Count() > 0; --e) {
      const int row = int(below(size_t(w.Model->Count())));
      Choose(row);
      Kept& k = *find(w.Model->Record(row));
      const size_t kind = below(8);
      switch (kind) {
        case 0: w.edtGameInfo->setText(text()); break;
        case 1: QTest::keyClicks(w.edtGameInfo, text(true)); break;
        case 2: w.edtBestMove->setText(text()); break;
        case 3: w.chkWhiteToMove->click(); break;
        case 4: (std::array{w.chkWhiteKS, w.chkWhiteQS, w.chkBlackKS, w.chkBlackQS}[below(4)])->click(); break;
        case 5: w.chkEP->click(); break;
        case 6: w.edtEP->setText(text().left(2)); break;
        default:
          if (w.Model->Count() > 1) {
            k.deleted = true;
            w.mnpDelete->trigger();
          }
      }
      if (k.valid) k.edited = true;
      ++edits;
    }
    // The edited records as the window holds them.
    std::vector<std::string> expected;
    for (const TEPDRec* r = w.EPD.First; r; r = r->Next) expected.push_back(EPDLine(*r));
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes};
    ASSERT_TRUE(w.FormClose()) << (messages_.Calls.empty() ? "" : messages_.Calls.back().Msg) << "\n"
                               << testing::PrintToString(bytes) << "\n"
                               << testing::PrintToString(expected);
    SCOPED_TRACE(testing::PrintToString(bytes));
    TEPD back;
    ASSERT_TRUE(back.LoadFromFile(path)) << testing::PrintToString(ReadAll(path));
    const TEPDRec* b = back.First;
    size_t i = 0;
    for (const Kept& k : kept) {
      if (k.deleted) continue;
      ASSERT_NE(b, nullptr);
      if (!k.edited) {
        EXPECT_EQ(b->SourceText, k.source);
        EXPECT_EQ(b->Valid, k.valid);
      } else {
        EXPECT_EQ(EPDLine(*b), expected[i]);
      }
      b = b->Next;
      ++i;
    }
    EXPECT_EQ(b, nullptr);
    if (HasFailure()) break;
  }
  // More than half the files are read, and more edits are made than files tried.
  EXPECT_GT(loaded, kEditRoundsPerPart / 2);
  EXPECT_GT(edits, kEditRoundsPerPart);
}
INSTANTIATE_TEST_SUITE_P(Parts, EpdWindowEdits, ::testing::Range(0, 4), [](const ::testing::TestParamInfo<int>& info) {
  const int first = info.param * kEditRoundsPerPart;
  return "Rounds" + std::to_string(first) + "To" + std::to_string(first + kEditRoundsPerPart - 1);
});

// Choosing a record that is not valid shows so; its panel takes no edits.
TEST_F(EpdWindowTest, AnInvalidRecordIsShownAsSuchAndTakesNoEdits) {
  TfrmEPD& w = Open(std::string(kThree) + "r1bq2rk/1p1p1p1/2p1p1pQ/8/8/8/8/4K3 w - - acd 5; id \"broken\";\r\n");
  ASSERT_FALSE(w.Model->Record(3)->Valid);
  Choose(3);
  EXPECT_TRUE(w.lblInvalid->isVisible());
  EXPECT_FALSE(w.pnlFields->isEnabled());
  EXPECT_FALSE(w.edtGameInfo->isEnabled());
  EXPECT_FALSE(w.Model->index(3, 2).data(Qt::ToolTipRole).toString().isEmpty());
  EXPECT_TRUE(w.Model->index(0, 2).data(Qt::ToolTipRole).isNull());
  w.edtGameInfo->setText("changed");
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Model->Record(3)->Id, "broken");
  Choose(2);
  EXPECT_FALSE(w.lblInvalid->isVisible());
  EXPECT_TRUE(w.edtGameInfo->isEnabled());
}

TEST_F(EpdWindowTest, DeletingSelectsTheNextRecordAndKeepsTheNumbers) {
  const std::string four = std::string(kThree) + "8/8/8/8/8/8/8/K6k b - -; id \"Last\";\r\n";
  struct Case {
    std::vector<int> deletes;  // rows chosen and deleted, in order
    std::vector<std::string> numbers;
    std::string shown;  // the description of the record on show afterwards
  } cases[] = {
      {{1}, {"1", "3", "4"}, "Alpha"}, {{3}, {"1", "2", "3"}, "Alpha"}, {{1, 1}, {"1", "4"}, "Last"},
      {{0, 0, 0, 0}, {}, ""},          {{0, 0, 0, 0, 0}, {}, ""},  // the last one left is not a valid record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deletes.size());
    TfrmEPD& w =
        Open(c.deletes.size() < 5 ? four : four + "r1bq2rk/1p1p1p1/8/8/8/8/8/4K3 w - - acd 5; id \"broken\";\r\n");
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
    } else {
      // Nothing left to show: the panel tells of no record.
      EXPECT_EQ(w.ShownRecord, nullptr);
      EXPECT_TRUE(w.lblInvalid->isHidden());
      EXPECT_EQ(w.edtGameInfo->text(), "");
      EXPECT_EQ(w.edtBestMove->text(), "");
      EXPECT_FALSE(w.chkWhiteToMove->isChecked());
      EXPECT_FALSE(w.pnlFields->isEnabled());
    }
    w.Modified = false;
    w.close();
  }
}

// The Nr. column shows the largest number whole.
TEST_F(EpdWindowTest, TheNumbersShowWhole) {
  std::string records;
  for (int i = 1; i <= 1000; ++i) records += "4k3/8/8/8/8/8/8/4K3 w - - id \"n" + std::to_string(i) + "\";\r\n";
  TfrmEPD& w = Open(records);
  ASSERT_EQ(w.Model->Count(), 1000);
  EXPECT_TRUE(apptest::CellShowsWhole(*w.lvwEPD, w.Model->index(999, 1), w.lvwEPD->columnWidth(1)))
      << w.lvwEPD->columnWidth(1);
}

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
      {1, {"3", "2", "1"}},                        // the list starts ascending by number: descending
      {1, {"1", "2", "3"}}, {2, {"2", "1", "3"}},  // Alpha, beta, gamma without regard to case
      {2, {"3", "1", "2"}}, {3, {"2", "3", "1"}},  // Ka2, Kb1, Kb2
      {0, {"2", "3", "1"}},                        // the check-box column does not sort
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
  w.lvwEPD->selectionModel()->clearSelection();
  Choose(0);
  EXPECT_EQ(w.ShownRecord->Id, "gamma");
  EXPECT_EQ(w.edtGameInfo->text().toStdString(), "gamma");
}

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
    ProgramSettings.EPDFiles = {"/other.epd", path_};
    if (c.edit) {
      Choose(0);
      if (c.emptyAll)
        for (int i = 0; i < 3; ++i) w.mnpDelete->trigger();
      else w.edtBestMove->setText("d4");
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
    if (c.open) {
      EXPECT_EQ(w.EPD.RecordCount(), c.emptyAll ? 0 : 3);
      w.Modified = false;
      w.close();
    } else {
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
    else w.edtBestMove->setText("d4");
    // A folder that is gone cannot take the file; a file of the kernel's cannot be deleted.
    w.ShownPath = emptyAll ? "/proc/version" : dir_ / "gone/pos.epd";
    w.EPD.FileStamp = platform::TFileStamp();  // the window never read that file: nothing to check it against
    ProgramSettings.EPDFiles = {w.ShownPath};
    messages_.Answers = {platform::mrYes};
    w.close();
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Type, platform::mtError);
    EXPECT_FALSE(messages_.Calls[1].Msg.empty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ProgramSettings.EPDFiles.size(), 1u);
    EXPECT_EQ(w.EPD.RecordCount(), emptyAll ? 0 : 3);
    messages_.Answers = {platform::mrNo};
    w.close();
    EXPECT_FALSE(w.isVisible());
  }
}

// The table of names and folders through the dialog that saves the list elsewhere (No to replacing the file
// another program changed): it proposes the window's own file as Save As does. It has no remembered folder.
TEST_F(EpdWindowTest, SavingElsewhereProposesAndTakesTheNamesAsTheyAre) {
  testutil::HomeOfATest home;
  platform::FakeDialogs dialogs;
  platform::ScopedService<platform::IDialogService> useDialogs(dialogs);
  fs::create_directories(dir_ / "d\xe9");
  for (const apptest::TFileNameCase& c : apptest::FileNameCases(".epd")) {
    if (c.Kind == c.Remembered) continue;
    SCOPED_TRACE(c.Label);
    const std::string own = c.Kind == c.Proposed ? c.Path : "pos.epd";
    const std::string lookAlike = dir_ / "pos\xef\xbf\xbd.epd";
    std::ofstream(lookAlike, std::ios::binary) << "theirs";
    TfrmEPD& w = Open(kThree, own);
    Choose(0);
    w.edtGameInfo->setText("Mine");
    AppendEPDLine(path_, "8/8/8/8/8/8/8/K6k w - -; id \"theirs\";");  // another program's Save as EPD
    const std::string theirs = ReadAll(path_);
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes, platform::mrNo, platform::mrYes};
    dialogs.Shown.clear();
    dialogs.Files = {{true, {}, 0, c.Kind == c.Typed ? c.Path : ""}};
    w.close();
    EXPECT_EQ(dialogs.Shown, std::vector<std::string>{c.Kind == c.Typed ? path_ : home.Resolve(dir_.Path(), c.Shown)});
    const std::string taken = c.Taken.empty() ? "" : home.Resolve(dir_.Path(), c.Taken);
    std::vector<std::string> said;
    for (size_t i = 2; i < messages_.Calls.size(); ++i) said.push_back(messages_.Calls[i].Msg);
    std::vector<std::string> expected;
    if (c.FolderNotShown) expected.push_back(FolderNotShownText(platform::ExtractFilePath(path_)));
    if (c.Kind == c.Proposed && !taken.empty())
      expected.push_back(taken + "\r\nThis file already exists.\r\n\r\nReplace existing file?");
    EXPECT_EQ(said, expected);
    EXPECT_EQ(w.isVisible(), taken.empty());
    if (!taken.empty()) {
      EXPECT_NE(ReadAll(taken).find("id \"Mine\""), std::string::npos) << ReadAll(taken);
    }
    if (taken != path_) {
      EXPECT_EQ(ReadAll(path_), theirs);
    }
    EXPECT_EQ(ReadAll(lookAlike), "theirs");  // the look-alike is another file
    if (w.isVisible()) {
      w.Modified = false;
      w.close();
    }
  }
}

// The file written by another program (another editor's EPD window, its Save as EPD) after this window read
// it: closing with Yes does not write over it unasked. Yes replaces it, No keeps it and saves the list under
// another name, Cancel (or a cancelled dialog) keeps the window open with its records.
TEST_F(EpdWindowTest, AFileAnotherEditorWroteMeanwhileIsReplacedOnlyWhenAsked) {
  enum Answer { Replace, KeepAndSaveElsewhere, KeepAndCancelTheDialog, CancelTheQuestion };
  const std::string theirLine = "8/8/8/8/8/8/8/K6k w - -; id \"theirs\";";
  platform::FakeDialogs dialogs;
  platform::ScopedService<platform::IDialogService> useDialogs(dialogs);
  for (Answer answer : {Replace, KeepAndSaveElsewhere, KeepAndCancelTheDialog, CancelTheQuestion}) {
    SCOPED_TRACE(answer);
    const std::string other = dir_ / "elsewhere.epd";
    fs::remove(other);
    TfrmEPD& w = Open(kThree);
    Choose(0);
    w.edtGameInfo->setText("Mine");
    AppendEPDLine(path_, theirLine);  // the other editor's Save as EPD
    const std::string theirs = ReadAll(path_);
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes, answer == Replace             ? platform::mrYes
                                          : answer == CancelTheQuestion ? platform::mrCancel
                                                                        : platform::mrNo};
    if (answer == KeepAndSaveElsewhere) dialogs.Files = {{.Ok = true, .Files = {dir_ / "elsewhere"}, .FilterIndex = 1}};
    if (answer == KeepAndCancelTheDialog) dialogs.Files = {{.Ok = false}};
    w.close();
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Msg,
              path_ +
                  "\r\nThe file has been changed by another program since it was opened.\r\n\r\n"
                  "Do you want to replace it?\r\n(No keeps it, and lets you save under another name.)");
    const bool saved = answer == Replace || answer == KeepAndSaveElsewhere;
    EXPECT_EQ(w.isVisible(), !saved);
    const std::string mine = answer == Replace ? ReadAll(path_) : ReadAll(other);
    EXPECT_EQ(saved, mine.find("id \"Mine\"") != std::string::npos) << mine;
    if (answer != Replace) {
      EXPECT_EQ(ReadAll(path_), theirs);
    }
    if (!saved) {
      EXPECT_FALSE(fs::exists(other));
      EXPECT_EQ(w.EPD.RecordCount(), 3);
      w.Modified = false;
      w.close();
    }
  }
  // Every record deleted, and the file written by another program meanwhile: deleted only when confirmed.
  for (int confirm : {platform::mrNo, platform::mrYes}) {
    SCOPED_TRACE(confirm);
    TfrmEPD& w = Open(kThree);
    Choose(0);
    for (int i = 0; i < 3; ++i) w.mnpDelete->trigger();
    AppendEPDLine(path_, theirLine);
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes, confirm};
    w.close();
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Msg, path_ +
                                          "\r\nThe file has been changed by another program since it was "
                                          "opened.\r\n\r\nDo you want to delete it all the same?");
    EXPECT_EQ(fs::exists(path_), confirm == platform::mrNo);
    EXPECT_FALSE(w.isVisible());
  }
}

// The file deleted or renamed since the window read it: the question says so, and Yes saves it again under its
// name; its folder renamed: the question names the folder and offers another name. An emptied list whose file
// is gone has nothing to delete and asks nothing more.
TEST_F(EpdWindowTest, AFileDeletedOrRenamedSinceItWasReadIsSaidSo) {
  platform::FakeDialogs dialogs;
  platform::ScopedService<platform::IDialogService> useDialogs(dialogs);
  enum Gone { File, Folder };
  for (Gone gone : {File, Folder}) {
    SCOPED_TRACE(gone == File ? "file" : "folder");
    fs::remove_all(dir_ / "sub");
    fs::remove_all(dir_ / "moved");
    fs::create_directories(dir_ / "sub");
    TfrmEPD& w = Open(kThree, "sub/pos.epd");
    Choose(0);
    w.edtGameInfo->setText("Mine");
    if (gone == File) fs::rename(path_, dir_ / "sub/renamed.epd");
    else fs::rename(dir_ / "sub", dir_ / "moved");
    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes, platform::mrYes};
    dialogs.Files = {{true, {dir_ / "elsewhere.epd"}, 1}};
    w.close();
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Msg,
              gone == File ? path_ +
                                 "\r\nThe file has been deleted or renamed since it was opened.\r\n\r\n"
                                 "Save it again under this name?\r\n(No lets you save under another name.)"
                           : path_ + "\r\nThe folder \"" + dir_.Path() +
                                 "/sub\" has been deleted or renamed "
                                 "since the file was opened.\r\n\r\nDo you want to save it under another name?");
    EXPECT_FALSE(w.isVisible());
    const std::string saved = ReadAll(gone == File ? path_ : dir_ / "elsewhere.epd");
    EXPECT_NE(saved.find("id \"Mine\""), std::string::npos) << saved;
    fs::remove(dir_ / "elsewhere.epd");
  }
  fs::create_directories(dir_ / "sub");
  TfrmEPD& w = Open(kThree, "sub/pos.epd");
  Choose(0);
  for (int i = 0; i < 3; ++i) w.mnpDelete->trigger();
  fs::remove(path_);
  messages_.Calls.clear();
  messages_.Answers = {platform::mrYes};
  w.close();
  EXPECT_EQ(messages_.Calls.size(), 1u);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(fs::exists(path_));
}

// A save that would not read back names the record by its number in the list, and the field at fault.
TEST_F(EpdWindowTest, ARefusedSaveNamesTheRecordsNumberAndItsField) {
  // Best move operations that together are longer than the record's first piece may be.
  const std::string k = "4k3/8/8/8/8/8/8/4K3", moves(600, 'x');
  TfrmEPD& w = Open(k + " w - -;\r\n" + k + " b - -;\r\n" + k + " w - - bm a; bm " + moves + "; bm " + moves + ";\r\n");
  const std::string before = ReadAll(path_);
  Choose(0);
  w.mnpDelete->trigger();  // the others keep their numbers
  Choose(1);
  EXPECT_EQ(w.edtBestMove->text().toStdString(), "a " + moves + " " + moves);
  w.chkWhiteToMove->click();
  messages_.Calls.clear();
  messages_.Answers = {platform::mrYes};
  w.close();
  ASSERT_EQ(messages_.Calls.size(), 2u);
  EXPECT_EQ(messages_.Calls[1].Type, platform::mtError);
  EXPECT_EQ(messages_.Calls[1].Msg,
            path_ + " was not saved: the Best Move of record Nr. 3 would not read back as it stands.");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(ReadAll(path_), before);
  messages_.Answers = {platform::mrNo};
  w.close();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(EpdWindowTest, QuittingWithEditsAsksThroughTheWindowFirst) {
  for (int answer : {platform::mrCancel, platform::mrYes}) {
    SCOPED_TRACE(answer);
    TfrmEPD& w = Open(kThree);
    Choose(0);
    ProgramSettings.Modified = false;  // the diagram itself asks nothing
    w.edtGameInfo->setText("Quit");
    messages_.Calls.clear();
    messages_.Answers = {answer};
    frmCDravik->close();
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(w.isVisible(), answer == platform::mrCancel);
    EXPECT_EQ(frmCDravik->isVisible(), answer == platform::mrCancel);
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
  std::ofstream(bad, std::ios::binary) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"x\";\r\n$$$";
  const std::string before = ReadAll(bad);
  LastOpenedFile = bad;
  EXPECT_FALSE(w.EPD.LoadFromFile(bad));
  messages_.Calls.clear();
  EXPECT_TRUE(w.CloseQuery());
  EXPECT_TRUE(messages_.Calls.empty());
  EXPECT_EQ(ReadAll(bad), before);
  EXPECT_EQ(w.EPD.RecordCount(), 0);
}

TEST_F(EpdWindowTest, CaptureButtonChecksTheListAndPutsTheBoardBack) {
  TfrmEPD& w = Open(kThree);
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
  EXPECT_EQ(BoardPiece(0, 0), pcWhiteCross);
  EXPECT_EQ(BoardPiece(7, 7), pcBlackDot);
  EXPECT_EQ(BoardPiece(4, 4), pcWhiteQueen);
  EXPECT_EQ(BoardPiece(4, 1), pcEmpty);
  EXPECT_EQ(w.EPD.Current, current);
  EXPECT_EQ(w.CaptureHeader, "Head");

  w.Modified = false;
  w.close();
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
  EXPECT_EQ(w.btnCancel->x(), w.width() - w.btnCancel->width() - 11);
  EXPECT_EQ(w.btnAutoDravik->x(), w.btnCancel->x() - 11 - w.btnAutoDravik->width());
  EXPECT_EQ(w.btnHelp->x(), w.btnAutoDravik->x() - 11 - w.btnHelp->width());
  EXPECT_TRUE(w.btnHelp->isVisible());
  w.chkOnTop->click();
  EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
