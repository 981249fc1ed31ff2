/*
 * Defines the global browser pointer and the PGN window. Closing the window clears ArchiveOpen and
 * re-enables the main window's open button.
 */
#include "app/Pgn.h"

#include <QCloseEvent>
#include <QToolButton>

#include "app/CDravik.h"
#include "app/GenUtil.h"

TfrmPGN* frmPGN = nullptr;

TfrmPGN::TfrmPGN(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmPGN");
  setWindowTitle("PGN Viewer");
  setMinimumSize(300, 200);
}

void TfrmPGN::StopAutoPlay() {}

void TfrmPGN::closeEvent(QCloseEvent* e) {
  ProgramSettings.ArchiveOpen = false;
  // Both pointers are checked, since the main window or its button may not exist.
  if (frmCDravik && frmCDravik->spbOpenFile) frmCDravik->spbOpenFile->setEnabled(true);
  QWidget::closeEvent(e);
}
