// Where a window goes, from the screen, the window manager's frame, the scale and the windows to avoid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "XvfbChild.h"
#include "platform/Placement.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/WindowPlacement.h"

using namespace platform;

namespace platform {

// Beside TRect, where a failed comparison looks for it.
std::ostream& operator<<(std::ostream& o, const TRect& r) {
  return o << "(" << r.Left << ", " << r.Top << ", " << r.Width() << " x " << r.Height() << ")";
}

}  // namespace platform

TEST(WindowPlacement, FrameInsideTheAreaBesideTheWindowsToAvoid) {
  // A frame of 4-pixel borders and a 20-pixel title bar at scale 1; the same in device pixels at 1.5 and 2.
  const TFrameExtents frame1{4, 20, 4, 4}, frame15{6, 30, 6, 6}, frame2{8, 40, 8, 8};
  const TRect xga = Rect(0, 0, 1024, 768), big = Rect(0, 0, 1920, 1080);
  const TRect pgnLeft = Bounds(200, 100, 456, 325), pgnRight = Bounds(560, 100, 456, 325);
  // The PGN window centred at the top of 1024 x 768 at scale 1.5 (683 x 512 window pixels).
  const TRect pgnSmall = Bounds(113, 0, 456, 325);
  struct Case {
    const char* Name;
    TRect Screen;
    TFrameExtents Frame;
    double Scale;
    std::vector<TPoint> Corners;
    int Width, Height, MinWidth, MinHeight;
    std::vector<TRect> Avoid;
    TRect Expected;
    std::vector<TRect> KeepClear = {};
    std::vector<TRect> AlsoKeepClear = {};
  };
  // Board Settings (436 x 386, its buttons along the bottom) centred on 1024 x 768 at scale 1.5: no room for
  // the help beside it, above it or below it.
  const TRect settings = Bounds(120, 51, 444, 410), settingsTitle = Bounds(120, 51, 444, 20),
              settingsButtons = Bounds(132, 423, 420, 25);
  // A browser that stays on top across the screen's upper part, its buttons along its bottom.
  const TRect wide = Bounds(0, 0, 1024, 500), wideButtons = Bounds(10, 460, 1004, 30);
  // clang-format off
  const Case cases[] = {
      // A browser (448 x 301, fixed) over the main window's board.
      {"fits: kept", xga, frame1, 1, {{100, 100}}, 448, 301, 448, 301, {}, Bounds(100, 100, 456, 325)},
      {"asked above the screen: the title bar at its top", xga, frame1, 1, {{284, -150}}, 448, 301, 448, 301, {},
       Bounds(284, 0, 456, 325)},
      {"below a panel at the top", Rect(0, 32, 1024, 768), frame1, 1, {{284, -150}}, 448, 301, 448, 301, {},
       Bounds(284, 32, 456, 325)},
      {"a second screen to the right", Rect(1920, 24, 3200, 1024), frame1, 1, {{100, 100}}, 448, 301, 448, 301, {},
       Bounds(1920, 100, 456, 325)},
      {"scale 1.5: area and frame in window pixels", xga, frame15, 1.5, {{400, 300}}, 448, 301, 448, 301, {},
       Bounds(227, 187, 456, 325)},
      {"scale 1.5: a 20-pixel title bar is 13 window pixels", xga, {1, 20, 1, 1}, 1.5, {{300, 500}}, 448, 301, 448,
       301, {}, Bounds(233, 197, 450, 315)},
      {"scale 2: a fixed dialog taller than the screen keeps its title bar on it", xga, frame2, 2, {{20, 10}}, 470,
       420, 470, 420, {}, Bounds(20, 0, 478, 444)},
      {"scale 2: a window that can shrink fits the area", xga, frame2, 2, {{-30, -30}}, 860, 620, 360, 280, {},
       Bounds(0, 0, 512, 384)},
      // The move list (164 x 200) beside the PGN window: right, else left, else where it meets it least.
      {"move list right of the PGN window", xga, frame1, 1, {{656, 150}, {28, 150}, {342, 150}}, 164, 200, 164, 200,
       {pgnLeft}, Bounds(656, 150, 172, 224)},
      {"no room at the right: at the left", xga, frame1, 1, {{1016, 150}, {388, 150}, {702, 150}}, 164, 200, 164,
       200, {pgnRight}, Bounds(388, 150, 172, 224)},
      {"scale 1.5, no room on either side: at the corner where it meets the PGN window least", xga, frame15, 1.5,
       {{569, 50}, {-59, 50}, {255, 50}}, 164, 200, 164, 200, {pgnSmall}, Bounds(511, 288, 172, 224)},
      // The help (860 x 620, down to 360 x 280).
      {"help with nothing to avoid: centred", big, frame1, 1, {{526, 218}}, 860, 620, 360, 280, {},
       Bounds(526, 218, 868, 644)},
      {"help at scale 2 on 1920 x 1200: the title bar on the screen", Rect(0, 0, 1920, 1200), frame2, 2,
       {{46, -22}}, 860, 620, 360, 280, {}, Bounds(46, 0, 868, 600)},
      {"help on a small screen fills it", xga, frame15, 1.5, {{-92, -66}}, 860, 620, 360, 280, {},
       Bounds(0, 0, 683, 512)},
      {"help right of a dialog", big, frame1, 1, {{600, 100}}, 860, 620, 360, 280, {Bounds(100, 100, 500, 400)},
       Bounds(600, 100, 868, 644)},
      {"help below a dialog whose bottom row it must not cover", xga, frame1, 1, {{924, 50}}, 860, 620, 360, 280,
       {Bounds(100, 50, 824, 300)}, Bounds(156, 350, 868, 418)},
      {"help under a browser that stays on top: below it, smaller", xga, frame1, 1, {{78, 62}}, 860, 620, 360,
       280, {Bounds(284, 0, 456, 325)}, Bounds(78, 325, 868, 443)},
      {"help beside a dialog with room on no side: at its smallest where it meets it least", xga, frame15, 1.5,
       {{530, 50}}, 860, 620, 360, 280, {Bounds(150, 50, 380, 380)}, Bounds(315, 0, 368, 512)},
      {"help over a dialog with room on no side: between its title bar and its buttons", xga, frame15, 1.5,
       {{565, 51}}, 860, 620, 360, 280, {settings}, Bounds(0, 71, 368, 352), {settingsTitle, settingsButtons}},
      {"help a few pixels too tall for the room below a dialog: over its bottom edge, at its full width", xga,
       frame1, 1, {{733, 62}}, 860, 620, 360, 280, {Bounds(293, 62, 440, 408)}, Bounds(156, 464, 868, 304),
       {Bounds(293, 62, 440, 20), Bounds(301, 434, 420, 25)}},
      {"help that must meet a browser on top: over its list, clear of its buttons", xga, frame1, 1, {{78, 62}}, 860,
       620, 360, 280, {wide}, Bounds(78, 62, 868, 304), {}, {wideButtons}},
      {"a dialog's buttons kept clear before a browser's: at its smallest where it covers least of these", xga,
       frame1, 1, {{78, 62}}, 860, 620, 360, 280, {wide, Bounds(0, 150, 1024, 80)}, Bounds(0, 464, 368, 304),
       {Bounds(0, 200, 1024, 30)}, {wideButtons}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlacementRequest q;
    q.Screen = c.Screen;
    q.Frame = c.Frame;
    q.Scale = c.Scale;
    q.Corners = c.Corners;
    q.Width = c.Width;
    q.Height = c.Height;
    q.MinWidth = c.MinWidth;
    q.MinHeight = c.MinHeight;
    q.Avoid = c.Avoid;
    q.KeepClear = c.KeepClear;
    q.AlsoKeepClear = c.AlsoKeepClear;
    EXPECT_EQ(PlaceWindowFrame(q), c.Expected);
  }
}

// A dialog of a fixed size larger than the screen (Board Settings at scale 2 on 1024 x 768): its controls can
// all be reached, in a scroll area the size the screen holds.
TEST(WindowPlacement, AFixedDialogLargerThanTheScreenScrolls) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  dialog.setFixedSize(area.width() / 2, area.height() + 200);
  auto* apply = new QPushButton("Apply", &dialog);
  apply->setGeometry(10, dialog.height() - 40, 80, 25);
  PlaceWindow(dialog, {QPoint(0, 0)}, {}, TAvoidOnTop::No);
  EXPECT_TRUE(area.contains(QRect(dialog.pos(), dialog.size()))) << dialog.height();
  auto* scroll = dialog.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->widget()->isAncestorOf(apply));
  EXPECT_EQ(apply->geometry(), QRect(10, area.height() + 160, 80, 25));  // where the dialog put it
  dialog.show();
  scroll->ensureWidgetVisible(apply);
  EXPECT_TRUE(scroll->viewport()->rect().contains(apply->geometry().translated(scroll->widget()->pos())));
  // One whose layout fixes its size (a common dialog, as Select Color at scale 2): its layout's controls too.
  QDialog laidOut;
  auto* layout = new QVBoxLayout(&laidOut);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* field = new QWidget;
  field->setFixedSize(area.width() + 100, area.height());
  layout->addWidget(field);
  auto* ok = new QPushButton("OK");
  layout->addWidget(ok, 0, Qt::AlignRight);
  PlaceWindow(laidOut, {QPoint(0, 0)}, {}, TAvoidOnTop::No);
  laidOut.show();
  EXPECT_TRUE(area.contains(QRect(laidOut.pos(), laidOut.size()))) << laidOut.width() << "x" << laidOut.height();
  auto* laidOutScroll = laidOut.findChild<QScrollArea*>();
  ASSERT_NE(laidOutScroll, nullptr);
  EXPECT_TRUE(laidOutScroll->widget()->isAncestorOf(ok));
  laidOutScroll->ensureWidgetVisible(ok);
  EXPECT_TRUE(laidOutScroll->viewport()->rect().contains(
      QRect(ok->mapTo(laidOutScroll->viewport(), QPoint(0, 0)), ok->size())));
  // A dialog that fits is left as it is.
  QDialog small;
  small.setFixedSize(200, 100);
  PlaceWindow(small, {QPoint(0, 0)}, {}, TAvoidOnTop::No);
  EXPECT_EQ(small.findChild<QScrollArea*>(), nullptr);
  EXPECT_EQ(small.size(), QSize(200, 100));
}

// A dialog not shown yet, whose layout gives it its size (a common dialog, as Select Color): it is centred
// over the window that opens it at the size it opens at, not at the size it had before.
TEST(WindowPlacement, ADialogNotYetSizedIsCentredAtTheSizeItOpensAt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget over;
  over.setGeometry(area.adjusted(40, 40, -40, -40));
  over.show();
  QDialog dialog(&over);
  auto* layout = new QVBoxLayout(&dialog);
  auto* content = new QWidget;
  content->setMinimumSize(area.width() / 2, area.height() / 2);
  layout->addWidget(content);
  PlaceWindow(dialog, {CentredOver(dialog, over.frameGeometry())}, {}, TAvoidOnTop::No);
  const QRect frame(dialog.pos(), FrameSizeOf(dialog));
  EXPECT_GE(dialog.width(), area.width() / 2);
  EXPECT_LE((frame.center() - over.frameGeometry().center()).manhattanLength(), 2)
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

// ---------------------------------------------------------------------------------------------------------
// On an X server, with and without a window manager: where the windows' frames really go, and above what.

namespace {

bool Child() { return std::getenv("DRAVIK_PLACEMENT_CHILD") != nullptr; }

// Shows W and waits until it is on the screen and, under a window manager, framed.
void ShowFramed(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000)) << "never shown";
  if (std::getenv("DRAVIK_XVFB_MANAGER")) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.windowHandle()->frameMargins().isNull(); }, 5000))
        << "never framed by the window manager";
  }
  QApplication::processEvents();
}

QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A main window at the top of the screen, framed, as the editor's is when its browsers and the help open.
struct MainAtTheTop {
  MainAtTheTop() {
    main.resize(600, 500);
    main.move(200, 0);
    ShowFramed(main);
  }
  QWidget main;
};

// A help folder of one contents page, for the help windows placed here.
struct OnePageHelp {
  OnePageHelp() {
    QFile page(folder.filePath("contents.html"));
    EXPECT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<h1><a name=\"top\"></a>Contents</h1>");
  }
  QString path() const { return folder.path(); }
  QTemporaryDir folder;
};

}  // namespace

TEST(WindowPlacementChild, AWindowAskedAboveTheScreenHasItsTitleBarOnIt) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  MainAtTheTop m;
  // A window that stays on top, made before it is placed (as a browser is), asked above the screen's top.
  QWidget browser(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  browser.resize(448, 301);
  browser.winId();
  PlaceWindow(browser, {QPoint(276, -150)});
  ShowFramed(browser);
  EXPECT_TRUE(Area().contains(browser.frameGeometry())) << browser.frameGeometry().y();
  // A second window beside it may not open under it.
  QWidget list(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  list.resize(164, 200);
  const QRect b = browser.frameGeometry();
  PlaceWindow(list, {QPoint(b.left() + (b.width() - 172) / 2, b.top())}, {b});
  ShowFramed(list);
  EXPECT_FALSE(list.frameGeometry().intersects(browser.frameGeometry()));
  EXPECT_TRUE(Area().contains(list.frameGeometry()));
}

// A window with no room beside the one it must not meet (the move list beside a browser at a large scale),
// shown before it as the browser shows its list: it opens above the browser, not under it, and clear of the
// browser's title bar and of its row of controls.
TEST(WindowPlacementChild, AWindowThatMustMeetAnotherOpensAboveItClearOfItsControls) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  MainAtTheTop m;
  QWidget browser(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  browser.resize(Area().width() - 60, Area().height() - 70);
  PlaceWindow(browser, {QPoint(20, 0)});
  const int row = browser.height() - 35;
  auto* onTop = new QCheckBox("Stay on Top", &browser);
  onTop->setGeometry(10, row, 120, 25);
  auto* close = new QPushButton("Close", &browser);
  close->setGeometry(browser.width() - 90, row, 80, 25);
  QWidget list(&browser, Qt::Tool | Qt::WindowStaysOnTopHint);
  list.resize(164, 200);
  list.setMinimumSize(100, 100);
  const QRect b = FrameOf(browser);
  PlaceWindow(list, {QPoint(b.right() + 1, b.top())}, {b}, TAvoidOnTop::Yes, QSize(), PartsToKeepClear(browser));
  list.show();
  ShowFramed(browser);
  ShowFramed(list);
  ASSERT_TRUE(list.frameGeometry().intersects(browser.frameGeometry())) << "no room beside the browser";
  // The server stacks the list above the browser once both are up.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::topLevelAt((list.frameGeometry() & browser.frameGeometry()).center()) == &list; },
      5000))
      << "the list is not above the browser where they meet";
  const QRect l = list.frameGeometry(), f = browser.frameGeometry();
  const QRect controls(browser.mapToGlobal(QPoint(10, row)),
                       browser.mapToGlobal(QPoint(browser.width() - 11, row + 24)));
  EXPECT_FALSE(l.intersects(QRect(f.topLeft(), QPoint(f.right(), browser.geometry().top() - 1))));
  EXPECT_FALSE(l.intersects(QRect(controls.topLeft(), QSize(120, 25)))) << l.bottom() << " " << controls.top();
  EXPECT_FALSE(l.intersects(QRect(controls.topRight() - QPoint(79, 0), QSize(80, 25))));
}

TEST(WindowPlacementChild, TheHelpOpensBesideTheDialogAndAboveTheWindowsOnTop) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  OnePageHelp dir;
  MainAtTheTop m;
  {
    // A dialog across the screen's top: the help goes below it, its title bar clear of the dialog's buttons.
    QtHelp help(dir.path());
    QDialog dialog(&m.main);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(Area().width() - 40, Area().height() / 3);
    dialog.move(10, 10);
    ShowFramed(dialog);
    help.Contents();
    ASSERT_NE(help.Window(), nullptr);
    ShowFramed(*help.Window());
    const QRect h = help.Window()->frameGeometry();
    EXPECT_TRUE(Area().contains(h)) << h.x() << "," << h.y() << " " << h.width() << "x" << h.height() << " client "
                                    << help.Window()->width() << "x" << help.Window()->height() << " main frame "
                                    << m.main.frameGeometry().height() - m.main.height();
    // Room for the help at its smallest (360 x 280 and a title bar) below the dialog: at scale 2 there is none.
    if (Area().bottom() - dialog.frameGeometry().bottom() >= 280 + (h.height() - help.Window()->height())) {
      EXPECT_FALSE(h.intersects(dialog.frameGeometry())) << h.y() << " " << dialog.frameGeometry().bottom();
    }
  }
  {
    // A window that stays on top over most of the screen: no room beside it, so the help opens above it.
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setGeometry(Area().adjusted(20, 40, -20, -20));
    ShowFramed(onTop);
    QtHelp help(dir.path());
    help.Contents();
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_TRUE(help.Window()->windowFlags() & Qt::WindowStaysOnTopHint);
  }
}

// A dialog of a fixed size (as the editor's are) that leaves no room for the help beside it: the help, framed
// as a window that can be resized is, lies inside the screen and covers neither the dialog's title bar nor
// its buttons.
TEST(WindowPlacementChild, TheHelpOverAFixedDialogKeepsItsTitleBarAndButtonsClear) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  OnePageHelp dir;
  MainAtTheTop m;
  QtHelp help(dir.path());
  QDialog dialog(&m.main);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setFixedSize(Area().width() - 40, Area().height() - 40);
  const int row = dialog.height() - 35;
  auto* helpButton = new QPushButton("Help", &dialog);
  helpButton->setGeometry(8, row, 75, 25);
  auto* apply = new QPushButton("Apply", &dialog);
  apply->setGeometry(dialog.width() - 83, row, 75, 25);
  // A button of a group is the group's: the help may cover it.
  auto* group = new QGroupBox("Font", &dialog);
  group->setGeometry(8, 8, dialog.width() - 16, 60);
  (new QPushButton("Change", group))->setGeometry(10, 25, 75, 25);
  dialog.move(10, 0);
  ShowFramed(dialog);
  help.Contents();
  ASSERT_NE(help.Window(), nullptr);
  ShowFramed(*help.Window());
  const QRect h = help.Window()->frameGeometry(), d = dialog.frameGeometry();
  const QRect title(d.left(), d.top(), d.width(), dialog.geometry().top() - d.top());
  const QRect buttons(dialog.mapToGlobal(QPoint(8, row)), dialog.mapToGlobal(QPoint(dialog.width() - 9, row + 24)));
  EXPECT_TRUE(Area().contains(h)) << h.x() << "," << h.y() << " " << h.width() << "x" << h.height();
  EXPECT_FALSE(h.intersects(title)) << h.y() << " " << title.bottom();
  EXPECT_FALSE(h.intersects(buttons)) << h.bottom() << " " << buttons.top();
  // A window not yet shown that can be resized is framed as the main window is, not as the fixed dialog.
  QWidget unshown;
  unshown.resize(300, 200);
  EXPECT_EQ(FrameMarginsFor(unshown), m.main.windowHandle()->frameMargins());
}

// A window that can be resized, placed at the screen's bottom while only a dialog of a fixed size is shown (the
// help opened from the first question of a start): it borrows that dialog's frame, thinner than its own
// (openbox gives it a grip along the bottom), and is placed again once its own frame is known.
TEST(WindowPlacementChild, AWindowPlacedWithABorrowedFrameIsPlacedAgainByItsOwn) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  QDialog question;
  question.setFixedSize(330, 170);
  question.move(200, 150);
  ShowFramed(question);
  QWidget help;
  help.resize(400, 300);
  help.setMinimumSize(200, 150);
  PlaceWindow(help, {QPoint(0, Area().bottom())});
  ShowFramed(help);
  // Placed again by its own frame once the window manager has framed it: inside the screen, at its bottom.
  const bool placed = QTest::qWaitFor(
      [&] {
        const QRect h = help.frameGeometry();
        return Area().contains(h) && h.bottom() >= Area().bottom() - 2;
      },
      5000);
  const QRect h = help.frameGeometry();
  EXPECT_TRUE(placed) << "asked at the bottom of the screen, its frame is at " << h.x() << "," << h.y() << " "
                      << h.width() << "x" << h.height() << "; the screen's bottom is " << Area().bottom();
}

TEST(WindowPlacementChild, ACommonDialogBelongsToTheDialogThatOpensIt) {
  if (!Child()) GTEST_SKIP() << "run by WindowPlacementOnX.OnAnXServer";
  InstallQtServices();
  MainAtTheTop m;
  // The main window's Save As, asked for by a modal dialog of a window that stays on top (a capture dialog).
  QFileDialog saveAs(&m.main);
  saveAs.setOption(QFileDialog::DontUseNativeDialog);
  QWidget browser(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  browser.setGeometry(250, 80, 448, 301);
  ShowFramed(browser);
  QDialog capture(&browser);
  capture.setModal(true);
  capture.resize(300, 200);
  capture.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&capture, 10000));
  capture.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &capture; }, 3000))
      << "the capture dialog never became the modal window";
  QWindow* transient = nullptr;
  bool shown = false, onTop = false, inside = false;
  QTimer::singleShot(0, [&] {
    shown = QTest::qWaitForWindowExposed(&saveAs, 10000);
    transient = saveAs.windowHandle()->transientParent();
    onTop = saveAs.windowFlags() & Qt::WindowStaysOnTopHint;
    inside = Area().contains(saveAs.frameGeometry());
    saveAs.reject();
  });
  std::vector<std::string> files;
  int filter = 1;
  EXPECT_FALSE(Dialogs().ExecFile(saveAs, files, filter));
  EXPECT_TRUE(shown) << "the Save As dialog was never shown";
  EXPECT_EQ(transient, capture.windowHandle());
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(inside);
  EXPECT_EQ(saveAs.parentWidget(), &m.main);  // given back when it closes
}

// Each group of child cases at each scale runs on servers of its own, so that CTest runs them side by side. The
// first group takes every child case that the others do not name.
struct XPlacementGroup {
  const char* Name;
  const char* Filter;
};
constexpr XPlacementGroup kPlacementGroups[] = {
    {"Windows", "WindowPlacementChild.*-WindowPlacementChild.TheHelp*:WindowPlacementChild.ACommonDialog*"},
    {"TheHelp", "WindowPlacementChild.TheHelp*"},
    {"ACommonDialog", "WindowPlacementChild.ACommonDialog*"}};
class WindowPlacementOnX : public ::testing::TestWithParam<std::tuple<const char*, XPlacementGroup>> {};

TEST_P(WindowPlacementOnX, OnAnXServer) {
  const auto& [scale, group] = GetParam();
  QProcessEnvironment env;
  env.insert("QT_SCALE_FACTOR", scale);
  xvfbchild::Run("DRAVIK_PLACEMENT_CHILD", group.Filter, env);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndGroups, WindowPlacementOnX,
                         ::testing::Combine(::testing::Values("1", "1.5", "2"), ::testing::ValuesIn(kPlacementGroups)),
                         [](const ::testing::TestParamInfo<WindowPlacementOnX::ParamType>& info) {
                           std::string scale = std::get<0>(info.param);
                           std::replace(scale.begin(), scale.end(), '.', '_');
                           return "Scale" + scale + "_" + std::get<1>(info.param).Name;
                         });
