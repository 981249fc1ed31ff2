// The Qt message dialog answers with the modal-result numbers of the button pressed.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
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
      {mbYesNoCancel, Qt::Key_Escape, mrCancel}, {mbYesNo, Qt::Key_Escape, mrNo},
      {mbOKOnly, Qt::Key_Escape, mrOk},          {mbOKCancel, Qt::Key_Escape, mrCancel},
      {mbYesNo, Qt::Key_Return, mrYes},          {mbOKCancel, Qt::Key_Return, mrOk},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(c.buttons, c.key), c.result) << c.buttons << " " << c.key;
}

// Text that names files, tags and records shows as it stands: markup in it is neither rendered nor followed
// (an <img> would be loaded from disk).
TEST(QtMessages, TextShowsAsPlainText) {
  InstallQtServices();
  const std::string text = "<h1>x.pgn</h1><font color=red>y</font><img src=\"/tmp/no-such.png\">";
  for (bool dlg : {true, false}) {
    SCOPED_TRACE(dlg);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_EQ(label->text().toStdString(), text);
      seen = true;
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
    });
    if (dlg) Services::Messages().MessageDlg(text, mtError, mbOKOnly, 0);
    else Services::Messages().ShowMessage(text);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
