// The PGN capture dialog and its run.
#include "app/pgn/PAutoDravik.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/FileProposal.h"
#include "app/capture/CaptureError.h"
#include "app/capture/CapturePictures.h"
#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/pgn/Pgn.h"
#include "app/dialogs/Preview.h"
#include "app/base/QXProgressBar.h"
#include "app/dialogs/QXSaveDialog.h"
#include "board/QXChessBrd.h"
#include "chess/QXPgn.h"
#include "helpers/QXUtil.h"
#include "helpers/strings.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"

using platform::ChangeFileExt;
using platform::ExtractFileName;
using platform::ExtractFilePath;

namespace {

// Captions of the ten item boxes on each of the Headers and Footers pages. Index i is the same
// item in kItemNames, in both context tables and in the flags that Items() fills, so all five
// lists must keep one order.
const char* const kItemCaptions[10] = {"Event", "Site",  "Date",   "Move Data", "ECO",
                                       "White", "Black", "Result", "Elo White", "Elo Black"};
// The boxes' object names after "chkH" or "chkF".
const char* const kItemNames[10] = {"Event", "Site",  "Date",   "Move",     "ECO",
                                    "White", "Black", "Result", "WhiteElo", "BlackElo"};
// Help context of each header box, in kItemCaptions' order. bandPage hands each one to
// platform::SetHelpContext; the footer table below works the same way for the chkF boxes.
const int kHeaderContexts[10] = {40790, 40800, 40810, 40820, 40825, 40830, 40840, 40850, 40835, 40845};
const int kFooterContexts[10] = {40870, 40880, 40890, 40900, 40905, 40910, 40920, 40930, 40915, 40925};

// Turns a code-page-1252 string into a QString, for text built from game tags such as the example
// shown in lblExample.
QString Q(const std::string& s) { return platform::FromCp1252(s); }


}  // namespace

// Takes snapshots before any widget exists. The Enabled and Font copies let BandSettingsChanged
// tell whether the user changed them. The text copies feed the Example buttons, and
// RunPGNAutoDravik writes them back after a run has overwritten the texts.
TfrmPAutoDravik::TfrmPAutoDravik(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPAutoDravik");
  setWindowTitle("PGN Auto Dravik");
  savedHeader_ = BoardSettings.Header;
  savedFooter_ = BoardSettings.Footer;
  SavedHeaderText = BoardSettings.Header.Text;
  SavedFooterText = BoardSettings.Footer.Text;
  BuildComponents();
}

// Drops whatever game CapturePos still holds, so a dialog closed mid-run or after a failure leaves
// no loaded positions behind.
TfrmPAutoDravik::~TfrmPAutoDravik() { CapturePos.ClearPositions(); }

// Builds every page, then sets object names, help contexts and signal connections in that order.
// The initial check states are set before any connect call, so none of the click handlers runs
// during construction.
void TfrmPAutoDravik::BuildComponents() {
  auto* menu = new QMenuBar(this);
  QMenu* printer = menu->addMenu("&Printer");
  // The Printer menu holds only Setup; it opens the printer's setup dialog.
  printer->addAction("&Setup", this, [this] { mnuFilePtrSetupClick(); });

  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menu);
  auto* top = new QHBoxLayout;
  outer->addLayout(top);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  top->addWidget(PageControl1, 1);

  // Destination
  auto* pDest = new QWidget;
  gpbTo = new QGroupBox("Destination:", pDest);
  gpbTo->setObjectName("gpbTo");
  auto* gDest = new QGridLayout(gpbTo);
  rbtFile = new QRadioButton("&File...");
  // Alt+P belongs to the Printer menu, as in the EPD capture dialog.
  rbtPrinter = new QRadioButton("P&rinter...");
  rbtImageFile = new QRadioButton("&Image File");
  rbtChessFile = new QRadioButton("Chess &Diagram");
  chkMultDiagrams = new QCheckBox("&Multiple diagrams per page");
  chkNewPage = new QCheckBox("&New page after each game");
  // The two file kinds sit in their own widget, indented 20 px under File, so they read as
  // sub-choices of the file destination.
  auto* fileKinds = new QWidget;
  auto* fk = new QVBoxLayout(fileKinds);
  fk->setContentsMargins(20, 0, 0, 0);
  fk->addWidget(rbtImageFile);
  fk->addWidget(rbtChessFile);
  // Two groups keep the choices apart: File/Printer is one exclusive choice and Image/Chess
  // Diagram another. Checking a file kind therefore leaves rbtFile checked.
  auto* outerRadios = new QButtonGroup(this);
  outerRadios->addButton(rbtFile);
  outerRadios->addButton(rbtPrinter);
  auto* kindRadios = new QButtonGroup(this);
  kindRadios->addButton(rbtImageFile);
  kindRadios->addButton(rbtChessFile);
  gDest->addWidget(rbtFile, 0, 0);
  gDest->addWidget(fileKinds, 1, 0);
  gDest->addWidget(rbtPrinter, 2, 0);
  gDest->addWidget(chkMultDiagrams, 3, 0);
  gDest->addWidget(chkNewPage, 4, 0);
  // The destination picture shows a copy of the hidden file or printer picture.
  imgFile = NewPictureLabel(this, "imgFile", CaptureDestinationPicture(*this, false));
  imgPrinter = NewPictureLabel(this, "imgPrinter", CaptureDestinationPicture(*this, true));
  imgFile->hide();
  imgPrinter->hide();
  imgDestination = NewPictureLabel(gpbTo, "imgDestination", imgFile->pixmap());
  gDest->addWidget(imgDestination, 0, 1, 5, 1, Qt::AlignCenter);
  gDest->setColumnStretch(0, 1);
  (new QVBoxLayout(pDest))->addWidget(gpbTo);
  PageControl1->addTab(pDest, "Destination");
  // Start state: image files. "Multiple diagrams" is pre-ticked but stays disabled until Printer
  // is chosen, and "New page" is disabled with it.
  rbtFile->setChecked(true);
  rbtImageFile->setChecked(true);
  chkMultDiagrams->setChecked(true);
  chkMultDiagrams->setEnabled(false);
  chkNewPage->setEnabled(false);

  // Positions
  auto* pPos = new QWidget;
  gpbOptions = new QGroupBox("What Positions?:", pPos);
  gpbOptions->setObjectName("gpbOptions");
  auto* gPos = new QGridLayout(gpbOptions);
  rbtEntire = new QRadioButton("&Entire game");
  rbtCustom = new QRadioButton("C&ustom selection...");
  edtPositionsStart = new QLineEdit;
  edtPositionsEnd = new QLineEdit;
  rbtFixedPos = new QRadioButton("&Fixed position(s) from game...");
  CheckBox1 = new QCheckBox("Final Position");
  chkFenStart = new QCheckBox("Starting Position");
  chkFenFinal = new QCheckBox("Final Position");
  gPos->addWidget(rbtEntire, 0, 0, 1, 3);
  gPos->addWidget(rbtCustom, 1, 0, 1, 3);
  // Makes a caption label with an object name, so each label on the Positions page can be found by
  // name.
  const auto label = [](const char* caption, const char* name) {
    auto* l = new QLabel(caption);
    l->setObjectName(name);
    return l;
  };
  gPos->addWidget(label("From start:", "Label3"), 2, 1);
  gPos->addWidget(edtPositionsStart, 2, 2);
  gPos->addWidget(label("From end:", "Label6"), 3, 1);
  gPos->addWidget(edtPositionsEnd, 3, 2);
  gPos->addWidget(rbtFixedPos, 4, 0, 1, 3);
  gPos->addWidget(label("Normal:", "Label1"), 5, 1);
  gPos->addWidget(CheckBox1, 5, 2);
  gPos->addWidget(label("FEN:", "Label2"), 6, 1);
  gPos->addWidget(chkFenStart, 6, 2);
  gPos->addWidget(chkFenFinal, 7, 2);
  (new QVBoxLayout(pPos))->addWidget(gpbOptions);
  PageControl1->addTab(pPos, "Positions");
  // Fixed positions is the default, so the two Custom edits start disabled. The Normal "Final
  // Position" box is shown ticked and disabled, because the fixed mode takes a normal game's final
  // position without asking.
  rbtFixedPos->setChecked(true);
  edtPositionsStart->setEnabled(false);
  edtPositionsEnd->setEnabled(false);
  CheckBox1->setChecked(true);
  CheckBox1->setEnabled(false);
  chkFenStart->setChecked(true);

  // Headers and footers
  const auto bandPage = [&](const char* title, const char* groupName, QGroupBox*& group, const char* show,
                            QCheckBox*& showBox, QCheckBox** boxes, const int* contexts, QPushButton*& example,
                            QPushButton*& font, const char* prefix) {
    auto* page = new QWidget;
    group = new QGroupBox(title, page);
    group->setObjectName(groupName);
    auto* g = new QGridLayout(group);
    showBox = new QCheckBox(show);
    g->addWidget(showBox, 0, 0, 1, 2);
    for (int i = 0; i < 10; ++i) {
      boxes[i] = new QCheckBox(kItemCaptions[i]);
      boxes[i]->setObjectName(QString("chk%1%2").arg(prefix).arg(kItemNames[i]));
      platform::SetHelpContext(boxes[i], contexts[i]);
      g->addWidget(boxes[i], 1 + i % 5, i / 5);
    }
    example = new QPushButton("Example");
    font = new QPushButton("Font");
    g->addWidget(example, 6, 0);
    g->addWidget(font, 6, 1);
    (new QVBoxLayout(page))->addWidget(group);
    return page;
  };
  // The same builder is called twice. Headers fills chkH with prefix "H", Footers fills chkF with
  // prefix "F"; the arrays are what Items() and the show-box handlers walk.
  PageControl1->addTab(bandPage("Header Settings:", "gpbHeader", gpbHeader, "Show h&eaders in diagrams...",
                                chkShowHeaders, chkH, kHeaderContexts, btnHExample, btnHFont, "H"),
                       "Headers");
  PageControl1->addTab(bandPage("Footer Settings:", "gpbFooter", gpbFooter, "Show &footers in diagrams...",
                                chkShowFooters, chkF, kFooterContexts, btnFExample, btnFFont, "F"),
                       "Footers");

  // The right column holds the icon panel, then Start (the default button), Cancel and Help, with
  // stretch below.
  auto* right = new QVBoxLayout;
  btnHelp = new QPushButton("&Help");
  btnCancel = new QPushButton("&Cancel");
  btnStart = new QPushButton("&Start");
  btnStart->setDefault(true);
  bvlRight = new QFrame;
  bvlRight->setObjectName("bvlRight");
  bvlRight->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  imgIcon = NewPictureLabel(bvlRight, "imgIcon", CaptureIconPicture());
  (new QVBoxLayout(bvlRight))->addWidget(imgIcon, 0, Qt::AlignHCenter);
  right->addWidget(bvlRight);
  right->addWidget(btnStart);
  right->addWidget(btnCancel);
  right->addWidget(btnHelp);
  right->addStretch(1);
  top->addLayout(right);

  auto* ex = new QHBoxLayout;
  ex->addWidget(new QLabel("Example:"));
  lblExample = new QLabel;
  lblExample->setObjectName("lblExample");
  lblExample->setTextFormat(Qt::PlainText);
  ex->addWidget(lblExample, 1);
  outer->addLayout(ex);

  // The run area (game and position counters, status, progress bar) stays hidden until
  // btnStartClick shows it.
  runArea = new QWidget(this);
  auto* run = new QGridLayout(runArea);
  lblGame = new QLabel;
  lblPos = new QLabel("Pos.:");
  lblPosition = new QLabel;
  lblStatus = new QLabel;
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  run->addWidget(new QLabel("Game:"), 0, 0);
  run->addWidget(lblGame, 0, 1);
  run->addWidget(lblPos, 0, 2);
  run->addWidget(lblPosition, 0, 3);
  run->addWidget(lblStatus, 0, 4);
  // The progress bar draws its text bold, 15 high, in the highlight-text colour. The minimum
  // height of 18 keeps that text inside the bar.
  mpbProgress = new TQXProgressBar(runArea);
  TFont f = mpbProgress->GetFont();
  f.Style = fsBold;
  f.SetHeight(15);
  f.Color = clHighlightText;
  mpbProgress->SetFont(f);
  mpbProgress->setMinimumHeight(18);
  run->addWidget(mpbProgress, 1, 0, 1, 5);
  outer->addWidget(runArea);
  runArea->hide();

  // Timer1 drives a run. Each timeout calls Timer1Timer for one tick of work, which stops the
  // timer and starts it again only while games are left.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Each widget's object name is its member name, set in one pass after every widget exists.
  const std::pair<QObject*, const char*> names[] = {{rbtFile, "rbtFile"},
                                                    {rbtImageFile, "rbtImageFile"},
                                                    {rbtChessFile, "rbtChessFile"},
                                                    {rbtPrinter, "rbtPrinter"},
                                                    {chkMultDiagrams, "chkMultDiagrams"},
                                                    {chkNewPage, "chkNewPage"},
                                                    {rbtEntire, "rbtEntire"},
                                                    {rbtCustom, "rbtCustom"},
                                                    {rbtFixedPos, "rbtFixedPos"},
                                                    {edtPositionsStart, "edtPositionsStart"},
                                                    {edtPositionsEnd, "edtPositionsEnd"},
                                                    {CheckBox1, "CheckBox1"},
                                                    {chkFenStart, "chkFenStart"},
                                                    {chkFenFinal, "chkFenFinal"},
                                                    {chkShowHeaders, "chkShowHeaders"},
                                                    {chkShowFooters, "chkShowFooters"},
                                                    {btnHExample, "btnHExample"},
                                                    {btnHFont, "btnHFont"},
                                                    {btnFExample, "btnFExample"},
                                                    {btnFFont, "btnFFont"},
                                                    {btnHelp, "btnHelp"},
                                                    {btnCancel, "btnCancel"},
                                                    {btnStart, "btnStart"},
                                                    {lblGame, "lblGame"},
                                                    {lblPos, "lblPos"},
                                                    {lblPosition, "lblPosition"},
                                                    {lblStatus, "lblStatus"},
                                                    {mpbProgress, "mpbProgress"}};
  // Object names are applied here, after the pairs above are collected.
  for (auto& [o, n] : names) o->setObjectName(n);
  // Help context for each control. chkFenStart and chkFenFinal share one, and the dialog itself
  // gets its own just below.
  const std::pair<QWidget*, int> contexts[] = {
      {rbtFile, 40700},           {rbtImageFile, 40703},    {rbtChessFile, 40706},   {rbtPrinter, 40710},
      {chkMultDiagrams, 40720},   {chkNewPage, 40730},      {rbtEntire, 40740},      {rbtCustom, 40750},
      {edtPositionsStart, 40753}, {edtPositionsEnd, 40757}, {rbtFixedPos, 40770},    {CheckBox1, 40773},
      {chkFenStart, 40776},       {chkFenFinal, 40776},     {chkShowHeaders, 40780}, {chkShowFooters, 40860},
      {btnHExample, 40940},       {btnFExample, 40950},     {btnHFont, 40960},       {btnFFont, 40970},
      {btnHelp, 40975},           {btnCancel, 40990},       {btnStart, 40980}};
  for (auto& [w, c] : contexts) platform::SetHelpContext(w, c);
  platform::SetHelpContext(this, 3200);

  // toggled fires on both check and uncheck, so rbtFileClick and rbtPrinterClick return early
  // unless their own button is checked. The three position radios filter on the new state in their
  // lambdas instead.
  connect(rbtFile, &QRadioButton::toggled, this, [this] { rbtFileClick(); });
  connect(rbtPrinter, &QRadioButton::toggled, this, [this] { rbtPrinterClick(); });
  connect(chkMultDiagrams, &QCheckBox::toggled, this, [this] { chkMultDiagramsClick(); });
  connect(rbtEntire, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbtEntireClick();
  });
  connect(rbtCustom, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbtCustomClick();
  });
  connect(rbtFixedPos, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbtFixedPosClick();
  });
  // Both edits share one handler, because Start depends on the two texts together.
  connect(edtPositionsStart, &QLineEdit::textChanged, this, [this] { edtPositionsStartChange(); });
  connect(edtPositionsEnd, &QLineEdit::textChanged, this, [this] { edtPositionsStartChange(); });
  // The filter below limits what can be typed into the two selection edits.
  edtPositionsStart->installEventFilter(this);
  edtPositionsEnd->installEventFilter(this);
  connect(chkShowHeaders, &QCheckBox::toggled, this, [this] { chkShowHeadersClick(); });
  connect(chkShowFooters, &QCheckBox::toggled, this, [this] { chkShowFootersClick(); });
  connect(btnHExample, &QPushButton::clicked, this, [this] { btnHExampleClick(); });
  connect(btnFExample, &QPushButton::clicked, this, [this] { btnFExampleClick(); });
  connect(btnHFont, &QPushButton::clicked, this, [this] { btnHFontClick(); });
  connect(btnFFont, &QPushButton::clicked, this, [this] { btnFFontClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  // The initial size is the 370 px of the pages plus 120 px for the right-hand column.
  resize(370 + 120, 316);
}

// ---- showing and settings ----

void TfrmPAutoDravik::showEvent(QShowEvent* e) {
  // The base class runs first, then FormShow places the dialog and syncs it with the current
  // settings on every show.
  QDialog::showEvent(e);
  FormShow();
}

// Places the dialog and reloads the show boxes from BoardSettings. The two click handlers are
// called by hand because setChecked to an unchanged value emits no toggled signal. Without these
// calls, the item boxes could keep an enabled state that no longer matches.
void TfrmPAutoDravik::FormShow() {
  if (frmPGN) {
    // Centred across the PGN window, at the top of its client area.
    const QRect g = frmPGN->frameGeometry();
    // The x is centred on the PGN window's frame. A frame at x 100, 800 wide, with this dialog's
    // frame 490 wide, gives 100 + (800 − 490) / 2 = 255. The y is frame top + frame height −
    // client height: a frame top of 50, frame height 630 and client height 600 give 80, the top of
    // the client area.
    platform::PlaceWindow(*this,
                          {QPoint(g.left() + (g.width() - platform::FrameSizeOf(*this).width()) / 2,
                                  g.top() + g.height() - frmPGN->height())},
                          {}, platform::TAvoidOnTop::No);
  }
  chkShowHeaders->setChecked(BoardSettings.Header.Enabled);
  chkShowFooters->setChecked(BoardSettings.Footer.Enabled);
  chkShowHeadersClick();
  chkShowFootersClick();
  // Shows the picture that belongs to whichever destination radio is checked now.
  imgDestination->setPixmap((rbtPrinter->isChecked() ? imgPrinter : imgFile)->pixmap());
}

// File destination: the page options apply only to printing, so both boxes are disabled and the
// two file kinds are enabled again.
void TfrmPAutoDravik::rbtFileClick() {
  if (!rbtFile->isChecked()) return;
  chkMultDiagrams->setEnabled(false);
  chkNewPage->setEnabled(false);
  imgDestination->setPixmap(imgFile->pixmap());
  rbtImageFile->setEnabled(true);
  rbtChessFile->setEnabled(true);
}

// Printer destination: "New page" is usable only while "Multiple diagrams" is ticked, and the file
// kinds are disabled.
void TfrmPAutoDravik::rbtPrinterClick() {
  if (!rbtPrinter->isChecked()) return;
  chkMultDiagrams->setEnabled(true);
  chkNewPage->setEnabled(chkMultDiagrams->isChecked());
  imgDestination->setPixmap(imgPrinter->pixmap());
  rbtImageFile->setEnabled(false);
  rbtChessFile->setEnabled(false);
}

// Keeps "New page" tied to "Multiple diagrams", whose state it only refines.
void TfrmPAutoDravik::chkMultDiagramsClick() { chkNewPage->setEnabled(chkMultDiagrams->isChecked()); }

// Entire and Fixed need no selection text, so Start is enabled at once. Custom leaves that
// decision to edtPositionsStartChange.
void TfrmPAutoDravik::rbtEntireClick() {
  chkFenStart->setEnabled(false);
  chkFenFinal->setEnabled(false);
  edtPositionsStart->setEnabled(false);
  edtPositionsEnd->setEnabled(false);
  btnStart->setEnabled(true);
}

void TfrmPAutoDravik::rbtFixedPosClick() {
  chkFenStart->setEnabled(true);
  chkFenFinal->setEnabled(true);
  edtPositionsStart->setEnabled(false);
  edtPositionsEnd->setEnabled(false);
  btnStart->setEnabled(true);
}

void TfrmPAutoDravik::rbtCustomClick() {
  chkFenStart->setEnabled(false);
  chkFenFinal->setEnabled(false);
  edtPositionsStart->setEnabled(true);
  edtPositionsEnd->setEnabled(true);
  // Start's state now depends on the texts already in the edits.
  edtPositionsStartChange();
}

// Start is allowed when either edit holds a valid selection; an empty or invalid edit is fine as
// long as the other is valid. Because of the short-circuit, the end text is checked only when the
// start text fails. Both checks write into the same scratch list, which is then dropped. Start
// stays disabled while a run is going.
void TfrmPAutoDravik::edtPositionsStartChange() {
  std::vector<std::string> items;
  const bool valid = TPositionSelection::ValidateSelection(edtPositionsStart->text().toStdString(), items) ||
                     TPositionSelection::ValidateSelection(edtPositionsEnd->text().toStdString(), items);
  if (rbtCustom->isChecked()) btnStart->setEnabled(valid && !running_);
}

// Key filter for the two selection edits. Editing and navigation keys, and keys that produce no
// text, pass through. A "." is typed as ",", so "1.5" becomes "1,5". Digits, space, comma and
// hyphen pass; any other character beeps and is swallowed.
bool TfrmPAutoDravik::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == edtPositionsStart || watched == edtPositionsEnd) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Left ||
        k->key() == Qt::Key_Right || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Home ||
        k->key() == Qt::Key_End || t.isEmpty())
      return false;
    auto* edit = static_cast<QLineEdit*>(watched);
    if (t == ".") {
      edit->insert(",");
      return true;
    }
    const QChar c = t[0];
    if (c.isDigit() || c == ' ' || c == ',' || c == '-') return false;
    platform::Services::Sound().MessageBeep(platform::MB_OK);
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Writes straight into BoardSettings, so the choice is live at once. BandSettingsChanged later
// compares it with the snapshot taken at construction.
void TfrmPAutoDravik::chkShowHeadersClick() {
  BoardSettings.Header.Enabled = chkShowHeaders->isChecked();
  for (QCheckBox* b : chkH) b->setEnabled(chkShowHeaders->isChecked());
}

void TfrmPAutoDravik::chkShowFootersClick() {
  BoardSettings.Footer.Enabled = chkShowFooters->isChecked();
  for (QCheckBox* b : chkF) b->setEnabled(chkShowFooters->isChecked());
}

// Reads the ten boxes into capture-item flags, in kItemNames' order. The same routine serves both
// chkH and chkF.
TCaptureItems TfrmPAutoDravik::Items(QCheckBox* const boxes[10]) const {
  TCaptureItems i;
  bool* flags[10] = {&i.Event, &i.Site,  &i.Date,   &i.Move,     &i.ECO,
                     &i.White, &i.Black, &i.Result, &i.WhiteElo, &i.BlackElo};
  for (int k = 0; k < 10; ++k) *flags[k] = boxes[k]->isChecked();
  return i;
}

// Builds the example from the texts saved at construction, not from BoardSettings, whose texts a
// run overwrites for each diagram.
void TfrmPAutoDravik::btnHExampleClick() { lblExample->setText(Q(CaptureExampleText(Items(chkH), SavedHeaderText))); }
void TfrmPAutoDravik::btnFExampleClick() { lblExample->setText(Q(CaptureExampleText(Items(chkF), SavedFooterText))); }

// Loads the band's font into the font dialog. The band changes only when the user accepts the
// dialog.
void TfrmPAutoDravik::btnHFontClick() {
  TFont font;
  HeaderFooterToFont(BoardSettings.Header, font);
  if (platform::Dialogs().ExecFont(this, font)) FontToHeaderFooter(BoardSettings.Header, font);
}

void TfrmPAutoDravik::btnFFontClick() {
  TFont font;
  HeaderFooterToFont(BoardSettings.Footer, font);
  if (platform::Dialogs().ExecFont(this, font)) FontToHeaderFooter(BoardSettings.Footer, font);
}

// The HourGlass object is held while the printer's setup dialog is open.
void TfrmPAutoDravik::mnuFilePtrSetupClick() {
  HourGlass h;
  platform::Printer().SetupDialog(this);
}

// The help page follows the current tab, clamped to 0..3. The Headers tab (index 2) opens 3220; a
// value of −1 (no tab) clamps to 0 and opens 3200.
void TfrmPAutoDravik::btnHelpClick() {
  static const int pages[4] = {3200, 3210, 3220, 3230};
  platform::Help().Context(pages[std::clamp(PageControl1->currentIndex(), 0, 3)]);
}

// Compares only Enabled and Font. The band texts are left out because a run rewrites them and
// RunPGNAutoDravik restores them.
bool TfrmPAutoDravik::BandSettingsChanged() const {
  const auto same = [](const THeaderFooterInfo& a, const THeaderFooterInfo& b) {
    return a.Enabled == b.Enabled && a.Font == b.Font;
  };
  return !same(BoardSettings.Header, savedHeader_) || !same(BoardSettings.Footer, savedFooter_);
}

// Locks every settings group and Start during a run. Cancel and Help stay usable, so the user can
// stop the run.
void TfrmPAutoDravik::DisableSettings() {
  for (QWidget* w : {static_cast<QWidget*>(gpbTo), static_cast<QWidget*>(gpbOptions), static_cast<QWidget*>(gpbHeader),
                     static_cast<QWidget*>(gpbFooter), static_cast<QWidget*>(btnStart)})
    w->setEnabled(false);
}

// Undoes DisableSettings when a run ends, whichever way it ends.
void TfrmPAutoDravik::EnableSettings() {
  for (QWidget* w : {static_cast<QWidget*>(gpbTo), static_cast<QWidget*>(gpbOptions), static_cast<QWidget*>(gpbHeader),
                     static_cast<QWidget*>(gpbFooter), static_cast<QWidget*>(btnStart)})
    w->setEnabled(true);
}

// ---- closing ----

void TfrmPAutoDravik::btnCancelClick() {
  // Cancel pressed while a tick is working (reached through Messages): the close waits for the
  // tick to return. Between ticks the timer is active, so Cancel aborts the run and the dialog
  // stays open. Otherwise it closes.
  if (inTick_) {
    // The tick ends first; the dialog closes when it has returned.
    closePending_ = true;
    return;
  }
  if (Timer1->isActive()) {
    AbortRun();
    return;
  }
  QDialog::reject();
}

void TfrmPAutoDravik::reject() {
  // A window close or reject during a tick is deferred the same way. Between ticks the run is
  // aborted and the dialog closes.
  if (inTick_) {
    closePending_ = true;
    return;
  }
  if (Timer1->isActive()) AbortRun();
  QDialog::reject();
}

void TfrmPAutoDravik::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window alive until the tick ends; Timer1Timer then closes it.
  if (inTick_) {
    closePending_ = true;
    e->ignore();
    return;
  }
  if (Timer1->isActive()) AbortRun();
  QDialog::closeEvent(e);
}

void TfrmPAutoDravik::keyPressEvent(QKeyEvent* e) {
  // Escape goes to Cancel, so a running capture is aborted instead of closing the dialog, which is
  // QDialog's default for Escape.
  if (e->key() == Qt::Key_Escape) {
    btnCancelClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- the run ----

TCaptureMode TfrmPAutoDravik::Mode() const {
  // With neither Entire nor Custom checked, the mode is Fixed.
  if (rbtEntire->isChecked()) return TCaptureMode::Entire;
  if (rbtCustom->isChecked()) return TCaptureMode::Custom;
  return TCaptureMode::Fixed;
}

// A game whose SetUp flag is set; these are the FEN games the Fixed mode treats apart.
bool TfrmPAutoDravik::FenGame() const { return CaptureGame && CaptureGame->SetUp; }

void TfrmPAutoDravik::SetStatus(const std::string& text) { lblStatus->setText(QString::fromStdString(text)); }
// Lets queued events run in the middle of a tick, so labels repaint and Cancel or Close can
// arrive. That is why inTick_ and closePending_ exist.
void TfrmPAutoDravik::Messages() { platform::Services::Timing().ProcessMessages(); }
void TfrmPAutoDravik::Wait(unsigned ms) { platform::Services::Timing().Sleep(ms); }

bool TfrmPAutoDravik::AskPictureFile() {
  // Explains the numbering first; Cancel here ends the Start.
  if (BeepMessageDlg("Please select a filename for the diagrams that\r\nare to be saved.\r\n\r\n"
                     "Eg. if you choose \"MyBMP.BMP\" the diagrams\r\nwill be saved as:\r\n"
                     "  - MyBMP0001.BMP\r\n  - MyBMP0002.BMP\r\n  - MyBMP0003.BMP etc..",
                     platform::mtInformation, platform::mbOKCancel, 0) != platform::mrOk)
    return false;
  TQXSaveDialog& dlg = MainWindow()->PictureSaveDialog();
  if (!dlg.Execute()) return false;
  const int filter = dlg.FilterIndex;
  // Filter index 1 gives GIF, 2 gives JPEG, and anything else BMP. The chosen name gets that
  // extension, and its folder and stem become TargetFolder and BaseName.
  const char* ext = filter == 1 ? ".GIF" : filter == 2 ? ".JPG" : ".BMP";
  const std::string name = ForceExtension(ext, dlg.FileName);
  dlg.FileName = name;
  TargetExt = ext;
  TargetFolder = ExtractFilePath(name);
  BaseName = ChangeFileExt(ExtractFileName(name), "");
  ProgramSettings.SavePath = TargetFolder;
  dlg.InitialDir = ProgramSettings.SavePath;
  ImageKind = uint8_t(filter == 1 ? ftGIF : filter == 2 ? ftJPEG : ftBMP);
  // Only colour indexes 0..3 are taken; any other value leaves ImageColors as it was.
  if (dlg.ColorIndex() >= 0 && dlg.ColorIndex() <= 3) ImageColors = uint8_t(dlg.ColorIndex());
  ImageTransparent = dlg.Transparent();
  return true;
}

bool TfrmPAutoDravik::AskDiagramFile() {
  if (BeepMessageDlg("Please select a filename for the diagrams that\r\nare to be saved.\r\n\r\n"
                     "Eg. if you choose \"MyDiagram\" the diagrams\r\nwill be saved as:\r\n"
                     "  - MyDiagram0001.zdg\r\n  - MyDiagram0002.zdg\r\n  - MyDiagram0003.zdg etc..",
                     platform::mtInformation, platform::mbOKCancel, 0) != platform::mrOk)
    return false;
  // Same flow for diagram files: the name gets ".ZDG", and its folder is kept as the next diagram
  // save path.
  QFileDialog& dlg = MainWindow()->DiagramSaveDialog();
  std::vector<std::string> files;
  int filter = 1;
  if (!platform::Dialogs().ExecFile(dlg, files, filter) || files.empty()) return false;
  const std::string name = ForceExtension(".ZDG", files.front());
  TargetExt = ".ZDG";
  TargetFolder = ExtractFilePath(name);
  BaseName = ChangeFileExt(ExtractFileName(name), "");
  ProgramSettings.SaveZDGPath = TargetFolder;
  ProposeFile(dlg, name);
  return true;
}

void TfrmPAutoDravik::btnStartClick() {
  // A second Start during a run does nothing. A run also needs the PGN window and the main window.
  if (running_ || !frmPGN || !MainWindow()) return;
  // The last run's words go: a Start that the user then calls off shows no run's end.
  SetStatus("");
  const TCaptureMode mode = Mode();
  // 1. The selection; a text that is not valid leaves its list empty.
  if (mode == TCaptureMode::Custom) {
    std::vector<std::string> items;
    // ValidateSelection fills items, and ParseSelection turns them into ranges. An invalid text
    // gives an empty range list, which takes no positions from that side.
    Selection.Start = TPositionSelection::ValidateSelection(edtPositionsStart->text().toStdString(), items)
                          ? TPositionSelection::ParseSelection(items)
                          : std::vector<TSelectionRange>();
    Selection.End = TPositionSelection::ValidateSelection(edtPositionsEnd->text().toStdString(), items)
                        ? TPositionSelection::ParseSelection(items)
                        : std::vector<TSelectionRange>();
  }
  // 2. Destination.
  if (rbtPrinter->isChecked()) {
    // Destination codes used throughout: 2 is printer with several diagrams a page, 1 printer with
    // one a page, 0 image files, −1 diagram files. So "> 0" means printer and "<= 0" means a file.
    Destination = chkMultDiagrams->isChecked() ? 2 : 1;
  } else if (rbtImageFile->isChecked()) {
    Destination = 0;
    if (!AskPictureFile()) return;
  } else {
    Destination = -1;
    if (!AskDiagramFile()) return;
  }
  // 3. Counters.
  GameNumber = 1;
  PositionNumber = 1;
  CustomDone = 0;
  CheckedCount = frmPGN->CheckedGameCount();
  GameIndex = -1;
  // 4.-6. Size of a printed diagram; the page's fit and spacing for the printer.
  TqxChessBrd& board = MainBoard();
  // Each enabled band adds its text height plus 4. A 14 px header and a 12 px footer give 18 + 16
  // = 34 px of band height.
  int bands = 0;
  if (BoardSettings.Header.Enabled) bands += HeaderFooterTextHeight(BoardSettings.Header) + 4;
  if (BoardSettings.Footer.Enabled) bands += HeaderFooterTextHeight(BoardSettings.Footer) + 4;
  layout_.SetSize(board.GetWidth(), board.GetHeight(), bands, ProgramSettings.PrintScaleFactor);
  // Only the printer has a page to fit. A diagram too big for the page ends the Start before
  // anything is printed.
  if (Destination > 0) {
    auto& printer = platform::Printer();
    const int pw = printer.PageWidth(), ph = printer.PageHeight();
    if (!layout_.Fits(pw, ph)) {
      BeepMessageDlg(
          "The diagram(s) will not fit on your paper!!\r\n\r\n"
          "Please select a larger paper size for your printer \r\n"
          "or reduce the scaling factor applied to the diagrams.",
          platform::mtWarning, platform::mbOKOnly, 0);
      return;
    }
    layout_.SetPage(pw, ph);
  }
  // 7. The step timer.
  Timer1->setInterval(Destination <= 0 ? 400 : 1000);
  // 8. The first game.
  const int first = frmPGN->NextCheckedGame(0);
  if (first < 0) return;
  // File numbers: room for the longest checked game.
  if (Destination <= 0) {
    // Fixed mode leaves most at 1, since it takes at most two positions a game. The other modes
    // size the file numbers from the longest checked game's position bound.
    int64_t most = 1;
    if (mode != TCaptureMode::Fixed)
      for (int i = frmPGN->NextCheckedGame(0); i >= 0; i = frmPGN->NextCheckedGame(i + 1))
        if (const TPGNRec* g = frmPGN->ListGame(i)) most = std::max(most, PositionBound(g->MoveText));
    numbering_ = TCaptureNumbering::For(mode, Destination == 0, CheckedCount, most);
    // Every file of this capture that already exists is listed once. Declining the replace
    // question ends the Start before any file is written.
    existing_ = TCaptureLayout::ExistingFiles(TargetFolder, BaseName, numbering_.Width, TargetExt);
    if (!existing_.empty() &&
        BeepMessageDlg("Some files of this capture already exist in the folder.\r\nDo you want to replace them?",
                       platform::mtConfirmation, platform::mbYesNo, 0) != platform::mrYes)
      return;
  }
  // A file that Print to File would write over, only when the user says so; the run's jobs go together.
  if (Destination > 0) {
    // printRun_ is begun here and ended in EndRun, so every exit after this point goes through
    // EndRun.
    if (!MayPrintOverFile()) return;
    printRun_.Begin(platform::Printer());
  }
  // LoadNextCaptureGame increments GameNumber, so the first game is numbered 1.
  GameNumber = 0;
  // A first game without positions fails through FailRun, which also ends the print run begun
  // above.
  if (!LoadNextCaptureGame(first)) {
    FailRun(std::make_exception_ptr(std::runtime_error("The game has no positions")));
    return;
  }
  // 9. The run area, and off.
  lblGame->setText(QString("0 / %1").arg(CheckedCount));
  runArea->show();
  // The run area adds height only: the dialog keeps its width, so its pages stay whole.
  resize(width(), std::max(height(), sizeHint().height()));
  DisableSettings();
  running_ = true;
  Timer1->start();
  // Paints the run area now; the first tick comes one interval later.
  Messages();
}

bool TfrmPAutoDravik::LoadNextCaptureGame(int index) {
  // Loads the game at list index index and resets the per-game counters. CustomTotal is how many
  // of its PositionTotal positions the selection takes. Returns false when the game has no
  // positions or no current position after FirstPosition.
  GameIndex = index;
  CaptureGame = frmPGN->ListGame(index);
  ++GameNumber;
  PositionNumber = 1;
  CustomDone = 0;
  CapturePos.LoadGame(CaptureGame);
  PositionTotal = CapturePos.PositionCount();
  CustomTotal = Selection.CountSelectedPositions(PositionTotal);
  CapturePos.FirstPosition();
  // A game whose start cannot be built has no position to capture.
  return PositionTotal > 0 && CapturePos.CurrentPos;
}

bool TfrmPAutoDravik::NextGame() {
  // Drops the finished game before loading the next. Returns false when no checked game follows
  // GameIndex, and throws when the next one has no positions; Timer1Timer catches that and fails
  // the run.
  CapturePos.ClearPositions();
  const int next = frmPGN->NextCheckedGame(GameIndex + 1);
  if (next < 0) return false;
  if (!LoadNextCaptureGame(next)) throw std::runtime_error("The game has no positions");
  return true;
}

// With no current position there is nothing to advance to, so this counts as the last position.
bool TfrmPAutoDravik::AtLastPosition() const { return !CapturePos.CurrentPos || !CapturePos.CurrentPos->Next; }

// Needs a current position with a successor; callers check AtLastPosition first.
void TfrmPAutoDravik::Advance() {
  CapturePos.CurrentPos = CapturePos.CurrentPos->Next;
  ++PositionNumber;
}

// Whether the selection takes position PositionNumber of PositionTotal, counting ranges from the
// start or from the end.
bool TfrmPAutoDravik::PositionTaken() const { return Selection.Taken(PositionNumber, PositionTotal); }

void TfrmPAutoDravik::RestartTimer() {
  // No tick follows once the run has ended or a close is pending.
  if (running_ && !closePending_) Timer1->start();
}

void TfrmPAutoDravik::ShowCaptureProgress() {
  // Fixed mode hides the position counter. Custom shows selected positions done out of
  // CustomTotal, e.g. "3 / 8"; Entire shows the position number out of all positions. The bar's
  // value combines the game fraction with that position fraction.
  lblGame->setText(QString("%1 / %2").arg(GameNumber).arg(CheckedCount));
  const TCaptureMode mode = Mode();
  int64_t k = PositionNumber, K = PositionTotal;
  if (mode == TCaptureMode::Fixed) {
    lblPos->hide();
    lblPosition->clear();
  } else {
    lblPos->show();
    if (mode == TCaptureMode::Custom) {
      k = CustomDone;
      K = CustomTotal;
    }
    lblPosition->setText(QString("%1 / %2").arg(k).arg(K));
  }
  mpbProgress->SetValue(
      CaptureProgressValue(mpbProgress->GetMinValue(), mpbProgress->GetMaxValue(), GameNumber, CheckedCount, k, K));
  Messages();
}

void TfrmPAutoDravik::SetUpCaptureBoard() {
  // Shows the position on the main board, then waits 50 ms and processes events, so the board is
  // painted before it is captured.
  SetStatus("Setting up board...");
  Messages();
  ShowPositionOnBoard(CapturePos.CurrentPos, true);
  Wait(50);
  Messages();
}

void TfrmPAutoDravik::BuildHeaderItems() {
  // Overwrites the band text with the ticked items, taken from the game's tags at the current
  // position. RunPGNAutoDravik puts the saved text back after the dialog.
  BoardSettings.Header.Text = BuildCaptureText(Items(chkH), CaptureTagsOf(*CaptureGame, CapturePos.CurrentPos));
}

void TfrmPAutoDravik::BuildFooterItems() {
  BoardSettings.Footer.Text = BuildCaptureText(Items(chkF), CaptureTagsOf(*CaptureGame, CapturePos.CurrentPos));
}

void TfrmPAutoDravik::MakeCaptureImage(TBitmap& bitmap) {
  // The band texts are built before composing, since the composed bitmap carries the enabled
  // bands. The third argument is true only for image files.
  SetStatus("Making image...");
  Messages();
  if (BoardSettings.Header.Enabled) BuildHeaderItems();
  if (BoardSettings.Footer.Enabled) BuildFooterItems();
  ComposeDiagramBitmap(MainBoard(), bitmap, Destination == 0, false);
  Wait(50);
}

std::string TfrmPAutoDravik::FileName() const {
  // The file number comes from the game and position numbers through numbering_, padded to the
  // width fixed at Start.
  return TCaptureLayout::FileName(TargetFolder, BaseName, numbering_.Number(GameNumber, PositionNumber),
                                  numbering_.Width, TargetExt);
}

// Writes the current position to its destination. Image files go through a composed bitmap.
// Diagram files are written from the board with their band texts, and the bitmap is not used.
// Printing with one diagram a page goes to SinglePrint. ExpectedAt tells the writer whether this
// file was among those the user agreed to replace.
void TfrmPAutoDravik::SaveCurrent(TBitmap& bitmap) {
  if (Destination == 0) {
    MakeCaptureImage(bitmap);
    SetStatus("Saving file...");
    Messages();
    const std::string file = FileName();
    SaveDiagramImage(MainBoard(), bitmap, file, ImageKind, ImageColors, ImageTransparent,
                     TCaptureLayout::ExpectedAt(existing_, file));
  } else if (Destination == -1) {
    if (BoardSettings.Header.Enabled) BuildHeaderItems();
    if (BoardSettings.Footer.Enabled) BuildFooterItems();
    SetStatus("Saving file...");
    Messages();
    const std::string file = FileName();
    MainBoard().SaveToFile(file, 220, BoardSettings.Header, BoardSettings.Footer,
                           TCaptureLayout::ExpectedAt(existing_, file));
  } else {
    SinglePrint(bitmap);
  }
}

void TfrmPAutoDravik::SinglePrint(TBitmap& bitmap) {
  // One print job per diagram, placed at the layout's margins at its scaled size. The waits after
  // EndDoc depend on the mode: 200 ms for Entire, 100 ms for Custom, none for Fixed.
  const TCaptureMode mode = Mode();
  MakeCaptureImage(bitmap);
  auto& printer = platform::Printer();
  printer.BeginDoc();
  Messages();
  const TRect rect(TCaptureLayout::LeftMargin, TCaptureLayout::TopMargin,
                   TCaptureLayout::LeftMargin + layout_.DiagramWidth,
                   TCaptureLayout::TopMargin + layout_.DiagramHeight);
  SetStatus("Scaling diagram...");
  Messages();
  StretchBitmapToCanvas(printer.Canvas(), rect, bitmap);
  Messages();
  Wait(mode == TCaptureMode::Entire ? 25 : 50);
  SetStatus("Printing");
  printer.EndDoc();
  if (mode == TCaptureMode::Entire) {
    Messages();
    Wait(200);
  } else if (mode == TCaptureMode::Custom) {
    Messages();
    Wait(100);
  }
}

void TfrmPAutoDravik::PagePrint(TBitmap& bitmap, const TRect& rect) {
  // Draws one diagram into rect on a page whose job the caller has begun and will end; this
  // function neither begins nor ends a job.
  ShowCaptureProgress();
  SetUpCaptureBoard();
  MakeCaptureImage(bitmap);
  SetStatus("Scaling diagram...");
  Messages();
  StretchBitmapToCanvas(platform::Printer().Canvas(), rect, bitmap);
  Messages();
  Wait(100);
  SetStatus(Mode() == TCaptureMode::Fixed ? "Printing" : "Printing...");
}

void TfrmPAutoDravik::Timer1Timer() {
  // The timer is stopped on entry, so no timeout fires while Messages runs during the tick.
  // inTick_ turns away a re-entered call. The four branches are: one diagram a tick, one page a
  // tick, one fixed diagram a tick, and a page of fixed diagrams.
  Timer1->stop();
  if (!running_ || inTick_) return;
  inTick_ = true;
  TBitmap bitmap;
  auto& printer = platform::Printer();
  printer.SetTitle("Chess Dravik");
  const TCaptureMode mode = Mode();
  const bool fenStart = chkFenStart->isChecked(), fenFinal = chkFenFinal->isChecked();
  const auto fenNothing = [&] { return FenGame() && !fenStart && !fenFinal; };
  // The fixed position of the game, once a game: the final one, or a FEN game's start when asked for.
  const auto fixedPosition = [&] {
    // Acts only on a game's first position number. A normal game moves to its final position. A
    // FEN game stays at its start when Starting Position is ticked, and moves to its final
    // position when only Final is ticked.
    if (PositionNumber == 1 && (!FenGame() || (!fenStart && fenFinal))) CapturePos.LastPosition();
  };
  // After a FEN game's start has been taken with both boxes ticked, its final position is still
  // due. The Next check keeps a one-position game from being taken twice.
  const auto fenBothAtStart = [&] {
    return FenGame() && fenStart && fenFinal && PositionNumber == 1 && CapturePos.CurrentPos &&
           CapturePos.CurrentPos->Next;
  };
  // Whether a game is left after this tick. The run ends only once the tick's page or job is ended, so
  // that its diagrams are in the run and a wait in the queue is known.
  bool left = true;
  try {
    if (mode != TCaptureMode::Fixed && Destination != 2) {
      // One diagram a tick; positions the selection does not take pass within the tick.
      for (;;) {
        // Positions the selection skips pass within this tick; past a game's last position, the
        // next game is loaded.
        if (mode == TCaptureMode::Custom && !PositionTaken()) {
          if (AtLastPosition()) {
            if (!(left = NextGame())) break;
          } else {
            Advance();
          }
          continue;
        }
        if (mode == TCaptureMode::Custom) ++CustomDone;
        ShowCaptureProgress();
        SetUpCaptureBoard();
        SaveCurrent(bitmap);
        // After saving, moves on: to the next position, or to the next game when this was the last
        // one.
        if (AtLastPosition()) left = NextGame();
        else Advance();
        break;
      }
    } else if (mode != TCaptureMode::Fixed) {
      // One page a tick.
      bool jobBegun = false, stop = false;
      // Entire begins its job at once. Custom begins it only when a taken position is found, so a
      // tick that finds none starts no empty job.
      if (mode == TCaptureMode::Entire) {
        printer.BeginDoc();
        jobBegun = true;
      }
      layout_.StartPage();
      while (!stop) {
        if (mode == TCaptureMode::Custom && !PositionTaken()) {
          if (AtLastPosition()) {
            // With New page ticked, a page that already holds diagrams ends when a game ends, even
            // if that game's last positions were skipped.
            if (chkNewPage->isChecked() && jobBegun) stop = true;
            if (!NextGame()) {
              left = false;
              stop = true;
            }
          } else {
            Advance();
          }
          continue;
        }
        if (!jobBegun) {
          printer.BeginDoc();
          jobBegun = true;
        }
        TRect rect;
        // A full page ends the tick. The current position stays, to be placed first on the next
        // tick's page.
        if (!layout_.Place(rect)) break;
        if (mode == TCaptureMode::Custom) ++CustomDone;
        PagePrint(bitmap, rect);
        if (AtLastPosition()) {
          // With New page ticked, the end of a game ends the page.
          stop = chkNewPage->isChecked();
          if (!NextGame()) {
            left = false;
            stop = true;
          }
        } else {
          Advance();
        }
      }
      // Only a begun job is ended; the 100 ms wait follows its EndDoc.
      if (jobBegun) {
        printer.EndDoc();
        Messages();
        Wait(100);
      }
    } else if (Destination != 2) {
      // Fixed positions, one diagram a tick; FEN games with nothing to do pass within the tick.
      while (left && fenNothing()) {
        SetStatus("FEN Game: nothing to do!!");
        ShowCaptureProgress();
        left = NextGame();
      }
      if (left) {
        fixedPosition();
        ShowCaptureProgress();
        SetUpCaptureBoard();
        SaveCurrent(bitmap);
        // A FEN game with both boxes ticked takes its final position on the next tick.
        // PositionNumber 2 stops fixedPosition from moving again.
        if (fenBothAtStart()) {
          CapturePos.LastPosition();
          ++PositionNumber;
        } else {
          left = NextGame();
          // Passing the following nothing-to-do games now lets the run end in this tick when none
          // are left.
          while (left && fenNothing()) {
            SetStatus("FEN Game: nothing to do!!");
            ShowCaptureProgress();
            left = NextGame();
          }
        }
      }
    } else {
      // Fixed positions, several a page.
      while (left && fenNothing()) {
        SetStatus("FEN Game: nothing to print...");
        ShowCaptureProgress();
        left = NextGame();
      }
      if (left) {
        printer.BeginDoc();
        Messages();
        layout_.StartPage();
        bool stop = false;
        while (!stop) {
          TRect rect;
          if (!layout_.Place(rect)) break;
          fixedPosition();
          PagePrint(bitmap, rect);
          // The final position of a both-boxes FEN game goes into the next place on this page. If
          // the page is full, it opens the next tick's page instead, where fixedPosition leaves it
          // where it is.
          if (fenBothAtStart()) {
            CapturePos.LastPosition();
            ++PositionNumber;
            continue;
          }
          stop = chkNewPage->isChecked();
          if (!NextGame()) {
            left = false;
            break;
          }
          // Nothing-to-do games after the one just printed pass now. Running out ends both the
          // page and the run.
          while (fenNothing()) {
            if (!NextGame()) {
              left = false;
              stop = true;
              break;
            }
          }
        }
        printer.EndDoc();
      }
    }
    // The run goes on only while a game is left; otherwise it finishes once this tick's work is
    // ended.
    if (left) RestartTimer();
    else FinishRun();
  } catch (...) {
    // Any failure aborts a print job still open and fails the run with that error.
    const std::exception_ptr error = std::current_exception();
    if (printer.Printing()) printer.Abort();
    Messages();
    FailRun(error);
  }
  inTick_ = false;
  // A close asked for during the tick is carried out now. RestartTimer skipped the restart, so no
  // further tick follows.
  if (closePending_) {
    Timer1->stop();
    running_ = false;
    closePending_ = false;
    QDialog::reject();
  }
}

// Common end of every run. Whether a print run was open is read before End, so the waiting report
// refers to this run. A failing End turns the status into "Error!" and reports its error, unless
// an earlier error is already being reported.
void TfrmPAutoDravik::EndRun(const std::string& status, std::exception_ptr error) {
  Timer1->stop();
  CapturePos.ClearPositions();
  // The printed jobs' file is written now; a file that cannot be written fails the run, and says why.
  std::string end = status;
  const bool printed = printRun_.Open();
  try {
    printRun_.End();
  } catch (...) {
    end = "Error!";
    if (!error) error = std::current_exception();
  }
  SetStatus(end);
  lblGame->setText("0 / 0");
  lblPos->hide();
  lblPosition->clear();
  mpbProgress->SetValue(mpbProgress->GetMinValue());
  running_ = false;
  EnableSettings();
  ReportCaptureError(error);
  if (printed) ReportPrintWaiting();
}

// A run that reached its last game.
void TfrmPAutoDravik::FinishRun() { EndRun("Done."); }
void TfrmPAutoDravik::FailRun(std::exception_ptr error) { EndRun("Error!", std::move(error)); }

// Acts only between ticks, while the timer runs. Besides ending the run, it clears the counters.
void TfrmPAutoDravik::AbortRun() {
  if (!Timer1->isActive()) return;
  EndRun("Aborted...");
  GameNumber = 0;
  CheckedCount = 0;
  PositionTotal = 0;
  GameIndex = -1;
}

// Runs the dialog modally. Afterwards it puts the saved band texts back, since a run overwrote
// them for each diagram. Returns whether the show boxes or fonts now differ from when the dialog
// opened.
bool RunPGNAutoDravik() {
  TfrmPAutoDravik dlg(frmPGN);
  dlg.exec();
  // The texts a run wrote go back; the show boxes and fonts stay as chosen.
  BoardSettings.Header.Text = dlg.SavedHeaderText;
  BoardSettings.Footer.Text = dlg.SavedFooterText;
  return dlg.BandSettingsChanged();
}
