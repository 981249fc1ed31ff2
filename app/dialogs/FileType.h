#pragma once
// The file associations: the start-up question TfrmFileType ("File Extensions..."), the check of the three
// extensions, and the registration of one kind in the settings store and on the desktop (platform/Associations).
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace platform {
class TDesktopAssociations;
}

// Which question the dialog asks; set before the dialog is created.
enum class TFileTypeMode { PGN, EPD };
extern TFileTypeMode FileTypeMode;

class TfrmFileType : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFileType(QWidget* parent = nullptr);

  void FormShow();
  void btnYesClick();
  void btnNoClick();

  QLabel* imgIcon = nullptr;
  QLabel* lblQuery = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnNo = nullptr;
  QCheckBox* chkRegister = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;  // Esc is the No button

 private:
  void Answer(bool yes);
};

// Shows the dialog modally. Tests put a function in its place that answers it.
extern std::function<void(TfrmFileType&)> FileTypeDialogRunner;

// Whether the settings store opens the kind (0 PGN, 1 EPD, 2 diagrams) with this program: the extension's type,
// its open command, and the command's executable named "dravik".
bool StoreOpensWithEditor(int kind);
// Writes the kind's four store entries (extension, type name, open command, default icon), then its desktop side.
void RegisterFileType(int kind, platform::TDesktopAssociations& desktop);
