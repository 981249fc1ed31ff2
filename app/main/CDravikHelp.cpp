// The main window's help commands, the tip of the day, the About box and the file associations check.
#include <QApplication>
#include <memory>

#include "app/dialogs/About.h"
#include "app/main/CDravik.h"
#include "app/dialogs/FileType.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/dialogs/Tips.h"
#include "helpers/QXUtil.h"
#include "platform/Associations.h"
#include "platform/Desktop.h"
#include "platform/Services.h"

// Opens an address with the desktop; a failure is shown as a warning.
void OpenLink(const std::string& url, const std::string& failure) {
  if (!platform::Urls().OpenUrl(url)) BeepMessageDlg(failure, platform::mtWarning, platform::mbOKOnly, 0);
}

// For PGN and EPD: the question when the settings ask for it, then the registration when they (perhaps just
// answered) say so; diagrams are registered without asking. An extension is the editor's when both the store
// and the desktop open it with this program. A failed read or write skips that extension: start-up goes on.
void TfrmCDravik::CheckAssociations() {
  platform::IPathService& paths = platform::Services::Paths();
  platform::TDesktopAssociations desktop(platform::TXdgFolders::FromEnvironment(), paths.ProgramFile(),
                                         paths.ProgramDir() + "icons/hicolor");
  TProgramSettings& ps = ProgramSettings;
  try {
    desktop.UpdateEntry();
  } catch (const std::exception&) {
  }
  for (int kind = 0; kind < platform::kFileKindCount; ++kind) {
    try {
      // Where the desktop cannot take an entry for this program (its path), the store's part is all there is.
      if (StoreOpensWithEditor(kind) && (desktop.IsOurs(kind) || !desktop.CanWriteEntry())) continue;
      if (kind == 2) {
        RegisterFileType(2, desktop);
        continue;
      }
      const bool pgn = kind == 0;
      const bool asked = pgn ? ps.AskPGNReg : ps.AskEPDReg;
      if (asked) {
        FileTypeMode = pgn ? TFileTypeMode::PGN : TFileTypeMode::EPD;
        TfrmFileType dialog(this);
        FileTypeDialogRunner(dialog);
      }
      if (!(pgn ? ps.DoPGNReg : ps.DoEPDReg)) continue;
      try {
        RegisterFileType(kind, desktop);
      } catch (const std::exception& e) {
        // The user asked for it just now: a part that could not be made is said, with its reason.
        if (asked)
          BeepMessageDlg(std::string("The desktop cannot open ") + (pgn ? "PGN" : "EPD") +
                             " files with the editor:\r\n" + e.what(),
                         platform::mtWarning, platform::mbOKOnly, 0);
      }
    } catch (const std::exception&) {
    }
  }
  try {
    desktop.Finish();
  } catch (const std::exception&) {
  }
}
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
  auto wait = std::make_unique<HourGlass>();
  TfrmAbout_RZ about(this);
  wait.reset();
  about.exec();
}
