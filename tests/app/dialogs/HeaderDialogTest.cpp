// The header and footer dialog: wording and help contexts by mode, nothing before Apply, Apply writing the
// band and the paper colour with one undo step each time, Defaults, the font dialog, and where the example
// puts its text (positions only, never glyph pixels).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTest>

#include "DialogTestSupport.h"
#include "app/base/ColorButton.h"
#include "app/dialogs/Header.h"
#include "app/base/GenUtil.h"
#include "board/BoardWidget.h"
#include "platform/qt/QtHelp.h"

namespace {

class HeaderDialogTest : public apptest::DialogTest {
 protected:
  std::unique_ptr<TfrmHeader> Open(bool header) {
    HeaderMode = header;
    auto d = std::make_unique<TfrmHeader>(*frmCDravik);
    d->show();
    Pump();
    return d;
  }
  static THeaderFooterInfo& Band(bool header) { return header ? BoardSettings.Header : BoardSettings.Footer; }
};

TEST_F(HeaderDialogTest, WordingAndHelpContextsFollowTheMode) {
  struct Case {
    bool header;
    const char *caption, *group, *check, *label;
    int base;         // the header's contexts; the footer adds 1 to all but the colour and Cancel
    Qt::Key textKey;  // with Alt: the text field, at the first press
  } cases[] = {
      {true, "Customise Header Settings", "Header &Settings:", "&Enable Headers", "&Header Text:", 0, Qt::Key_H},
      {false, "Customize Footer Settings", "Footer &Settings:", "&Enable Footers", "Footer &Text:", 1, Qt::Key_T},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto d = Open(c.header);
    EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(d->gpbHeaderSettings->title().toStdString(), c.group);
    EXPECT_EQ(d->chkEnable->text().toStdString(), c.check);
    EXPECT_EQ(d->lblHeaderText->text().toStdString(), c.label);
    const std::pair<QWidget*, int> contexts[] = {
        {d->chkEnable, 40340 + c.base}, {d->edtHeaderText, 40350 + c.base}, {d->cmbAlignment, 40360 + c.base},
        {d->cbtnPaperColor, 40370},     {d->Button1, 40380 + c.base},       {d->btnDefaults, 40390 + c.base},
        {d->btnCancel, 40240},          {d->btnApply, 40400 + c.base},
    };
    for (const auto& [w, ctx] : contexts) EXPECT_EQ(platform::HelpContextFor(w), ctx) << w->objectName().toStdString();
    // One press of the label's key reaches the text field, and what is typed next goes into it.
    d->activateWindow();
    QApplication::setActiveWindow(d.get());
    d->btnCancel->setFocus();
    Pump();
    const bool enabled = d->chkEnable->isChecked();
    QTest::keyClick(d.get(), c.textKey, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), d->edtHeaderText);
    QTest::keyClicks(QApplication::focusWidget(), " x");
    EXPECT_TRUE(d->edtHeaderText->text().endsWith(" x")) << d->edtHeaderText->text().toStdString();
    EXPECT_EQ(d->chkEnable->isChecked(), enabled);
  }
  // F1 on the footer's text edit.
  auto d = Open(false);
  platform::InstallHelpKey();
  d->activateWindow();
  d->edtHeaderText->setFocus();
  Pump();
  QTest::keyClick(d->edtHeaderText, Qt::Key_F1);
  EXPECT_EQ(help_.Calls, std::vector<std::string>{"40351"});
}

TEST_F(HeaderDialogTest, CancelChangesNothingAlsoAfterEditsAndDefaults) {
  Band(true) = {true, "Diagram 1", 1, clWhite, {clNavy, "Arial", 14, 3}};
  const auto before = Snapshot();
  const THeaderFooterInfo header = Band(true);
  for (bool defaults : {false, true}) {
    auto d = Open(true);
    d->edtHeaderText->setText("Other text");
    dialogs_.Colors.push_back({true, clYellow});
    d->cbtnPaperColor->click();
    if (defaults) d->btnDefaults->click();
    d->btnCancel->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(Band(true), header);
  }
}

TEST_F(HeaderDialogTest, ShowTakesTheBandAndApplyAlone) {
  Band(false) = {true, "  Round 5 ", 2, 0x123456, {clRed, "Arial", 10, 2}};
  Board().SetCoordenateBackColor(clAqua);
  const THeaderFooterInfo header = BoardSettings.Header;
  auto d = Open(false);
  EXPECT_TRUE(d->chkEnable->isChecked());
  EXPECT_EQ(d->edtHeaderText->text().toStdString(), "  Round 5 ");
  EXPECT_EQ(d->cmbAlignment->currentIndex(), 2);
  EXPECT_EQ(d->cbtnPaperColor->GetColor(), clAqua);
  EXPECT_EQ(d->FontDialog1.Name, "Arial");
  EXPECT_EQ(d->FontDialog1.Style, fsItalic);
  EXPECT_FALSE(d->btnApply->isEnabled());  // setting the controls on show is no change

  d->edtHeaderText->setText("  Round 6\t ");
  EXPECT_TRUE(d->btnApply->isEnabled());
  dialogs_.Colors.push_back({true, clYellow});
  d->cbtnPaperColor->click();
  EXPECT_EQ(Board().GetCoordenateBackColor(), clAqua);  // not before Apply
  d->btnApply->click();
  EXPECT_FALSE(d->btnApply->isEnabled());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(Band(false).Text, "Round 6");
  EXPECT_EQ(Band(false).Color, 0x123456u);  // travels through untouched
  EXPECT_EQ(Board().GetCoordenateBackColor(), clYellow);
  EXPECT_EQ(BoardSettings.Header, header);
}

// The header and footer belong to pictures, copies and print; the board on screen never shows them.
TEST_F(HeaderDialogTest, ApplyChangesThePicturesButNotTheBoardOnScreen) {
  Band(true).Enabled = Band(false).Enabled = false;
  TBoardWidget* board = frmCDravik->findChild<TBoardWidget*>();
  ASSERT_NE(board, nullptr);
  frmCDravik->show();
  Pump();
  const QImage shown = board->grab().toImage();
  TBitmap before;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, before, false, false);
  for (bool header : {true, false}) {
    auto d = Open(header);
    d->chkEnable->setChecked(true);
    d->edtHeaderText->setText("White to play");
    d->btnApply->click();
    ASSERT_TRUE(Band(header).Enabled);
  }
  Pump();
  TBitmap after;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, after, false, false);
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_GT(after.Height(), before.Height());
  EXPECT_EQ(board->grab().toImage(), shown);
}

TEST_F(HeaderDialogTest, EveryApplyIsAnUndoStepAndTheMarkComesOnce) {
  const int steps = frmCDravik->UndoList->Count();
  auto d = Open(true);
  int captions = 0;
  QObject::connect(frmCDravik, &QWidget::windowTitleChanged, [&]() { ++captions; });
  d->chkEnable->click();
  d->btnApply->click();
  d->edtHeaderText->setText("Second");
  d->btnApply->click();
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps + 2);
  EXPECT_TRUE(ProgramSettings.Modified);
  EXPECT_EQ(captions, 1);
  EXPECT_EQ(frmCDravik->windowTitle().toStdString(), "Chess Dravik 2.21 - Untitled*");
  // The last step holds what the second Apply stored.
  THeaderFooterInfo h, f;
  Band(true) = THeaderFooterInfo();
  frmCDravik->UndoList->Undo(Board(), h, f);
  frmCDravik->UndoList->Redo(Board(), h, f);
  EXPECT_EQ(h.Text, "Second");
  EXPECT_TRUE(h.Enabled);
}

TEST_F(HeaderDialogTest, TextIsTrimmedKeptToSixtyFourAndToWindows1252) {
  auto d = Open(true);
  EXPECT_EQ(d->edtHeaderText->maxLength(), 64);
  d->edtHeaderText->clear();
  // Typed one character at a time, as a keyboard delivers them.
  for (QChar ch : QString::fromUtf8("Café €5 \u4e2d\u0141x")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(d->edtHeaderText, &press);
  }
  EXPECT_EQ(d->edtHeaderText->text(), QString::fromUtf8("Café €5 x"));  // no CJK, no Ł
  d->btnApply->click();
  EXPECT_EQ(Band(true).Text,
            "Caf\xE9 \x80"
            "5 x");
  EXPECT_EQ(TrimBandText(" \t\x01 a b \r\n"), "a b");
  EXPECT_EQ(TrimBandText("  "), "");
}

// An insert (a paste, whichever way its text came) keeps what the band can hold, at the cursor, and the
// dialog names what was left out until the text is set anew or emptied.
TEST_F(HeaderDialogTest, InsertKeepsWhatTheTextCanHoldAndNamesTheRest) {
  struct Case {
    const char *Before, *Inserted;
    int Cursor;
    const char *After, *LeftOut;
    int CursorAfter;
  } cases[] = {
      {"", "Привет, Welt €", 0, ", Welt €", "Привет", 8},
      {"ab", "中文x", 1, "axb", "中文", 2},
      {"ab", "😀", 2, "ab", "😀", 2},
      {"ab", "cd", 1, "acdb", nullptr, 3},
  };
  auto d = Open(true);
  QLineEdit* e = d->edtHeaderText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Inserted);
    e->setText(c.Before);
    EXPECT_TRUE(d->lblLeftOut->isHidden());
    e->setCursorPosition(c.Cursor);
    e->insert(QString::fromUtf8(c.Inserted));
    EXPECT_EQ(e->text(), QString::fromUtf8(c.After));
    EXPECT_EQ(e->cursorPosition(), c.CursorAfter);
    EXPECT_EQ(d->lblLeftOut->isHidden(), c.LeftOut == nullptr);
    if (c.LeftOut) {
      EXPECT_TRUE(d->lblLeftOut->text().endsWith(QString::fromUtf8(c.LeftOut)));
    }
    QTest::keyClick(e, Qt::Key_Z);  // typing on keeps the note
    EXPECT_EQ(d->lblLeftOut->isHidden(), c.LeftOut == nullptr);
  }
  d->btnApply->click();
  EXPECT_EQ(Band(true).Text, "acdzb");
}

// What the text does with what it is given, typed or pasted: a letter the band cannot hold is named as left
// out, a tab or a line break becomes a blank, another control character goes; the example shows what is kept.
// The note names each letter left out since the text was set or emptied, and stays while the user types on.
TEST_F(HeaderDialogTest, TypedAndPastedTextsSayWhatTheyKeep) {
  struct Case {
    const char *Before, *Typed, *Pasted, *After, *LeftOut;  // "\b" types a Backspace
  } cases[] = {
      {"win", "Ж", nullptr, "win", "Ж"},
      {"to", "жx", nullptr, "tox", "ж"},
      {"", "мат в 2", nullptr, "  2", "матв"},
      {"", "жa\b", nullptr, "", nullptr},  // emptied: nothing is left out of what it holds
      {"", nullptr, "win\tin", "win in", nullptr},
      {"", nullptr, "White\r\nto play\n", "White to play ", nullptr},
      {"", nullptr,
       "a\rb\x01"
       "c\x7f",
       "a bc", nullptr},
      {"", nullptr, "Мат\t1-0", "\t1-0", "Мат"},
  };
  for (bool header : {true, false}) {
    auto d = Open(header);
    QLineEdit* e = d->edtHeaderText;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(header ? "header " : "footer ") + (c.Typed ? c.Typed : c.Pasted));
      e->setText(c.Before);
      e->end(false);
      if (c.Typed) {
        for (QChar ch : QString::fromUtf8(c.Typed)) {
          QKeyEvent press(QEvent::KeyPress, ch == '\b' ? int(Qt::Key_Backspace) : ch.toUpper().unicode(),
                          Qt::NoModifier, ch == '\b' ? QString() : QString(ch));
          QCoreApplication::sendEvent(e, &press);
        }
      } else {
        e->insert(QString::fromUtf8(c.Pasted));
      }
      const QString after = QString::fromUtf8(c.After).replace('\t', ' ');
      EXPECT_EQ(e->text(), after);
      EXPECT_EQ(d->lblLeftOut->isVisible(), c.LeftOut != nullptr);
      if (c.LeftOut) {
        EXPECT_TRUE(d->lblLeftOut->text().endsWith(": " + QString::fromUtf8(c.LeftOut)));
      }
    }
    d->btnApply->click();
    EXPECT_EQ(Band(header).Text, "1-0");
  }
}

TEST_F(HeaderDialogTest, DefaultsAloneDoNotEnableApply) {
  Band(true) = {false, "", 2, clWhite, {clRed, "Arial", 20, 0}};
  auto d = Open(true);
  d->btnDefaults->click();
  EXPECT_FALSE(d->btnApply->isEnabled());  // font, colour and alignment changed without a handler
  EXPECT_EQ(d->cmbAlignment->currentIndex(), 0);
  EXPECT_EQ(d->FontDialog1.Name, "MS Sans Serif");
  EXPECT_EQ(d->FontDialog1.Size, 12);
  EXPECT_EQ(d->FontDialog1.Style, fsBold);
  EXPECT_EQ(d->FontDialog1.Color, clBlack);
  EXPECT_EQ(d->cbtnPaperColor->GetColor(), clWhite);
  // With text and the band enabled, Defaults changes both and so enables Apply.
  Band(true) = {true, "Text", 0, clWhite, {clRed, "Arial", 20, 0}};
  auto e = Open(true);
  e->btnDefaults->click();
  EXPECT_TRUE(e->btnApply->isEnabled());
}

TEST_F(HeaderDialogTest, FontDialogCancelChangesNothingAndBigSizesApplyAsTheFileHoldsThem) {
  auto d = Open(true);
  const TFont font = d->FontDialog1;
  dialogs_.Fonts.push_back({false, {}});
  d->Button1->click();
  EXPECT_EQ(d->FontDialog1, font);
  EXPECT_FALSE(d->btnApply->isEnabled());
  TFont big = font;
  big.Size = 100;
  big.Style = fsUnderline | fsStrikeOut;
  dialogs_.Fonts.push_back({true, big});
  d->Button1->click();
  EXPECT_TRUE(d->btnApply->isEnabled());
  d->btnApply->click();
  EXPECT_EQ(Band(true).Font.Size, 72);
  EXPECT_EQ(Band(true).Font.Style, 12);
  // What is shown is what a save keeps.
  THeaderFooterInfo h, f;
  Board().LoadFromBytes(Board().SaveToBytes(ApplicationTag, BoardSettings.Header, BoardSettings.Footer), h, f);
  EXPECT_EQ(h, Band(true));
}

TEST(HeaderExample, TextPositionByAlignment) {
  struct Case {
    int W, H, w, h, alignment, x, y;
  } cases[] = {
      {100, 40, 30, 10, 0, 0, 15},  {100, 40, 30, 10, 1, 35, 15}, {100, 40, 30, 10, 2, 70, 15},
      {100, 40, 130, 50, 0, 0, 0},  {100, 40, 130, 50, 1, 0, 0},  {100, 40, 130, 50, 2, -30, 0},
      {100, 41, 31, 10, 1, 34, 15}, {100, 40, 30, 10, -1, 0, 15},
  };
  for (const Case& c : cases) {
    const TPoint p = HeaderExampleTextPos(c.W, c.H, c.w, c.h, c.alignment);
    EXPECT_EQ(p.X, c.x) << c.W << " " << c.w << " " << c.alignment;
    EXPECT_EQ(p.Y, c.y) << c.H << " " << c.h;
  }
}

TEST_F(HeaderDialogTest, ExampleTextFollowsTheAlignmentList) {
  auto d = Open(true);
  const int W = d->imgExample->Picture().Width();
  EXPECT_EQ(W, d->bvlExample->width() - 4);
  for (const char* text : {"ab", "A text much wider than the example can ever show, it goes on and on"}) {
    d->edtHeaderText->setText(text);
    TCanvas& c = d->imgExample->Picture().Canvas();
    const int w = c.TextWidth(d->edtHeaderText->text().toStdString());  // as far as the edit takes it
    for (int a = 0; a < 3; ++a) {
      d->cmbAlignment->setCurrentIndex(a);
      emit d->cmbAlignment->activated(a);
      const int want = a == 0 ? 0 : a == 1 ? std::max(0, (W - w) / 2) : W - w;
      EXPECT_EQ(d->ExampleTextPos.X, want) << text << " " << a;
    }
  }
  // Alignment outside the list: no selection, and Apply stores -1.
  Band(true).Alignment = 7;
  auto e = Open(true);
  EXPECT_EQ(e->cmbAlignment->currentIndex(), -1);
  e->chkEnable->click();
  e->btnApply->click();
  EXPECT_EQ(Band(true).Alignment, -1);
}

}  // namespace
