#pragma once
// The tip-of-the-day window, created hidden at start-up after the browsers and shown modeless by the main
// window when tips are on. Its tips and buttons are added with the help commands.
#include <QWidget>

class TTipForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTipForm(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;  // centres the window over the main window
};

extern TTipForm* TipForm;
