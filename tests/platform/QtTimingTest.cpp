// The Qt timing service's input hold: a click and a key that reach the program while its input is held
// wait through every pump and run, in order, once the hold ends, each in the window it reached, which is
// neither raised nor activated for it; a message box that opens while input is held takes its keys at once.
// Only a real X server queues input as a user's comes, so the parent case runs the child on Xvfb, and
// xdotool plays the user.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "XvfbChild.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"

namespace {

void User(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

std::string ClickAt(const QWidget& w) {
  const QPoint centre = w.mapToGlobal(w.rect().center());
  return "mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1";
}

// Pumps as a slide does, for Ms milliseconds or until Done; true when Done came.
bool HeldPump(int ms, const std::function<bool()>& done = {}) {
  platform::ITimingService& timing = platform::Services::Timing();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !(done && done())) {
    timing.ProcessMessages();
    QThread::msleep(10);
  }
  return done && done();
}

// Makes W the active window, with the pump given.
::testing::AssertionResult Activate(QWidget& w, const std::function<bool(int, const std::function<bool()>&)>& pump) {
  w.raise();
  w.activateWindow();
  if (pump(3000, [&] { return QApplication::activeWindow() == &w; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the window \"" << w.windowTitle().toStdString()
                                       << "\" never became the active window";
}
bool Pump(int ms, const std::function<bool()>& done) { return QTest::qWaitFor(done, ms); }

class QtTimingChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DRAVIK_TIMING_CHILD")) GTEST_SKIP() << "run by QtTiming.HeldInput";
    platform::InstallQtServices();
  }
  // A top-level window at X, shown and exposed.
  static void Place(QWidget& w, int x) {
    w.setGeometry(x, 100, 240, 120);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000));
  }
};

TEST_F(QtTimingChild, HeldInputRunsAfterTheHold) {
  QPushButton button("Stop");
  Place(button, 100);
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  ASSERT_TRUE(Activate(button, Pump));
  button.setFocus();
  {
    platform::HoldInput hold;
    User(ClickAt(button) + " key space");
    // Pumps while the input is held: it has arrived but does not run.
    HeldPump(500);
    EXPECT_EQ(clicks, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 2; }, 5000)) << clicks;
}

// A message box that opens while input is held, however it came to open, closes on Return; the held input
// behind it still runs once the hold ends.
TEST_F(QtTimingChild, ABoxOpenedDuringTheHoldTakesItsKeys) {
  QWidget window;
  window.setWindowTitle("window");
  auto* button = new QPushButton("Ask", &window);
  button->setGeometry(20, 20, 200, 60);
  button->setFocusPolicy(Qt::NoFocus);
  auto* f7 = new QAction(&window);
  f7->setShortcut(Qt::Key_F7);
  window.addAction(f7);
  int answers = 0, boxes = 0;
  const auto ask = [&] {
    ++boxes;
    if (platform::Services::Messages().MessageDlg("Go on?", platform::mtConfirmation, platform::mbOKCancel, 0) ==
        platform::mrOk)
      ++answers;
  };
  QObject::connect(button, &QPushButton::clicked, ask);
  QObject::connect(f7, &QAction::triggered, ask);
  // As the PGN window's Next: a click starts a slide, and the box comes from another thread meanwhile.
  auto* slide = new QPushButton("Slide", &window);
  slide->setGeometry(20, 90, 200, 20);
  slide->setFocusPolicy(Qt::NoFocus);
  QObject::connect(slide, &QPushButton::clicked, [&] {
    platform::HoldInput hold;
    std::thread([&] {
      QThread::msleep(100);
      QMetaObject::invokeMethod(qApp, ask, Qt::QueuedConnection);
    }).detach();
    HeldPump(1500, [&] { return answers > 0; });
  });
  Place(window, 100);
  ASSERT_TRUE(Activate(window, Pump));
  // The user answers each box with Return once it has the keyboard; a box still there after 5 s is closed.
  QTimer answer;
  QElapsedTimer shown;
  bool sent = false;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) {
      sent = false;
      shown.invalidate();
      return;
    }
    if (!shown.isValid()) shown.start();
    if (!sent && QApplication::activeWindow() == box) {
      sent = true;
      User("key Return");
    }
    if (shown.elapsed() > 5000) box->close();
  });
  answer.start(50);

  struct Case {
    const char* name;
    std::function<void()> open;  // runs while input is held
  } cases[] = {
      {"a timer during the pump", [&] { QTimer::singleShot(100, ask); }},
      {"an answer from another thread",
       [&] {
         std::thread([&] {
           QThread::msleep(100);
           QMetaObject::invokeMethod(qApp, ask, Qt::QueuedConnection);
         }).detach();
       }},
      {"a held key", [&] { User("key F7"); }},
      {"a held click", [&] { User(ClickAt(*button)); }},
      {"another thread during a slide begun by a click", [&] { User(ClickAt(*slide)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers = boxes = 0;
    ASSERT_TRUE(Activate(window, Pump));
    {
      platform::HoldInput hold;
      c.open();
      HeldPump(1500, [&] { return answers > 0; });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers == 1 && !QApplication::activeModalWidget(); }, 6000))
        << "boxes " << boxes << ", answered " << answers;
    EXPECT_EQ(boxes, 1);
  }
}

// Two windows, each with a shortcut and a button of its own, to tell where held input went.
struct TwoWindows {
  QWidget Pgn, Main;
  int PgnEscapes = 0, MainF7 = 0, MainCtrlB = 0, PgnClicks = 0;
  QPushButton* PgnButton = nullptr;
  TwoWindows() {
    Pgn.setWindowTitle("pgn");
    Main.setWindowTitle("main");
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &Pgn);
    QObject::connect(escape, &QShortcut::activated, [this] { ++PgnEscapes; });
    PgnButton = new QPushButton("Next", &Pgn);
    PgnButton->setGeometry(20, 20, 200, 60);
    QObject::connect(PgnButton, &QPushButton::clicked, [this] { ++PgnClicks; });
    auto* f7 = new QAction(&Main);
    f7->setShortcut(Qt::Key_F7);
    QObject::connect(f7, &QAction::triggered, [this] { ++MainF7; });
    auto* ctrlB = new QAction(&Main);
    ctrlB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    QObject::connect(ctrlB, &QAction::triggered, [this] { ++MainCtrlB; });
    Main.addActions({f7, ctrlB});
  }
};

// Escape typed in one window during the hold, then F7 in the other one, made active meanwhile: each key
// reaches its own window's shortcut, once.
TEST_F(QtTimingChild, HeldKeysGoToTheWindowTheyReached) {
  TwoWindows w;
  Place(w.Main, 400);
  Place(w.Pgn, 100);
  ASSERT_TRUE(Activate(w.Pgn, Pump));
  {
    platform::HoldInput hold;
    User("key Escape");
    HeldPump(200);
    ASSERT_TRUE(Activate(w.Main, HeldPump));
    User("key F7");
    HeldPump(200);
    EXPECT_EQ(w.PgnEscapes + w.MainF7, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.PgnEscapes == 1 && w.MainF7 == 1; }, 3000))
      << "Escape " << w.PgnEscapes << ", F7 " << w.MainF7;
  QTest::qWait(200);
  EXPECT_EQ(w.PgnEscapes, 1);
  EXPECT_EQ(w.MainF7, 1);
  EXPECT_EQ(QApplication::activeWindow(), &w.Main);
}

// Clicks held in one window run there without making it active again: a key typed in the other window
// after the hold reaches that one.
TEST_F(QtTimingChild, HeldClicksLeaveTheActiveWindowAsItIs) {
  TwoWindows w;
  Place(w.Main, 400);
  Place(w.Pgn, 100);
  ASSERT_TRUE(Activate(w.Pgn, Pump));
  {
    platform::HoldInput hold;
    User(ClickAt(*w.PgnButton));
    User("click 1");
    HeldPump(200);
    ASSERT_TRUE(Activate(w.Main, HeldPump));
    EXPECT_EQ(w.PgnClicks, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.PgnClicks == 2; }, 3000)) << w.PgnClicks;
  QTest::qWait(200);
  EXPECT_EQ(QApplication::activeWindow(), &w.Main);
  User("key ctrl+b");
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.MainCtrlB == 1; }, 3000));
}

TEST(QtTiming, HeldInput) {
  if (!xvfbchild::Have("xdotool")) GTEST_SKIP() << "xdotool missing";
  xvfbchild::Run("DRAVIK_TIMING_CHILD", "QtTimingChild.*");
}

}  // namespace
