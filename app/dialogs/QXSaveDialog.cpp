// The picture save dialog with its colour-depth strip.
#include "app/dialogs/QXSaveDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "app/base/FileProposal.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"

// The labels are indexed by colour index, from 0 (two colours) to 3 (true colour). FillColorDepths
// copies a slice of this table into the combo's list, so a combo row and a colour index match only
// where the slice starts at the first label.
const char* const TColorDepthRules::DepthLabels[4] = {"2 Colors (Monochrome)", "16 Colors (4 bit)",
                                                      "256 Colors (8 bit)", "True Color (24 bit)"};

// The filter index counts from 1, as FilterIndex does. For example, a BMP choice of true colour
// (3) followed by a switch to GIF gives a three-row list, so the 3 has no row and becomes 0. The
// other choices keep their index.
bool TColorDepthRules::FillColorDepths(int filterIndex) {
  switch (filterIndex) {
    case 1:
      depths_.assign(DepthLabels, DepthLabels + 3);
      if (colorIndex_ > 2) colorIndex_ = 0;
      return true;
    case 2:
      depths_.assign(DepthLabels + 3, DepthLabels + 4);
      // JPEG's one row, true colour, is row 0 of the list, so the index is reset to 0 whatever it
      // was before.
      colorIndex_ = 0;
      return true;
    case 3:
      depths_.assign(DepthLabels, DepthLabels + 4);
      if (colorIndex_ > 3) colorIndex_ = 0;
      return true;
    default: return false;
  }
}

namespace {
// Used when the strip has no height yet. Labels and controls are centred vertically within this
// height.
constexpr int kStripHeight = 40;  // the 25 dialog units under the standard controls
}

TQXSaveDialog::TQXSaveDialog(QWidget* owner) : platform::TFileDialog(owner) {
  // The strip lives inside the dialog: Qt's widget dialog, which TFileDialog is.
  platform::SetHelpContext(this, 1250);
  setOption(QFileDialog::DontConfirmOverwrite);  // Save as Image asks itself
  setAcceptMode(QFileDialog::AcceptSave);
  setNameFilters({"Gif Image (*.gif)", "Jpeg Image (*.jpg)", "Bitmap Image (*.bmp)"});

  lblColors = new QLabel("Color dept:");
  lblColors->setObjectName("lblColors");
  lblColors->setTextFormat(Qt::PlainText);
  cmbColors = new QComboBox;
  cmbColors->setObjectName("cmbColors");
  cmbColors->setMaxVisibleItems(8);
  cmbColors->setEditable(false);
  chkTransparent = new QCheckBox("Transparent");
  chkTransparent->setObjectName("chkTransparent");
  pnlColors = new QWidget(this);
  pnlColors->setObjectName("pnlColors");
  pnlColors->setFixedHeight(kStripHeight);
  // The three controls become children of the strip and are placed by hand in DoShow; the strip
  // itself has no layout.
  for (QWidget* w :
       {static_cast<QWidget*>(lblColors), static_cast<QWidget*>(cmbColors), static_cast<QWidget*>(chkTransparent)})
    w->setParent(pnlColors);
  // The strip is added as a new bottom row spanning every column of the dialog's grid. If the
  // dialog's layout is not a grid, the strip is added to no layout.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(pnlColors, grid->rowCount(), 0, 1, grid->columnCount());

  connect(cmbColors, &QComboBox::activated, this, [this](int i) { SetColorIndex(i); });
  connect(chkTransparent, &QCheckBox::clicked, this, [this](bool on) { SetTransparent(on); });
  // The signal gives the filter's text, and its position plus one becomes FilterIndex. Text that
  // is not in the list keeps the old index, but the list and the box are still refreshed.
  connect(this, &QFileDialog::filterSelected, this, [this](const QString& f) {
    int i = int(nameFilters().indexOf(f));
    if (i >= 0) FilterIndex = i + 1;
    DoTypeChange();
  });
}

TQXSaveDialog::~TQXSaveDialog() = default;

// InitialDir and FileName reach the dialog only when they are non-empty. FilterIndex goes in as
// the starting filter and is updated only when the user confirms, with the first chosen file
// becoming FileName.
bool TQXSaveDialog::Execute() {
  if (!InitialDir.empty()) platform::SetDialogFolder(*this, InitialDir);
  if (!FileName.empty()) ProposeFile(*this, FileName);
  std::vector<std::string> files;
  int index = FilterIndex;
  if (!platform::Dialogs().ExecFile(*this, files, index) || files.empty()) return false;
  FilterIndex = index;
  FileName = files.front();
  return true;
}

void TQXSaveDialog::showEvent(QShowEvent* e) {
  platform::TFileDialog::showEvent(e);
  // Shows from the window manager, such as a restore after a minimise, are skipped, so the user's
  // filter and strip state are not laid out again. Shows made by the program first take
  // FilterIndex from the filter currently selected.
  if (!e->spontaneous()) {
    int i = int(nameFilters().indexOf(selectedNameFilter()));
    if (i >= 0) FilterIndex = i + 1;
    DoShow();
  }
}

void TQXSaveDialog::FillColorDepths() {
  // For an unknown filter the old rows stay, but the current row is still set from the colour
  // index.
  if (rules_.FillColorDepths(FilterIndex)) {
    cmbColors->clear();
    for (const std::string& d : rules_.Depths()) cmbColors->addItem(QString::fromStdString(d));
  }
  cmbColors->setCurrentIndex(ColorIndex());
}

void TQXSaveDialog::DoShow() {
  // Before the dialog is laid out the strip may still report no height, so the constant is used
  // instead.
  const int h = pnlColors->height() > 0 ? pnlColors->height() : kStripHeight;
  cmbColors->adjustSize();
  // The combo is vertically centred in the strip; with h = 40 and a combo 22 high, its top is (40
  // - 22) / 2 = 9.
  cmbColors->setGeometry(81, (h - cmbColors->height()) / 2, 207, cmbColors->height());
  chkTransparent->adjustSize();
  // The box sits 17 pixels to the right of the combo and is centred on the combo's height, not the
  // strip's.
  chkTransparent->move(cmbColors->x() + cmbColors->width() + 17,
                       cmbColors->y() + (cmbColors->height() - chkTransparent->height()) / 2);
  chkTransparent->setChecked(Transparent());
  chkTransparent->setText("Transparent");
  FillColorDepths();
  chkTransparent->setEnabled(TColorDepthRules::TransparentEnabled(FilterIndex));
  lblColors->adjustSize();
  lblColors->move(8, (h - lblColors->height()) / 2);
}

void TQXSaveDialog::DoTypeChange() {
  FillColorDepths();
  chkTransparent->setEnabled(TColorDepthRules::TransparentEnabled(FilterIndex));
}
