// The Qt timing service's input hold: a click and a key that reach the program while its input is held
// wait through every pump and run, in order, once the hold ends. Only a real X server queues input as a
// user's comes, so the parent case runs the child on Xvfb, and xdotool plays the user.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <string>

#include "XvfbChild.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"

namespace {

TEST(QtTimingChild, HeldInputRunsAfterTheHold) {
  if (!std::getenv("DRAVIK_TIMING_CHILD")) GTEST_SKIP() << "run by QtTiming.HeldInputRunsAfterTheHold";
  platform::InstallQtServices();
  QPushButton button("Stop");
  button.setGeometry(100, 100, 160, 60);
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, 10000));
  button.activateWindow();
  QTest::qWaitFor([&] { return QApplication::activeWindow() == &button; }, 5000);
  button.setFocus();
  const QPoint centre = button.mapToGlobal(button.rect().center());
  platform::ITimingService& timing = platform::Services::Timing();
  {
    platform::HoldInput hold;
    const std::string user = "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) +
                             " click 1 key space";
    ASSERT_EQ(std::system(user.c_str()), 0);
    // Pumps while the input is held: it has arrived but does not run.
    for (int i = 0; i < 25; ++i) {
      timing.ProcessMessages();
      QThread::msleep(20);
    }
    EXPECT_EQ(clicks, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 2; }, 5000)) << clicks;
}

TEST(QtTiming, HeldInputRunsAfterTheHold) {
  if (!xvfbchild::Have("xdotool")) GTEST_SKIP() << "xdotool missing";
  xvfbchild::Run("DRAVIK_TIMING_CHILD", "QtTimingChild.*");
}

}  // namespace
