#pragma once
// The animation settings dialog: the speed of move animation in the PGN browser, 0..50.
#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

class TfrmAnimation : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAnimation(QWidget* parent = nullptr);

  void FormShow();
  void TrackBar1Change(int position);
  void btnDefaultsClick();
  void btnApplyClick();
  // Writes Board "AnimationSpeed"; the key is opened only when it exists.
  static void SaveAnimationSpeed(int speed);

  QSlider* TrackBar1 = nullptr;
  QLabel* lblSpeed = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool loading_ = false;
};
