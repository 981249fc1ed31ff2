#pragma once
// The JPEG quality dialog: the quality of written JPEG pictures, 1..100 (default 81).
#include "app/dialogs/TrackBarDialog.h"

class TfrmJPG : public TTrackBarDialog {
  Q_OBJECT
 public:
  explicit TfrmJPG(QWidget* parent = nullptr);

  QLabel* const lblJPGQuality = lblValue;
};
