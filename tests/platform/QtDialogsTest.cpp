// The Qt font dialog: it opens on the font it is given, as the installed family that stands in for the
// face name, and OK without a change gives that font back unchanged.
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/Doubles.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/Graphics.h"

using namespace platform;

namespace {

// Runs the Qt font dialog on font; once it is up, look(dialog) runs and OK is pressed.
bool RunFontDialog(TFont& font, const std::function<void(QFontDialog&)>& look) {
  QTimer::singleShot(0, [look] {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    look(*dialog);
    dialog->accept();
  });
  return Service<IDialogService>::Fallback().ExecFont(nullptr, font);
}

TEST(QtFontDialog, OkWithoutAChangeGivesTheSameFontBack) {
  const QStringList installed = QFontDatabase::families();
  struct Case {
    const char* Name;
    int Size;
    TFontStyles Style;
  } cases[] = {
      {"MS Sans Serif", 8, 0},          {"MS Sans Serif", 10, fsBold},    {"Arial", 14, 0},
      {"Arial", 12, fsBold | fsItalic}, {"Times New Roman", 9, fsItalic}, {"Courier New", 11, fsBold | fsUnderline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << " " << c.Size << " " << c.Style);
    TFont font;
    font.Name = c.Name;
    font.Size = c.Size;
    font.Style = c.Style;
    font.Color = 0x123456;
    const TFont given = font;
    const QString drawnWith = QFontInfo(given.ToQFont()).family();
    ASSERT_TRUE(RunFontDialog(font, [&](QFontDialog& d) {
      const QFont shown = d.currentFont();
      EXPECT_EQ(shown.family(), drawnWith);
      EXPECT_TRUE(installed.contains(shown.family())) << shown.family().toStdString();
      EXPECT_EQ(shown.pointSize(), c.Size);
      EXPECT_EQ(shown.bold(), bool(c.Style & fsBold));
      EXPECT_EQ(shown.italic(), bool(c.Style & fsItalic));
    }));
    EXPECT_EQ(font, given);
  }
}

// F1 in a common dialog opens the section of the dialog's kind, or the dialog's own context where it has one.
TEST(QtCommonDialogs, F1OpensTheSectionOfTheDialogsKind) {
  InstallHelpKey();
  FakeHelp help;
  ScopedService<IHelpService> use(help);
  IDialogService& dialogs = Service<IDialogService>::Fallback();
  // Once the dialog is up, F1 where its focus is, then Cancel.
  auto pressF1 = [] {
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      QApplication::setActiveWindow(d);
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : d, Qt::Key_F1);
      d->reject();
    });
  };
  std::vector<std::string> files;
  int filter = 1;
  for (auto [mode, own] : {std::pair{QFileDialog::AcceptOpen, 0}, std::pair{QFileDialog::AcceptSave, 0},
                           std::pair{QFileDialog::AcceptOpen, 40204}}) {
    QFileDialog file;
    file.setOption(QFileDialog::DontUseNativeDialog);
    file.setAcceptMode(mode);
    if (own) SetHelpContext(&file, own);
    pressF1();
    EXPECT_FALSE(dialogs.ExecFile(file, files, filter));
  }
  QColorDialog color;
  color.setOption(QColorDialog::DontUseNativeDialog);
  TColor c = 0;
  pressF1();
  EXPECT_FALSE(dialogs.ExecColor(color, c));
  TFont font;
  pressF1();
  EXPECT_FALSE(dialogs.ExecFont(nullptr, font));
  EXPECT_EQ(help.Calls, (std::vector<std::string>{"1040", "1041", "40204", "1042", "1043"}));
}

TEST(QtFontDialog, AChosenFontIsTakenWithItsFamily) {
  TFont font;
  font.Name = "Arial";
  font.Size = 10;
  const QString family = QFontInfo(QFont("DejaVu Serif")).family();
  ASSERT_TRUE(RunFontDialog(font, [&](QFontDialog& d) {
    QFont chosen(family, 16);
    chosen.setBold(true);
    chosen.setStyleName(QFontInfo(chosen).styleName());
    d.setCurrentFont(chosen);
  }));
  EXPECT_EQ(font.Name, family.toStdString());
  EXPECT_EQ(font.Size, 16);
  EXPECT_EQ(font.Style, fsBold);
}

}  // namespace
