#pragma once
// The picture save dialog: the save-file dialog with a strip under its controls that offers the colour
// depths the chosen picture type can store and, for GIF only, a "Transparent" box. Save as Image and the
// batch captures read FilterIndex (1 GIF, 2 JPEG, 3 BMP), ColorIndex and Transparent after it closes.
#include <QFileDialog>

#include "platform/qt/Dialogs.h"
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

// The strip's rules, without widgets: the colour index (0 two colours, 1 16, 2 256, 3 true colour), the
// transparency flag and which depths a type offers.
class TColorDepthRules {
 public:
  static const char* const DepthLabels[4];  // "2 Colors (Monochrome)" .. "True Color (24 bit)"

  int ColorIndex() const { return colorIndex_; }
  // Taken only when it differs from the current value and lies in 0..3.
  void SetColorIndex(int value) {
    if (value != colorIndex_ && value >= 0 && value <= 3) colorIndex_ = value;
  }
  bool Transparent = false;

  // The depths on offer for a filter index: GIF the first three (an index above 2 becomes 0), JPEG true
  // colour alone (index 0), BMP all four; another filter leaves the list as it was. Returns whether the
  // list was refilled.
  bool FillColorDepths(int filterIndex);
  const std::vector<std::string>& Depths() const { return depths_; }
  static bool TransparentEnabled(int filterIndex) { return filterIndex == 1; }

 private:
  int colorIndex_ = 0;
  std::vector<std::string> depths_;
};

class TQXSaveDialog : public platform::TFileDialog {
  Q_OBJECT
 public:
  explicit TQXSaveDialog(QWidget* owner = nullptr);  // the constructor: strip, filter, FilterIndex 1
  ~TQXSaveDialog() override;

  // Runs the dialog (through the dialog service); true when the user confirmed a file name.
  bool Execute();

  int ColorIndex() const { return rules_.ColorIndex(); }
  void SetColorIndex(int value) { rules_.SetColorIndex(value); }
  bool Transparent() const { return rules_.Transparent; }
  void SetTransparent(bool value) { rules_.Transparent = value; }
  const TColorDepthRules& Rules() const { return rules_; }

  int FilterIndex = 1;
  std::string FileName;
  std::string InitialDir;

  // The show notification: lays the strip out, fills the list, enables the box.
  void DoShow();
  // The type changed in the dialog: the list and the box follow.
  void DoTypeChange();
  void FillColorDepths();

  QWidget* pnlColors = nullptr;
  QComboBox* cmbColors = nullptr;
  QLabel* lblColors = nullptr;
  QCheckBox* chkTransparent = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TColorDepthRules rules_;
};
