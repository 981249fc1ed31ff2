// The Help menu, the sounds switch, the tip of the day and the About box, with the help, address, sound and
// message services doubled.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/dialogs/About.h"
#include "app/main/CDravik.h"
#include "app/dialogs/FileType.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/Tips.h"
#include "platform/Desktop.h"
#include "platform/qt/QtHelp.h"

namespace {

using platform::FakeHelp;
using platform::FakeUrls;
using platform::ScopedService;

class HelpCommands : public apptest::AppTest {
 protected:
  void SetUp() override {
    apptest::AppTest::SetUp();
    CreateApplicationWindows({});
  }
  void TearDown() override {
    FreeApplicationWindows();
    apptest::AppTest::TearDown();
  }
  static void Trigger(const char* name) {
    QAction* a = frmCDravik->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
};

TEST_F(HelpCommands, MenuItemsReachTheHelpServiceAndCloseQuitsIt) {
  FakeHelp help;
  ScopedService<platform::IHelpService> use(help);
  struct Case { const char* item; const char* call; };
  const Case cases[] = {{"mnuHelpContents", "contents"},
                        {"mnuHelpSearch", "index"},
                        {"mnuHelpHelp", "helponhelp"},
                        {"mnuHelpQuickStart", "100"}};
  for (const Case& c : cases) {
    help.Calls.clear();
    Trigger(c.item);
    EXPECT_EQ(help.Calls, std::vector<std::string>{c.call}) << c.item;
  }
  help.Calls.clear();
  frmCDravik->FormClose();
  EXPECT_EQ(help.Calls, std::vector<std::string>{"quit"});
}

TEST_F(HelpCommands, LinksOpenTheAddressesAndWarnWhenNothingOpensThem) {
  FakeUrls urls;
  ScopedService<platform::IUrlService> use(urls);
  EXPECT_EQ(frmCDravik->mnuHelpHomepage->statusTip().toStdString(),
            "Visit Chess Dravik's home page at " + ProgramSettings.HomePageURL);
  struct Case { const char* item; bool opens; const char* warning; };
  const Case cases[] = {{"mnuHelpHomepage", true, nullptr},
                        {"mnuHelpEmail", true, nullptr},
                        {"mnuHelpHomepage", false, "Could not launch browser..."},
                        {"mnuHelpEmail", false, "Could not launch email client..."}};
  for (const Case& c : cases) {
    urls.Opened.clear();
    urls.Succeed = c.opens;
    messages_.Calls.clear();
    Trigger(c.item);
    ASSERT_EQ(urls.Opened.size(), 1u);
    std::string expected = std::string(c.item) == "mnuHelpEmail" ? ProgramSettings.MailURL : ProgramSettings.HomePageURL;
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
  EXPECT_EQ(ProgramSettings.MailURL.rfind("mailto:", 0), 0u);
}

TEST_F(HelpCommands, SoundsSwitchWritesTheStoreAtEveryToggle) {
  ProgramSettings.PlaySounds = true;
  for (bool expected : {false, true, false}) {
    Trigger("mnuOptionsSounds");
    EXPECT_EQ(ProgramSettings.PlaySounds, expected);
    EXPECT_EQ(StoredInt(RegMainKey, "PlaySounds"), int(expected));
  }
}

// ---- Tip of the day ----

class TipWindow : public HelpCommands {
 protected:
  static std::string Shown() { return TipForm->lblTip->text().toStdString(); }
};

TEST_F(TipWindow, ShowingPresentsTheNextTipAndTheButtonsWrapBothWays) {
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
  const int contexts[TipCount] = {2900, 2650, 1730, 2010, 1900, 1700, 2100, 3020, 3200, 0,    2650, 1360, 3010,
                                  2250, 3000, 2650, 0,    2250, 2650, 1250, 2010, 3000, 0,    3100, 0};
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
  EXPECT_EQ(TipText(24), "Don't forget to check the Chess Dravik homepage at " + ProgramSettings.HomePageURL +
                             ". A newer version may be available!");
  EXPECT_EQ(TipText(9), "Pressing SPACE will unselect all selected squares on the board.");
}

TEST_F(TipWindow, ShowTipsBoxTakesEffectAtOnceAndAStoredIndexOutOfRangeStartsAtTheFirstTip) {
  ProgramSettings.ShowTips = true;
  TipForm->show();
  EXPECT_TRUE(TipForm->chkShowTips->isChecked());
  TipForm->chkShowTips->click();
  EXPECT_FALSE(ProgramSettings.ShowTips);
  TipForm->chkShowTips->click();
  EXPECT_TRUE(ProgramSettings.ShowTips);
  TipForm->hide();
  ProgramSettings.TipIndex = 99;
  TipForm->show();
  EXPECT_EQ(ProgramSettings.TipIndex, 1);
  EXPECT_EQ(TipForm->windowTitle(), "Tip of the day");
}

TEST_F(TipWindow, HelpMenuShowsTheTipWindowModeless) {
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
  struct Case { QWidget* control; const char* context; };
  const Case cases[] = {{TipForm->btnNext, "41200"},      {TipForm->btnPrevious, "41210"},
                        {TipForm->btnMoreHelp, "41220"},  {TipForm->btnClose, "41230"},
                        {TipForm->chkShowTips, "41240"},  {question.btnYes, "40480"},
                        {question.btnNo, "40490"},        {question.chkRegister, "40500"}};
  for (const Case& c : cases) {
    help.Calls.clear();
    QApplication::setActiveWindow(c.control->window());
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
  EXPECT_EQ(sound_.Played, std::vector<std::string>{"hit.wav"});
  about.show();
  EXPECT_EQ(about.windowTitle(), "About Chess Dravik");
  EXPECT_EQ(about.lblInfo2->text(), "Chess Dravik 2.21");
  EXPECT_EQ(about.lblURL->text().toStdString(), ProgramSettings.HomePageURL);
  EXPECT_EQ(about.lblURL->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(about.imgLogo, Qt::LeftButton);
  QTest::mouseClick(about.imgText, Qt::LeftButton);
  EXPECT_EQ(sound_.Played, (std::vector<std::string>{"hit.wav", "camra2.wav", "wow.wav"}));
  QTest::mouseClick(about.lblURL, Qt::LeftButton);
  EXPECT_EQ(urls.Opened, std::vector<std::string>{ProgramSettings.HomePageURL});
  EXPECT_TRUE(messages_.Calls.empty());
  urls.Succeed = false;
  QTest::mouseClick(about.lblURL, Qt::LeftButton);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "Could not launch browser...");
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
  about.btnOK->click();
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
  // With sounds off the box is silent.
  sound_.Played.clear();
  ProgramSettings.PlaySounds = false;
  TfrmAbout_RZ quiet(frmCDravik);
  EXPECT_TRUE(sound_.Played.empty());
}

}  // namespace
