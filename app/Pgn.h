#pragma once
// The PGN browser window. It is created hidden at start-up, after the EPD browser; its game list, replay,
// autoplay and printing are added with the PGN browser itself.
#include <QWidget>

#include "chess/QXPgn.h"

class TfrmPGN : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmPGN(QWidget* parent = nullptr);
  // The loaded file, filled by the main window's open dispatcher before the window is shown.
  TPGN PGN;
  // Stops a running autoplay and releases its button. Called before the main window's common dialogs open.
  void StopAutoPlay();

 protected:
  // Closing the window ends its hold on the file: opening is allowed again.
  void closeEvent(QCloseEvent* e) override;
};

extern TfrmPGN* frmPGN;
