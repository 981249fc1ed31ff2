#include "app/Tips.h"

#include "app/CDravik.h"

TTipForm* TipForm = nullptr;

TTipForm::TTipForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TipForm");
  setWindowTitle("Tip of the day");
  resize(304, 190);
}

void TTipForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (frmCDravik)
    move(frmCDravik->x() + (frmCDravik->width() - width()) / 2, frmCDravik->y() + (frmCDravik->height() - height()) / 2);
}
