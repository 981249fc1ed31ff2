#pragma once
// The editor's windows made and shown as the program starts them, for tests of the commands that act on
// them; and the output of an outside program, with a field of pdfinfo's report.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"

namespace apptest {

class WindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ShipDefaultDiagram();
    StartEditor();
  }
  void TearDown() override {
    FreeApplicationWindows();
    AppTest::TearDown();
  }
};

// The access keys (Alt and a letter) that more than one control of the window answers to as it stands (the
// controls of the page in front, the tabs, the menu bar), each as the letter and the captions that share it.
inline std::vector<std::string> AccessKeyClashes(QWidget& window) {
  std::map<QChar, std::vector<std::string>> users;
  auto add = [&](const QString& caption) {
    for (qsizetype i = caption.indexOf('&'); i >= 0 && i + 1 < caption.size(); i = caption.indexOf('&', i + 2))
      if (caption[i + 1] != '&') return users[caption[i + 1].toUpper()].push_back(caption.toStdString());
  };
  auto shown = [&](QWidget* w) { return w->isVisibleTo(&window) && w->window() == &window; };
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
    if (shown(b)) add(b->text());
  for (QLabel* l : window.findChildren<QLabel*>())
    if (shown(l) && l->buddy()) add(l->text());
  for (QGroupBox* g : window.findChildren<QGroupBox*>())
    if (shown(g)) add(g->title());
  for (QTabBar* t : window.findChildren<QTabBar*>())
    if (shown(t))
      for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
  for (QMenuBar* m : window.findChildren<QMenuBar*>())
    for (QAction* a : m->actions()) add(a->text());
  std::vector<std::string> clashes;
  for (const auto& [key, captions] : users) {
    if (captions.size() < 2) continue;
    std::string c = QString(key).toStdString() + ":";
    for (const std::string& caption : captions) c += " \"" + caption + "\"";
    clashes.push_back(c);
  }
  return clashes;
}

// A dialog's access keys on each of its pages lead to one control each, and Alt+P opens its Printer menu (the
// first of its menu bar) while Focus has the focus, so that the menu's Setup is a key away.
inline void ExpectOwnAccessKeysAndPrinterMenu(QWidget& dialog, QTabWidget& pages, QWidget& focus) {
  for (int page = 0; page < pages.count(); ++page) {
    pages.setCurrentIndex(page);
    EXPECT_EQ(AccessKeyClashes(dialog), std::vector<std::string>{}) << "page " << page;
  }
  pages.setCurrentIndex(0);
  QApplication::setActiveWindow(&dialog);
  focus.setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
  QCoreApplication::processEvents();
  QMenuBar* bar = dialog.findChild<QMenuBar*>();
  QMenu* printer = bar && !bar->actions().isEmpty() ? bar->actions().front()->menu() : nullptr;
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(printer->isVisible());
  printer->close();
}

// Whether a list's cell shows its text whole in a column of that width (the style's text margins counted).
inline bool CellShowsWhole(QAbstractItemView& view, const QModelIndex& cell, int columnWidth) {
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  return view.fontMetrics().horizontalAdvance(cell.data().toString()) + 2 * margin <= columnWidth;
}

// What a command line prints on its standard output.
inline std::string CommandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// One field of pdfinfo's report, without the blanks around it.
inline std::string InfoField(const std::string& report, const std::string& name) {
  const std::string info = "\n" + report;
  const size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return {};
  size_t b = at + name.size() + 2, e = info.find('\n', b);
  while (b < e && info[b] == ' ') ++b;
  return info.substr(b, e - b);
}

}  // namespace apptest
