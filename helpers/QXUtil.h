#pragma once
// Utility routines shared by the whole editor.
#include <string>

#include "platform/Services.h"

// Values above zero round up, zero and values below round down: 2.1 → 3, -2.1 → -3, 0 → 0.
int RoundAway(double x);
// The system temporary folder with its trailing separator.
std::string GetTempDir();
// Sounds the beep of the dialog's kind when a wave output device exists, then shows the standard message
// dialog and returns the modal result of the button pressed.
int BeepMessageDlg(const std::string& msg, platform::TMsgDlgType dlgType, platform::TMsgDlgButtons buttons,
                   int helpCtx);
// Makes FileName end in Ext (".GIF"): kept when its extension already matches without regard to case,
// otherwise the extension is appended in lower case (a.bmp → a.bmp.gif, a. → a.gif).
std::string ForceExtension(const std::string& ext, const std::string& fileName);
