// The Qt file dialog service: what the dialog leaves behind when it closes. Focus and pop-ups behave as they
// do for a user only on an X server, so the parent test starts Xvfb (once without a window manager, once with
// openbox where it is installed) and runs the child case in a second process of this program on it.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"

using namespace platform;

namespace {

// Typing the start of a file's name opens the completion list; Enter then accepts the dialog. The list
// must go with the dialog, or it stays on the screen and holds the keyboard.
TEST(QtDialogsChild, TheCompletionListClosesWithTheDialog) {
  if (!std::getenv("DRAVIK_DIALOG_CHILD")) GTEST_SKIP() << "run by QtDialogs.TheCompletionListClosesWithTheDialog";
  InstallQtServices();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"gamefile.zdg", "gambit.zdg"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(dir.path());
    QPointer<QWidget> list;
    QTimer::singleShot(0, [&] {
      auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      QCompleter* completer = edit->completer();
      ASSERT_NE(completer, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
      auto* model = dialog.findChild<QFileSystemModel*>();
      ASSERT_NE(model, nullptr);
      // The folder is read in the background.
      QTest::qWaitFor([&] { return model->rowCount(model->index(dir.path())) >= 2; }, 10000);
      edit->setFocus();
      QTest::keyClicks(edit, "gam");
      QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 10000);
      list = completer->popup();
      // Keys go to the list while it is up.
      QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : edit;
      QTest::keyClick(target, Qt::Key_Return);
      if (dialog.isVisible()) dialog.reject();
    });
    std::vector<std::string> files;
    int filter = 1;
    EXPECT_TRUE(Dialogs().ExecFile(dialog, files, filter));
    ASSERT_TRUE(list) << "the completion list never opened";
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
}

bool Have(const QString& program) {
  return QProcess::execute("sh", {"-c", "command -v " + program + " >/dev/null"}) == 0;
}

TEST(QtDialogs, TheCompletionListClosesWithTheDialog) {
  if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  std::vector<QString> managers = {QString()};
  if (Have("openbox")) managers.push_back("openbox");
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (const QString& manager : managers) {
    SCOPED_TRACE(manager.isEmpty() ? "no window manager" : manager.toStdString());
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000)) number += server.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess wm;
    if (!manager.isEmpty()) {
      wm.setProcessEnvironment(env);
      wm.start(manager, {});
      ASSERT_TRUE(wm.waitForStarted(10000));
      QTest::qWait(500);  // it takes the screen before the dialog appears
    }
    // The X11 platform brings D-Bus along, whose library keeps a buffer to the end: not ours to report.
    QTemporaryDir dir;
    const QString suppressions = dir.filePath("lsan.supp");
    QFile supp(suppressions);
    ASSERT_TRUE(supp.open(QIODevice::WriteOnly));
    supp.write("leak:libdbus\n");
    supp.close();
    env.insert("LSAN_OPTIONS", "suppressions=" + suppressions);
    env.insert("DRAVIK_DIALOG_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromLocal8Bit(self), {"--gtest_filter=QtDialogsChild.*"});
    const bool ended = child.waitForFinished(120000);
    if (!ended) child.kill();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << child.readAll().toStdString();
    if (!manager.isEmpty()) {
      wm.terminate();
      if (!wm.waitForFinished(5000)) wm.kill();
    }
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
  }
}

}  // namespace
