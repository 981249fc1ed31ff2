// The tip-of-the-day window.
#include "app/dialogs/Tips.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "app/dialogs/About.h"
#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "platform/Desktop.h"
#include "platform/qt/QtHelp.h"

// Holds the single tip window; this file never assigns it.
TTipForm* TipForm = nullptr;

namespace {

// Each entry pairs a help topic with a text. A topic of 0 disables Read More. The last entry has
// no text, and TipText answers its index before the table is read.
const TTip kTips[TipCount] = {
    {2900, "Right clicking the chess board will show a popup menu for quick square/board editing."},
    {2650, "You can select squares by left clicking them with your mouse while holding down the CTRL key."},
    {1730,
     "EPD/FEN and Setup text can be pasted into Chess Dravik; the position represented in the text will then "
     "be set up on the board."},
    {2010, "Chess diagrams can have multiple (0 to 6) borders in different colors."},
    {1900,
     "Pressing a piece button on the pieces toolbar, while there are no squares selected, will cause Chess "
     "Dravik to insert this piece on the board when left clicking a square."},
    {1700, "Chess Dravik now allows you to undo/redo the most recent changes you made to your chess diagram."},
    {2110, "Individual squares can be highlighted with custom colors."},
    {3020, "The moves in the movelist window can be printed following three different layouts."},
    {40750, "It is possible to enter a custom position selection in the PGN AutoDravik."},
    {0, "Pressing SPACE will unselect all selected squares on the board."},
    {2660,
     "Chess Dravik supports training diagrams; you can insert X and O like shaped pieces onto the board, "
     "helping you to mark important squares on the chess board."},
    {1360,
     "If you have trouble fitting Chess Dravik in your screen, you can reduce Chess Dravik's dimensions by "
     "disabling the toolbars..."},
    {3010,
     "It is possible to sort the games in a PGN file ascendingly or descendingly by clicking the column "
     "headers in the game list."},
    {2250, "It is possible to shade the chess board squares. Recommended for getting the best printing results."},
    {3000, "One can delete positions from an EPD file in the EPD viewer."},
    {2650, "One can copy pieces on the chess board by holding down the SHIFT key when making your moves."},
    {0,
     "Chess files (epd, pgn and zdg files) can be dragged and dropped directly from Windows onto Chess Dravik's "
     "chess board."},
    {2250, "You can use custom BMP or JPEG images as the square background."},
    {2670,
     "Pieces can be inserted quickly in the selected squares by pressing the corresponding notation shortcut "
     "character on your keyboard."},
    {1250, "Chess Dravik can save its diagrams as BMP, JPG or GIF images."},
    {2010, "One can customize just about anything of Chess Dravik's chess board."},
    {3000,
     "It is possible to sort the positions in an EPD file ascendingly and descendingly by clicking the column "
     "headers in the list."},
    {0, "Chess Dravik looks best when you run Windows in small fonts mode."},
    {3100,
     "It's not a very good idea to have your computer doing other things when printing with the autodravik - "
     "Let Chess Dravik print undisturbed!"},
    {0, nullptr},  // the home-page tip, made by TipText
};

// Maps any out-of-range index to the first tip; for example, -1 or 25 both give 0.
int Clamped(int index) { return index < 0 || index >= TipCount ? 0 : index; }

}  // namespace

// The last tip is built at each call from the home page address currently in the settings. Every
// other index returns its table text.
std::string TipText(int index) {
  index = Clamped(index);
  if (index == TipCount - 1)
    return "Don't forget to check the Chess Dravik homepage at " + ProgramSettings.HomePageURL +
           ". A newer version may be available!";
  return kTips[index].Text;
}

// The home-page entry has topic 0, so Read More is disabled while that tip is shown.
int TipHelpContext(int index) { return kTips[Clamped(index)].HelpContext; }

namespace {
// The smallest window size. FitTips only ever grows the window beyond it.
const QSize kDesignSize(304, 190);
}  // namespace

// The Window flag makes the dialog a top-level window even when it has a parent, and the hint
// keeps it above the other windows.
TTipForm::TTipForm(QWidget* parent) : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TipForm");
  setWindowTitle("Tip of the day");
  setFixedSize(kDesignSize);
  InitIconResources();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* top = new QHBoxLayout;
  auto* panel = new QFrame(this);
  panel->setObjectName("pnlTip");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAutoFillBackground(true);
  // The panel takes the palette's tooltip colours. Without autoFillBackground, the Window colour
  // would not be painted behind the panel.
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
  panel->setPalette(pal);
  auto* panelLayout = new QGridLayout(panel);
  Image1 = new QLabel(panel);
  Image1->setObjectName("Image1");
  Image1->setPixmap(QPixmap(":/icons/bulb.png"));
  Image1->setFixedSize(32, 32);
  auto* title = new QLabel("Did you know...", panel);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  lblTip = new QLabel(panel);
  lblTip->setObjectName("lblTip");
  lblTip->setWordWrap(true);
  lblTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The tip runs under the bulb too; the window grows from its design size until the longest tip fits.
  panelLayout->setContentsMargins(6, 6, 6, 6);
  panelLayout->setSpacing(4);
  panelLayout->addWidget(Image1, 0, 0, Qt::AlignTop);
  panelLayout->addWidget(title, 0, 1);
  // The tip spans both columns of row 1 and runs under the bulb. Row 1 and column 1 take any extra
  // space.
  panelLayout->addWidget(lblTip, 1, 0, 1, 2);
  panelLayout->setRowStretch(1, 1);
  panelLayout->setColumnStretch(1, 1);
  top->addWidget(panel, 1);

  auto* buttons = new QVBoxLayout;
  btnNext = new QPushButton("&Next", this);
  btnPrevious = new QPushButton("&Previous", this);
  btnMoreHelp = new QPushButton("&Read More...", this);
  btnClose = new QPushButton("&OK", this);
  struct B {
    QPushButton* b;
    const char* name;
    int ctx;
  };
  // Each button carries its own help topic for F1, separate from the tip's topic used by Read
  // More.
  for (const B& b : {B{btnNext, "btnNext", 41200}, B{btnPrevious, "btnPrevious", 41210},
                     B{btnMoreHelp, "btnMoreHelp", 41220}, B{btnClose, "btnClose", 41230}}) {
    b.b->setObjectName(b.name);
    platform::SetHelpContext(b.b, b.ctx);
    buttons->addWidget(b.b);
  }
  buttons->addStretch();
  // Return is OK wherever the focus is; the other buttons take Space.
  for (QPushButton* b : {btnNext, btnPrevious, btnMoreHelp}) b->setAutoDefault(false);
  btnClose->setDefault(true);
  top->addLayout(buttons);
  layout->addLayout(top, 1);
  chkShowTips = new QCheckBox("&Show tips at startup", this);
  chkShowTips->setObjectName("chkShowTips");
  platform::SetHelpContext(chkShowTips, 41240);
  layout->addWidget(chkShowTips);

  connect(btnNext, &QPushButton::clicked, this, &TTipForm::btnNextClick);
  connect(btnPrevious, &QPushButton::clicked, this, &TTipForm::btnPreviousClick);
  connect(btnMoreHelp, &QPushButton::clicked, this, &TTipForm::btnMoreHelpClick);
  connect(btnClose, &QPushButton::clicked, this, &TTipForm::btnCloseClick);
  connect(chkShowTips, &QCheckBox::clicked, this, &TTipForm::chkShowTipsClick);

  setWindowIcon(QIcon(":/icons/bulb.png"));  // FormCreate
}

// TipIndex in the settings is the tip last shown. The reference writes every step straight back to
// it. A stored value out of range is treated as 0 before stepping. Stepping wraps, so forward from
// 24 gives 0 and back from 0 gives 24.
void TTipForm::StepTip(bool forward) {
  int& i = ProgramSettings.TipIndex;
  if (i < 0 || i >= TipCount) i = 0;
  if (forward) i = i == TipCount - 1 ? 0 : i + 1;
  else i = i == 0 ? TipCount - 1 : i - 1;
  // Read More is usable only for a tip that has a topic.
  btnMoreHelp->setEnabled(TipHelpContext(i) > 0);
  lblTip->setText(QString::fromStdString(TipText(i)));
}

void TTipForm::FitTips() {
  // At the font in force now (the application's, a style sheet's): laid out at the width its controls need,
  // at least the design size, the window is as much taller as the longest tip needs beyond the room that
  // the label has. The label is measured itself: the layout keeps heights it measured for the tip shown.
  ensurePolished();
  // Kept because the loop below puts every tip into the label in turn.
  const QString shown = lblTip->text();
  const QRect screen = this->screen()->availableGeometry();
  // Before the window is mapped there is no frame, so the difference is 0 and the limits are the
  // whole available screen area.
  const QSize frame = frameGeometry().size() - geometry().size();  // the window manager's frame, once known
  // The limits never fall below the design size, even on a very small screen.
  const int maxWidth = std::max(kDesignSize.width(), screen.width() - frame.width());
  const int maxHeight = std::max(kDesignSize.height(), screen.height() - frame.height());
  // Invalidated so that the minimum size is measured at the current font, not taken from an
  // earlier layout.
  layout()->invalidate();
  const QSize least = layout()->totalMinimumSize();
  // A layout that needs 280 wide gives 304, the design width; one that needs 350 gives 350, as far
  // as the screen allows.
  const int width = std::clamp(least.width(), kDesignSize.width(), maxWidth);
  int height = std::clamp(least.height(), kDesignSize.height(), maxHeight);
  // The size is fixed and both layouts are activated before measuring, so the label has its real
  // width and height for the loop.
  setFixedSize(width, height);
  layout()->activate();
  lblTip->parentWidget()->layout()->activate();  // the panel's own layout places the label
  int more = 0;
  for (int i = 0; i < TipCount; ++i) {
    lblTip->setText(QString::fromStdString(TipText(i)));
    // Finds the height the label needs at its width, minus the height it has. Since more starts at
    // 0, a tip that already fits never shrinks the window. For example, a label 60 high that needs
    // 84 for the longest tip gives more = 24.
    more = std::max(more, lblTip->heightForWidth(lblTip->width()) - lblTip->height());
  }
  lblTip->setText(shown);
  // Continuing that example, a 190-high window becomes 214, but never more than maxHeight.
  setFixedSize(width, std::min(height + more, maxHeight));
}

// The window is sized before centring, so the centring uses the final size. StepTip then moves on,
// so each showing shows the tip after the one shown last.
void TTipForm::FormShow() {
  FitTips();
  CentreOverMainWindow(*this);
  StepTip(true);
  chkShowTips->setChecked(ProgramSettings.ShowTips);
}

void TTipForm::btnNextClick() { StepTip(true); }
void TTipForm::btnPreviousClick() { StepTip(false); }
// TipIndex is the tip on display, because StepTip stores each step.
void TTipForm::btnMoreHelpClick() { platform::Help().Context(TipHelpContext(ProgramSettings.TipIndex)); }
// The window is only hidden, so the same object is reused at the next showing.
void TTipForm::btnCloseClick() { hide(); }
// The setting changes at the click, not when the window closes.
void TTipForm::chkShowTipsClick() { ProgramSettings.ShowTips = chkShowTips->isChecked(); }

void TTipForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Without this check, a restore after a minimise would advance to the next tip.
  if (!e->spontaneous()) {
    FormShow();
    btnClose->setFocus();
  }
}
