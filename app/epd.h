#pragma once
// The EPD browser window. It is created hidden at start-up, after the main window; its list, editing and
// capture commands are added with the EPD browser itself.
#include <QWidget>

class TfrmEPD : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmEPD(QWidget* parent = nullptr);
};

extern TfrmEPD* frmEPD;
