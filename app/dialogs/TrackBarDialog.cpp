// The layout of the one-value dialogs (animation speed, JPEG quality).
#include "app/dialogs/TrackBarDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TTrackBarDialogParts BuildTrackBarDialog(QDialog& dialog, const char* objectName, const char* title,
                                         const char* groupCaption, int minimum, int maximum, int pageStep,
                                         int tickInterval, const char* valueName) {
  TTrackBarDialogParts p;
  dialog.setObjectName(objectName);
  dialog.setWindowTitle(title);
  dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(&dialog);
  auto* group = new QGroupBox(groupCaption, &dialog);
  auto* grid = new QGridLayout(group);
  p.TrackBar = new QSlider(Qt::Horizontal, group);
  p.TrackBar->setObjectName("TrackBar1");
  p.TrackBar->setRange(minimum, maximum);
  p.TrackBar->setPageStep(pageStep);
  p.TrackBar->setTickInterval(tickInterval);
  p.TrackBar->setTickPosition(QSlider::TicksBelow);
  p.TrackBar->setMinimumWidth(220);
  auto* low = new QLabel("low", group);
  auto* high = new QLabel("high", group);
  p.Value = new QLabel(group);
  p.Value->setObjectName(valueName);
  p.Value->setAlignment(Qt::AlignCenter);
  grid->addWidget(p.TrackBar, 0, 0, 1, 3);
  grid->addWidget(low, 1, 0, Qt::AlignLeft);
  grid->addWidget(p.Value, 1, 1, Qt::AlignCenter);
  grid->addWidget(high, 1, 2, Qt::AlignRight);
  main->addWidget(group);
  auto* buttons = new QHBoxLayout;
  p.Defaults = new QPushButton("&Defaults", &dialog);
  p.Defaults->setObjectName("btnDefaults");
  p.Cancel = new QPushButton("&Cancel", &dialog);
  p.Cancel->setObjectName("btnCancel");
  p.Apply = new QPushButton("&Apply", &dialog);
  p.Apply->setObjectName("btnApply");
  p.Apply->setDefault(true);
  p.Apply->setEnabled(false);
  p.Defaults->setAutoDefault(false);
  p.Cancel->setAutoDefault(false);
  buttons->addWidget(p.Defaults);
  buttons->addStretch();
  buttons->addWidget(p.Cancel);
  buttons->addWidget(p.Apply);
  main->addLayout(buttons);
  main->setSizeConstraint(QLayout::SetFixedSize);
  return p;
}
