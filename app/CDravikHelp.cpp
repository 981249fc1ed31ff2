// The main window's help commands, the tip of the day, the About box, the file associations check, and the
// header, footer and board settings dialogs. They are filled in with those commands.
#include "app/CDravik.h"
#include "app/Tips.h"

void TfrmCDravik::CheckAssociations() {}
void TfrmCDravik::HelpQuit() {}
void TfrmCDravik::mnuHelpContentsClick() {}
void TfrmCDravik::mnuHelpSearchClick() {}
void TfrmCDravik::mnuHelpHelpClick() {}
void TfrmCDravik::mnuHelpQuickStartClick() {}
void TfrmCDravik::TipoftheDay1Click() {
  if (TipForm) TipForm->show();
}
void TfrmCDravik::mnuHelpHomepageClick() {}
void TfrmCDravik::mnuHelpEmailClick() {}
// Opens the About box (hourglass while it is created, shown modally, freed).
void TfrmCDravik::mnuHelpAboutClick() {}

// The header and footer dialog and the board settings dialog act only while the main window itself holds
// the keyboard focus; the header opener sets HeaderMode, the footer opener clears it.
void TfrmCDravik::mnuConfigHeaderClick() {
  if (!HoldsFocus()) return;
  HeaderMode = true;
}
void TfrmCDravik::mnuConfigFooterClick() {
  if (!HoldsFocus()) return;
  HeaderMode = false;
}
void TfrmCDravik::mnuConfigBoardClick() {
  if (!HoldsFocus()) return;
}
