// The one-value settings dialogs (animation speed, JPEG quality).
#include "app/dialogs/TrackBarDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <utility>

#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"
#include "platform/qt/QtHelp.h"

// The setting is held by value, but Field is a pointer into the settings records and must outlive
// the dialog.
TTrackBarDialog::TTrackBarDialog(TTrackBarSetting setting, QWidget* parent)
    : QDialog(parent), setting_(std::move(setting)) {
  setObjectName(setting_.ObjectName);
  setWindowTitle(setting_.Title);
  // Fixed size with a title bar, system menu, context-help button and close button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  platform::SetHelpContext(this, setting_.HelpContext);
  auto* main = new QVBoxLayout(this);
  auto* group = new QGroupBox(setting_.Group, this);
  auto* grid = new QGridLayout(group);
  TrackBar1 = new QSlider(Qt::Horizontal, group);
  TrackBar1->setObjectName("TrackBar1");
  // The bar's range is the setting's limits; a stored value outside them is clamped by QSlider
  // when the dialog is shown.
  TrackBar1->setRange(setting_.Setting.Minimum, setting_.Setting.Maximum);
  TrackBar1->setPageStep(setting_.PageStep);
  TrackBar1->setTickInterval(setting_.TickInterval);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setMinimumWidth(220);
  auto* low = new QLabel("low", group);
  auto* high = new QLabel("high", group);
  lblValue = new QLabel(group);
  lblValue->setObjectName(setting_.ValueName);
  lblValue->setAlignment(Qt::AlignCenter);
  grid->addWidget(TrackBar1, 0, 0, 1, 3);
  grid->addWidget(low, 1, 0, Qt::AlignLeft);
  grid->addWidget(lblValue, 1, 1, Qt::AlignCenter);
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
  // Apply stays disabled until the user changes the value or presses Defaults.
  btnApply->setEnabled(false);
  btnDefaults->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnDefaults);
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  main->addLayout(buttons);
  // The window is locked to the size its layout asks for.
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(btnDefaults, &QPushButton::clicked, this, [this]() { btnDefaultsClick(); });
  // Cancel closes without touching the field or the store.
  connect(btnCancel, &QPushButton::clicked, this, [this]() { reject(); });
  connect(btnApply, &QPushButton::clicked, this, [this]() { btnApplyClick(); });
}

void TTrackBarDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TTrackBarDialog::FormShow() {
  CentreOverMainWindow(*this, true);
  // loading_ keeps the value set here from enabling Apply through TrackBar1Change.
  loading_ = true;
  TrackBar1->setValue(*setting_.Field);
  // Set here as well, because setValue emits no valueChanged when the bar already holds that
  // value.
  lblValue->setText(QString::number(*setting_.Field));
  loading_ = false;
}

void TTrackBarDialog::TrackBar1Change(int position) {
  lblValue->setText(QString::number(position));
  if (!loading_) btnApply->setEnabled(true);
}

void TTrackBarDialog::btnDefaultsClick() {
  // The bar moves only when it differs from the default. Apply is enabled either way, so Apply
  // then writes the default even if it was already set.
  if (TrackBar1->value() != setting_.Setting.Default) {
    TrackBar1->setValue(setting_.Setting.Default);
    lblValue->setText(QString::number(setting_.Setting.Default));
  }
  btnApply->setEnabled(true);
}

void TTrackBarDialog::btnApplyClick() {
  const int value = TrackBar1->value();
  *setting_.Field = value;
  TSettingsKey reg(setting_.Key, false);
  if (reg.Opened()) reg.WriteInteger(setting_.Setting.Name, value);
  if (setting_.Applied) setting_.Applied(value);
  accept();
}
