#include "app/epd.h"

TfrmEPD* frmEPD = nullptr;

TfrmEPD::TfrmEPD(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmEPD");
  setWindowTitle("EPD Viewer");
  setMinimumSize(300, 200);
}
