// The Help menu, the sounds switch, the tip of the day and the About box, with the help, address, sound and
// message services doubled.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractButton>
#include <functional>
#include <memory>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/dialogs/About.h"
#include "app/dialogs/Animation.h"
#include "app/dialogs/BrdSet.h"
#include "app/dialogs/Header.h"
#include "app/dialogs/PosData.h"
#include "app/dialogs/JPG.h"
#include "app/dialogs/Preview.h"
#include "app/dialogs/Promote.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/main/CDravik.h"
#include "app/dialogs/FileType.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/Tips.h"
#include "app/epd/AutoDravik.h"
#include "app/epd/epd.h"
#include "app/pgn/MoveList.h"
#include "app/pgn/PAutoDravik.h"
#include "app/pgn/Pgn.h"
#include "app/pgn/uPNGPrint.h"
#include "platform/Desktop.h"
#include "platform/qt/QtHelp.h"

namespace {

using platform::FakeHelp;
using platform::FakeUrls;
using platform::ScopedService;

// Help pages are read from the data folder of the source tree, so every section checked below is
// one that ships with the sources; the QtHelp services in the F1 and Read More tests are pointed
// at this same folder.
const QString kHelpFolder = QString(DRAVIK_SOURCE_DIR) + "/data/help";

// The plain text of the section a help target opens: a page's whole text for its title, a section heading's text
// up to the next section, a term's text up to the next anchor.
QString SectionText(const QString& target) {
  // A target has the form "file#anchor": the part before '#' names the page file and the part
  // after it names the anchor. If the file cannot be opened, the result is an empty string, which
  // the callers count as a failed check.
  QFile f(kHelpFolder + "/" + target.section('#', 0, 0));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QString html = QString::fromUtf8(f.readAll());
  // Only an anchor written exactly as <a name="..." with double quotes is found. An anchor that is
  // not there also gives an empty result.
  const qsizetype at = html.indexOf("<a name=\"" + target.section('#', 1) + "\"");
  if (at < 0) return QString();
  // The text after the last '<' before the anchor is the tag that encloses it, for example "h2>"
  // when the anchor sits in a section heading. That tag decides where the section ends.
  const QString opening = html.left(at).section('<', -1);
  qsizetype end = html.size();
  // A heading anchor runs up to the next "<h2". A term anchor runs up to the next anchor,
  // searching from at + 1 so that it does not find itself. An h1 anchor keeps end at the size of
  // the whole page. If indexOf finds nothing, end is -1.
  if (opening.startsWith("h2")) end = html.indexOf("<h2", at);
  else if (!opening.startsWith("h1")) end = html.indexOf("<a name=", at + 1);
  // For an h1 anchor the text starts at 0, so a page's title yields the whole page. Otherwise the
  // text starts at the anchor. When end is -1, mid is given length -1 and takes everything to the
  // end of the page.
  QString text = html.mid(opening.startsWith("h1") ? 0 : at, end < 0 ? -1 : end - (opening.startsWith("h1") ? 0 : at));
  // Tags are stripped, only the &gt; and &amp; entities are turned back, and whitespace is
  // collapsed. A phrase that wraps across lines in the HTML therefore still matches contains().
  return text.remove(QRegularExpression("<[^>]*>")).replace("&gt;", ">").replace("&amp;", "&").simplified();
}

// The main windows are created before each test and freed after it. The frmCDravik, frmPGN, frmEPD
// and TipForm globals used below are meant to be used only between SetUp and TearDown.
class HelpCommands : public apptest::AppTest {
 protected:
  void SetUp() override {
    apptest::AppTest::SetUp();
    // The windows are built after the base SetUp and freed before the base TearDown. They
    // therefore live inside the base fixture's message and sound doubles.
    CreateApplicationWindows({});
  }
  void TearDown() override {
    FreeApplicationWindows();
    apptest::AppTest::TearDown();
  }
  // A command is found by the object name of its QAction. An ASSERT inside a void helper ends only
  // the helper, so a missing action records a failure and the test goes on without triggering
  // anything.
  static void Trigger(const char* name) {
    QAction* a = frmCDravik->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
};

TEST_F(HelpCommands, MenuItemsReachTheHelpServiceAndCloseQuitsIt) {
  // FakeHelp records each request as a string, and ScopedService installs it only for the scope of
  // this test.
  FakeHelp help;
  ScopedService<platform::IHelpService> use(help);
  struct Case {
    const char* item;
    const char* call;
  };
  const Case cases[] = {{"mnuHelpContents", "contents"},
                        {"mnuHelpSearch", "index"},
                        {"mnuHelpHelp", "helponhelp"},
                        {"mnuHelpQuickStart", "100"}};
  for (const Case& c : cases) {
    // Calls is cleared before each item, so every item must make exactly one request of its own.
    help.Calls.clear();
    Trigger(c.item);
    EXPECT_EQ(help.Calls, std::vector<std::string>{c.call}) << c.item;
  }
  help.Calls.clear();
  // Closing the main form must send the help service a single quit request.
  frmCDravik->FormClose();
  EXPECT_EQ(help.Calls, std::vector<std::string>{"quit"});
}

TEST_F(HelpCommands, LinksOpenTheAddressesAndWarnWhenNothingOpensThem) {
  FakeUrls urls;
  ScopedService<platform::IUrlService> use(urls);
  // The status tip is built from the configured home page address, so it follows any change to
  // that setting.
  EXPECT_EQ(frmCDravik->mnuHelpHomepage->statusTip().toStdString(),
            "Visit Chess Dravik's home page at " + ProgramSettings.HomePageURL);
  struct Case {
    const char* item;
    bool opens;
    const char* warning;
  };
  const Case cases[] = {{"mnuHelpHomepage", true, nullptr},
                        {"mnuHelpEmail", true, nullptr},
                        {"mnuHelpHomepage", false, "Could not launch browser..."},
                        {"mnuHelpEmail", false, "Could not launch email client..."}};
  for (const Case& c : cases) {
    urls.Opened.clear();
    // Succeed decides whether the fake reports the address as opened. A failed open must give
    // exactly one OK-only warning; a successful one gives no message at all.
    urls.Succeed = c.opens;
    messages_.Calls.clear();
    Trigger(c.item);
    // The address is requested in every case. The warning comes only after the open fails, never
    // in its place.
    ASSERT_EQ(urls.Opened.size(), 1u);
    std::string expected =
        std::string(c.item) == "mnuHelpEmail" ? ProgramSettings.MailURL : ProgramSettings.HomePageURL;
    EXPECT_EQ(urls.Opened[0], expected);
    if (!c.warning) {
      EXPECT_TRUE(messages_.Calls.empty());
    } else {
      ASSERT_EQ(messages_.Calls.size(), 1u);
      EXPECT_EQ(messages_.Calls[0].Msg, c.warning);
      EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
      EXPECT_EQ(messages_.Calls[0].Buttons, platform::mbOKOnly);
    }
  }
  // The addresses stay under the reserved example domain.
  EXPECT_NE(ProgramSettings.HomePageURL.find(".example.org/"), std::string::npos);
  // rfind with position 0 checks only a prefix: the mail address must begin with "mailto:".
  EXPECT_EQ(ProgramSettings.MailURL.rfind("mailto:", 0), 0u);
}

TEST_F(HelpCommands, SoundsSwitchWritesTheStoreAtEveryToggle) {
  // Starting from true, three toggles give false, true and false. After each one, the integer kept
  // under RegMainKey must already follow, not only when the program exits.
  ProgramSettings.PlaySounds = true;
  for (bool expected : {false, true, false}) {
    Trigger("mnuOptionsSounds");
    EXPECT_EQ(ProgramSettings.PlaySounds, expected);
    EXPECT_EQ(StoredInt(RegMainKey, "PlaySounds"), int(expected));
  }
}

// F1 in each window opens the window's page (at the focused control's paragraph where it has one).
TEST_F(HelpCommands, F1InEveryWindowOpensItsPage) {
  // InstallHelpKey sends F1 to the help service. The real QtHelp opens pages from kHelpFolder, so
  // each target is checked against the shipped HTML.
  platform::InstallHelpKey();
  platform::QtHelp help(kHelpFolder);
  ScopedService<platform::IHelpService> use(help);
  // These windows are made as children of the main form and live only for this test. The main, PGN
  // and EPD windows come from the fixture.
  TfrmPGNPrint layout(frmCDravik);
  TfrmJPG jpg(frmCDravik);
  TfrmAnimation animation(frmCDravik);
  TfrmPromote promote(*frmCDravik->qxChessBrd1, frmCDravik);
  TfrmAbout_RZ about(frmCDravik);
  TfrmPreview preview(frmCDravik);
  TQXSaveDialog save(frmCDravik);
  struct Case {
    QWidget* window;
    const char* target;
  };
  const Case cases[] = {
      {frmCDravik, "main-window.html#top"}, {frmPGN->MoveListForm, "move-list.html#top"},
      {&layout, "move-list.html#layout"},   {&jpg, "pictures.html#jpeg"},
      {&animation, "animation.html#speed"}, {&promote, "editing.html#promotion"},
      {&about, "about.html#top"},           {&preview, "printing.html#preview"},
      {&save, "pictures.html#save-image"},  {frmPGN, "pgn-browser.html#top"},
      {frmEPD, "epd-browser.html#list"},  // its list has the focus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString());
    c.window->show();
    QApplication::setActiveWindow(c.window);
    QWidget* focus = QApplication::focusWidget();
    // F1 goes to the focused widget when the focus lies in the window under test, and to the
    // window itself otherwise. That is how a control's own paragraph is reached, as with the EPD
    // list.
    QTest::keyClick(focus && focus->window() == c.window ? focus : c.window, Qt::Key_F1);
    ASSERT_NE(help.Window(), nullptr);
    EXPECT_EQ(help.Window()->CurrentTarget(), c.target);
    // A non-empty section proves that the anchor really exists in the page, not only that a target
    // was named.
    EXPECT_FALSE(SectionText(c.target).isEmpty());
    c.window->hide();
    // Quitting closes the help window, so the Window() of the next case comes from that case's own
    // F1.
    help.Quit();
  }
}

// ---- Tip of the day ----

class TipWindow : public HelpCommands {
 protected:
  static std::string Shown() { return TipForm->lblTip->text().toStdString(); }
};

TEST_F(TipWindow, ShowingPresentsTheNextTipAndTheButtonsWrapBothWays) {
  // From 24, showing the window moves on to the next tip, which wraps to 0. Previous from 0 then
  // wraps back to 24, and Next returns to 0.
  ProgramSettings.TipIndex = 24;
  ProgramSettings.ShowTips = false;
  TipForm->show();
  EXPECT_EQ(ProgramSettings.TipIndex, 0);
  EXPECT_EQ(Shown(), TipText(0));
  EXPECT_FALSE(TipForm->chkShowTips->isChecked());
  TipForm->btnPrevious->click();
  EXPECT_EQ(ProgramSettings.TipIndex, 24);
  TipForm->btnNext->click();
  EXPECT_EQ(ProgramSettings.TipIndex, 0);
  // Hidden and shown again: the tip after the last one shown.
  TipForm->btnClose->click();
  EXPECT_FALSE(TipForm->isVisible());
  // Each show moves on by one, so the tip left at 0 gives 1 here.
  TipForm->show();
  EXPECT_EQ(ProgramSettings.TipIndex, 1);
  // A full round forward and backward comes back to the same tip.
  for (int i = 0; i < TipCount; ++i) TipForm->btnNext->click();
  EXPECT_EQ(ProgramSettings.TipIndex, 1);
  for (int i = 0; i < TipCount; ++i) TipForm->btnPrevious->click();
  EXPECT_EQ(ProgramSettings.TipIndex, 1);
}

TEST_F(TipWindow, ReadMoreFollowsEachTipsContext) {
  FakeHelp help;
  ScopedService<platform::IHelpService> use(help);
  // There is one help context per tip, in order. A 0 means the tip has no page, and its Read More
  // button must be disabled.
  const int contexts[TipCount] = {2900, 2650, 1730, 2010, 1900, 1700, 2110, 3020, 40750, 0, 2660, 1360, 3010,
                                  2250, 3000, 2650, 0,    2250, 2670, 1250, 2010, 3000,  0, 3100, 0};
  // With 24 stored, showing the window wraps to tip 0, so the loop walks every tip from the first
  // with Next.
  ProgramSettings.TipIndex = 24;
  TipForm->show();
  for (int i = 0; i < TipCount; ++i) {
    ASSERT_EQ(ProgramSettings.TipIndex, i);
    EXPECT_EQ(TipHelpContext(i), contexts[i]) << i;
    EXPECT_EQ(TipForm->btnMoreHelp->isEnabled(), contexts[i] > 0) << i;
    EXPECT_EQ(Shown(), TipText(i));
    if (contexts[i] > 0) {
      help.Calls.clear();
      TipForm->btnMoreHelp->click();
      EXPECT_EQ(help.Calls, std::vector<std::string>{std::to_string(contexts[i])});
    }
    TipForm->btnNext->click();
  }
  // The last tip's text is built from the configured home page address.
  EXPECT_EQ(TipText(24), "Don't forget to check the Chess Dravik homepage at " + ProgramSettings.HomePageURL +
                             ". A newer version may be available!");
  EXPECT_EQ(TipText(9), "Pressing SPACE will unselect all selected squares on the board.");
}

// Read More opens the section that speaks of the tip's subject.
TEST_F(TipWindow, ReadMoreOpensTheSectionOfItsTip) {
  platform::QtHelp help(kHelpFolder);
  ScopedService<platform::IHelpService> use(help);
  // Each pair is a tip index and a phrase that its section must contain, ignoring case. Tips 9,
  // 16, 22 and 24 have context 0 and are left out.
  const std::pair<int, const char*> cases[] = {
      {0, "Right-click a square"},
      {1, "hold down CTRL"},
      {2, "setup text"},
      {3, "six borders"},
      {4, "no squares selected"},
      {5, "Undo"},
      {6, "Custom Color"},
      {7, "three layouts"},
      {8, "Custom selection"},
      {10, "crosses"},
      {11, "hide one or both toolbars"},
      {12, "sort"},
      {13, "Shading"},
      {14, "Delete"},
      {15, "SHIFT"},
      {17, "Background Image"},
      {18, "type a piece's letter"},
      {19, "GIF"},
      {20, "borders"},
      {21, "sort"},
      {23, "Printer"},
  };
  TipForm->show();
  for (const auto& [tip, phrase] : cases) {
    // The index is set one before the wanted tip, so btnNextClick lands on it. For tip 0 the one
    // before is TipCount - 1, through the wrap.
    ProgramSettings.TipIndex = tip == 0 ? TipCount - 1 : tip - 1;
    TipForm->btnNextClick();
    TipForm->btnMoreHelp->click();
    ASSERT_NE(help.Window(), nullptr) << tip;
    const QString target = help.Window()->CurrentTarget();
    EXPECT_TRUE(SectionText(target).contains(phrase, Qt::CaseInsensitive))
        << "tip " << tip << " opens " << target.toStdString() << ": " << SectionText(target).toStdString();
  }
  help.Quit();
}

// At a larger application font every tip shows whole: the window grows from its design size with its text.
TEST_F(TipWindow, EveryTipShowsWholeAtALargerFont) {
  const QFont saved = QApplication::font();
  // 0 keeps the size of the saved font, while 11 and 12 enlarge it after the window already
  // exists.
  for (int points : {0, 11, 12}) {
    SCOPED_TRACE(points);
    QFont f = saved;
    if (points) f.setPointSize(points);
    QApplication::setFont(f);
    TipForm->show();
    // The window may grow with its text but never becomes smaller than its design size of 304 by
    // 190.
    EXPECT_GE(TipForm->width(), 304);
    EXPECT_GE(TipForm->height(), 190);
    for (int i = 0; i < TipCount; ++i) {
      TipForm->btnNextClick();
      TipForm->layout()->activate();
      QLabel* tip = TipForm->lblTip;
      // For a word-wrapping label, heightForWidth at its present width is the height its text
      // needs, so the label must be at least that tall.
      EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << "tip " << ProgramSettings.TipIndex;
    }
    TipForm->hide();
  }
  QApplication::setFont(saved);
}

// The desktop's font is in force before the tip window is made (a font setting, a style sheet): at 11 and 12
// points every tip shows whole in a window that fits it, within the screen.
TEST_F(TipWindow, EveryTipShowsWholeAtTheFontInForceWhenTheWindowIsMade) {
  const QFont saved = QApplication::font();
  const QString sheet = qApp->styleSheet();
  struct Case {
    const char* name;
    int points;
    bool styleSheet;
  } cases[] = {{"11 pt", 11, false}, {"12 pt", 12, false}, {"12 pt from a style sheet", 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFont f = saved;
    f.setPointSize(c.points);
    QApplication::setFont(f);
    if (c.styleSheet) {
      QApplication::setFont(saved);
      qApp->setStyleSheet(QString("QWidget { font-size: %1pt; }").arg(c.points));
    }
    {
      // A fresh form is made after the font is in force. It sits in its own scope so it is
      // destroyed before the sheet and the font are restored.
      TTipForm form(frmCDravik);
      form.show();
      Pump();
      const QRect screen = form.screen()->availableGeometry();
      EXPECT_LE(form.frameGeometry().width(), screen.width());
      EXPECT_LE(form.frameGeometry().height(), screen.height());
      // The whole window must lie inside the screen's available area, not only be small enough to
      // fit it.
      EXPECT_TRUE(screen.contains(form.geometry())) << form.geometry().x() << "," << form.geometry().y();
      for (int i = 0; i < TipCount; ++i) {
        form.btnNextClick();
        form.layout()->activate();
        QLabel* tip = form.lblTip;
        EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << "tip " << ProgramSettings.TipIndex;
        // The label's bottom edge must also stay inside its parent's contents rectangle, or the
        // parent would clip it.
        EXPECT_LE(tip->geometry().bottom(), tip->parentWidget()->contentsRect().bottom()) << ProgramSettings.TipIndex;
      }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setFont(saved);
  }
}

// Where a control's text is cut: its words beyond its width or height, or the control beyond its parent.
std::vector<std::string> CutControls(QWidget& window) {
  // Each entry names one control and says why it is cut; an empty vector means everything shows
  // whole.
  std::vector<std::string> cut;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // isVisibleTo(&window) skips controls that would stay hidden when the window is shown. Child
    // windows are skipped as well.
    if (!w->isVisibleTo(&window) || w->isWindow()) continue;
    const std::string name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    const QRect own = w->geometry();
    // geometry() is in the parent's coordinates, so it is compared with the parent's own rect.
    if (!w->parentWidget()->rect().contains(own)) cut.push_back(name + " lies beyond its parent");
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (label && !label->text().isEmpty()) {
      // A wrapping label needs heightForWidth at its width. A label that does not wrap needs its
      // full sizeHint width and one line's height.
      const bool fits = label->wordWrap()
                            ? label->heightForWidth(own.width()) <= own.height()
                            : label->sizeHint().width() <= own.width() && label->fontMetrics().height() <= own.height();
      if (!fits) cut.push_back(name + " \"" + label->text().left(30).toStdString() + "\" is cut");
    } else if (button && !button->text().isEmpty()) {
      // A push button's style asks for more than its text needs; its text and the margins are what must fit.
      const int margin = qobject_cast<QPushButton*>(button) ? w->style()->pixelMetric(QStyle::PM_ButtonMargin) : 0;
      const int width = margin ? button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) + margin
                               : button->sizeHint().width();
      if (width > own.width() || button->fontMetrics().height() > own.height())
        cut.push_back(name + " \"" + button->text().toStdString() + "\" is cut");
    }
  }
  return cut;
}

// The desktop's font is in force before a dialog is made: at the default, 11 and 12 points every fixed dialog shows its
// texts and controls whole, within the screen.
TEST_F(HelpCommands, EveryFixedDialogShowsWholeAtTheFontInForceWhenItIsMade) {
  const QFont saved = QApplication::font();
  struct Dialog {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
  };
  // Each dialog comes from a factory, so it is built only after the font for that round is in
  // force.
  const Dialog dialogs[] = {
      {"file type question", [] { return std::make_unique<TfrmFileType>(frmCDravik); }},
      {"about", [] { return std::make_unique<TfrmAbout_RZ>(frmCDravik); }},
      {"promotion", [] { return std::make_unique<TfrmPromote>(*frmCDravik->qxChessBrd1, frmCDravik); }},
      {"JPEG quality", [] { return std::make_unique<TfrmJPG>(frmCDravik); }},
      {"animation speed", [] { return std::make_unique<TfrmAnimation>(frmCDravik); }},
      {"position data", [] { return std::make_unique<TfrmPosData>(frmCDravik); }},
      {"header",
       [] {
         // HeaderMode must be set before construction, because the dialog takes its header or
         // footer wording from it.
         HeaderMode = true;
         return std::make_unique<TfrmHeader>(*frmCDravik);
       }},
      {"board settings", [] { return std::make_unique<TfrmBrdSettings>(*frmCDravik); }},
      {"game print layout", [] { return std::make_unique<TfrmPGNPrint>(frmCDravik); }},
      {"PGN capture", [] { return std::make_unique<TfrmPAutoDravik>(frmPGN); }},
      {"EPD capture", [] { return std::make_unique<TfrmAutoDravik>(*frmEPD, frmCDravik); }},
  };
  for (int points : {0, 11, 12}) {
    QFont f = saved;
    if (points) f.setPointSize(points);
    QApplication::setFont(f);
    for (const Dialog& d : dialogs) {
      SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(points) + " pt");
      std::unique_ptr<QWidget> dialog = d.make();
      dialog->show();
      Pump();
      const QRect screen = dialog->screen()->availableGeometry();
      EXPECT_LE(dialog->frameGeometry().width(), screen.width());
      EXPECT_LE(dialog->frameGeometry().height(), screen.height());
      // Every cut control becomes a failure of its own, and checking goes on to the next dialog.
      for (const std::string& c : CutControls(*dialog)) ADD_FAILURE() << c;
      dialog->hide();
    }
  }
  QApplication::setFont(saved);
}

// The tip window is a dialog: Return is OK (drawn as the default button) wherever the focus is, Escape closes,
// Space presses the focused button.
TEST_F(TipWindow, ReturnIsOkEscapeClosesAndSpacePressesTheFocusedButton) {
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    bool closes;
    int steps;
  };
  // Every case closes the window except Space on Next, which presses Next, moves one tip on and
  // keeps the window open.
  const Case cases[] = {
      {"Return on OK", nullptr, Qt::Key_Return, true, 0},
      {"Enter on Next", TipForm->btnNext, Qt::Key_Enter, true, 0},
      {"Return on the box", TipForm->chkShowTips, Qt::Key_Return, true, 0},
      {"Escape", TipForm->btnPrevious, Qt::Key_Escape, true, 0},
      {"Space on OK", nullptr, Qt::Key_Space, true, 0},
      {"Space on Next", TipForm->btnNext, Qt::Key_Space, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TipForm->show();
    QApplication::setActiveWindow(TipForm);
    // On every show, OK must be the default button and hold the focus. The focus moves away only
    // where a case names a control.
    EXPECT_TRUE(TipForm->btnClose->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), TipForm->btnClose);
    if (c.focus) c.focus->setFocus();
    const int index = ProgramSettings.TipIndex;
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_EQ(TipForm->isVisible(), !c.closes);
    // The expected index wraps with % TipCount, as the buttons do.
    EXPECT_EQ(ProgramSettings.TipIndex, (index + c.steps) % TipCount);
    TipForm->hide();
  }
}

TEST_F(TipWindow, EveryTipShowsWholeInItsLabel) {
  TipForm->show();
  // The index starts at the last tip, so the first btnNextClick shows tip 0 and i matches the tip
  // that is shown.
  ProgramSettings.TipIndex = TipCount - 1;
  for (int i = 0; i < TipCount; ++i) {
    TipForm->btnNextClick();
    TipForm->layout()->activate();
    QLabel* l = TipForm->lblTip;
    EXPECT_LE(l->heightForWidth(l->width()), l->height()) << i << ": " << TipText(i);
    EXPECT_LE(l->geometry().bottom(), l->parentWidget()->contentsRect().bottom()) << i;
  }
  // At the default font, checking every tip must leave the window at its design size.
  EXPECT_EQ(TipForm->size(), QSize(304, 190));
}

TEST_F(TipWindow, ShowTipsBoxTakesEffectAtOnceAndAStoredIndexOutOfRangeStartsAtTheFirstTip) {
  ProgramSettings.ShowTips = true;
  TipForm->show();
  EXPECT_TRUE(TipForm->chkShowTips->isChecked());
  // Each click writes ShowTips at once, without waiting for the window to close.
  TipForm->chkShowTips->click();
  EXPECT_FALSE(ProgramSettings.ShowTips);
  TipForm->chkShowTips->click();
  EXPECT_TRUE(ProgramSettings.ShowTips);
  TipForm->hide();
  // A stored index outside the range is not used as it stands; the next show must leave TipIndex
  // at 1.
  ProgramSettings.TipIndex = 99;
  TipForm->show();
  EXPECT_EQ(ProgramSettings.TipIndex, 1);
  EXPECT_EQ(TipForm->windowTitle(), "Tip of the day");
}

TEST_F(TipWindow, HelpMenuShowsTheTipWindowModeless) {
  // TipoftheDay1 is the object name of the menu action that opens the tip window.
  Trigger("TipoftheDay1");
  EXPECT_TRUE(TipForm->isVisible());
  EXPECT_FALSE(TipForm->isModal());
  EXPECT_TRUE(TipForm->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(TipWindow, F1OnTheControlsOfTheTipWindowAndTheQuestionOpensTheirContexts) {
  platform::InstallHelpKey();
  FakeHelp help;
  ScopedService<platform::IHelpService> use(help);
  TipForm->show();
  TfrmFileType question(frmCDravik);
  question.show();
  struct Case {
    QWidget* control;
    const char* context;
  };
  const Case cases[] = {{TipForm->btnNext, "41200"},  {TipForm->btnPrevious, "41210"}, {TipForm->btnMoreHelp, "41220"},
                        {TipForm->btnClose, "41230"}, {TipForm->chkShowTips, "41240"}, {question.btnYes, "40480"},
                        {question.btnNo, "40490"},    {question.chkRegister, "40500"}};
  for (const Case& c : cases) {
    help.Calls.clear();
    QApplication::setActiveWindow(c.control->window());
    // A control can be disabled for the current tip, as Read More is for a tip without context,
    // and a disabled control cannot take the focus. Each one is enabled first.
    c.control->setEnabled(true);
    c.control->setFocus();
    QTest::keyClick(c.control, Qt::Key_F1);
    EXPECT_EQ(help.Calls, std::vector<std::string>{c.context}) << c.control->objectName().toStdString();
  }
}

// ---- About ----

TEST_F(HelpCommands, AboutBoxPlaysItsSoundsAndWarnsWhenTheAddressCannotOpen) {
  FakeUrls urls;
  ScopedService<platform::IUrlService> use(urls);
  TfrmAbout_RZ about(frmCDravik);
  // Making the box already plays hit.wav, before it is shown.
  EXPECT_EQ(sound_.Played, std::vector<std::string>{"hit.wav"});
  about.show();
  EXPECT_EQ(about.windowTitle(), "About Chess Dravik");
  EXPECT_EQ(about.lblInfo2->text(), "Chess Dravik 2.21");
  EXPECT_EQ(about.lblURL->text().toStdString(), ProgramSettings.HomePageURL);
  EXPECT_EQ(about.lblURL->cursor().shape(), Qt::PointingHandCursor);
  // Clicking the logo and then the text plays one sound each, in that order, after the one played
  // at construction.
  QTest::mouseClick(about.imgLogo, Qt::LeftButton);
  QTest::mouseClick(about.imgText, Qt::LeftButton);
  EXPECT_EQ(sound_.Played, (std::vector<std::string>{"hit.wav", "camra2.wav", "wow.wav"}));
  QTest::mouseClick(about.lblURL, Qt::LeftButton);
  EXPECT_EQ(urls.Opened, std::vector<std::string>{ProgramSettings.HomePageURL});
  EXPECT_TRUE(messages_.Calls.empty());
  // From here on the fake fails to open addresses, so the next click on the address must warn.
  urls.Succeed = false;
  QTest::mouseClick(about.lblURL, Qt::LeftButton);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "Could not launch browser...");
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
  about.btnOK->click();
  EXPECT_FALSE(about.isVisible());
  // OK hides the box and ends it as Accepted.
  EXPECT_EQ(about.result(), QDialog::Accepted);
  // With sounds off the box is silent.
  sound_.Played.clear();
  // PlaySounds is switched off before the second box is made, because the sound is played during
  // construction.
  ProgramSettings.PlaySounds = false;
  TfrmAbout_RZ quiet(frmCDravik);
  EXPECT_TRUE(sound_.Played.empty());
}

}  // namespace
