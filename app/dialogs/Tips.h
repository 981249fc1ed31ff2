#pragma once
// The tip-of-the-day window: created hidden at start-up, shown modeless and on top by the main window when tips
// are on and by the Help menu; every showing presents the tip after the one shown last (TipIndex). A modeless
// dialog, so that Return presses OK (the default button) and Escape closes it.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

// One tip: the help context of its topic (0 for none) and its text.
struct TTip {
  int HelpContext;
  const char* Text;
};
constexpr int TipCount = 25;
// The tip's text; tip 24 names the home-page address.
std::string TipText(int index);
int TipHelpContext(int index);

class TTipForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTipForm(QWidget* parent = nullptr);  // FormCreate: the bulb becomes the window icon

  void FormShow();
  void btnNextClick();
  void btnPreviousClick();
  void btnMoreHelpClick();
  void btnCloseClick();
  void chkShowTipsClick();

  QLabel* Image1 = nullptr;
  QLabel* lblTip = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnPrevious = nullptr;
  QPushButton* btnMoreHelp = nullptr;
  QPushButton* btnClose = nullptr;
  QCheckBox* chkShowTips = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void StepTip(bool forward);
  // The window at its design size, or as much larger as the longest tip needs in the present font.
  void FitTips();
};

extern TTipForm* TipForm;
