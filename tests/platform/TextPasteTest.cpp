// The text fields paste through the clipboard service: each way to paste, into each kind of field, goes through
// the field's own insert path; a holder that does not answer is reported, a field that went meanwhile is left.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Doubles.h"
#include "platform/qt/TextPaste.h"

namespace {

class TextPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallTextPaste([this] { ++unanswered_; });
    auto* layout = new QVBoxLayout(&dialog_);
    edit_ = new QLineEdit(&dialog_);
    edit_->setMaxLength(6);
    spin_ = new QSpinBox(&dialog_);
    spin_->setRange(0, 500);
    combo_ = new QComboBox(&dialog_);
    combo_->setEditable(true);
    for (QWidget* w : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(spin_), static_cast<QWidget*>(combo_)})
      layout->addWidget(w);
    dialog_.show();
    clip_.Selection = std::string();
  }
  void TearDown() override { platform::InstallTextPaste(nullptr); }

  // The ways to paste into a field, as a user does them.
  enum TRoute { CtrlV, ShiftInsert, MenuPaste, MiddleButton };
  static QLineEdit* EditOf(QWidget* field) {
    return qobject_cast<QLineEdit*>(field) ? static_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>();
  }
  // The field's context menu, opened as a right click opens it, with Pick run on it while it is up.
  static void WithMenu(QWidget* field, const std::function<void(QMenu&)>& pick) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      shown = true;
      pick(*menu);
      menu->close();
    });
    QLineEdit* edit = EditOf(field);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &e);
    EXPECT_TRUE(shown) << "no menu";
  }
  static void Paste(QWidget* field, TRoute route) {
    field->setFocus();
    switch (route) {
      case CtrlV: QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); break;
      case ShiftInsert: QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); break;
      case MenuPaste:
        WithMenu(field, [](QMenu& m) {
          QAction* paste = m.findChild<QAction*>("edit-paste");
          ASSERT_NE(paste, nullptr);
          paste->trigger();
        });
        break;
      case MiddleButton:
        // At the end of the text, where the others paste too: the press puts the cursor there.
        QTest::mouseClick(EditOf(field), Qt::MiddleButton, {},
                          QPoint(EditOf(field)->width() - 2, EditOf(field)->height() / 2));
        break;
    }
  }
  void SetText(const std::string& text, TRoute route) {
    if (route == MiddleButton) clip_.Selection = text;
    else clip_.Content = {{"text/plain", text}};
  }

  platform::FakeClipboard clip_;
  platform::ScopedService<platform::IClipboardService> use_{clip_};
  QDialog dialog_;
  QLineEdit* edit_ = nullptr;
  QSpinBox* spin_ = nullptr;
  QComboBox* combo_ = nullptr;
  int unanswered_ = 0;
};

constexpr const char* kRoutes[] = {"Ctrl+V", "Shift+Insert", "menu Paste", "middle button"};

TEST_F(TextPasteTest, EveryRouteInsertsThroughTheFieldsOwnRules) {
  for (TRoute route : {CtrlV, ShiftInsert, MenuPaste, MiddleButton}) {
    SCOPED_TRACE(kRoutes[route]);
    // The maximum length cuts, as for typing.
    edit_->setText("ab");
    SetText("XYZUVW", route);
    Paste(edit_, route);
    EXPECT_EQ(edit_->text().toStdString(), "abXYZU");
    // The spin box's validator takes digits and refuses a word.
    spin_->setValue(4);
    EditOf(spin_)->end(false);
    SetText("2", route);
    Paste(spin_, route);
    EXPECT_EQ(spin_->text().toStdString(), "42");
    SetText("many", route);
    Paste(spin_, route);
    EXPECT_EQ(spin_->text().toStdString(), "42");
    combo_->setEditText("e4 ");
    SetText("e5", route);
    Paste(combo_, route);
    EXPECT_EQ(combo_->currentText().toStdString(), "e4 e5");
  }
  EXPECT_EQ(unanswered_, 0);
}

TEST_F(TextPasteTest, AHolderThatDoesNotAnswerIsReportedAndChangesNothing) {
  clip_.Unanswered = true;
  for (TRoute route : {CtrlV, ShiftInsert, MenuPaste, MiddleButton}) {
    SCOPED_TRACE(kRoutes[route]);
    unanswered_ = 0;
    edit_->setText("kept");
    Paste(edit_, route);
    EXPECT_EQ(edit_->text().toStdString(), "kept");
    EXPECT_EQ(unanswered_, 1);
  }
}

// The answer comes after the field's dialog has closed (hidden, or deleted): nothing is pasted, nothing said.
TEST_F(TextPasteTest, AnAnswerForAFieldThatWentIsDropped) {
  clip_.HoldReads = true;
  for (bool deleted : {true, false})
    for (bool answered : {true, false}) {
      SCOPED_TRACE(std::string(deleted ? "deleted" : "hidden") + (answered ? ", answered" : ", unanswered"));
      unanswered_ = 0;
      clip_.Unanswered = false;
      clip_.Content.clear();
      QPointer<QDialog> window = new QDialog(&dialog_);
      auto* field = new QLineEdit(window);
      window->show();
      Paste(field, CtrlV);
      clip_.Answer();
      EXPECT_EQ(field->text().toStdString(), "") << "the clipboard is empty";
      clip_.Content = {{"text/plain", "text"}};
      Paste(field, CtrlV);
      QPointer<QLineEdit> left(field);
      if (deleted) delete window.data();
      else window->hide();
      clip_.Unanswered = !answered;
      clip_.Answer();
      EXPECT_EQ(unanswered_, 0);
      if (left) {
        EXPECT_EQ(left->text().toStdString(), "");
      }
      delete window.data();
    }
}

// The menu never waits on the holder: its Paste follows what the clipboard is known to offer, and is on while
// that is not known; the rest is Qt's own menu.
TEST_F(TextPasteTest, TheContextMenusPasteFollowsTheOffer) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> content;
    bool unanswered, pasteOn;
  } cases[] = {
      {"text", {{"text/plain", "x"}}, false, true},
      {"a picture only", {{"image/png", "?"}}, false, false},
      {"a holder that has not answered", {{"image/png", "?"}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clip_.Content = c.content;
    clip_.Unanswered = false;
    clip_.Offer();  // the answer the holder gave before it stopped answering
    clip_.Unanswered = c.unanswered;
    WithMenu(edit_, [&](QMenu& m) {
      QAction* paste = m.findChild<QAction*>("edit-paste");
      ASSERT_NE(paste, nullptr);
      EXPECT_EQ(paste->isEnabled(), c.pasteOn);
    });
  }
  // The spin box's menu steps it.
  clip_.Unanswered = false;
  spin_->setValue(500);
  WithMenu(spin_, [](QMenu& m) {
    QAction* up = m.findChild<QAction*>("step-up");
    QAction* down = m.findChild<QAction*>("step-down");
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->isEnabled());
    down->trigger();
  });
  EXPECT_EQ(spin_->value(), 499);
  // A read-only field offers no Paste, and its keys paste nothing.
  edit_->setReadOnly(true);
  edit_->setText("fixed");
  WithMenu(edit_, [](QMenu& m) { EXPECT_EQ(m.findChild<QAction*>("edit-paste"), nullptr); });
  clip_.Content = {{"text/plain", "x"}};
  Paste(edit_, CtrlV);
  EXPECT_EQ(edit_->text().toStdString(), "fixed");
}

}  // namespace
