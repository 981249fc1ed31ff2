#pragma once
// The About box, shown modally by the Help menu's About command and freed after it; and the opening of the
// Help menu's web and mail addresses, which the About box shares.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TfrmAbout_RZ : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout_RZ(QWidget* parent = nullptr);  // FormCreate: the texts, then "hit.wav"

  void FormShow();
  void imgLogoClick();
  void imgTextClick();
  void lblURLClick();
  void btnOKClick();

  QLabel* imgLogo = nullptr;
  QLabel* imgText = nullptr;
  QLabel* lblInfo2 = nullptr;
  QLabel* lblRights = nullptr;
  QLabel* lblURL = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// Makes the program's icons (":/icons/...") available; called by every window that shows one.
void InitIconResources();

// Opens an address with the desktop; when nothing opened it, Failure is shown as a warning.
void OpenLink(const std::string& url, const std::string& failure);
