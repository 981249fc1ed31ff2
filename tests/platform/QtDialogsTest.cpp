// The Qt font dialog: it opens on the font it is given, as the installed family that stands in for the
// face name, and OK without a change gives that font back unchanged.
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/qt/Dialogs.h"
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
      {"MS Sans Serif", 8, 0},         {"MS Sans Serif", 10, fsBold},        {"Arial", 14, 0},
      {"Arial", 12, fsBold | fsItalic}, {"Times New Roman", 9, fsItalic},    {"Courier New", 11, fsBold | fsUnderline},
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
