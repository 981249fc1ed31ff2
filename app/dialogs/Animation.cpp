// The animation speed dialog of the PGN browser.
#include "app/dialogs/Animation.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/dialogs/TrackBarDialog.h"
#include "platform/Registry.h"
#include "platform/qt/QtHelp.h"

TfrmAnimation::TfrmAnimation(QWidget* parent) : QDialog(parent) {
  const TTrackBarDialogParts parts =
      BuildTrackBarDialog(*this, "frmAnimation", "Animation Settings", "Animation &Speed:", 0, 50, 5, 25, "lblSpeed");
  platform::SetHelpContext(this, 1270);
  TrackBar1 = parts.TrackBar;
  lblSpeed = parts.Value;
  btnDefaults = parts.Defaults;
  btnCancel = parts.Cancel;
  btnApply = parts.Apply;

  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(btnDefaults, &QPushButton::clicked, this, [this]() { btnDefaultsClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this]() { reject(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

void TfrmAnimation::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmAnimation::FormShow() {
  CentreOverMainWindow(*this, true);
  loading_ = true;
  TrackBar1->setValue(BoardSettings.AnimationSpeed);
  lblSpeed->setText(QString::number(BoardSettings.AnimationSpeed));
  loading_ = false;
}

void TfrmAnimation::TrackBar1Change(int position) {
  lblSpeed->setText(QString::number(position));
  if (!loading_) btnApply->setEnabled(true);
}

void TfrmAnimation::btnDefaultsClick() {
  if (TrackBar1->value() != 45) {
    TrackBar1->setValue(45);
    lblSpeed->setText("45");
  }
  btnApply->setEnabled(true);
}

void TfrmAnimation::SaveAnimationSpeed(int speed) {
  TSettingsKey reg(RegBoardKey, false);
  if (reg.Opened()) reg.WriteInteger("AnimationSpeed", speed);
}

void TfrmAnimation::btnApplyClick() {
  int position = TrackBar1->value();
  BoardSettings.AnimationSpeed = position;
  SaveAnimationSpeed(position);
  SetMainBoardAnimationSpeed(position);
  accept();
}
