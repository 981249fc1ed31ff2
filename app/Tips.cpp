#include "app/Tips.h"

TTipForm* TipForm = nullptr;

TTipForm::TTipForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TipForm");
  setWindowTitle("Tip of the day");
  resize(304, 190);
}
