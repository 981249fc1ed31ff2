// The help window and service over a small folder of pages, the context map reader, and the F1 key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "platform/Doubles.h"
#include "platform/qt/QtHelp.h"

using namespace platform;

namespace {

// Writes the bytes as given, truncating an existing file; a failed open is a fatal failure that
// returns from Write only, and the caller goes on.
void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Fixture with a small help folder in a temporary directory, which is removed along with the
// fixture.
class HelpFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The contents page links board.html twice, once with an anchor, which the contents tree must
    // show as one page. It also links using-help.html.
    Write(Path("contents.html"),
          "<h1><a name=\"top\"></a>Contents</h1><p><a href=\"board.html\">Board</a> <a href=\"using-help.html\">"
          "Help</a> <a href=\"board.html#colours\">again</a></p>");
    // The board page mixes the cases the readers must handle: an `<h2>` with a class and an
    // "&amp;" entity, an `<h3>` that stays out of the index and tree, an anchored term with bold
    // markup next to an unanchored one, and an outside address.
    Write(Path("board.html"),
          "<h1><a name=\"top\"></a>The board</h1><p>text</p>"
          "<h2 class=\"x\"><a name=\"colours\"></a>Square colours &amp; shading</h2><p>more</p>"
          "<h3><a name=\"deep\"></a>Not listed</h3>"
          "<dl><dt><a name=\"grid\"></a>Gridline <b>Width</b></dt><dd>x</dd><dt>No anchor</dt></dl>"
          "<h2><a name=\"borders\"></a>Borders</h2><p><a href=\"https://chess-dravik.example.org/\">web</a></p>");
    Write(Path("using-help.html"), "<h1><a name=\"top\"></a>Using help</h1>");
    // The contexts file holds a comment, a blank line, a valid line, one with a leading space, a
    // tab and trailing words, and malformed lines (a non-number, a number alone, a target without
    // '#'), plus a line whose page does not exist.
    Write(Path("contexts.txt"),
          "# number  page#anchor\n\n100 board.html#top\n 2250\tboard.html#colours  trailing words\n"
          "abc board.html\n300\n400 nothing-here\n500 missing.html#x\n");
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

TEST_F(HelpFolder, ContextMapSkipsCommentsAndMalformedLines) {
  std::map<int, QString> map = ReadHelpContexts(dir_.path());
  // 500 stays although missing.html does not exist: the reader does not check pages, and the
  // service later falls back to the contents for it. 2250 keeps only its first word.
  std::map<int, QString> expected = {{100, "board.html#top"}, {2250, "board.html#colours"}, {500, "missing.html#x"}};
  EXPECT_EQ(map, expected);
  // A missing folder gives an empty map, not an error.
  EXPECT_TRUE(ReadHelpContexts(Path("no-such-folder")).empty());
}

TEST_F(HelpFolder, IndexHoldsTheAnchoredMainHeadingsSorted) {
  std::vector<HelpIndexEntry> index = ReadHelpIndex(dir_.path());
  std::vector<std::pair<QString, QString>> got;
  for (auto& e : index) got.push_back({e.Text, e.Target});
  // The entries are sorted by text. A term gets its page's title in parentheses, while headings
  // stand alone; the `<h3>` and the unanchored term are absent, and "&amp;" is decoded.
  std::vector<std::pair<QString, QString>> expected = {{"Borders", "board.html#borders"},
                                                       {"Contents", "contents.html#top"},
                                                       {"Gridline Width (The board)", "board.html#grid"},
                                                       {"Square colours & shading", "board.html#colours"},
                                                       {"The board", "board.html#top"},
                                                       {"Using help", "using-help.html#top"}};
  EXPECT_EQ(got, expected);
}

TEST_F(HelpFolder, ContentsTreeFollowsTheContentsPageLinksOncePerPage) {
  THelpWindow w(dir_.path());
  // Two top-level items, one per linked page; contents.html itself is not an item, and the second
  // board link adds no second "The board".
  ASSERT_EQ(w.ContentsTree->topLevelItemCount(), 2);
  QTreeWidgetItem* board = w.ContentsTree->topLevelItem(0);
  EXPECT_EQ(board->text(0), "The board");
  // The board's children are its `<h2>` headings, colours and borders, in page order; the `<h3>`
  // is not one.
  ASSERT_EQ(board->childCount(), 2);
  EXPECT_EQ(board->child(0)->data(0, Qt::UserRole).toString(), "board.html#colours");
  EXPECT_EQ(w.ContentsTree->topLevelItem(1)->text(0), "Using help");
}

// The contents show where the page is, whichever way it came (a context, a link, Back and Forward): its own
// heading, else the page's; the contents page itself has none.
TEST_F(HelpFolder, TheContentsMarkThePageShown) {
  THelpWindow w(dir_.path());
  // Returns the current item's target only when that item is also selected, else an empty string.
  auto marked = [&w] {
    QTreeWidgetItem* item = w.ContentsTree->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
  };
  struct Case {
    const char *target, *marked;
  };
  const Case cases[] = {
      {"board.html#colours", "board.html#colours"},
      {"board.html#grid", "board.html#top"},  // not a heading of its own
      {"contents.html", ""},
      {"using-help.html", "using-help.html#top"},
      {"board.html#borders", "board.html#borders"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(w.ShowTarget(c.target));
    EXPECT_EQ(marked(), c.marked) << c.target;
  }
  // The signal is emitted by hand with a relative link, which is resolved against the page on
  // show, board.html.
  emit w.Browser->anchorClicked(QUrl("#colours"));
  EXPECT_EQ(marked(), "board.html#colours");
  // History holds ShowTarget calls and link clicks alike: after borders and then colours, Back
  // gives borders, Back again using-help, and Forward borders.
  w.Browser->backward();
  EXPECT_EQ(marked(), "board.html#borders");
  w.Browser->backward();
  EXPECT_EQ(marked(), "using-help.html#top");
  w.Browser->forward();
  EXPECT_EQ(marked(), "board.html#borders");
}

TEST_F(HelpFolder, IndexFilterIsAPartialKeySearchOnWordStarts) {
  THelpWindow w(dir_.path());
  w.ShowIndex();
  // Tab 1 is the index, tab 0 the contents.
  EXPECT_EQ(w.Tabs->currentIndex(), 1);
  auto visible = [&]() {
    QStringList r;
    for (int i = 0; i < w.IndexList->count(); ++i)
      if (!w.IndexList->item(i)->isHidden()) r << w.IndexList->item(i)->text();
    return r;
  };
  struct Case {
    const char* key;
    QStringList shown;
  };
  // The filter is case-insensitive and matches word starts, including words inside the
  // parenthesised page title: "BO" finds "(The board)" too. "the b" shows only "The board", not
  // the entry whose suffix reads "(The board)". An empty key shows all six.
  const Case cases[] = {
      {"",
       {"Borders", "Contents", "Gridline Width (The board)", "Square colours & shading", "The board", "Using help"}},
      {"sha", {"Square colours & shading"}},
      {"BO", {"Borders", "Gridline Width (The board)", "The board"}},
      {"wid", {"Gridline Width (The board)"}},
      {"the b", {"The board"}},
      {"xyz", {}},
  };
  for (const Case& c : cases) {
    w.IndexFilter->setText(c.key);
    EXPECT_EQ(visible(), c.shown) << c.key;
  }
  w.IndexFilter->setText("bor");
  // With "bor" only Borders is visible, and Return opens it.
  QTest::keyClick(w.IndexFilter, Qt::Key_Return);
  EXPECT_EQ(w.CurrentTarget(), "board.html#borders");
  // Opening the index again starts with an empty key.
  w.ShowIndex();
  EXPECT_TRUE(w.IndexFilter->text().isEmpty());
  EXPECT_EQ(visible().size(), 6);
}

TEST_F(HelpFolder, LinksStayInTheWindowAndAddressesGoToTheDesktop) {
  FakeUrls urls;
  // For the scope of `use`, outside addresses go to the fake URL service, which records them.
  ScopedService<IUrlService> use(urls);
  THelpWindow w(dir_.path());
  w.ShowContents();
  // Contents is shown as the bare page, with no anchor.
  EXPECT_EQ(w.CurrentTarget(), "contents.html");
  emit w.Browser->anchorClicked(QUrl("board.html#colours"));
  EXPECT_EQ(w.CurrentTarget(), "board.html#colours");
  emit w.Browser->anchorClicked(QUrl("#borders"));
  EXPECT_EQ(w.CurrentTarget(), "board.html#borders");
  // Links inside the help, absolute or relative, never reach the URL service.
  EXPECT_TRUE(urls.Opened.empty());
  emit w.Browser->anchorClicked(QUrl("https://chess-dravik.example.org/"));
  EXPECT_EQ(urls.Opened, std::vector<std::string>{"https://chess-dravik.example.org/"});
  // Opening an outside address leaves the page on show as it was.
  EXPECT_EQ(w.CurrentTarget(), "board.html#borders");
  // ShowTarget reports a missing page with false.
  EXPECT_FALSE(w.ShowTarget("missing.html"));
}

TEST_F(HelpFolder, ServiceOpensOneWindowAndQuitClosesIt) {
  QtHelp help(dir_.path());
  // The window is created only on the first command, and Quit with none open is a no-op.
  EXPECT_EQ(help.Window(), nullptr);
  help.Quit();  // nothing open: nothing happens
  help.Context(2250);
  ASSERT_NE(help.Window(), nullptr);
  THelpWindow* first = help.Window();
  EXPECT_EQ(first->CurrentTarget(), "board.html#colours");
  struct Case {
    std::function<void()> command;
    const char* target;
    int tab;
  };
  // A tab of -1 means the tab is not checked. Index keeps the page on show and only turns to tab
  // 1.
  const Case cases[] = {
      {[&] { help.Contents(); }, "contents.html", 0},
      {[&] { help.HelpOnHelp(); }, "using-help.html", -1},
      {[&] { help.Context(100); }, "board.html#top", -1},
      {[&] { help.Context(777); }, "contents.html", 0},  // an unknown number shows the contents
      {[&] { help.Context(500); }, "contents.html", 0},  // so does a number whose page is missing
      {[&] { help.Index(); }, "contents.html", 1},
  };
  for (const Case& c : cases) {
    c.command();
    // Each command reuses the first window instead of opening another.
    EXPECT_EQ(help.Window(), first);
    EXPECT_EQ(help.Window()->CurrentTarget(), c.target);
    if (c.tab >= 0) {
      EXPECT_EQ(help.Window()->Tabs->currentIndex(), c.tab);
    }
  }
  EXPECT_TRUE(first->isVisible());
  help.Quit();
  EXPECT_EQ(help.Window(), nullptr);
  // Closing the window by hand is noticed too.
  help.Contents();
  help.Window()->close();
  // The test expects closing to lead to a deferred deletion; sending the posted DeferredDelete
  // events runs it now, so the service no longer reports the window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(help.Window(), nullptr);
}

TEST(HelpIndex, LookAlikeEntriesAreToldApartByPageAndSection) {
  QTemporaryDir dir;
  // Page a has "Font" under two headings and page b repeats a's "Destination", so both kinds of
  // look-alike occur.
  Write(dir.filePath("a.html"),
        "<h1><a name=\"top\"></a>Capture A</h1><h2><a name=\"dest\"></a>Destination</h2>"
        "<h2><a name=\"h\"></a>Headers</h2><dl><dt><a name=\"hf\"></a>Font</dt><dt><a name=\"x\"></a>Example</dt></dl>"
        "<h2><a name=\"f\"></a>Footers</h2><dl><dt><a name=\"ff\"></a>Font</dt></dl>");
  Write(dir.filePath("b.html"), "<h1><a name=\"top\"></a>Capture B</h1><h2><a name=\"dest\"></a>Destination</h2>");
  std::vector<std::pair<QString, QString>> got;
  for (auto& e : ReadHelpIndex(dir.path())) got.push_back({e.Text, e.Target});
  // A repeat across pages gets the page title; a repeat within one page also gets its section
  // heading. A term such as "Example" gets the page title even when unique, while unique headings
  // such as "Headers" get nothing.
  std::vector<std::pair<QString, QString>> expected = {
      {"Capture A", "a.html#top"},
      {"Capture B", "b.html#top"},
      {"Destination (Capture A)", "a.html#dest"},
      {"Destination (Capture B)", "b.html#dest"},
      {"Example (Capture A)", "a.html#x"},
      {"Font (Capture A, Footers)", "a.html#ff"},
      {"Font (Capture A, Headers)", "a.html#hf"},
      {"Footers", "a.html#f"},
      {"Headers", "a.html#h"},
  };
  EXPECT_EQ(got, expected);
}

// A main window with an application-modal dialog over it, both shown.
struct ModalDialogOverMain {
  // The main window is shown before the dialog goes application-modal; the dialog is a child of
  // main.
  ModalDialogOverMain(const QRect& mainAt, const QRect& dialogAt) {
    main.setGeometry(mainAt);
    main.show();
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setGeometry(dialogAt);
    dialog.show();
  }
  QWidget main;
  // Declared after main, so it is destroyed first and removes itself from main's children before
  // main is destroyed.
  QDialog dialog{&main};
};

TEST_F(HelpFolder, AModalDialogLeavesTheHelpUsableBesideItAndEscapeOrCtrlWCloseIt) {
  QtHelp help(dir_.path());
  // The main window and the dialog are placed so the test can check that the help window keeps
  // clear of the dialog.
  ModalDialogOverMain windows({100, 100, 300, 200}, {20, 20, 200, 150});
  QDialog& dialog = windows.dialog;
  help.Context(2250);
  THelpWindow* w = help.Window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  // The help window must fit inside its screen's available area and not cover the dialog.
  const QRect area = w->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry()));
  EXPECT_FALSE(w->frameGeometry().intersects(dialog.frameGeometry()));
  // The window takes the mouse while the dialog is open: its Index button turns to the index. (The click goes
  // through the window system's way in, where a modal dialog blocks the windows it does not own.)
  QPushButton* index = nullptr;
  // The button is found by its text, mnemonic ampersand included.
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "&Index") index = b;
  ASSERT_NE(index, nullptr);
  auto clickIndex = [&] {
    // The button's centre is mapped into the top-level window's coordinates, since the click goes
    // to the window handle rather than the button.
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, index->mapTo(w, index->rect().center()));
  };
  clickIndex();
  EXPECT_EQ(w->Tabs->currentIndex(), 1);
  // The dialog closes; the help stays open where it is and takes input.
  const QPoint at = w->pos();
  dialog.hide();
  ASSERT_EQ(help.Window(), w);
  EXPECT_TRUE(w->isVisible());
  // Hiding the dialog must not move or close the help window.
  EXPECT_EQ(w->pos(), at);
  w->Tabs->setCurrentIndex(0);
  clickIndex();
  EXPECT_EQ(w->Tabs->currentIndex(), 1);
  for (QKeySequence key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    help.Contents();
    ASSERT_NE(help.Window(), nullptr);
    // The help window is made active and the browser focused so the key reaches the help window;
    // each pass reopens it with Contents first.
    QApplication::setActiveWindow(help.Window());
    help.Window()->Browser->setFocus();
    QTest::keySequence(help.Window()->windowHandle(), key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(help.Window(), nullptr) << key.toString().toStdString();
  }
}

// A help window opened before a modal dialog goes with the dialog once it shows, so that it takes input while the
// dialog is open, and stays where it is.
TEST_F(HelpFolder, AHelpWindowOpenedBeforeAModalDialogTakesInputWhileItIsOpen) {
  QtHelp help(dir_.path());
  QWidget main;
  main.setGeometry(100, 100, 300, 200);
  main.show();
  help.Contents();
  THelpWindow* w = help.Window();
  ASSERT_NE(w, nullptr);
  const QPoint at = w->pos();
  QDialog dialog(&main);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setGeometry(20, 20, 200, 150);
  // The dialog shows after the help window is already open; the window must stay visible and in
  // place and keep taking clicks.
  dialog.show();
  ASSERT_EQ(help.Window(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->pos(), at);
  QPushButton* index = nullptr;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "&Index") index = b;
  ASSERT_NE(index, nullptr);
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, index->mapTo(w, index->rect().center()));
  EXPECT_EQ(w->Tabs->currentIndex(), 1);
  dialog.hide();
  EXPECT_TRUE(w->isVisible());
  w->Tabs->setCurrentIndex(0);
  QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, index->mapTo(w, index->rect().center()));
  EXPECT_EQ(w->Tabs->currentIndex(), 1);
  help.Quit();
}

// Beside a wide dialog the window is narrow: the page, not the contents, keeps the most of its width.
TEST_F(HelpFolder, ANarrowWindowGivesThePageTheMostOfItsWidth) {
  QtHelp help(dir_.path());
  // A dialog 390 wide and 700 tall at the origin leaves the help window less than 500 pixels of
  // width.
  ModalDialogOverMain windows({0, 0, 300, 200}, {0, 0, 390, 700});
  help.Context(2250);
  THelpWindow* w = help.Window();
  ASSERT_NE(w, nullptr);
  // Lets the layout settle before widths are read.
  QCoreApplication::processEvents();
  ASSERT_LT(w->width(), 500);
  // The page must get at least 60 % of the splitter's width: with a parent 400 wide, the browser
  // needs 240 or more.
  EXPECT_GE(w->Browser->width() * 10, w->Browser->parentWidget()->width() * 6)
      << "page " << w->Browser->width() << " of " << w->Browser->parentWidget()->width();
}

// HelpContextFor climbs from the widget through its parents, stopping at the widget's own window;
// the nearest context set wins, and 0 means none.
TEST(HelpContexts, TheNearestContextInTheSameWindowCounts) {
  QWidget outer;
  SetHelpContext(&outer, 10);
  // The context on outer is not inherited across the Qt::Window boundary, so inner starts at 0.
  QWidget window(&outer, Qt::Window);  // a window of its own does not inherit its owner's context
  QWidget group(&window);
  QWidget inner(&group);
  EXPECT_EQ(HelpContextFor(&inner), 0);
  SetHelpContext(&window, 3000);
  EXPECT_EQ(HelpContextFor(&inner), 3000);
  SetHelpContext(&group, 41020);
  EXPECT_EQ(HelpContextFor(&inner), 41020);
  SetHelpContext(&inner, 41030);
  EXPECT_EQ(HelpContextFor(&inner), 41030);
  EXPECT_EQ(HelpContextFor(nullptr), 0);
}

TEST(HelpKey, F1OpensTheFocusedWidgetsContextOnce) {
  // The key filter is installed for the whole application; installing it again must not make F1
  // reach the help service twice.
  InstallHelpKey();
  InstallHelpKey();  // a second call adds no second filter
  FakeHelp help;
  ScopedService<IHelpService> use(help);
  QWidget window;
  auto* a = new QPushButton("a", &window);
  auto* b = new QPushButton("b", &window);
  SetHelpContext(a, 40480);
  window.show();
  QApplication::setActiveWindow(&window);
  a->setFocus();
  QTest::keyClick(a, Qt::Key_F1);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_F1);  // no context here or above: the contents
  SetHelpContext(&window, 3010);
  QTest::keyClick(b, Qt::Key_F1);                     // the window's
  QTest::keyClick(b, Qt::Key_F1, Qt::ShiftModifier);  // not F1 alone: nothing
  // The fake records each help call as a string: a context number, or "contents" when no context
  // is found.
  EXPECT_EQ(help.Calls, (std::vector<std::string>{"40480", "contents", "3010"}));
}

}  // namespace
