/*
 * Defines the global tip window and builds it as a stay-on-top top-level window with a bold
 * heading and a default OK button. OK only hides the window, so the same object is reused each
 * time tips are shown.
 */
#include "app/Tips.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CDravik.h"

TTipForm* TipForm = nullptr;

TTipForm::TTipForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TipForm");
  setWindowTitle("Tip of the day");
  resize(304, 190);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("<b>Did you know...</b>", this);
  layout->addWidget(title);
  layout->addStretch();
  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("btnClose");
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QWidget::hide);
}

void TTipForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // With no main window, the window stays where it was.
  if (frmCDravik)
    move(frmCDravik->x() + (frmCDravik->width() - width()) / 2, frmCDravik->y() + (frmCDravik->height() - height()) / 2);
}
