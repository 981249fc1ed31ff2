// With a PGN file open, the PGN window and its move list stay on top; every dialog of the main window and of
// the PGN windows opens above them (a modal dialog under them could not be reached).
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "PgnTestSupport.h"
#include "app/pgn/MoveList.h"
#include "app/pgn/Pgn.h"
#include "platform/qt/QtDoubles.h"
#include "platform/qt/QtServices.h"

namespace {

class DialogsAboveBrowserTest : public pgntest::PgnBrowserTest {
 protected:
  platform::FakeDialogs dialogs_;
  platform::ScopedService<platform::IDialogService> useDialogs_{dialogs_};
  platform::FakePrinter printer_;
  platform::ScopedService<platform::IPrinter> usePrinter_{printer_};
};

TEST_F(DialogsAboveBrowserTest, EveryDialogOpensAboveTheWindowsThatStayOnTop) {
  platform::KeepModalWindowsAboveWindowsOnTop();
  TfrmPGN& w = Open(pgntest::Game(pgntest::Tags("A", "B", "*"), "1. e4 e5 *"));
  w.ConfigureList(0);  // every game checked, for the capture dialog
  ASSERT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  struct Case {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"board settings (Ctrl+B)", [] { frmCDravik->mnuConfigBoardClick(); }},
      {"header (Ctrl+H)", [] { frmCDravik->mnuConfigHeaderClick(); }},
      {"footer (Ctrl+F)", [] { frmCDravik->mnuConfigFooterClick(); }},
      {"animation speed", [] { frmCDravik->mnuOptionsAnimSpeedClick(); }},
      {"JPEG quality", [] { frmCDravik->mnuOptionsJPGClick(); }},
      {"print preview", [] { frmCDravik->mnuFilePreviewClick(); }},
      {"about", [] { frmCDravik->mnuHelpAboutClick(); }},
      {"PGN capture", [&w] { w.btnAutoDravikClick(); }},
      {"game print layout", [&w] { w.MoveListForm->mnuPtrLayoutClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmCDravik->activateWindow();  // the configure commands act only from the main window
    QApplication::setActiveWindow(frmCDravik);
    Pump();
    bool seen = false, above = false;
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      if (!d) return;
      seen = true;
      above = d->windowHandle() && (d->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
      if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
      else d->close();
    });
    c.open();
    Pump();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(above);
  }
}

}  // namespace
