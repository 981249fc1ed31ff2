// The main window's document commands: the open dispatcher, New, Open, Reopen, Save, Save As, Save as EPD,
// dropped files and the close query. Until the document commands are built these do nothing (the close
// query allows closing).
#include "app/CDravik.h"

void TfrmCDravik::OpenChessFile(const std::string& path) { LastOpenedFile = path; }

void TfrmCDravik::mnuFileClick() {}

void TfrmCDravik::mnuFileNewClick() {}

void TfrmCDravik::mnuFileOpenClick() {}

void TfrmCDravik::mnuFileSaveClick() {}

void TfrmCDravik::mnuFileSaveAsClick() {}

void TfrmCDravik::mnuFileSaveEPDClick() {}

void TfrmCDravik::DropFileTarget1Drop(const std::vector<std::string>&) {}

bool TfrmCDravik::FormCloseQuery() { return true; }
