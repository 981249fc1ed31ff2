/*
 * Builds the EPD viewer as a top-level window with a minimum size. Closing it clears the
 * archive-open flag and re-enables the main window's open button.
 */
#include "app/epd.h"

#include <QCloseEvent>
#include <QToolButton>

#include "app/CDravik.h"
#include "app/GenUtil.h"

TfrmEPD* frmEPD = nullptr;

TfrmEPD::TfrmEPD(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmEPD");
  setWindowTitle("EPD Viewer");
  setMinimumSize(300, 200);
}

void TfrmEPD::closeEvent(QCloseEvent* e) {
  ProgramSettings.ArchiveOpen = false;
  if (frmCDravik && frmCDravik->spbOpenFile) frmCDravik->spbOpenFile->setEnabled(true);
  QWidget::closeEvent(e);
}
