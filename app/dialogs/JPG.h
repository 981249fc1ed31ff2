#pragma once
// The JPEG quality dialog: the quality of written JPEG pictures, 1..100 (default 81).
#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

class TfrmJPG : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmJPG(QWidget* parent = nullptr);

  void FormShow();
  void TrackBar1Change(int position);
  void btnDefaultsClick();
  void btnApplyClick();
  void btnCancelClick();

  QSlider* TrackBar1 = nullptr;
  QLabel* lblJPGQuality = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool loading_ = false;
};
