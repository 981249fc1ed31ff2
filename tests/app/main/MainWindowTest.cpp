// The main window: start-up, caption and modified mark, menu enabling, toolbars, timer, geometry, closing;
// what the program loads at its start.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "AppTestSupport.h"
#include "app/dialogs/Animation.h"
#include "board/BoardWidget.h"
#include "app/main/CDravik.h"
#include "app/epd/epd.h"
#include "app/pgn/Pgn.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/Tips.h"
#include "app/base/uUndoList.h"
#include "app/dialogs/QXSaveDialog.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

class MainWindowTest : public apptest::AppTest {
 protected:
  void TearDown() override {
    FreeApplicationWindows();
    apptest::AppTest::TearDown();
  }
  // Start-up as the program entry runs it, up to the window on screen and the after-show event handled.
  TfrmCDravik& Start(const std::vector<std::string>& args = {}) {
    CreateMainWindow(args);
    frmCDravik->show();
    CreateHiddenWindows();
    Pump();
    return *frmCDravik;
  }
  static QAction* Item(const char* name) {
    QAction* a = frmCDravik->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  static bool SubEnabled(QMenu* m) { return m->menuAction()->isEnabled(); }
  static std::string Caption() { return frmCDravik->windowTitle().toStdString(); }
  static void Select(TqxChessBrd& b, int file, int rank, int piece) {
    b.SetPiece(file, rank, piece);
    b.Squares[file][rank].Focused = true;
  }
  // The tags of the disabled items of an insert sub-menu.
  static std::vector<int> DisabledTags(QMenu* m) {
    std::vector<int> tags;
    for (QAction* a : m->actions())
      if (!a->isEnabled()) tags.push_back(a->data().toInt());
    return tags;
  }
};

TEST_F(MainWindowTest, StartWithoutArgumentBeginsTheHistoryAndShowsTheTip) {
  for (bool tips : {true, false}) {
    SCOPED_TRACE(tips);
    StoreInt(RegMainKey, "ShowTips", tips);
    ShipDefaultDiagram();
    TfrmCDravik& w = Start();
    EXPECT_EQ(Caption(), "Chess Dravik 2.21 - Untitled");
    EXPECT_EQ(w.UndoList->Count(), 1);
    EXPECT_EQ(w.UndoList->Current, 1);
    w.mnuEditClick();
    EXPECT_FALSE(w.mnuEditUndo->isEnabled());
    EXPECT_FALSE(w.mnuEditRedo->isEnabled());
    EXPECT_EQ(TipForm->isVisible(), tips);
    EXPECT_FALSE(ProgramSettings.Modified);
    EXPECT_TRUE(ProgramSettings.CurrentFile.empty());
    FreeApplicationWindows();
  }
}

TEST_F(MainWindowTest, StartWithArgumentOpensItAndLeavesTheRest) {
  fs::current_path(dir_.Path());
  TfrmCDravik& w = Start({"games/x.pgn", "ignored.pgn"});
  // The argument was made absolute before start-up changed folders.
  EXPECT_EQ(LastOpenedFile, dir_.Path() + "/games/x.pgn");
  EXPECT_EQ(Caption(), "Chess Dravik 2.21");
  EXPECT_EQ(w.UndoList->Count(), 0);
  EXPECT_FALSE(TipForm->isVisible());
}

// A recent-list entry of the wrong type ends start-up with the store's error while the main window is being
// created; nothing of the half-made window stays behind.
TEST_F(MainWindowTest, SettingsErrorWhileCreatingTheWindowLeavesNoWindow) {
  StoreInt(RegMainKey, "PGN1", 5);
  EXPECT_THROW(CreateApplicationWindows({}), platform::ERegistryException);
  EXPECT_EQ(frmCDravik, nullptr);
  FreeApplicationWindows();
}

// A store that stops every start (a damaged line, a value of the wrong type) is offered to be kept aside: Yes
// renames it beside itself, never over an earlier one, and the editor starts with the defaults; No leaves it
// byte for byte and the editor ends.
TEST_F(MainWindowTest, UnusableStoreIsKeptAsideOnYesAndLeftAsItWasOnNo) {
  const std::string store = dir_ / "registry";
  const std::string damaged = "[HKEY_LOCAL_MACHINE\\Software\\Orvanex\\Chess Dravik\\2.20]\nWidth=500\n";
  struct Case {
    const char* name;
    int answer;
    bool earlierAside;  // a registry.damaged from before is there
  } cases[] = {
      {"damaged, Yes", platform::mrYes, false},
      {"damaged, Yes, an earlier copy aside", platform::mrYes, true},
      {"damaged, No", platform::mrNo, false},
      {"wrong type, Yes", platform::mrYes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"registry", "registry.damaged", "registry.damaged-2"}) fs::remove(dir_ / f);
    std::string text = damaged;
    if (std::string(c.name).rfind("wrong type", 0) == 0) {
      StoreInt(RegMainKey, "PGN1", 5);
      text = platform::ReadWholeFileOrThrow(store);
    } else {
      platform::WriteFileAtomic(store, damaged);
    }
    if (c.earlierAside) platform::WriteFileAtomic(dir_ / "registry.damaged", "earlier");
    messages_.Calls.clear();
    messages_.Answers = {c.answer};
    const bool started = CreateMainWindowOrKeepStoreAside({});
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(messages_.Calls[0].Buttons, platform::mbYesNo);
    EXPECT_NE(messages_.Calls[0].Msg.find(store), std::string::npos) << messages_.Calls[0].Msg;
    EXPECT_NE(messages_.Calls[0].Msg.find("registry.damaged"), std::string::npos);
    const std::string aside = dir_ / (c.earlierAside ? "registry.damaged-2" : "registry.damaged");
    if (c.answer == platform::mrNo) {
      EXPECT_FALSE(started);
      EXPECT_EQ(frmCDravik, nullptr);
      EXPECT_EQ(platform::ReadWholeFileOrThrow(store), text);
      EXPECT_FALSE(fs::exists(aside));
      continue;
    }
    ASSERT_TRUE(started);
    ASSERT_NE(frmCDravik, nullptr);
    EXPECT_EQ(platform::ReadWholeFileOrThrow(aside), text);
    if (c.earlierAside) {
      EXPECT_EQ(platform::ReadWholeFileOrThrow(dir_ / "registry.damaged"), "earlier");
    }
    // The new store holds the defaults written at the start.
    EXPECT_EQ(StoredInt(RegMainKey, "JPG Quality"), 81);
    EXPECT_FALSE(StoredInt(RegMainKey, "PGN1").has_value());
    FreeApplicationWindows();
  }
}

// What happens between the question about a damaged store and its answer: another editor answered first and wrote
// a fresh store, the file went, or its folder cannot be written. Only the file found damaged is kept aside, and the
// editor starts in every case.
TEST_F(MainWindowTest, KeepingADamagedStoreAsideMeetsWhatChangedWhileItAsked) {
  const std::string damaged = "[HKEY_LOCAL_MACHINE\\Software\\Orvanex\\Chess Dravik\\2.20]\nWidth=500\n";
  // The messages double, doing something while the question is open.
  struct Meanwhile : platform::FakeMessages {
    std::function<void()> Before;
    int MessageDlg(const std::string& msg, platform::TMsgDlgType type, platform::TMsgDlgButtons buttons,
                   int helpCtx) override {
      if (Before && Calls.empty()) Before();
      return FakeMessages::MessageDlg(msg, type, buttons, helpCtx);
    }
  };
  const std::string local = dir_ / "registry";
  const std::string unwritable = "/sys/devices/system/cpu/online";  // no one writes beside it, root included
  struct Case {
    const char* what;
    std::string store;
    std::function<void(const std::string& store)> meanwhile;
    bool asideMade;
    std::optional<int> width;  // the width the editor starts with
  } cases[] = {
      {"another editor kept it aside and wrote its own first", local,
       [](const std::string& store) {
         platform::TStoreFileState found;
         try {
           StoredInt(RegMainKey, "Width");
         } catch (const platform::ERegistryException& e) {
           found = e.File;
         }
         ASSERT_EQ(platform::KeepDamagedStoreAside(store, found).Outcome, platform::TStoreAside::Renamed);
         StoreInt(RegMainKey, "Width", 640);
       },
       true, 640},
      {"gone when Yes is pressed", local, [](const std::string& store) { fs::remove(store); }, false, std::nullopt},
      {"in a folder that cannot be written", unwritable, nullptr, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!platform::FileExists(c.store)) continue;  // a system without that file
    for (const char* f : {"registry", "registry.damaged", "registry.damaged-2"}) fs::remove(dir_ / f);
    if (c.store == local) platform::WriteFileAtomic(local, damaged);
    setenv("DRAVIK_REGISTRY", c.store.c_str(), 1);
    const std::string text = platform::ReadWholeFileOrThrow(c.store);
    Meanwhile messages;
    messages.Answers = {platform::mrYes};
    if (c.meanwhile) messages.Before = [&] { c.meanwhile(c.store); };
    platform::Services::SetMessages(&messages);
    const bool started = CreateMainWindowOrKeepStoreAside({});
    platform::Services::SetMessages(&messages_);
    ASSERT_TRUE(started);
    ASSERT_NE(frmCDravik, nullptr);
    ASSERT_FALSE(messages.Calls.empty());
    EXPECT_EQ(messages.Calls[0].Buttons, platform::mbYesNo);
    EXPECT_EQ(fs::exists(dir_ / "registry.damaged"), c.asideMade);
    EXPECT_FALSE(fs::exists(dir_ / "registry.damaged-2"));
    if (c.asideMade) {
      EXPECT_EQ(platform::ReadWholeFileOrThrow(dir_ / "registry.damaged"), damaged);
    }
    EXPECT_EQ(StoredInt(RegMainKey, "JPG Quality"), 81);  // the defaults, written at the start
    if (c.width) {
      EXPECT_EQ(StoredInt(RegMainKey, "Width"), c.width);
    }
    if (c.store == unwritable) {
      // Started with the defaults, said once that settings cannot be saved, and the file left as it was.
      ASSERT_EQ(messages.Calls.size(), 2u);
      EXPECT_NE(messages.Calls[1].Msg.find("The settings cannot be saved."), std::string::npos);
      EXPECT_NE(messages.Calls[1].Msg.find("cannot be kept aside"), std::string::npos) << messages.Calls[1].Msg;
      EXPECT_EQ(platform::ReadWholeFileOrThrow(c.store), text);
    } else {
      EXPECT_EQ(messages.Calls.size(), 1u);
    }
    FreeApplicationWindows();
  }
}

// The recent lists at the end: the entries this editor used go on top of the lists as stored then, those another
// editor added stay, and an entry another editor removed comes back only when this one used it.
TEST_F(MainWindowTest, TheEndMergesTheRecentListsIntoTheStoredOnes) {
  const std::string a = dir_ / "a.pgn", b = dir_ / "b.pgn", c = dir_ / "c.pgn";
  StoreString(RegMainKey, "PGN1", a);
  StoreString(RegMainKey, "PGN2", b);
  TfrmCDravik& w = Start();
  ASSERT_EQ(ProgramSettings.PGNFiles, (std::vector<std::string>{a, b}));
  AddRecentFile(a, 1);  // opened again: it stays where it was
  // Another editor ends meanwhile (another process: the store file is written behind this one's back): it found a
  // gone, and opened c.
  const std::string store = dir_ / "registry";
  std::string text = platform::ReadWholeFileOrThrow(store);
  const std::string first = "\"PGN1\"=\"" + a + "\"";
  ASSERT_NE(text.find(first), std::string::npos) << text;
  text.replace(text.find(first), first.size(), "\"PGN1\"=\"" + c + "\"");
  platform::WriteFileAtomic(store, text);
  messages_.Answers = {platform::mrNo};
  EXPECT_TRUE(w.close());
  EXPECT_EQ(StoredString(RegMainKey, "PGN1"), a);
  EXPECT_EQ(StoredString(RegMainKey, "PGN2"), c);
  EXPECT_EQ(StoredString(RegMainKey, "PGN3"), b);
  EXPECT_FALSE(StoredString(RegMainKey, "PGN4"));
}

// The clean-up tool (or another editor) removes the settings while this editor runs: its end writes back only what
// it changed itself, not everything it holds.
TEST_F(MainWindowTest, TheEndWritesBackOnlyWhatThisEditorChanged) {
  const std::string store = dir_ / "registry";
  StoreInt(RegMainKey, "ShowTips", 0);
  // A run before this one left its settings, the browsers' layouts among them.
  for (int run = 0; run < 2; ++run) {
    Start();
    frmPGN->show();
    frmEPD->show();
    Pump();
    if (run == 1) break;
    messages_.Answers = {platform::mrNo};
    EXPECT_TRUE(frmCDravik->close());
    FreeApplicationWindows();
  }
  TfrmCDravik& w = *frmCDravik;
  ASSERT_TRUE(StoredInt(RegMainKey, "JPG Quality").has_value());
  ASSERT_TRUE(StoredInt(RegMainKey, "ShowTool").has_value());
  // What the clean-up tool leaves: the settings tree gone.
  platform::WriteFileAtomic(store, "[HKEY_LOCAL_MACHINE\\Software\\Orvanex\\Chess Dravik]\n");
  ProgramSettings.OpenPath = dir_ / "games";  // changed by this editor
  messages_.Answers = {platform::mrNo};
  EXPECT_TRUE(w.close());
  FreeApplicationWindows();
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(RegMainKey, false));
  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"OpenPath"});
  EXPECT_EQ(reg.ReadString("OpenPath"), dir_ / "games");
  reg.GetKeyNames(names);
  EXPECT_TRUE(names.empty()) << names.front();
}

TEST_F(MainWindowTest, StoreThatCannotBeSavedIsReportedOnceAndTheEditorStarts) {
  // A folder that cannot be made or written, with every privilege too.
  setenv("DRAVIK_REGISTRY", "/proc/dravik-nowhere/registry", 1);
  TfrmCDravik& w = Start();
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - Untitled");
  w.resize(w.width() + 20, w.height());  // stores the window's size once more
  Pump();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_NE(messages_.Calls[0].Msg.find("The settings cannot be saved."), std::string::npos);
  EXPECT_NE(messages_.Calls[0].Msg.find("/proc/dravik-nowhere/registry"), std::string::npos);
}

TEST_F(MainWindowTest, TerminationSignalsEndTheEditorThroughItsNormalClose) {
  InstallTerminationSignals();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TfrmCDravik& w = Start();
    const std::string undoFolder = w.UndoList->SnapshotFolder();
    ASSERT_TRUE(fs::is_directory(undoFolder));
    messages_.Calls.clear();
    ::raise(sig);
    for (int i = 0; i < 20 && w.isVisible(); ++i) Pump();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(StoredInt(RegMainKey, "TipIndex").has_value());  // the close wrote the settings
    FreeApplicationWindows();
    EXPECT_FALSE(fs::exists(undoFolder));
  }
}

// A signal while a modal question is open closes that question first, then the editor as any close does:
// at start-up over the association question, and later over a dialog with the diagram modified, whose
// close still asks about the changes.
TEST_F(MainWindowTest, TerminationSignalClosesTheOpenQuestionThenTheEditor) {
  InstallTerminationSignals();
  auto noModalLeft = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) return false;
    return true;
  };
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // A fresh store and desktop: the question is asked.
    for (const char* f : {"registry", "xdg-data", "xdg-config"}) fs::remove_all(dir_ / f);
    StoreInt(RegMainKey, "ShowTips", 1);
    int questions = 0;
    FileTypeDialogRunner = [&](TfrmFileType& d) {
      if (++questions == 1) QTimer::singleShot(0, [sig] { ::raise(sig); });
      d.exec();
    };
    TfrmCDravik& w = Start();
    for (int i = 0; i < 40 && (w.isVisible() || !noModalLeft()); ++i) Pump();
    EXPECT_GE(questions, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(noModalLeft());                                  // neither the next question nor the tip window stayed
    EXPECT_TRUE(StoredInt(RegMainKey, "TipIndex").has_value());  // the close wrote the settings
    FreeApplicationWindows();
  }
  FileTypeDialogRunner = [](TfrmFileType&) {};
  for (int answer : {platform::mrCancel, platform::mrNo}) {
    SCOPED_TRACE(answer);
    TfrmCDravik& w = Start();
    ProgramSettings.Modified = true;
    messages_.Calls.clear();
    messages_.Answers = {answer};
    {
      QDialog dialog(&w);
      QTimer::singleShot(0, [] { ::raise(SIGTERM); });
      dialog.exec();  // returns once the signal closed it
    }
    for (int i = 0; i < 40 && (messages_.Calls.empty() || (answer == platform::mrNo && w.isVisible())); ++i) Pump();
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_NE(messages_.Calls[0].Msg.find("Save changes"), std::string::npos);
    // Cancel keeps the editor as a close does; No ends it.
    EXPECT_EQ(w.isVisible(), answer == platform::mrCancel);
    FreeApplicationWindows();
  }
}

// A file name with markup in it shows as it stands in the status bar (as a recent file's hint) and in every
// label that shows text from files.
TEST_F(MainWindowTest, TextFromFilesShowsAsPlainText) {
  const std::string name = dir_.Path() + "/<h1><font color=red>big<img src=x.png>.zdg";
  { std::ofstream(name) << ""; }
  TfrmCDravik& w = Start();
  ProgramSettings.ZDGFiles = {name};
  w.mnuFileClick();
  QAction* recent = nullptr;
  for (QAction* a : w.findChildren<QAction*>())
    if (a->statusTip().contains("<h1>")) recent = a;
  ASSERT_NE(recent, nullptr);
  QStatusTipEvent tip(recent->statusTip());  // as the menu sends it when the pointer is on the item
  QApplication::sendEvent(&w, &tip);
  QLabel* hint = w.findChild<QLabel*>("StatusPanel0");
  ASSERT_NE(hint, nullptr);
  EXPECT_NE(hint->text().toStdString().find(name), std::string::npos) << hint->text().toStdString();
  struct Case {
    QWidget* window;
    const char* label;
  } cases[] = {
      {&w, "StatusPanel0"},
      {&w, "StatusPanel3"},
      {frmPGN, "lblMove"},
      {frmPGN, "sgrMovesCorner"},
  };
  for (const Case& c : cases) {
    QLabel* l = c.window->findChild<QLabel*>(c.label);
    ASSERT_NE(l, nullptr) << c.label;
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << c.label;
  }
}

TEST_F(MainWindowTest, TabMovesTheFocusVisiblyThroughTheBoardAndTheToolbars) {
  ShipDefaultDiagram();
  TfrmCDravik& w = Start();
  w.activateWindow();
  QWidget* board = w.findChild<QWidget*>("qxChessBrd1");
  ASSERT_NE(board, nullptr);
  QToolButton* newButton = w.findChild<QToolButton*>("spbNew");
  const QImage boardBefore = board->grab().toImage(), buttonBefore = newButton->grab().toImage();
  board->setFocus(Qt::TabFocusReason);
  Pump();
  std::vector<std::string> order;
  for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
    QWidget* f = QApplication::focusWidget();
    order.push_back(f->objectName().toStdString());
    if (i > 0 && f == board) break;
    QTest::keyClick(f, Qt::Key_Tab);
    Pump();
  }
  // The board, then the toolbar buttons from the left (the disabled ones skipped), then the piece buttons.
  const std::vector<std::string> start = {"qxChessBrd1", "spbNew", "spbOpenFile", "spbSaveEPD", "spbSaveImg"};
  ASSERT_GE(order.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5), start);
  EXPECT_NE(std::find(order.begin(), order.end(), "spbFooter"), order.end());
  EXPECT_NE(std::find(order.begin(), order.end(), "SpeedButton12"), order.end());
  EXPECT_EQ(order.back(), "qxChessBrd1");               // and round again
  EXPECT_EQ(order[order.size() - 2], "SpeedButton12");  // with no stop that shows nothing
  // Each shows that it has the focus.
  EXPECT_NE(board->grab().toImage(), boardBefore);
  newButton->setFocus(Qt::TabFocusReason);
  Pump();
  EXPECT_NE(newButton->grab().toImage(), buttonBefore);
  // Focus that a click gives does not change the look of the board.
  board->setFocus(Qt::MouseFocusReason);
  Pump();
  EXPECT_EQ(board->grab().toImage(), boardBefore);
  // A click on a button leaves the focus where it was.
  board->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(w.findChild<QToolButton*>("spbFlipBoard"), Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), board);
}

TEST_F(MainWindowTest, DefaultDiagramIsLoadedOrTheBoardReset) {
  {
    ShipDefaultDiagram();
    TfrmCDravik& w = Start();
    EXPECT_EQ(w.qxChessBrd1->Squares[4][0].Piece, 1);  // white king on e1
    EXPECT_EQ(w.qxChessBrd1->GetCoordenateBackColor(), clWhite);
    EXPECT_FALSE(BoardSettings.Header.Enabled);
    // The board panel takes the rendered board's size and sits centred in the main area.
    const QSize board(w.qxChessBrd1->GetWidth(), w.qxChessBrd1->GetHeight());
    EXPECT_EQ(board, QSize(328, 328));
    EXPECT_EQ(w.pnlBoard->size(), board);
    const QSize client = w.scbMainArea->viewport()->size();
    EXPECT_EQ(w.pnlBoard->pos(),
              QPoint(std::max(0, (client.width() - 328) / 2), std::max(0, (client.height() - 328) / 2)));
    FreeApplicationWindows();
  }
  fs::remove(paths_.Dir + "default.zdg");
  TfrmCDravik& w = Start();
  EXPECT_EQ(w.qxChessBrd1->GetCoordenateBackColor(), clBtnFace);  // the reset's own value
  EXPECT_EQ(w.qxChessBrd1->Squares[4][0].Piece, 1);
  EXPECT_EQ(BoardSettings.Header.Font.Name, "MS Sans Serif");
  EXPECT_TRUE(messages_.Calls.empty());  // a missing default diagram is not reported
}

TEST_F(MainWindowTest, CaptionShowsFileNameAndModifiedMark) {
  TfrmCDravik& w = Start();
  w.MarkModified();
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - Untitled*");
  w.setWindowTitle("changed elsewhere");
  w.MarkModified();  // already modified: the caption is left alone
  EXPECT_EQ(Caption(), "changed elsewhere");
  w.SetCurrentFile("/home/u/diagrams/endgame.zdg");
  EXPECT_FALSE(ProgramSettings.Modified);
  EXPECT_EQ(Caption(), "changed elsewhere");  // no update of its own
  w.UpdateCaption();
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - endgame.zdg");
  w.qxChessBrd1->ToggleFocus(TPoint(3, 3));  // an edit: its ending marks it and records a step
  EXPECT_EQ(Caption(), "Chess Dravik 2.21 - endgame.zdg*");
  EXPECT_EQ(w.UndoList->Count(), 2);
}

TEST_F(MainWindowTest, BoardEventsEndWithModifiedAndASnapshot) {
  TfrmCDravik& w = Start();
  TqxChessBrd& b = *w.qxChessBrd1;
  b.ToggleFocus(TPoint(0, 0));  // fires OnFocusChange
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(w.UndoList->Count(), 2);
  b.SetPiece(0, 2, 5);
  b.OnMove(&b, TPoint(0, 1), TPoint(0, 2), 5);
  EXPECT_EQ(w.UndoList->Count(), 3);
  w.mnuEditUndoClick();
  EXPECT_EQ(b.Squares[0][2].Piece, 0);
  EXPECT_TRUE(b.Squares[0][0].Focused);
  w.mnuEditUndoClick();
  EXPECT_FALSE(b.Squares[0][0].Focused);
  w.mnuEditRedoClick();
  w.mnuEditRedoClick();
  EXPECT_EQ(b.Squares[0][2].Piece, 5);
  w.tmrButtonsEnableTimer();
  EXPECT_TRUE(w.spbUndo->isEnabled());
  EXPECT_FALSE(w.spbRedo->isEnabled());
}

struct BoardMenuCase {
  const char* Label;
  std::function<void(TqxChessBrd&)> Setup;
  bool Selection;  // Defect, Delete, Highlighting and the insert menus enabled
  bool DefectDelete;
  bool HLClear, HLMerge, HLUnmerge;
  bool SelAll, UnselAll;
  std::vector<int> DisabledWhite, DisabledBlack;
};

TEST_F(MainWindowTest, BoardMenuEnablingFollowsTheSelection) {
  TfrmCDravik& w = Start();
  // clang-format off
  const BoardMenuCase cases[] = {
      {"nothing selected", [](TqxChessBrd&) {}, false, false, false, false, false, true, false, {}, {}},
      {"one white rook", [](TqxChessBrd& b) { Select(b, 0, 3, 5); }, true, true, false, false, false, true, true,
       {5}, {}},
      {"two white crosses", [](TqxChessBrd& b) { Select(b, 0, 3, 13), Select(b, 1, 3, 13); }, true, true, false,
       false, false, true, true, {13}, {}},
      {"one white cross counts as empty", [](TqxChessBrd& b) { Select(b, 0, 3, 13); }, true, true, false, false,
       false, true, true, {}, {}},
      {"two black knights", [](TqxChessBrd& b) { Select(b, 2, 3, 10), Select(b, 5, 5, 10); }, true, true, false,
       false, false, true, true, {}, {10}},
      {"different pieces", [](TqxChessBrd& b) { Select(b, 0, 3, 5), Select(b, 1, 3, 6); }, true, true, false, false,
       false, true, true, {}, {}},
      {"empty squares", [](TqxChessBrd& b) { Select(b, 0, 3, 0), Select(b, 1, 3, 0); }, true, false, false, false,
       false, true, true, {}, {}},
      {"all highlighted and merged",
       [](TqxChessBrd& b) {
         Select(b, 0, 3, 0);
         b.HighlightFocused(clRed, true, false);
       },
       true, false, true, false, true, true, true, {}, {}},
      {"one of two highlighted",
       [](TqxChessBrd& b) {
         Select(b, 0, 3, 0);
         b.HighlightFocused(clRed, false, false);
         Select(b, 1, 3, 0);
       },
       true, false, true, true, true, true, true, {}, {}},
      {"everything selected",
       [](TqxChessBrd& b) {
         b.ClearPieces();
         for (int f = 0; f < 8; ++f)
           for (int r = 0; r < 8; ++r) b.Squares[f][r].Focused = true;
       },
       true, false, false, false, false, false, true, {}, {}},
  };
  // clang-format on
  for (const BoardMenuCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TqxChessBrd& b = *w.qxChessBrd1;
    b.ResetSettings();
    c.Setup(b);
    w.mnuBrdClick();
    EXPECT_EQ(SubEnabled(w.Brd.HL), c.Selection);
    EXPECT_EQ(SubEnabled(w.Brd.InsertWhite), c.Selection);
    EXPECT_EQ(SubEnabled(w.Brd.InsertBlack), c.Selection);
    EXPECT_EQ(w.Brd.Defect->isEnabled(), c.DefectDelete);
    EXPECT_EQ(w.Brd.Delete->isEnabled(), c.DefectDelete);
    if (c.Selection) {
      EXPECT_EQ(w.Brd.HLClear->isEnabled(), c.HLClear);
      EXPECT_EQ(w.Brd.HLMerge->isEnabled(), c.HLMerge);
      EXPECT_EQ(w.Brd.HLUnmerge->isEnabled(), c.HLUnmerge);
    }
    EXPECT_EQ(w.Brd.SelAll->isEnabled(), c.SelAll);
    EXPECT_EQ(w.Brd.UnselAll->isEnabled(), c.UnselAll);
    EXPECT_EQ(DisabledTags(w.Brd.InsertWhite), c.DisabledWhite);
    EXPECT_EQ(DisabledTags(w.Brd.InsertBlack), c.DisabledBlack);
  }
  w.qxChessBrd1->SetPieceStyle(psLinares);
  w.mnuBrdClick();
  EXPECT_TRUE(w.Brd.Linares->isChecked());
  EXPECT_FALSE(w.Brd.Smart->isChecked());
}

struct PopupCase {
  const char* Label;
  std::function<void(TfrmCDravik&, TqxChessBrd&)> Setup;
  bool DefectDelete, HLClear, HLMerge, HLUnmerge, Select, Unselect;
  std::vector<int> DisabledWhite, DisabledBlack;
};

TEST_F(MainWindowTest, PopupEnablingFollowsTheClickedSquare) {
  TfrmCDravik& w = Start();
  auto clicked = [](TfrmCDravik& w, TqxChessBrd& b, int file, int rank) {
    const TSquareInfo& s = b.Squares[file][rank];
    w.PopupSquare = TPoint(file, rank);
    w.PopupFocused = s.Focused;
    w.PopupHighlighted = s.HighLighted;
    w.PopupMerged = s.Merged;
    w.PopupPiece = s.Piece;
  };
  // clang-format off
  const PopupCase cases[] = {
      {"unselected black cross",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         b.SetPiece(3, 3, 15);
         clicked(w, b, 3, 3);
       },
       true, false, false, false, true, false, {}, {15}},
      {"unselected empty square", [&](TfrmCDravik& w, TqxChessBrd& b) { clicked(w, b, 3, 3); }, false, false, false,
       false, true, false, {}, {}},
      {"unselected merged highlight",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         b.HighlightSquare(clRed, true, false, TPoint(3, 3));
         clicked(w, b, 3, 3);
       },
       false, true, false, true, true, false, {}, {}},
      {"unselected plain highlight",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         b.HighlightSquare(clRed, false, false, TPoint(3, 3));
         clicked(w, b, 3, 3);
       },
       false, true, true, false, true, false, {}, {}},
      {"the one selected white rook",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         Select(b, 3, 3, 5);
         clicked(w, b, 3, 3);
       },
       true, false, false, false, false, true, {5}, {}},
      {"one of two selected white queens",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         Select(b, 3, 3, 2);
         Select(b, 4, 4, 2);
         clicked(w, b, 3, 3);
       },
       true, false, false, false, false, true, {2}, {}},
      {"one of two selected, different pieces",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         Select(b, 3, 3, 2);
         Select(b, 4, 4, 0);
         clicked(w, b, 3, 3);
       },
       true, false, false, false, false, true, {}, {}},
      {"selected empty squares with a highlight",
       [&](TfrmCDravik& w, TqxChessBrd& b) {
         Select(b, 3, 3, 0);
         b.HighlightFocused(clRed, true, false);
         Select(b, 4, 4, 0);
         clicked(w, b, 3, 3);
       },
       false, true, true, true, false, true, {}, {}},
  };
  // clang-format on
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TqxChessBrd& b = *w.qxChessBrd1;
    b.ResetSettings();
    b.ClearPieces();
    c.Setup(w, b);
    w.popBoardPopup();
    EXPECT_EQ(w.Pop.Defect->isEnabled(), c.DefectDelete);
    EXPECT_EQ(w.Pop.Delete->isEnabled(), c.DefectDelete);
    EXPECT_EQ(w.Pop.HLClear->isEnabled(), c.HLClear);
    EXPECT_EQ(w.Pop.HLMerge->isEnabled(), c.HLMerge);
    EXPECT_EQ(w.Pop.HLUnmerge->isEnabled(), c.HLUnmerge);
    EXPECT_EQ(w.popSelect->isEnabled(), c.Select);
    EXPECT_EQ(w.popUnselect->isEnabled(), c.Unselect);
    EXPECT_EQ(w.Pop.UnselAll->isEnabled(), b.FocusedCount() > 0);
    EXPECT_EQ(DisabledTags(w.Pop.InsertWhite), c.DisabledWhite);
    EXPECT_EQ(DisabledTags(w.Pop.InsertBlack), c.DisabledBlack);
  }
}

TEST_F(MainWindowTest, MenuTreeHasItsCaptionsAndKeys) {
  TfrmCDravik& w = Start();
  struct Case {
    const char* Name;
    const char* Caption;
    const char* Key;
  };
  const Case cases[] = {
      {"mnuFileOpen", "&Open...", "F7"},
      {"mnuFileSave", "&Save", "Ctrl+S"},
      {"mnuFileSaveEPD", "Save as &EPD...", "Ctrl+E"},
      {"mnuFileSaveImg", "Save as &Image...", "Ctrl+I"},
      {"mnuFilePrint", "&Print", "Ctrl+P"},
      {"mnuEditUndo", "&Undo", "Ctrl+Z"},
      {"mnuEditRedo", "&Redo", "Ctrl+Shift+Z"},
      {"mnuEditCut", "Cu&t", "Ctrl+X"},
      {"mnuEditCopy", "&Copy", "Ctrl+C"},
      {"mnuEditPaste", "&Paste", "Ctrl+V"},
      {"mnuConfigHeader", "&Header...", "Ctrl+H"},
      {"mnuConfigBoard", "&Board...", "Ctrl+B"},
      {"mnuConfigFooter", "&Footer...", "Ctrl+F"},
      // Shown only: the keys belong to Save as Image and Save.
      {"mnuBrdSwitch", "&Invert Board\tCtrl+I", ""},
      {"mnuBrdStartPos", "&Starting Position\tCtrl+S", ""},
      {"popStartPos", "S&tarting Position\tCtrl+S", ""},
      {"mnuOptionsImage0", " 40 %", ""},
      {"mnuOptionsPrint11", "600 %", ""},
      {"mnuEditClipSetup", "&Setup Text", ""},
  };
  for (const Case& c : cases) {
    QAction* a = Item(c.Name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text().toStdString(), c.Caption) << c.Name;
    EXPECT_EQ(a->shortcut().toString().toStdString(), c.Key) << c.Name;
  }
  EXPECT_EQ(w.mnuOptionsImageScale->actions().size(), 8);
  EXPECT_EQ(w.mnuOptionsPrintScale->actions().size(), 12);
  EXPECT_EQ(w.Brd.InsertBlack->actions().size(), 9);  // six pieces, a separator, cross and dot
  EXPECT_EQ(Item("mnuOptionsAnimate")->statusTip(), "Toggle the animate moves setting (used in the PGN viewer)");
}

TEST_F(MainWindowTest, OptionsMenuReflectsTheSettings) {
  TfrmCDravik& w = Start();
  ProgramSettings.ImageScaleIndex = 2;
  ProgramSettings.PrintScaleIndex = 9;
  BoardSettings.Animate = false;
  ProgramSettings.PlaySounds = true;
  sound_.Device = false;
  w.mnuOptionsCmdToolbarClick();
  w.mnuOptionsClick();
  EXPECT_TRUE(w.mnuOptionsImageScales[2]->isChecked());
  EXPECT_TRUE(w.mnuOptionsPrintScales[9]->isChecked());
  EXPECT_FALSE(w.mnuOptionsAnimate->isChecked());
  EXPECT_TRUE(w.mnuOptionsSounds->isChecked());
  EXPECT_FALSE(w.mnuOptionsSounds->isEnabled());
  EXPECT_FALSE(w.mnuOptionsCmdToolbar->isChecked());
  EXPECT_EQ(w.mnuOptionsCmdToolbar->statusTip(), "Show the commands toolbar (currently hidden)");
  EXPECT_EQ(w.mnuOptionsPieceToolbar->statusTip(), "Hide the piece toolbar (currently visible)");
}

TEST_F(MainWindowTest, ToolbarTogglesChangeTheWindowHeightOnly) {
  TfrmCDravik& w = Start();
  const int height = w.height();
  const QSize area = w.scbMainArea->size();
  w.mnuOptionsCmdToolbarClick();
  Pump();
  EXPECT_FALSE(ProgramSettings.ShowTool);
  EXPECT_EQ(w.height(), height - 32);
  EXPECT_EQ(ProgramSettings.Height, height - 32);
  EXPECT_EQ(w.scbMainArea->size(), area);
  w.mnuOptionsPieceToolbarClick();
  Pump();
  EXPECT_EQ(w.height(), height - 82);
  EXPECT_EQ(w.scbMainArea->size(), area);
  w.mnuOptionsPieceToolbarClick();
  w.mnuOptionsCmdToolbarClick();
  Pump();
  EXPECT_TRUE(ProgramSettings.ShowTool && ProgramSettings.ShowCool);
  EXPECT_EQ(w.height(), height);
  EXPECT_FALSE(StoredInt(RegMainKey, "ShowTool"));  // written at exit only
}

TEST_F(MainWindowTest, GeometryIsRestoredAndStoredOnResize) {
  StoreInt(RegMainKey, "Left", 20);
  StoreInt(RegMainKey, "Top", 30);
  StoreInt(RegMainKey, "Width", 500);
  StoreInt(RegMainKey, "Height", 450);
  StoreInt(RegMainKey, "ShowCool", 0);
  TfrmCDravik& w = Start();
  EXPECT_EQ(w.size(), QSize(500, 450));
  EXPECT_EQ(w.pos(), QPoint(20, 30));
  EXPECT_TRUE(w.pnlFakeCoolBar->isHidden());
  EXPECT_FALSE(w.pnlToolbar->isHidden());
  w.resize(520, 480);
  Pump();
  EXPECT_EQ(StoredInt(RegMainKey, "Width"), 520);
  EXPECT_EQ(StoredInt(RegMainKey, "Height"), 480);
  EXPECT_EQ(StoredInt(RegMainKey, "Left"), 20);
  w.resize(100, 100);
  Pump();
  EXPECT_GE(w.width(), 300);
  EXPECT_GE(w.height(), 350);
}

// The shared dialogs cost nothing at start-up: each is built when a command first uses it, with the filters
// and options it always had and the folder the show handler gave it.
TEST_F(MainWindowTest, SharedDialogsAreBuiltOnFirstUseWithTheirOptions) {
  const std::string folders[4] = {dir_ / "open", dir_ / "epd", dir_ / "zdg", dir_ / "pictures"};
  for (const std::string& f : folders) fs::create_directories(f);
  StoreString(RegMainKey, "OpenPath", folders[0]);
  StoreString(RegMainKey, "SaveEPDPath", folders[1]);
  StoreString(RegMainKey, "SaveZDGPath", folders[2]);
  StoreString(RegMainKey, "SavePath", folders[3] + "/");
  TfrmCDravik& w = Start();
  EXPECT_TRUE(w.findChildren<QFileDialog*>().isEmpty());
  EXPECT_TRUE(w.findChildren<QColorDialog*>().isEmpty());

  struct Case {
    TLazyDialog<QFileDialog>* Dialog;
    const char* Name;
    QStringList Filters;
    QFileDialog::AcceptMode Mode;
    QFileDialog::FileMode Files;
    bool AsksToReplace;
    std::string Folder;
  };
  // clang-format off
  const Case cases[] = {
      {&w.OpenDialog1, "OpenDialog1",
       {"Chess Files (*.zdg *.pgn *.epd)", "Chess Diagrams (*.zdg)", "PGN Files (*.pgn)", "EPD Files (*.epd)",
        "All Files (*)"},
       QFileDialog::AcceptOpen, QFileDialog::ExistingFile, true, folders[0]},
      {&w.SaveDialog2, "SaveDialog2", {"EPD File (*.epd)", "All Files (*)"}, QFileDialog::AcceptSave,
       QFileDialog::AnyFile, false, folders[1]},
      {&w.SaveDlgZDG, "SaveDlgZDG", {"Chess Dravik Diagram (*.zdg)", "All Files (*)"}, QFileDialog::AcceptSave,
       QFileDialog::AnyFile, false, folders[2]},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Dialog->IfBuilt(), nullptr);
    QFileDialog* d = c.Dialog->get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(c.Dialog->get(), d);  // built once
    EXPECT_EQ(d->parent(), &w);
    EXPECT_EQ(d->objectName().toStdString(), c.Name);
    EXPECT_EQ(d->nameFilters(), c.Filters);
    EXPECT_EQ(d->acceptMode(), c.Mode);
    EXPECT_EQ(d->fileMode(), c.Files);
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->testOption(QFileDialog::DontConfirmOverwrite), !c.AsksToReplace);
    EXPECT_EQ(d->directory().absolutePath().toStdString(), c.Folder);
  }
  EXPECT_EQ(w.QXSaveDialog1.IfBuilt(), nullptr);
  EXPECT_EQ(w.QXSaveDialog1->objectName(), "QXSaveDialog1");
  EXPECT_EQ(w.QXSaveDialog1->InitialDir, folders[3] + "/");
  EXPECT_EQ(w.QXSaveDialog1->directory().absolutePath().toStdString(), folders[3]);
  EXPECT_EQ(w.ColorDialog1.IfBuilt(), nullptr);
  EXPECT_EQ(w.ColorDialog1->objectName(), "ColorDialog1");
  EXPECT_TRUE(w.ColorDialog1->testOption(QColorDialog::DontUseNativeDialog));
  EXPECT_EQ(w.findChildren<QFileDialog*>().size(), 4);
}

// A window restored from the store can be reached: it fits in the screen's available area with its frame.
TEST_F(MainWindowTest, RestoredWindowFitsTheAvailableArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  StoreInt(RegMainKey, "Left", area.width() - 443);
  StoreInt(RegMainKey, "Top", area.height() - 400);
  StoreInt(RegMainKey, "Width", 443);
  StoreInt(RegMainKey, "Height", 400);
  TfrmCDravik& w = Start();
  EXPECT_EQ(w.size(), QSize(443, 400));
  // Room is left for a frame, whose size is not known before the window is on the screen.
  EXPECT_LT(w.x() + w.width(), area.right());
  EXPECT_LT(w.y() + w.height(), area.bottom());
  EXPECT_GE(w.y(), area.top());
  EXPECT_EQ(ProgramSettings.Top, w.y());
}

TEST_F(MainWindowTest, TimerSwitchesThePieceButtonsWithTheSelection) {
  TfrmCDravik& w = Start();
  QToolButton* queen = w.SpeedButtons[1];
  QToolButton* rook = w.SpeedButtons[4];
  queen->click();
  EXPECT_TRUE(queen->isChecked());
  rook->click();  // one button down at a time
  EXPECT_FALSE(queen->isChecked());
  EXPECT_TRUE(rook->isChecked());
  w.tmrButtonsEnableTimer();
  EXPECT_EQ(w.boardView->cursor().shape(), Qt::PointingHandCursor);
  rook->click();  // all may be up
  EXPECT_FALSE(rook->isChecked());
  w.tmrButtonsEnableTimer();
  EXPECT_EQ(w.boardView->cursor().shape(), Qt::ArrowCursor);

  rook->click();
  w.qxChessBrd1->Squares[2][2].Focused = true;
  w.tmrButtonsEnableTimer();
  EXPECT_FALSE(rook->isChecked());  // released
  EXPECT_FALSE(rook->isCheckable());
  EXPECT_EQ(w.boardView->cursor().shape(), Qt::ArrowCursor);
  w.qxChessBrd1->UnfocusAll();
  w.tmrButtonsEnableTimer();
  EXPECT_TRUE(rook->isCheckable());
  EXPECT_TRUE(w.tmrButtonsEnable->isActive());
  EXPECT_EQ(w.tmrButtonsEnable->interval(), 100);
}

TEST_F(MainWindowTest, StatusBarShowsHintsAndFallsBackToTheTitle) {
  TfrmCDravik& w = Start();
  QStatusTipEvent tip(QString("Start editing a new diagram"));
  QApplication::sendEvent(w.spbNew, &tip);
  EXPECT_EQ(w.StatusPanels[0]->text(), "Start editing a new diagram");
  EXPECT_EQ(w.spbNew->toolTip(), "New Diagram");
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(&w, &none);
  w.tmrButtonsEnableTimer();
  EXPECT_EQ(w.StatusPanels[0]->text(), "Chess Dravik 2.21");
}

// Moving the pointer over a button keeps its hint; only the bare panels, the main area and the board bring
// the title back.
TEST_F(MainWindowTest, PointerMovesKeepTheHintOfAButton) {
  TfrmCDravik& w = Start();
  struct Case {
    const char* Label;
    QWidget* Target;
    const char* Expected;
  };
  const Case cases[] = {
      {"command button", w.spbNew, "hint"},
      {"piece button", w.SpeedButtons[3], "hint"},
      {"commands toolbar", w.pnlToolbar, "Chess Dravik 2.21"},
      {"pieces toolbar", w.pnlFakeCoolBar, "Chess Dravik 2.21"},
      {"main area", w.scbMainArea->widget(), "Chess Dravik 2.21"},
      {"board", w.boardView, "Chess Dravik 2.21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    QStatusTipEvent tip(QString("hint"));
    QApplication::sendEvent(c.Target, &tip);
    ASSERT_EQ(w.StatusPanels[0]->text().toStdString(), "hint");
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), c.Target->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(c.Target, &move);
    EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), c.Expected);
  }
}

// The pointer going from a toolbar button to any other part of the window takes the button's hint away,
// wherever it goes: to a bar with no hints of its own as well as to the bare surfaces.
TEST_F(MainWindowTest, LeavingAToolbarButtonTakesItsHintAway) {
  TfrmCDravik& w = Start();
  w.resize(500, 600);
  Pump();
  struct Place {
    const char* Label;
    QWidget* Target;
    QPoint At;
  };
  const Place places[] = {
      {"menu bar", w.menuBar(), QPoint(w.menuBar()->width() - 5, 5)},
      {"status bar", w.StatusBar1, QPoint(5, 5)},
      {"board", w.boardView, QPoint(5, 5)},
      {"pieces toolbar", w.pnlFakeCoolBar, QPoint(w.pnlFakeCoolBar->width() - 5, 2)},
      {"commands toolbar", w.pnlToolbar, QPoint(w.pnlToolbar->width() - 5, 2)},
  };
  for (QToolButton* button : {w.spbNew, w.spbCustomize, w.SpeedButtons[0], w.SpeedButtons[11]})
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(button->objectName().toStdString()) + " to the " + p.Label);
      QTest::mouseMove(button, button->rect().center());
      Pump();
      ASSERT_EQ(w.StatusPanels[0]->text(), button->statusTip());
      QTest::mouseMove(p.Target, p.At);
      Pump();
      w.tmrButtonsEnableTimer();
      EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), "Chess Dravik 2.21");
    }
}

// The board pop-up shows the hint of its highlighted item in the status bar, as the menu bar does.
TEST_F(MainWindowTest, PopupItemsShowTheirHints) {
  TfrmCDravik& w = Start();
  w.popBoard->popup(w.mapToGlobal(QPoint(50, 50)));
  Pump();
  for (QAction* a : {w.Pop.Clear, w.popConfigure}) {
    w.popBoard->setActiveAction(a);
    EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), a->statusTip().toStdString());
  }
  w.Pop.HL->popup(w.mapToGlobal(QPoint(80, 80)));
  Pump();
  w.Pop.HL->setActiveAction(w.Pop.HLSettings[0]);
  EXPECT_EQ(w.StatusPanels[0]->text().toStdString(), w.Pop.HLSettings[0]->statusTip().toStdString());
  w.Pop.HL->hide();
  w.popBoard->hide();
}

// The hint panel leaves about 100 pixels of the bar to the lock panels, also for the size restored at start,
// and the panels never hold the window wider than it is.
TEST_F(MainWindowTest, StatusPanelsFollowTheWindowWidth) {
  StoreInt(RegMainKey, "Width", 600);
  TfrmCDravik& w = Start();
  ASSERT_EQ(w.width(), 600);
  for (int width : {0, 700, 450, 320}) {
    SCOPED_TRACE(width);
    if (width) {
      w.resize(width, w.height());
      Pump();
    }
    const int bar = w.StatusBar1->width();
    EXPECT_EQ(bar, w.width());
    EXPECT_LE(w.StatusPanels[0]->width(), bar - 100);
    EXPECT_GE(w.StatusPanels[0]->width(), bar - 130);
    EXPECT_LE(w.StatusPanels[2]->geometry().right(), bar);
  }
}

TEST_F(MainWindowTest, AnimationSettings) {
  TfrmCDravik& w = Start();
  BoardSettings.AnimationSpeed = 30;
  {
    TfrmAnimation d(&w);
    d.show();
    EXPECT_EQ(d.TrackBar1->value(), 30);
    EXPECT_EQ(d.lblSpeed->text(), "30");
    EXPECT_FALSE(d.btnApply->isEnabled());
    d.btnDefaultsClick();
    EXPECT_EQ(d.TrackBar1->value(), 45);
    EXPECT_TRUE(d.btnApply->isEnabled());
    d.TrackBar1->setValue(12);
    EXPECT_EQ(d.lblSpeed->text(), "12");
    d.btnApplyClick();
  }
  EXPECT_EQ(BoardSettings.AnimationSpeed, 12);
  EXPECT_EQ(w.qxChessBrd1->GetAnimationSpeed(), 12);
  EXPECT_EQ(StoredInt(RegBoardKey, "AnimationSpeed"), 12);

  const bool animate = BoardSettings.Animate;
  w.mnuOptionsAnimateClick();
  EXPECT_EQ(BoardSettings.Animate, !animate);
  EXPECT_EQ(w.qxChessBrd1->GetAnimate(), !animate);
  EXPECT_EQ(StoredInt(RegBoardKey, "Animate"), int(!animate));
}

TEST_F(MainWindowTest, ClosingWritesTheRemainingSettings) {
  TfrmCDravik& w = Start();
  const std::string light = dir_ / "lback001.bmp";
  { std::ofstream(light) << "x"; }
  ProgramSettings.LightBackgroundFile = light;
  ProgramSettings.OpenPath = "/games/";
  ProgramSettings.TipIndex = 7;
  ProgramSettings.ZDGFiles = {"/d/a.zdg"};
  w.mnuOptionsCmdToolbarClick();
  Pump();
  sound_.Played.clear();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(StoredString(RegMainKey, "OpenPath"), "/games/");
  EXPECT_EQ(StoredInt(RegMainKey, "TipIndex"), 7);
  EXPECT_EQ(StoredInt(RegMainKey, "ShowTool"), 0);
  EXPECT_EQ(StoredInt(RegMainKey, "ShowCool"), 1);
  EXPECT_EQ(StoredInt(RegMainKey, "Height"), ProgramSettings.Height);
  EXPECT_EQ(StoredString(RegMainKey, "ZDG1"), "/d/a.zdg");
  EXPECT_EQ(sound_.Played, std::vector<std::string>{"sfit2.wav"});
  EXPECT_EQ(timing_.Sleeps, std::vector<unsigned>{200});
  EXPECT_FALSE(fs::exists(light));
}

TEST_F(MainWindowTest, UndoSnapshotsGoWithTheWindow) {
  TfrmCDravik& w = Start();
  w.EditEnding();
  const std::string folder = w.UndoList->SnapshotFolder();
  ASSERT_TRUE(fs::exists(folder));
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(dir_ / "tmp"));
  FreeApplicationWindows();
  EXPECT_FALSE(fs::exists(folder));
}

// A shortcut sees the enabling of the moment, not the one of the last time its menu was opened.
TEST_F(MainWindowTest, ShortcutsFollowTheStateOfTheMoment) {
  TfrmCDravik& w = Start();
  QApplication::setActiveWindow(&w);
  w.mnuEditClick();
  ASSERT_FALSE(w.mnuEditUndo->isEnabled());
  w.qxChessBrd1->SetPiece(0, 3, 5);
  w.EditEnding();
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.UndoList->Current, 1);
  EXPECT_EQ(w.qxChessBrd1->Squares[0][3].Piece, 0);
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.UndoList->Current, 2);
}

TEST_F(MainWindowTest, MinimisingAndRestoringPlayTheirSounds) {
  TfrmCDravik& w = Start();
  sound_.Played.clear();
  w.setWindowState(Qt::WindowMinimized);
  w.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(sound_.Played, (std::vector<std::string>{"Minimize", "RestoreUp"}));
}

// The sound output and the print spooler bring dozens of libraries (the audio client and codecs, Kerberos,
// TLS); the editor loads them when first used, so its start loads none of them.
TEST(ProgramLibraries, TheStartLoadsNeitherTheSoundNorThePrintSpoolerLibraries) {
  std::string listed;
  if (FILE* ldd = ::popen("ldd '" DRAVIK_EDITOR_PATH "' 2>&1", "r")) {
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, ldd)) listed.append(buf, n);
    ::pclose(ldd);
  }
  ASSERT_NE(listed.find("libQt6Widgets"), std::string::npos) << listed;
  for (const char* lib : {"libQt6Multimedia", "libpulse", "libsndfile", "libcups", "libgnutls", "libkrb5"})
    EXPECT_EQ(listed.find(lib), std::string::npos) << lib;
}

}  // namespace
