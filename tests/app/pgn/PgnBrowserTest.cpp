// The PGN browser: list, rare columns, sorting, checks, replay onto the board, autoplay, the move list,
// the window's store values and the capture button.
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "PgnTestSupport.h"
#include "WindowTestSupport.h"
#include "app/main/CDravik.h"
#include "app/pgn/MoveList.h"
#include "app/pgn/Pgn.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"
#include "platform/Text.h"
#include "platform/qt/QtDoubles.h"

namespace {

using pgntest::Game;
using pgntest::PgnBrowserTest;
using pgntest::Tags;

// ---------------------------------------------------------------------------------------------------------

TEST_F(PgnBrowserTest, SmallFilesShowTheirListGridButtonsAndLabel) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> white;              // list column 2 of each game
    std::vector<std::vector<std::string>> rows;  // grid rows 1.. of the first game
    std::string nav;                             // start, fback, back, forward, fforward, end
    std::string label;
    int messages;
    bool gridEnabled;
  } cases[] = {
      {"one game, odd plies",
       Game(Tags("Anna", "Ben", "*"), "1. e4 e5 2. Nf3 *"),
       {"Anna"},
       {{"1.", "e4", "e5"}, {"2.", "Nf3", "*"}},
       "000101",
       "-",
       0,
       true},
      {"even plies",
       Game(Tags("A", "B", "1-0"), "1. e4 e5 1-0"),
       {"A"},
       {{"1.", "e4", "e5"}, {"", "1-0", ""}},
       "000101",
       "-",
       0,
       true},
      {"no moves", Game(Tags("A", "B", "*"), "*"), {"A"}, {{"", "*", ""}}, "000000", "-", 0, true},
      {"Black first",
       Game(Tags("A", "B", "*", "[FEN \"4k3/8/8/8/8/8/8/4K2R b K - 0 1\"]\n"), "1... Kd7 2. Kd1 *"),
       {"A"},
       {{"1.", "...", "Kd7"}, {"2.", "Kd1", "*"}},
       "000101",
       "1. -",
       0,
       true},
      {"illegal move",
       Game(Tags("A", "B", "*"), "1. e4 e5 2. Ke3 Nf6 *"),
       {"A"},
       {{"1.", "e4", "e5"}, {"", "*", ""}},
       "000101",
       "-",
       1,
       true},
      {"two games, 1252 and UTF-8 names",
       Game(Tags("M\xfcller", "B", "*"), "1. d4 *") + Game(Tags("M\xc3\xbcller", "C", "*"), "1. c4 *"),
       {"M\u00fcller", "M\u00fcller"},
       {{"1.", "d4", "*"}},
       "000101",
       "-",
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.Calls.clear();
    Open(c.file);
    ASSERT_EQ(frmPGN->Model->rowCount(), int(c.white.size()));
    for (size_t i = 0; i < c.white.size(); ++i) {
      EXPECT_EQ(ListText(int(i), 1), std::to_string(i + 1));
      EXPECT_EQ(ListText(int(i), 2), c.white[i]);
    }
    EXPECT_EQ(ListText(0, 4), "Ev");
    EXPECT_EQ(ListText(0, 6), "2001.01.01");
    EXPECT_TRUE(frmPGN->MoveListForm->isVisible());
    EXPECT_EQ(Grid().RowCount(), int(c.rows.size()) + 1);
    EXPECT_EQ(Grid().Cell(0, 0), "Nr.");
    EXPECT_EQ(Grid().Cell(1, 0), c.white[0]);
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(Row(int(r) + 1), c.rows[r]) << r;
    EXPECT_EQ(Grid().isEnabled(), c.gridEnabled);
    EXPECT_EQ(Nav(), c.nav);
    EXPECT_EQ(Label(), c.label);
    EXPECT_EQ(int(messages_.Calls.size()), c.messages);
    EXPECT_EQ(frmPGN->windowTitle().toStdString(), "PGN Archive: " + (dir_ / "Games.pgn"));
    frmPGN->close();
    EXPECT_EQ(frmPGN->windowTitle().toStdString(), "PGN Archive: ");
    EXPECT_FALSE(ProgramSettings.ArchiveOpen);
    EXPECT_FALSE(frmPGN->MoveListForm->isVisible());
  }
}

// Opened through the editor: the list shows, the first game is the document, closing allows opening again.
TEST_F(PgnBrowserTest, OpeningThroughTheEditorShowsTheFirstGame) {
  const std::string path = dir_ / "Mixed Case.PGN";
  std::ofstream(path, std::ios::binary) << Game(Tags("A", "B", "*", "[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]\n"),
                                                "1. Rh8# *")
                                        << Game(Tags("C", "D", "*"), "1. e4 *");
  const int undos = Undos();
  frmCDravik->OpenChessFile(path);
  Pump();
  ASSERT_TRUE(frmPGN->isVisible());
  EXPECT_EQ(frmPGN->windowTitle().toStdString(), "PGN Archive: " + path);
  EXPECT_EQ(frmPGN->Model->rowCount(), 2);
  EXPECT_EQ(frmPGN->lvwPGN->currentIndex().row(), 0);
  EXPECT_EQ(Board(4, 0), pcWhiteKing);
  EXPECT_EQ(Board(4, 7), pcBlackKing);
  EXPECT_EQ(Board(0, 0), 0);
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_EQ(sound_.Played.back(), "chirt.wav");
  EXPECT_FALSE(frmCDravik->spbOpenFile->isEnabled());
  frmPGN->btnCancel->click();
  EXPECT_FALSE(frmPGN->isVisible());
  EXPECT_TRUE(frmCDravik->spbOpenFile->isEnabled());
  EXPECT_FALSE(ProgramSettings.ArchiveOpen);
  EXPECT_EQ(Board(4, 7), pcBlackKing);  // the board keeps the last position
}

// A game whose start cannot be built leaves the board, disables everything and rewrites only the header.
TEST_F(PgnBrowserTest, UnbuildableStartKeepsTheBoardAndDisablesTheGrid) {
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 e5 *") +
                    Game(Tags("C", "D", "*", "[FEN \"not a position\"]\n"), "1. e4 *"));
  frmCDravik->qxChessBrd1->SetPiece(0, 3, 9);  // a mark of our own on the board
  ClickRow(1);
  EXPECT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(Board(0, 3), 9);
  EXPECT_EQ(Nav(), "000000");
  EXPECT_EQ(Label(), "");
  EXPECT_FALSE(Grid().isEnabled());
  EXPECT_EQ(Grid().Cell(1, 0), "C");
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1.", "e4", "e5"}));  // the rows stay as they were
  // A click on the grid does nothing without positions.
  w.sgrMovesClick();
  EXPECT_EQ(Board(0, 3), 9);
}

TEST_F(PgnBrowserTest, FastStepsNeedEightPositions) {
  struct Case {
    const char* moves;
    std::string navAtStart;
  } cases[] = {
      {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *", "000111"},  // 8 after the first
      {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 *", "000101"},      // 7 after the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    TfrmPGN& w = Open(Game(Tags("A", "B", "*"), c.moves));
    EXPECT_EQ(Nav(), c.navAtStart);
    w.spbEndClick();
    // At the end: back, start, and fast back only with 8 before.
    EXPECT_EQ(Nav(), c.navAtStart == "000111" ? "111000" : "101000");
    w.close();
  }
}

TEST_F(PgnBrowserTest, RareColumnsNeedMoreThanAQuarterOfTheFirst250Games) {
  auto file = [](int games, int withTags) {
    std::string s;
    for (int i = 0; i < games; ++i)
      s += Game(Tags("W", "B", "*", i < withTags ? "[ECO \"C20\"]\n[WhiteElo \"2000\"]\n" : ""), "*");
    return s;
  };
  struct Case {
    int games, withTags;
    bool used;
  } cases[] = {{8, 2, false}, {8, 3, true}, {300, 62, false}, {300, 63, true}, {1, 0, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.games) + "/" + std::to_string(c.withTags));
    Open(file(c.games, c.withTags));
    EXPECT_EQ(ColWidth(11) > 0, c.used);
    EXPECT_EQ(ColWidth(9) > 0, c.used);
    EXPECT_EQ(ColWidth(10), 0);  // no Black Elo anywhere
    frmPGN->close();
  }
  // A column narrowed for one file comes back at its old width for the next file that uses it.
  EXPECT_EQ(ColWidth(11), 40);
  EXPECT_EQ(ColWidth(9), 50);
}

TEST_F(PgnBrowserTest, SortingAlternatesAndChoosingFollowsTheGame) {
  std::string file;
  const char* whites[] = {"b", "A", "c", "a", "B", "d", "e", "f", "g", "h", "i"};
  for (int i = 0; i < 11; ++i) file += Game(Tags(whites[i], "x", "*"), i == 9 ? "1. d4 *" : "1. e4 *");
  TfrmPGN& w = Open(file);
  auto numbers = [] {
    std::string s;
    for (int r = 0; r < frmPGN->Model->rowCount(); ++r) s += ListText(r, 1) + " ";
    return s;
  };
  // Game 1 is loaded; the first click on "Nr." sorts descending: game 10 before game 9.
  EXPECT_EQ(w.PGN.Current, w.PGN.Game(0));
  w.lvwPGNColumnClick(1);
  EXPECT_EQ(numbers(), "11 10 9 8 7 6 5 4 3 2 1 ");
  w.lvwPGNColumnClick(1);
  EXPECT_EQ(numbers(), "1 2 3 4 5 6 7 8 9 10 11 ");
  // Text columns: ascending first, case ignored, equal names in their present order.
  w.lvwPGNColumnClick(2);
  EXPECT_EQ(numbers(), "2 4 1 5 3 6 7 8 9 10 11 ");
  w.lvwPGNColumnClick(2);
  EXPECT_EQ(numbers(), "11 10 9 8 7 6 3 1 5 2 4 ");
  w.lvwPGNColumnClick(0);  // the check column does not sort
  EXPECT_EQ(numbers(), "11 10 9 8 7 6 3 1 5 2 4 ");
  // The loaded game (1) now stands at row 7; the game at its old row 0 (game 11) loads when clicked.
  EXPECT_EQ(w.lvwPGN->currentIndex().row(), 7);
  ClickRow(0);
  EXPECT_EQ(w.PGN.Current, w.PGN.Game(10));
  ClickRow(1);
  EXPECT_EQ(w.PGN.Current, w.PGN.Game(9));
  EXPECT_EQ(Row(1)[1], "d4");
}

// Texts compare whole, without regard to case, also past a long common beginning; Elo sorts as text.
TEST_F(PgnBrowserTest, TextSortsCompareWholeTextsWithoutCase) {
  const char* whites[] = {"Longname-Prefix-Zed", "longname-prefix-abe", "LONGNAME-PREFIX-ABE", "", "b"};
  const char* elos[] = {"2100", "900", "?", "", "2100"};  // no tag reads as "?"
  std::string file;
  for (int i = 0; i < 5; ++i)
    file += Game(Tags(whites[i], "x", "*", *elos[i] ? "[WhiteElo \"" + std::string(elos[i]) + "\"]\n" : ""), "*");
  struct Case {
    int column;
    const char* ascending;
    const char* descending;
  } cases[] = {{2, "4 5 2 3 1 ", "1 2 3 5 4 "}, {9, "1 5 2 3 4 ", "3 4 2 1 5 "}};
  TfrmPGN& w = Open(file);
  auto numbers = [] {
    std::string s;
    for (int r = 0; r < frmPGN->Model->rowCount(); ++r) s += ListText(r, 1) + " ";
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    w.lvwPGNColumnClick(c.column);
    EXPECT_EQ(numbers(), c.ascending);
    w.lvwPGNColumnClick(c.column);
    EXPECT_EQ(numbers(), c.descending);
    w.lvwPGNColumnClick(1);  // a new column: ascending, back to file order
  }
}

TEST_F(PgnBrowserTest, BulkChecksCountAndFindCheckedGames) {
  std::string file;
  for (int i = 0; i < 6; ++i) file += Game(Tags("W" + std::to_string(i), "x", "*"), "*");
  TfrmPGN& w = Open(file);
  EXPECT_EQ(w.CheckedGameCount(), 0);
  EXPECT_EQ(w.NextCheckedGame(0), -1);
  auto action = [&](const char* name) { w.mnuPopup->findChild<QAction*>(name)->trigger(); };
  action("mnuSelectAll");
  EXPECT_EQ(w.CheckedGameCount(), 6);
  w.Model->setData(w.Model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  w.Model->setData(w.Model->index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(w.CheckedGameCount(), 4);
  action("mnuInvert");
  EXPECT_EQ(w.CheckedGameCount(), 2);
  EXPECT_EQ(w.NextCheckedGame(0), 0);
  EXPECT_EQ(w.NextCheckedGame(1), 3);
  EXPECT_EQ(w.NextCheckedGame(4), -1);
  // Checks stay with their games when the list is sorted: games 1 and 4 end up at rows 5 and 2.
  w.lvwPGNColumnClick(1);
  EXPECT_EQ(w.NextCheckedGame(0), 2);
  EXPECT_EQ(w.NextCheckedGame(3), 5);
  EXPECT_EQ(w.ListGame(5), w.PGN.Game(0));
  action("mnuUnselectAll");
  EXPECT_EQ(w.CheckedGameCount(), 0);
  EXPECT_EQ(w.PGN.Current, w.PGN.Game(0));  // checking loads nothing
}

TEST_F(PgnBrowserTest, NavigationRecordsUndoStepsAndKeepsTheTimer) {
  BoardSettings.Animate = false;
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *"));
  int undos = Undos();
  struct Step {
    void (TfrmPGN::*command)();
    int before;  // PositionsBefore afterwards
    const char* label;
  } steps[] = {
      {&TfrmPGN::spbForwardClick, 1, "1. e4"},
      {&TfrmPGN::spbForwardClick, 2, "1... e5"},
      {&TfrmPGN::spbFForwardClick, 10, "5... Be7"},
      {&TfrmPGN::spbBackClick, 9, "5. O-O"},
      {&TfrmPGN::spbFBackClick, 1, "1. e4"},
      {&TfrmPGN::spbEndClick, 10, "5... Be7"},
      {&TfrmPGN::spbStartClick, 0, "-"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    (w.*s.command)();
    EXPECT_EQ(w.PGNPos.PositionsBefore(), s.before);
    EXPECT_EQ(Label(), s.label);
    EXPECT_EQ(Undos(), ++undos);
  }
  EXPECT_EQ(Board(4, 1), pcWhitePawn);
  // The cell of the move that led to the position.
  w.spbForwardClick();
  w.spbForwardClick();
  w.spbForwardClick();
  EXPECT_EQ(Grid().Row(), 2);
  EXPECT_EQ(Grid().Col(), 1);
  undos = Undos();
  // A step during autoplay keeps autoplay; Final Position ends it; ticks record no step.
  w.spbAutoMove->click();
  EXPECT_TRUE(w.Timer1->isActive());
  w.spbForwardClick();
  EXPECT_TRUE(w.Timer1->isActive());
  w.Timer1Timer();
  EXPECT_TRUE(w.Timer1->isActive());
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_EQ(Label(), "3. Bb5");
  w.spbEndClick();
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_FALSE(w.spbAutoMove->isChecked());
  // At the last position the next tick releases the button.
  w.spbAutoMove->click();
  w.Timer1Timer();
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_FALSE(w.spbAutoMove->isChecked());
  // Without autoplay no step starts the timer.
  w.spbStartClick();
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(PgnBrowserTest, AutoplayIntervalFollowsTheTrackBar) {
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 *"));
  EXPECT_EQ(w.Timer1->interval(), 1500);
  for (auto [pos, ms] : {std::pair{0, 5250}, {100, 250}, {75, 1500}}) {
    w.spbAutoMove->click();
    w.tbTimer->setValue(pos);
    EXPECT_EQ(w.Timer1->interval(), ms);
    EXPECT_TRUE(w.Timer1->isActive());
    w.StopAutoPlay();
  }
  w.tbTimer->setValue(0);
  EXPECT_FALSE(w.Timer1->isActive());
  // Autoplay runs only while the window is the active one.
  w.spbAutoMove->click();
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&w, &deactivate);
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_FALSE(w.spbAutoMove->isChecked());
}

TEST_F(PgnBrowserTest, AnimatedStepsPlayTheMoveBothWays) {
  BoardSettings.Animate = true;
  frmCDravik->qxChessBrd1->SetAnimate(true);
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 d5 2. exd5 Qxd5 *"));
  w.spbFForwardClick();  // not enough positions: nothing happens
  EXPECT_EQ(w.PGNPos.PositionsBefore(), 0);
  for (int i = 0; i < 4; ++i) w.spbForwardClick();
  EXPECT_GT(timing_.Pumps, 0);
  EXPECT_EQ(Board(3, 4), pcBlackQueen);
  EXPECT_EQ(Board(4, 3), 0);
  w.spbBackClick();  // the queen goes back and the pawn she took comes back
  EXPECT_EQ(Board(3, 4), pcWhitePawn);
  EXPECT_EQ(Board(3, 7), pcBlackQueen);
  EXPECT_EQ(Nav(), "101101");
}

// While a piece slides, the user's input waits in its queue and runs once the slide is over, for every way
// a slide runs; a close the program asks for meanwhile is carried out after the step.
TEST_F(PgnBrowserTest, InputDuringAnAnimatedStepWaitsForTheStep) {
  BoardSettings.Animate = true;
  frmCDravik->qxChessBrd1->SetAnimate(true);
  const std::pair<const char*, void (*)(TfrmPGN&)> slides[] = {
      {"Next", [](TfrmPGN& w) { w.spbForwardClick(); }},
      {"Previous", [](TfrmPGN& w) { w.spbBackClick(); }},
      {"autoplay",
       [](TfrmPGN& w) {
         w.spbAutoMove->click();
         w.Timer1Timer();
       }},
  };
  for (const auto& [name, slide] : slides) {
    SCOPED_TRACE(name);
    TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 e5 2. Nf3 *"));
    w.spbForwardClick();
    w.spbForwardClick();
    const int pumps = timing_.Pumps, held = timing_.HeldPumps;
    bool closedMeanwhile = true;
    timing_.OnProcessMessages = [&] {
      if (timing_.Pumps - pumps != 2) return;
      w.close();
      closedMeanwhile = !w.isVisible();
    };
    slide(w);
    timing_.OnProcessMessages = nullptr;
    EXPECT_GT(timing_.Pumps - pumps, 2);
    EXPECT_EQ(timing_.HeldPumps - held, timing_.Pumps - pumps);
    EXPECT_EQ(timing_.Holds, 0);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(ProgramSettings.ArchiveOpen);
  }
}

// The autoplay tick, also animated, and a close asked for during it.
TEST_F(PgnBrowserTest, CloseDuringAnAutoplayTickWaitsForTheTick) {
  BoardSettings.Animate = true;
  frmCDravik->qxChessBrd1->SetAnimate(true);
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 e5 *"));
  const int undos = Undos();
  w.spbAutoMove->click();
  timing_.OnProcessMessages = [&] { w.close(); };
  w.Timer1Timer();
  timing_.OnProcessMessages = nullptr;
  EXPECT_EQ(Undos(), undos);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_EQ(Board(4, 3), pcWhitePawn);
}

// The program ending while a step animates: the step stops without touching the windows or the game.
TEST_F(PgnBrowserTest, WindowsGoingAwayDuringAStepEndTheStep) {
  BoardSettings.Animate = true;
  frmCDravik->qxChessBrd1->SetAnimate(true);
  for (bool autoplay : {false, true}) {
    SCOPED_TRACE(autoplay);
    TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 e5 *"));
    int pumps = 0;
    timing_.OnProcessMessages = [&] {
      if (++pumps == 1) FreeApplicationWindows();
    };
    if (autoplay) {
      w.spbAutoMove->click();
      w.Timer1Timer();
    } else {
      w.spbForwardClick();
    }
    timing_.OnProcessMessages = nullptr;
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(frmPGN, nullptr);
    StartEditor();
  }
}

// A window that opens during a step: a modal one or a pop-up runs its loop inside the step and closes as it
// is answered, however it closes, so the step goes on; a plain window's close waits for the step's end.
TEST_F(PgnBrowserTest, AQuestionOpenedDuringAStepClosesWhenAnswered) {
  BoardSettings.Animate = true;
  frmCDravik->qxChessBrd1->SetAnimate(true);
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    std::function<int(QWidget&)> open;  // shows it and, but for the plain window, runs its loop
    std::function<void(QWidget&)> answer;
    bool waitsForTheStep;
  } cases[] = {
      {"a message box answered with a button",
       [] { return new QMessageBox(QMessageBox::Question, "Q", "Go on?", QMessageBox::Yes | QMessageBox::No); },
       [](QWidget& b) { return static_cast<QMessageBox&>(b).exec(); },
       [](QWidget& b) { static_cast<QMessageBox&>(b).button(QMessageBox::Yes)->click(); }, false},
      {"a dialog rejected, as the end on a termination signal does", [] { return new QDialog; },
       [](QWidget& d) { return static_cast<QDialog&>(d).exec(); },
       [](QWidget& d) { static_cast<QDialog&>(d).reject(); }, false},
      {"a dialog closed", [] { return new QDialog; }, [](QWidget& d) { return static_cast<QDialog&>(d).exec(); },
       [](QWidget& d) { d.close(); }, false},
      {"a pop-up menu closed",
       [] {
         auto* m = new QMenu;
         m->addAction("Copy");
         return m;
       },
       [](QWidget& m) {
         static_cast<QMenu&>(m).exec(QPoint(10, 10));
         return 0;
       },
       [](QWidget& m) { m.close(); }, false},
      {"a plain window", [] { return new QWidget; },
       [](QWidget& w) {
         w.show();
         return 0;
       },
       [](QWidget& w) { w.close(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Game(Tags("A", "B", "*"), "1. e4 e5 *"));
    std::unique_ptr<QWidget> window;
    int pumps = 0, result = -1;
    bool forced = false, openAfterItsClose = false;
    timing_.OnProcessMessages = [&] {
      if (++pumps != 1) return;
      window.reset(c.make());
      QWidget* w = window.get();
      if (c.waitsForTheStep) {
        c.open(*w);
        c.answer(*w);
      } else {
        QTimer::singleShot(0, w, [&c, w] { c.answer(*w); });
        // One that does not close when answered is taken away here, so that the step can end.
        QTimer::singleShot(3000, w, [&forced, w] {
          forced = w->isVisible();
          w->hide();
        });
        result = c.open(*w);
      }
      openAfterItsClose = w->isVisible();
    };
    frmPGN->spbForwardClick();
    timing_.OnProcessMessages = nullptr;
    EXPECT_FALSE(forced) << "it did not close when answered";
    EXPECT_EQ(openAfterItsClose, c.waitsForTheStep);
    EXPECT_GT(pumps, 1) << "the step did not go on";
    EXPECT_FALSE(window->isVisible());
    if (qobject_cast<QMessageBox*>(window.get())) {
      EXPECT_EQ(result, QMessageBox::Yes);
    }
    EXPECT_EQ(Board(4, 3), pcWhitePawn);
    frmPGN->close();
  }
}

TEST_F(PgnBrowserTest, MoveListCellsShowTheirPositions) {
  BoardSettings.Animate = false;
  TfrmPGN& w = Open(Game(Tags("A", "B", "1-0"), "1. e4 e5 2. Nf3 1-0"));
  const int undos = Undos();
  ClickCell(2, 1);  // 1... e5
  EXPECT_EQ(w.PGNPos.PositionsBefore(), 2);
  EXPECT_EQ(Label(), "1... e5");
  EXPECT_EQ(Undos(), undos + 1);
  ClickCell(2, 2);  // the result: the final position
  EXPECT_EQ(w.PGNPos.PositionsAfter(), 0);
  EXPECT_EQ(Board(5, 2), pcWhiteKnight);
  // The arrow keys run on from the end of a row to the next and back.
  QTest::keyClick(&Grid(), Qt::Key_Left);
  QTest::keyClick(&Grid(), Qt::Key_Left);
  EXPECT_EQ(Grid().Row(), 1);
  EXPECT_EQ(Grid().Col(), 2);
  EXPECT_EQ(Label(), "1... e5");
  QTest::keyClick(&Grid(), Qt::Key_Right);
  EXPECT_EQ(Grid().Row(), 2);
  EXPECT_EQ(Grid().Col(), 1);
  EXPECT_EQ(Label(), "2. Nf3");
  // The right button switches the selected drawing of the focused cell.
  QTest::mouseClick(Grid().viewport(), Qt::RightButton, {}, QPoint(30, 5));
  EXPECT_FALSE(Grid().DrawSelected());
  QTest::mouseClick(Grid().viewport(), Qt::RightButton, {}, QPoint(30, 5));
  EXPECT_TRUE(Grid().DrawSelected());
  EXPECT_EQ(Label(), "2. Nf3");
  // The browser's own commands move the cell without stepping again.
  w.spbStartClick();
  EXPECT_EQ(Grid().Row(), 1);
  EXPECT_EQ(Grid().Col(), 1);
  EXPECT_EQ(w.PGNPos.PositionsBefore(), 0);
}

// A game of many plies: the cells stand where they belong at the top and, after scrolling, at the bottom;
// the browser's commands and a click there follow the game; the cells cost a few bytes a ply (no item or
// string is kept per cell).
TEST_F(PgnBrowserTest, ManyPliesFillTheGridAtBothEnds) {
  BoardSettings.Animate = false;
  const int fullMoves = 2000;  // even: the last full move is Ng1 Ng8
  std::string moves;
  for (int n = 1; n <= fullMoves; ++n) moves += std::to_string(n) + (n % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
  TfrmPGN& w = Open(Game(Tags("Long", "Game", "1/2-1/2"), moves + "1/2-1/2"));
  using Cells = std::vector<std::string>;
  ASSERT_EQ(Grid().RowCount(), fullMoves + 2);
  EXPECT_EQ(Grid().Cell(1, 0), "Long");
  EXPECT_EQ(Row(1), (Cells{"1.", "Nf3", "Nf6"}));
  EXPECT_EQ(Row(2), (Cells{"2.", "Ng1", "Ng8"}));
  EXPECT_EQ(Grid().Moves().CellCount(), size_t(2 * fullMoves + 1));
  EXPECT_LT(Grid().Moves().MemoryBytes(), size_t(2 * fullMoves) * 16);

  // Final Position: the last move's cell is current and in view, its row painted with its own cells.
  w.spbEndClick();
  Pump();
  EXPECT_EQ(Grid().Row(), fullMoves);
  EXPECT_EQ(Grid().Col(), 2);
  const QRect last = Grid().visualRect(Grid().model()->index(fullMoves - 1, 1));
  EXPECT_TRUE(Grid().viewport()->rect().contains(last.center()));
  EXPECT_EQ(Grid().indexAt(last.center()).row(), fullMoves - 1);
  EXPECT_EQ(Row(fullMoves), (Cells{"2000.", "Ng1", "Ng8"}));
  EXPECT_EQ(Row(fullMoves + 1), (Cells{"", "1/2-1/2", ""}));
  EXPECT_EQ(Grid().model()->headerData(fullMoves - 1, Qt::Vertical).toString().toStdString(), "2000.");
  EXPECT_EQ(Label(), "2000... Ng8");
  // The Nr. column shows the largest number whole, and the move columns share what is left of the grid.
  QHeaderView& numbers = *Grid().verticalHeader();
  const int margin = numbers.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &numbers);
  EXPECT_LE(numbers.fontMetrics().horizontalAdvance("2000.") + 2 * margin, numbers.width());
  EXPECT_LE(numbers.width() + Grid().columnWidth(0) + Grid().columnWidth(1), Grid().ClientWidth());
  EXPECT_GE(numbers.width() + Grid().columnWidth(0) + Grid().columnWidth(1), Grid().ClientWidth() - 2);

  // A click near the bottom shows that move's position.
  w.spbStartClick();
  Grid().scrollToBottom();
  Pump();
  ClickCell(1, fullMoves - 1);  // 1999. Nf3
  EXPECT_EQ(w.PGNPos.PositionsBefore(), 2 * fullMoves - 3);
  EXPECT_EQ(Label(), "1999. Nf3");
  EXPECT_EQ(Board(5, 2), pcWhiteKnight);
  EXPECT_EQ(Board(6, 7), pcBlackKnight);

  // A short game after it: the grid is that game's alone.
  w.close();
  Open(Game(Tags("A", "B", "*"), "1. e4 *"));
  ASSERT_EQ(Grid().RowCount(), 2);
  EXPECT_EQ(Row(1), (Cells{"1.", "e4", "*"}));
  EXPECT_EQ(Grid().verticalHeader()->width(), 24);  // its numbers need no more
  EXPECT_LT(Grid().Moves().MemoryBytes(), size_t(4096));
}

// The game list is a list of games: Home and End choose the first and the last game without scrolling the list
// sideways, and the Nr. column shows the largest number whole; a column the user made wider stays so.
TEST_F(PgnBrowserTest, HomeAndEndChooseTheEndsAndTheNumbersShowWhole) {
  std::string games;
  for (int i = 1; i <= 1000; ++i) games += Game(Tags("W" + std::to_string(i), "B", "*"), "1. e4 *");
  TfrmPGN& w = Open(games);
  QTableView* v = w.lvwPGN;
  const QModelIndex last = w.Model->index(999, 1);
  EXPECT_TRUE(apptest::CellShowsWhole(*v, last, ColWidth(1))) << ColWidth(1);
  QApplication::setActiveWindow(&w);
  v->setFocus();
  struct Case {
    Qt::Key key;
    int row;
  } cases[] = {{Qt::Key_End, 999}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}, {Qt::Key_End, 999}};
  for (const Case& c : cases) {
    QTest::keyClick(v, c.key);
    Pump();
    if (c.row < 0) continue;
    EXPECT_EQ(v->currentIndex().row(), c.row) << c.key;
    EXPECT_EQ(v->selectionModel()->selectedRows().value(0).row(), c.row) << c.key;
    EXPECT_EQ(v->horizontalScrollBar()->value(), 0) << c.key;
  }
  w.close();
  v->horizontalHeader()->resizeSection(1, 90);
  Open(Game(Tags("A", "B", "*"), "1. e4 *"));
  EXPECT_EQ(ColWidth(1), 90);
}

TEST_F(PgnBrowserTest, ColumnWidthsFromTheStore) {
  FreeApplicationWindows();
  struct Case {
    int col, stored, expected;
  } cases[] = {{2, 0, 120}, {3, 799, 799}, {4, 800, 50}, {6, -5, 60}, {7, 1, 1}};
  for (const Case& c : cases) StoreInt(RegViewerColsKey, "PGNCol" + std::to_string(c.col), c.stored);
  CreateApplicationWindows({});
  for (const Case& c : cases) EXPECT_EQ(ColWidth(c.col), c.expected) << c.col;
  EXPECT_EQ(ColWidth(1), 32);  // missing
  frmPGN->lvwPGN->horizontalHeader()->resizeSection(5, 77);
  FreeApplicationWindows();
  // All twelve go back, zeros included.
  EXPECT_EQ(StoredInt(RegViewerColsKey, "PGNCol5"), 77);
  EXPECT_EQ(StoredInt(RegViewerColsKey, "PGNCol4"), 50);
  EXPECT_EQ(StoredInt(RegViewerColsKey, "PGNCol0"), 20);
  CreateApplicationWindows({});
}

// A tag of a megabyte is shown cut to what its column can show, in the game list and in the move list's heading,
// so painting lays out no more; the game keeps its whole tag. The cut never splits a UTF-8 character, and the part
// shown is read as the whole is.
TEST_F(PgnBrowserTest, LongTagCellsAreCutToTheirColumn) {
  const size_t big = size_t(1) << 20;
  struct Case {
    const char* name;
    std::string white;
  } cases[] = {
      {"ascii", std::string(big, 'w')},
      {"utf-8",
       [&] {
         std::string t = "a";  // two-byte characters from an odd offset: every cut lands inside one
         while (t.size() < big) t += "\xC3\xA9";
         return t;
       }()},
      {"windows-1252", std::string(big, '\xE9')},
      {"short", "Fischer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Game(Tags(c.white, "B", "1-0"), "1. e4 e5 1-0"));
    const std::string whole = platform::DisplayText(c.white);
    ASSERT_EQ(frmPGN->Model->Text(0, 2).size(), c.white.size());
    // The move list's heading over White's moves is the same tag.
    ClickRow(0);
    Pump();
    EXPECT_EQ(Grid().Cell(1, 0), whole);
    frmPGN->lvwPGN->grab();  // paints the cell
    Grid().grab();
    const QString shown = QString::fromStdString(whole);
    auto expectCut = [&](const QString& cell, int width) {
      EXPECT_LE(cell.size(), width + 1);
      EXPECT_TRUE(shown.startsWith(cell));
      if (whole.size() < 100) EXPECT_EQ(cell, shown);
      else EXPECT_GE(cell.size(), width);
    };
    for (int width : {ColWidth(2), 300}) {
      frmPGN->lvwPGN->horizontalHeader()->resizeSection(2, width);
      expectCut(frmPGN->Model->data(frmPGN->Model->index(0, 2), Qt::DisplayRole).toString(), width);
      Grid().horizontalHeader()->resizeSection(0, width);
      expectCut(Grid().model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), width);
    }
    frmPGN->close();
    Pump();
  }
}

TEST_F(PgnBrowserTest, AutoDravikNeedsCheckedGamesAndGivesTheBoardBack) {
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 *"));
  int runs = 0;
  w.RunAutoDravik = [&]() -> bool {
    ++runs;
    frmCDravik->qxChessBrd1->ClearPieces();
    throw std::runtime_error("capture failed");
  };
  w.btnAutoDravik->click();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg,
            "There are no PGN games selected for auto-capturing...\r\n"
            "You can select games by clicking the boxes in the list.");
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtInformation);
  w.ConfigureList(0);
  TqxChessBrd& b = *frmCDravik->qxChessBrd1;
  b.SetPiece(0, 4, 15);  // a cross
  b.SetPiece(7, 4, 16);  // a dot
  EXPECT_THROW(w.btnAutoDravikClick(), std::runtime_error);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Board(0, 4), 15);
  EXPECT_EQ(Board(7, 4), 16);
  EXPECT_EQ(Board(4, 0), pcWhiteKing);
  w.close();
  messages_.Calls.clear();
  w.btnAutoDravikClick();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "There are no PGN games in the archive...");
}

TEST_F(PgnBrowserTest, HelpAndButtonPlacement) {
  platform::FakeHelp help;
  platform::ScopedService use(help);
  TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "*"));
  w.btnHelp->click();
  EXPECT_EQ(help.Calls, std::vector<std::string>{"3010"});
  w.resize(448, 301);
  Pump();
  const int pw = w.pnlBottom->width();
  EXPECT_EQ(w.btnCancel->x(), pw - 77 - 11);
  EXPECT_EQ(w.btnAutoDravik->x(), pw - 2 * 88);
  EXPECT_EQ(w.btnHelp->x(), pw - 3 * 88);
  EXPECT_TRUE(w.btnHelp->isVisible());
  // The steps through a game stand in the row above the list of games, as the help page says.
  for (QWidget* step : {static_cast<QWidget*>(w.spbStart), static_cast<QWidget*>(w.spbEnd)})
    EXPECT_LE(step->mapTo(&w, QPoint(0, step->height())).y(), w.lvwPGN->mapTo(&w, QPoint(0, 0)).y());
}

// Both keys the window shows for closing it work from the game list, which has the focus after show.
TEST_F(PgnBrowserTest, EscapeAndAltCClose) {
  const std::pair<const char*, QKeyCombination> keys[] = {{"Escape", QKeyCombination(Qt::Key_Escape)},
                                                          {"Alt+C", QKeyCombination(Qt::AltModifier, Qt::Key_C)}};
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    TfrmPGN& w = Open(Game(Tags("A", "B", "*"), "1. e4 *"));
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.lvwPGN->hasFocus());
    QTest::keyClick(w.lvwPGN, key.key(), key.keyboardModifiers());
    // A button's access key presses it as a short animated click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    EXPECT_FALSE(ProgramSettings.ArchiveOpen);
  }
}

}  // namespace
