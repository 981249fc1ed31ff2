#pragma once
// The JPEG quality dialog: the quality of written JPEG pictures (its range and default: settings::JPGQuality).
#include "app/dialogs/TrackBarDialog.h"

class TfrmJPG : public TTrackBarDialog {
  Q_OBJECT
 public:
  explicit TfrmJPG(QWidget* parent = nullptr);

  QLabel* const lblJPGQuality = lblValue;
};
