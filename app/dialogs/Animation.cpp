// The animation speed dialog of the PGN browser.
#include "app/dialogs/Animation.h"

#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"

// Every setting is handed to TTrackBarDialog as named fields: the shown names, help context, value
// range and default, page step, tick spacing, the BoardSettings field and key, and a callback that
// passes a chosen speed on to the main board.
TfrmAnimation::TfrmAnimation(QWidget* parent)
    : TTrackBarDialog({.ObjectName = "frmAnimation",
                       .Title = "Animation Settings",
                       .Group = "Animation &Speed:",
                       .ValueName = "lblSpeed",
                       .HelpContext = 1270,
                       .Setting = settings::AnimationSpeed,
                       .PageStep = 5,
                       .TickInterval = 25,
                       .Field = &BoardSettings.AnimationSpeed,
                       .Key = RegBoardKey,
                       .Applied = [](int speed) { SetMainBoardAnimationSpeed(speed); }},
                      parent) {}
