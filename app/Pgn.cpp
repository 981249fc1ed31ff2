#include "app/Pgn.h"

TfrmPGN* frmPGN = nullptr;

TfrmPGN::TfrmPGN(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmPGN");
  setWindowTitle("PGN Viewer");
  setMinimumSize(300, 200);
}

void TfrmPGN::StopAutoPlay() {}
