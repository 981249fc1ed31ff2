#pragma once
// The animation settings dialog: the speed of move animation in the PGN browser (its range and default:
// settings::AnimationSpeed).
#include "app/dialogs/TrackBarDialog.h"

class TfrmAnimation : public TTrackBarDialog {
  Q_OBJECT
 public:
  explicit TfrmAnimation(QWidget* parent = nullptr);

  QLabel* const lblSpeed = lblValue;
};
