// Every dialog and window of the editor: an access key (Alt and a letter) leads to one control, on each page of
// the dialog, so one press reaches the control its label names and what is typed next goes there.
#include <QTabWidget>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "WindowTestSupport.h"
#include "app/dialogs/About.h"
#include "app/dialogs/Animation.h"
#include "app/dialogs/BrdSet.h"
#include "app/dialogs/FileType.h"
#include "app/dialogs/Header.h"
#include "app/dialogs/JPG.h"
#include "app/dialogs/PosData.h"
#include "app/dialogs/Preview.h"
#include "app/dialogs/Promote.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/dialogs/Tips.h"
#include "app/epd/AutoDravik.h"
#include "app/epd/epd.h"
#include "app/pgn/MoveList.h"
#include "app/pgn/PAutoDravik.h"
#include "app/pgn/Pgn.h"
#include "app/pgn/uPNGPrint.h"
#include "platform/qt/QtHelp.h"

namespace {

// Adds nothing to DialogTest, so these tests get their own fixture name and the setup that
// DialogTest gives them.
class AccessKeysTest : public apptest::DialogTest {};

// The clashes of the window as it stands and on every page of each of its page controls.
std::vector<std::string> ClashesOnEveryPage(QWidget& window) {
  // The clashes of the window with every page control on its current page come first, without a
  // prefix; a clash found there is found again, with the tab's name, when the loop revisits that
  // page.
  std::vector<std::string> clashes = apptest::AccessKeyClashes(window);
  // Only one page control is switched at a time, and the others stay on their current page while
  // its pages are checked.
  for (QTabWidget* pages : window.findChildren<QTabWidget*>()) {
    const int front = pages->currentIndex();
    for (int page = 0; page < pages->count(); ++page) {
      pages->setCurrentIndex(page);
      for (const std::string& c : apptest::AccessKeyClashes(window))
        clashes.push_back(pages->tabText(page).toStdString() + ": " + c);
    }
    // Putting back the page that was in front leaves the window as it was shown for the next page
    // control and for the case after it.
    pages->setCurrentIndex(front);
  }
  return clashes;
}

TEST_F(AccessKeysTest, NoLetterLeadsToTwoControlsOfOneDialog) {
  struct Case {
    const char* name;
    // With make set, the test builds its own dialog and destroys it at the end of the round; with
    // make empty, kept names a window the editor already holds.
    std::function<std::unique_ptr<QWidget>()> make;  // empty: a window the editor keeps (below)
    QWidget* kept;
  };
  const Case cases[] = {
      {"main window", nullptr, frmCDravik},
      {"PGN window", nullptr, frmPGN},
      {"move list", nullptr, frmPGN->MoveListForm},
      {"EPD window", nullptr, frmEPD},
      {"board settings", [] { return std::make_unique<TfrmBrdSettings>(*frmCDravik); }, nullptr},
      {"header",
       [] {
         // TfrmHeader serves both the header and footer cases, so the global HeaderMode is set
         // just before each one is made.
         HeaderMode = true;
         return std::make_unique<TfrmHeader>(*frmCDravik);
       },
       nullptr},
      {"footer",
       [] {
         HeaderMode = false;
         return std::make_unique<TfrmHeader>(*frmCDravik);
       },
       nullptr},
      {"animation speed", [] { return std::make_unique<TfrmAnimation>(frmCDravik); }, nullptr},
      {"JPEG quality", [] { return std::make_unique<TfrmJPG>(frmCDravik); }, nullptr},
      {"promotion", [] { return std::make_unique<TfrmPromote>(*frmCDravik->qxChessBrd1, frmCDravik); }, nullptr},
      {"position data", [] { return std::make_unique<TfrmPosData>(frmCDravik); }, nullptr},
      {"file type question", [] { return std::make_unique<TfrmFileType>(frmCDravik); }, nullptr},
      {"print preview", [] { return std::make_unique<TfrmPreview>(frmCDravik); }, nullptr},
      {"save picture", [] { return std::make_unique<TQXSaveDialog>(frmCDravik); }, nullptr},
      {"tips", [] { return std::make_unique<TTipForm>(frmCDravik); }, nullptr},
      {"about", [] { return std::make_unique<TfrmAbout_RZ>(frmCDravik); }, nullptr},
      {"game print layout", [] { return std::make_unique<TfrmPGNPrint>(frmCDravik); }, nullptr},
      {"PGN capture", [] { return std::make_unique<TfrmPAutoDravik>(frmPGN); }, nullptr},
      {"EPD capture", [] { return std::make_unique<TfrmAutoDravik>(*frmEPD, frmCDravik); }, nullptr},
      {"help", [] { return std::make_unique<platform::THelpWindow>(QString(DRAVIK_SOURCE_DIR) + "/data/help"); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // made owns a built dialog until the end of this round; a kept window is never owned here,
    // only shown and hidden.
    std::unique_ptr<QWidget> made = c.make ? c.make() : nullptr;
    QWidget* w = made ? made.get() : c.kept;
    // ASSERT stops the whole test if a kept window is null.
    ASSERT_NE(w, nullptr);
    w->show();
    Pump();
    // Comparing with an empty vector makes a failure print every clash, each with its tab's name.
    EXPECT_EQ(ClashesOnEveryPage(*w), std::vector<std::string>{});
    w->hide();
  }
}

}  // namespace
