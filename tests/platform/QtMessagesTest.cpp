// The Qt message dialog answers with the modal-result numbers of the button pressed; modal windows open
// above the windows that stay on top.
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/qt/QtServices.h"

using namespace platform;

namespace {

// Shows the dialog and presses Key in it once it is up.
int Answer(TMsgDlgButtons buttons, Qt::Key key) {
  InstallQtServices();
  QTimer::singleShot(0, [key] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
  });
  return Services::Messages().MessageDlg("Question?", mtConfirmation, buttons, 0);
}

TEST(QtMessages, EscapeAndEnterGiveTheExpectedButtons) {
  struct Case {
    TMsgDlgButtons buttons;
    Qt::Key key;
    int result;
  } cases[] = {
      {mbYesNoCancel, Qt::Key_Escape, mrCancel}, {mbYesNo, Qt::Key_Escape, mrNo},  {mbOKOnly, Qt::Key_Escape, mrOk},
      {mbOKCancel, Qt::Key_Escape, mrCancel},    {mbYesNo, Qt::Key_Return, mrYes}, {mbOKCancel, Qt::Key_Return, mrOk},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(c.buttons, c.key), c.result) << c.buttons << " " << c.key;
}

// Text that names files, tags and records shows as it stands: markup in it is neither rendered nor followed
// (an <img> would be loaded from disk). The program's own text is Windows-1252; names and words that come
// from the system (paths, printer queues, the spooler's reasons) are UTF-8, and each keeps every letter.
TEST(QtMessages, TextShowsAsPlainTextAndWhole) {
  InstallQtServices();
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"<h1>x.pgn</h1><font color=red>y</font><img src=\"/tmp/no-such.png\">",
       "<h1>x.pgn</h1><font color=red>y</font><img src=\"/tmp/no-such.png\">"},
      {"B\xFCro \x80", "B\xC3\xBCro \xE2\x82\xAC"},  // Windows-1252
      {"The printer \"\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81\" is stopped",
       "The printer \"\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81\" is stopped"},  // UTF-8
  };
  for (const Case& c : cases)
    for (bool dlg : {true, false}) {
      SCOPED_TRACE(c.text + (dlg ? " (dialog)" : " (plain)"));
      bool seen = false;
      QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text().toStdString(), c.shown);
        seen = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
      });
      if (dlg) Services::Messages().MessageDlg(c.text, mtError, mbOKOnly, 0);
      else Services::Messages().ShowMessage(c.text);
      EXPECT_TRUE(seen);
    }
}

}  // namespace

namespace {

// Every modal window opens above a shown window that stays on top (which would otherwise cover it, and being
// modal it would keep the user from moving that window away): the dialogs of the program, the message boxes
// and the common dialogs alike; shown again with no such window there, it no longer stays on top; one that
// stays on top by itself keeps that.
TEST(ModalWindowsAboveOnTop, EveryModalWindowOpensAboveAWindowThatStaysOnTop) {
  KeepModalWindowsAboveWindowsOnTop();
  QWidget main;
  main.show();
  QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  const auto flagsWhenShown = [](QDialog& d) {
    Qt::WindowFlags seen;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w->windowHandle()) seen = w->windowHandle()->flags() & w->windowFlags();
      if (w) w->close();
    });
    d.exec();
    return seen;
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
  } cases[] = {
      {"dialog", [&] { return std::make_unique<QDialog>(&main); }},
      {"message box",
       [&] { return std::make_unique<QMessageBox>(QMessageBox::Warning, "t", "x", QMessageBox::Ok, &main); }},
      {"file dialog",
       [&] {
         auto d = std::make_unique<QFileDialog>(&main);
         d->setOption(QFileDialog::DontUseNativeDialog);
         return std::unique_ptr<QDialog>(std::move(d));
       }},
      {"colour dialog",
       [&] {
         auto d = std::make_unique<QColorDialog>(&main);
         d->setOption(QColorDialog::DontUseNativeDialog);
         return std::unique_ptr<QDialog>(std::move(d));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> d = c.make();
    onTop.show();
    EXPECT_TRUE(flagsWhenShown(*d) & Qt::WindowStaysOnTopHint);
    onTop.hide();
    EXPECT_FALSE(flagsWhenShown(*d) & Qt::WindowStaysOnTopHint);
  }
  // Its own staying on top is left, and a window that is not modal is not touched.
  QDialog own(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flagsWhenShown(own) & Qt::WindowStaysOnTopHint);
  onTop.show();
  QWidget tool(&main, Qt::Tool);
  tool.show();
  EXPECT_FALSE(tool.windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
