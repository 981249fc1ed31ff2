/*
 * A fixed-size dialog for the board's animation speed. It has a 0..50 slider with a label that
 * shows the value, and Defaults, Cancel and Apply buttons. Each time the dialog is shown it
 * centres itself over the main window and loads the slider from BoardSettings.AnimationSpeed.
 * Apply is enabled only by a change made after that load. Apply stores the value in memory and in
 * the settings store, then passes it to the main window's board. Cancel closes the dialog without
 * touching any setting.
 */
#include "app/Animation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "platform/Registry.h"

TfrmAnimation::TfrmAnimation(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAnimation");
  setWindowTitle("Animation Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(this);
  auto* group = new QGroupBox("Animation &Speed:", this);
  auto* grid = new QGridLayout(group);
  TrackBar1 = new QSlider(Qt::Horizontal, group);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(0, 50);
  TrackBar1->setPageStep(5);
  TrackBar1->setTickInterval(25);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setMinimumWidth(220);
  auto* low = new QLabel("low", group);
  auto* high = new QLabel("high", group);
  lblSpeed = new QLabel(group);
  lblSpeed->setObjectName("lblSpeed");
  lblSpeed->setAlignment(Qt::AlignCenter);
  grid->addWidget(TrackBar1, 0, 0, 1, 3);
  grid->addWidget(low, 1, 0, Qt::AlignLeft);
  grid->addWidget(lblSpeed, 1, 1, Qt::AlignCenter);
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
  // Apply starts disabled so that showing the dialog and closing it with Enter changes nothing.
  btnApply->setEnabled(false);
  // With auto-default off on the other buttons, focusing them does not take over Enter, so Enter
  // keeps pressing Apply.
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
  connect(btnCancel, &QPushButton::clicked, this, [this]() { reject(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

void TfrmAnimation::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmAnimation::FormShow() {
  if (frmCDravik) {
    adjustSize();
    // Centres on the main window, for example x = 100 + (600 - 300) / 2 = 250 for a 600-wide
    // window at x 100 and a 300-wide dialog.
    move(frmCDravik->x() + (frmCDravik->width() - width()) / 2,
         frmCDravik->y() + (frmCDravik->height() - height()) / 2);
  }
  // setValue fires TrackBar1Change; the flag keeps that programmatic load from enabling Apply.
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
  // Apply is enabled even when the slider already stood at 45.
  btnApply->setEnabled(true);
}

void TfrmAnimation::SaveAnimationSpeed(int speed) {
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
  // The board key is opened without being created; if it is missing, nothing is stored, but the
  // in-memory setting and the board still change.
  if (reg.OpenKey(RegBoardKey, false)) {
    reg.WriteInteger("AnimationSpeed", speed);
    reg.CloseKey();
  }
}

void TfrmAnimation::btnApplyClick() {
  int position = TrackBar1->value();
  BoardSettings.AnimationSpeed = position;
  SaveAnimationSpeed(position);
  if (frmCDravik) frmCDravik->qxChessBrd1->SetAnimationSpeed(position);
  accept();
}
