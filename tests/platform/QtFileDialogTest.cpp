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

#include "XvfbChild.h"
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
      EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(dir.path())) >= 2; }, 10000))
          << "the dialog never listed the folder's files";
      edit->setFocus();
      QTest::keyClicks(edit, "gam");
      EXPECT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 10000))
          << "the completion list never opened";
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

TEST(QtDialogs, TheCompletionListClosesWithTheDialog) { xvfbchild::Run("DRAVIK_DIALOG_CHILD", "QtDialogsChild.*"); }

}  // namespace
