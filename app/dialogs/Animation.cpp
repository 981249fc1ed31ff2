// The animation speed dialog of the PGN browser.
#include "app/dialogs/Animation.h"

#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"

TfrmAnimation::TfrmAnimation(QWidget* parent)
    : TTrackBarDialog({"frmAnimation", "Animation Settings", "Animation &Speed:", "lblSpeed", 1270, 0, 50, 5, 25,
                       &BoardSettings.AnimationSpeed, 45, RegBoardKey, "AnimationSpeed",
                       [](int speed) { SetMainBoardAnimationSpeed(speed); }},
                      parent) {}
