// The Qt file dialog service: what the dialog leaves behind when it closes. Focus and pop-ups behave as they
// do for a user only on an X server, so the parent test starts Xvfb (once without a window manager, once with
// openbox where it is installed) and runs the child case in a second process of this program on it.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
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
#include "tests/common/TempDir.h"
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

void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The dialog once shown with its folder read, the name field holding the keyboard.
void WaitUntilListed(QFileDialog& dialog, int rows) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000)) << "the dialog never showed";
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return model->rowCount(model->index(dialog.directory().absolutePath())) >= rows; }, 10000))
      << "the folder was never read";
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->activateWindow();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 10000)) << "the name field never took the keyboard";
}

// Typed into the open dialog, a name with '"' is the name typed: Enter opens it, not the file that Qt's list
// reading of the quotes names in the dialog's folder, and not nothing when that file is missing.
TEST(QtDialogNamesChild, ANameWithQuotesTypedIntoTheOpenDialogIsOpened) {
  if (!std::getenv("DRAVIK_DIALOG_CHILD")) GTEST_SKIP() << "run by QtDialogs.FileDialogsTakeWhatTheUserChose";
  InstallQtServices();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("d2"));
  for (const char* name : {"best.zdg", "my \"best\" game.zdg", "d2/my \"best.zdg\""}) Touch(dir.filePath(name));
  const QString typed[] = {dir.filePath("d2/my \"best.zdg\""), "my \"best\" game.zdg"};
  for (const QString& name : typed) {
    SCOPED_TRACE(name.toStdString());
    TFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ASSERT_TRUE(SetDialogFolder(dialog, ToPath(dir.path())));
    QTimer::singleShot(0, [&] {
      WaitUntilListed(dialog, 3);
      QTest::keyClicks(QApplication::focusWidget(), name);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      if (dialog.isVisible()) dialog.reject();
    });
    std::vector<std::string> files;
    int filter = 1;
    EXPECT_TRUE(Dialogs().ExecFile(dialog, files, filter)) << "Enter did not open it";
    const QString expected = name.startsWith('/') ? name : dir.filePath(name);
    EXPECT_EQ(files, std::vector<std::string>{ToPath(expected)});
  }
}

// Save As proposes a name that is not UTF-8 beside its look-alike, the one name the list shows for both: the
// look-alike is not marked, Enter saves to the proposed file, and a double-click on the listed name means the
// listed file, the look-alike.
TEST(QtDialogNamesChild, AClickOnAListedFileMeansThatFile) {
  if (!std::getenv("DRAVIK_DIALOG_CHILD")) GTEST_SKIP() << "run by QtDialogs.FileDialogsTakeWhatTheUserChose";
  InstallQtServices();
  testutil::TempDir dir;  // removes names that are not UTF-8 too
  ASSERT_FALSE(dir.Path().empty());
  const std::string folder = dir.Path();
  const std::string original = folder + "/only\xe9.zdg", lookAlike = folder + "/only\xef\xbf\xbd.zdg";
  for (const std::string& path : {original, lookAlike, folder + "/other.zdg"}) Touch(FromPath(path));
  for (bool click : {false, true}) {
    SCOPED_TRACE(click ? "double-click" : "Enter");
    TFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    ASSERT_TRUE(SetDialogFolder(dialog, folder));
    SetDialogFileName(dialog, "only\xe9.zdg");
    bool marked = true;
    QTimer::singleShot(0, [&] {
      WaitUntilListed(dialog, 2);
      auto* list = dialog.findChild<QAbstractItemView*>("listView");
      ASSERT_NE(list, nullptr);
      QApplication::processEvents();  // what the list marks once the folder is read
      marked = list->selectionModel()->hasSelection();
      if (click) {
        QModelIndex row;
        for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
          QModelIndex index = list->model()->index(i, 0, list->rootIndex());
          if (index.data().toString() == FromPath("only\xe9.zdg")) row = index;
        }
        ASSERT_TRUE(row.isValid()) << "the name is not listed";
        list->scrollTo(row);
        const QPoint at = list->visualRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
      } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      }
      if (dialog.isVisible()) dialog.reject();
    });
    std::vector<std::string> files;
    int filter = 1;
    EXPECT_TRUE(Dialogs().ExecFile(dialog, files, filter));
    EXPECT_FALSE(marked) << "a listed file is marked for a name that only reads like it";
    EXPECT_EQ(files, std::vector<std::string>{click ? lookAlike : original});
  }
}

// A folder marked in the list and Save pressed: the dialog goes into the folder with the name as it stands,
// and Enter then saves there.
TEST(QtDialogNamesChild, AMarkedFolderIsEnteredWithTheName) {
  if (!std::getenv("DRAVIK_DIALOG_CHILD")) GTEST_SKIP() << "run by QtDialogs.FileDialogsTakeWhatTheUserChose";
  InstallQtServices();
  testutil::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_TRUE(QDir(FromPath(dir.Path())).mkdir("d2"));
  TFileDialog dialog;
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  ASSERT_TRUE(SetDialogFolder(dialog, dir.Path()));
  SetDialogFileName(dialog, "x.zdg");
  QString entered;
  QTimer::singleShot(0, [&] {
    WaitUntilListed(dialog, 1);
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    QModelIndex row;
    for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i)
      if (list->model()->index(i, 0, list->rootIndex()).data().toString() == "d2")
        row = list->model()->index(i, 0, list->rootIndex());
    ASSERT_TRUE(row.isValid()) << "the folder is not listed";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Save)->click();
    entered = dialog.directory().absolutePath();
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    if (dialog.isVisible()) dialog.reject();
  });
  std::vector<std::string> files;
  int filter = 1;
  EXPECT_TRUE(Dialogs().ExecFile(dialog, files, filter));
  EXPECT_EQ(ToPath(entered), dir.Path() + "/d2");
  EXPECT_EQ(files, std::vector<std::string>{dir.Path() + "/d2/x.zdg"});
}

TEST(QtDialogs, FileDialogsTakeWhatTheUserChose) { xvfbchild::Run("DRAVIK_DIALOG_CHILD", "QtDialogNamesChild.*"); }

}  // namespace
