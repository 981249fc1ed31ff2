// The JPEG quality dialog.
#include "app/dialogs/JPG.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>

#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/dialogs/TrackBarDialog.h"
#include "platform/Registry.h"
#include "platform/qt/QtHelp.h"

TfrmJPG::TfrmJPG(QWidget* parent) : QDialog(parent) {
  const TTrackBarDialogParts parts =
      BuildTrackBarDialog(*this, "frmJPG", "JPG Settings", "JPG &Quality:", 1, 100, 5, 20, "lblJPGQuality");
  platform::SetHelpContext(this, 1260);
  TrackBar1 = parts.TrackBar;
  lblJPGQuality = parts.Value;
  btnDefaults = parts.Defaults;
  btnCancel = parts.Cancel;
  btnApply = parts.Apply;

  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(btnDefaults, &QPushButton::clicked, this, [this]() { btnDefaultsClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

void TfrmJPG::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TfrmJPG::FormShow() {
  CentreOverMainWindow(*this, true);
  loading_ = true;  // setting the position here is not a change
  TrackBar1->setValue(ProgramSettings.JPGQuality);
  lblJPGQuality->setText(QString::number(ProgramSettings.JPGQuality));
  loading_ = false;
}

void TfrmJPG::TrackBar1Change(int position) {
  lblJPGQuality->setText(QString::number(position));
  if (!loading_) btnApply->setEnabled(true);
}

void TfrmJPG::btnDefaultsClick() {
  if (TrackBar1->value() != 81) {
    TrackBar1->setValue(81);
    lblJPGQuality->setText("81");
  }
  btnApply->setEnabled(true);
}

void TfrmJPG::btnApplyClick() {
  ProgramSettings.JPGQuality = TrackBar1->value();
  {
    // The main key exists from start-up on; it is not created here.
    TSettingsKey reg(RegMainKey, false);
    reg.WriteInteger("JPG Quality", ProgramSettings.JPGQuality);
  }
  accept();
}

void TfrmJPG::btnCancelClick() { reject(); }
