#pragma once
// The PGN browser window. It is created hidden at start-up, after the EPD browser; its game list, replay,
// autoplay and printing are added with the PGN browser itself.
#include <QWidget>

class TfrmPGN : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmPGN(QWidget* parent = nullptr);
  // Stops a running autoplay and releases its button. Called before the main window's common dialogs open.
  void StopAutoPlay();
};

extern TfrmPGN* frmPGN;
