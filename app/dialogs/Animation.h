#pragma once
// The animation settings dialog: the speed of move animation in the PGN browser, 0..50 (default 45).
#include "app/dialogs/TrackBarDialog.h"

class TfrmAnimation : public TTrackBarDialog {
  Q_OBJECT
 public:
  explicit TfrmAnimation(QWidget* parent = nullptr);

  QLabel* const lblSpeed = lblValue;
};
