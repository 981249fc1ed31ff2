// The main window's help commands, the tip of the day, the About box and the file associations check. They
// are filled in with those commands.
#include <QApplication>
#include <memory>

#include "app/About.h"
#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "app/Tips.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"

namespace {
struct HourGlassCursor {
  HourGlassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourGlassCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

// Opens an address with the desktop; a failure is shown as a warning.
void OpenLink(const std::string& url, const std::string& failure) {
  if (!platform::Urls().OpenUrl(url)) BeepMessageDlg(failure, platform::mtWarning, platform::mbOKOnly, 0);
}

void TfrmCDravik::CheckAssociations() {}
void TfrmCDravik::HelpQuit() { platform::Help().Quit(); }
void TfrmCDravik::mnuHelpContentsClick() { platform::Help().Contents(); }
void TfrmCDravik::mnuHelpSearchClick() { platform::Help().Index(); }
void TfrmCDravik::mnuHelpHelpClick() { platform::Help().HelpOnHelp(); }
void TfrmCDravik::mnuHelpQuickStartClick() { platform::Help().Context(100); }
void TfrmCDravik::TipoftheDay1Click() {
  if (TipForm) TipForm->show();
}
void TfrmCDravik::mnuHelpHomepageClick() { OpenLink(ProgramSettings.HomePageURL, "Could not launch browser..."); }
void TfrmCDravik::mnuHelpEmailClick() { OpenLink(ProgramSettings.MailURL, "Could not launch email client..."); }
// Opens the About box (hourglass while it is created, shown modally, freed).
void TfrmCDravik::mnuHelpAboutClick() {
  auto wait = std::make_unique<HourGlassCursor>();
  TfrmAbout_RZ about(this);
  wait.reset();
  about.exec();
}
