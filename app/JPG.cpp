/*
 * A fixed-size dialog for the JPEG quality setting, built like the animation dialog. It has a
 * 1..100 slider with a value label, and Defaults, Cancel and Apply buttons. When shown by the
 * program it centres itself over the main window and loads the slider from
 * ProgramSettings.JPGQuality. That load is guarded so that it does not enable Apply. Apply copies
 * the value into ProgramSettings and writes it as "JPG Quality" under the main key, then closes
 * the dialog accepted. Cancel closes it rejected, leaving the setting as it was.
 */
#include "app/JPG.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "platform/Registry.h"

TfrmJPG::TfrmJPG(QWidget* parent) : QDialog(parent) {
  setObjectName("frmJPG");
  setWindowTitle("JPG Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(this);
  auto* group = new QGroupBox("JPG &Quality:", this);
  auto* grid = new QGridLayout(group);
  TrackBar1 = new QSlider(Qt::Horizontal, group);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(1, 100);
  TrackBar1->setPageStep(5);
  TrackBar1->setTickInterval(20);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setMinimumWidth(220);
  auto* low = new QLabel("low", group);
  auto* high = new QLabel("high", group);
  lblJPGQuality = new QLabel(group);
  lblJPGQuality->setObjectName("lblJPGQuality");
  lblJPGQuality->setAlignment(Qt::AlignCenter);
  grid->addWidget(TrackBar1, 0, 0, 1, 3);
  grid->addWidget(low, 1, 0, Qt::AlignLeft);
  grid->addWidget(lblJPGQuality, 1, 1, Qt::AlignCenter);
  grid->addWidget(high, 1, 2, Qt::AlignRight);
  main->addWidget(group);
  auto* buttons = new QHBoxLayout;
  btnDefaults = new QPushButton("&Defaults", this);
  btnDefaults->setObjectName("btnDefaults");
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnApply = new QPushButton("&Apply", this);
  btnApply->setObjectName("btnApply");
  btnApply->setDefault(true);
  // Apply is disabled until the user changes the value, so Enter on an untouched dialog does
  // nothing.
  btnApply->setEnabled(false);
  // Turning off auto-default on the other buttons keeps Enter bound to Apply while they have
  // focus.
  btnDefaults->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnDefaults);
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  main->addLayout(buttons);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(btnDefaults, &QPushButton::clicked, this, [this]() { btnDefaultsClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

void TfrmJPG::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only shows started by the program reload and recentre the dialog; a spontaneous show from the
  // window system keeps the slider where the user left it.
  if (!e->spontaneous()) FormShow();
}

void TfrmJPG::FormShow() {
  if (frmCDravik) {
    adjustSize();
    // Example: a 600-wide main window at x 100 and a 300-wide dialog give x = 100 + 150 = 250.
    move(frmCDravik->x() + (frmCDravik->width() - width()) / 2,
         frmCDravik->y() + (frmCDravik->height() - height()) / 2);
  }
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
  // 81 is the same default as TProgramSettings::JPGQuality.
  if (TrackBar1->value() != 81) {
    TrackBar1->setValue(81);
    lblJPGQuality->setText("81");
  }
  // Apply is enabled even if the slider was already at 81.
  btnApply->setEnabled(true);
}

void TfrmJPG::btnApplyClick() {
  // The in-memory value changes first, so it takes effect even if the write below fails.
  ProgramSettings.JPGQuality = TrackBar1->value();
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
  // The main key exists from start-up on; it is not created here.
  reg.OpenKey(RegMainKey, false);
  reg.WriteInteger("JPG Quality", ProgramSettings.JPGQuality);
  reg.CloseKey();
  accept();
}

void TfrmJPG::btnCancelClick() { reject(); }
