// The JPEG quality dialog.
#include "app/dialogs/JPG.h"

#include "app/base/GenUtil.h"

// Only the settings are given here, and the shared track-bar dialog does the rest. Page keys step
// the quality by 5, a tick marks every 20, and the value lands in ProgramSettings.JPGQuality,
// stored under RegMainKey.
TfrmJPG::TfrmJPG(QWidget* parent)
    : TTrackBarDialog({.ObjectName = "frmJPG",
                       .Title = "JPG Settings",
                       .Group = "JPG &Quality:",
                       .ValueName = "lblJPGQuality",
                       .HelpContext = 1260,
                       .Setting = settings::JPGQuality,
                       .PageStep = 5,
                       .TickInterval = 20,
                       .Field = &ProgramSettings.JPGQuality,
                       .Key = RegMainKey},
                      parent) {}
