#pragma once
// The EPD browser window. It is created hidden at start-up, after the main window; its list, editing and
// capture commands are added with the EPD browser itself.
#include <QWidget>

#include "chess/QXEpd.h"

class TfrmEPD : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmEPD(QWidget* parent = nullptr);
  // The loaded file, filled by the main window's open dispatcher before the window is shown.
  TEPD EPD;

 protected:
  // Closing the window ends its hold on the file: opening is allowed again.
  void closeEvent(QCloseEvent* e) override;
};

extern TfrmEPD* frmEPD;
