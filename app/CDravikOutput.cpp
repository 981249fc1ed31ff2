// The main window's output commands: Save as Image, the JPEG quality dialog, the clipboard, printing and
// the print preview. They are filled in with the picture, clipboard and printing commands.
#include "app/CDravik.h"

void TfrmCDravik::spbSaveImgClick() {}
void TfrmCDravik::mnuOptionsJPGClick() {}
void TfrmCDravik::mnuEditCutClick() {}
void TfrmCDravik::spbClipboardClick() {}
void TfrmCDravik::mnuEditPasteClick() {}
void TfrmCDravik::spbPasteClick() {}
void TfrmCDravik::SetClipboardFormat(int) {}
void TfrmCDravik::mnuEditEmptyClick() {}
void TfrmCDravik::mnuFilePrintSetupClick() {}
void TfrmCDravik::spbPrintClick() {}
// Opens the print preview (hourglass while it is created, shown modally, freed).
void TfrmCDravik::mnuFilePreviewClick() {}
