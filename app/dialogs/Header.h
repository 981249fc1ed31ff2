#pragma once
// The header and footer dialog: edits the diagram's header band or its footer band (HeaderMode chooses)
// and the paper colour of the bands, which is the board's coordinate background colour. Nothing reaches the
// records or the board before Apply; each Apply is one undo step; the dialog stays open until Cancel.
#include <QDialog>
#include <QWidget>

#include "board/HeaderFooter.h"
#include "platform/qt/Graphics.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorButton;
class IMainWindow;

// A picture control: shows a bitmap that its owner draws on, at the bitmap's size from the top-left.
class TExampleImage : public QWidget {
  Q_OBJECT
 public:
  explicit TExampleImage(QWidget* parent = nullptr);
  // The picture, sized to the control by Resize.
  TBitmap& Picture() { return FPicture; }
  void SetBoundsAndPicture(int left, int top, int width, int height);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TBitmap FPicture;
};

// Where DrawExample puts the text in a W × H picture: alignment 0 left, 1 centred (0 when wider than the
// picture), 2 right (negative when wider); any other alignment draws at x 0. The text is centred vertically
// unless taller than the picture.
TPoint HeaderExampleTextPos(int W, int H, int textWidth, int textHeight, int alignment);

// The band text as stored: leading and trailing blanks and control characters removed.
std::string TrimBandText(const std::string& text);

class TfrmHeader : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmHeader(IMainWindow& main);
  ~TfrmHeader() override;

  void FormShow();
  void FormPaint() { DrawExample(); }
  void SetControls();
  void SaveSettings();
  void chkEnableClick();
  void edtHeaderTextChange();
  void cbtnPaperColorColorChange();
  void Button1Click();
  void btnDefaultsClick();
  void btnApplyClick();
  void btnCancelClick();

  // The font the font dialog starts from and gives back.
  TFont FontDialog1;
  // Where the last DrawExample put the text.
  TPoint ExampleTextPos;

  QGroupBox* gpbHeaderSettings = nullptr;
  QCheckBox* chkEnable = nullptr;
  QLabel* lblHeaderText = nullptr;
  QLabel* lblLeftOut = nullptr;  // names the characters of an insert that the text cannot hold
  QLineEdit* edtHeaderText = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cmbAlignment = nullptr;
  QLabel* lblPaperColor = nullptr;
  TColorButton* cbtnPaperColor = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* Label2 = nullptr;
  QFrame* bvlExample = nullptr;
  TExampleImage* imgExample = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void DrawExample();
  void SetChanged();
  IMainWindow& Main;
};

// The dialog's working copy of the band being edited and its changed flag (they outlive the form).
// Which band the dialog edits: true the header, false the footer.
extern bool HeaderMode;
extern THeaderFooterInfo HeaderWorkingCopy;
extern bool HeaderChanged;
