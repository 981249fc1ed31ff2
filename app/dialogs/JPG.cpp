// The JPEG quality dialog.
#include "app/dialogs/JPG.h"

#include "app/base/GenUtil.h"

TfrmJPG::TfrmJPG(QWidget* parent)
    : TTrackBarDialog({"frmJPG", "JPG Settings", "JPG &Quality:", "lblJPGQuality", 1260, 1, 100, 5, 20,
                       &ProgramSettings.JPGQuality, 81, RegMainKey, "JPG Quality", {}},
                      parent) {}
