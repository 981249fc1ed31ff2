// The print preview.
#include "app/dialogs/Preview.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"
#include "app/base/HourGlass.h"
#include "helpers/QXUtil.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/Services.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtHelp.h"

namespace {

// The twelve captions are in the same order as PrintScaleFactors, so a combo index is also an
// index into that table.
const char* const kScaleCaptions[12] = {"100 %", "125 %", "150 %", "175 %", "200 %", "225 %",
                                        "250 %", "275 %", "300 %", "400 %", "500 %", "600 %"};

}  // namespace

// Example: a 400 × 300 picture at factor 1.5 gives (10, 10, 610, 460). The size is scaled and
// rounded by RoundAway, and then offset by the fixed 10-unit margin.
TRect DiagramPrintRect(const TBitmap& picture) {
  const double f = ProgramSettings.PrintScaleFactor;
  return TRect(10, 10, RoundAway(picture.Width() * f) + 10, RoundAway(picture.Height() * f) + 10);
}

// When FileToReplace is empty, the job prints without asking; otherwise only a Yes in the warning
// box lets it go on.
bool MayPrintOverFile() {
  const std::string file = platform::Printer().FileToReplace();
  return file.empty() ||
         BeepMessageDlg(file + "\r\n" + "This file already exists." + "\r\n\r\n" + "Replace existing file?",
                        platform::mtWarning, platform::mbYesNo, 0) == platform::mrYes;
}

// The message names the written file when the printer wrote to a file, and the printer otherwise.
// When Waiting gives a reason, it is added and the box becomes a warning.
void ReportDiagramSent() {
  platform::IPrinter& printer = platform::Printer();
  const std::string file = printer.WrittenFile();
  const std::string sent = file.empty() ? std::string("The diagram has been sent to the printer.")
                                        : "The diagram has been written to the file \"" + file + "\".";
  const std::string waiting = printer.Waiting();
  if (waiting.empty()) BeepMessageDlg(sent, platform::mtInformation, platform::mbOKOnly, 0);
  else BeepMessageDlg(sent + "\r\n\r\n" + waiting, platform::mtWarning, platform::mbOKOnly, 0);
}

void ReportPrintWaiting() {
  const std::string waiting = platform::Printer().Waiting();
  if (!waiting.empty()) BeepMessageDlg(waiting, platform::mtWarning, platform::mbOKOnly, 0);
}

// The checks run in order: a running job first, then the file prompt. So no question is asked
// while a job is running.
bool PrintDiagramJob(const TBitmap& picture) {
  platform::IPrinter& printer = platform::Printer();
  if (printer.Printing()) return false;
  if (!MayPrintOverFile()) return false;
  const TRect r = DiagramPrintRect(picture);
  try {
    printer.BeginDoc();
    StretchBitmapToCanvas(printer.Canvas(), r, picture);
    // Events run and the 25 ms pause are within the job, so a click handled there finds Printing
    // true and is refused by the first check.
    platform::Services::Timing().ProcessMessages();
    platform::Services::Timing().Sleep(25);
    printer.EndDoc();
  } catch (...) {
    // Abort runs only while the job is still open, and the error is rethrown either way.
    if (printer.Printing()) printer.Abort();
    throw;
  }
  return true;
}

// The picture is composed once here. Later changes to the board are not seen by this dialog, but a
// new scale takes effect on the next redraw.
TfrmPreview::TfrmPreview(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPreview");
  platform::SetHelpContext(this, 1280);
  setWindowTitle("Print Preview");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu* file = MainMenu1->addMenu("&File");
  file->setObjectName("mnuFile");
  mnuFileSetup = file->addAction("Printer &Setup");
  mnuFileSetup->setObjectName("mnuFileSetup");
  mnuFilePrint = file->addAction("&Print");
  mnuFilePrint->setObjectName("mnuFilePrint");
  file->addSeparator();
  mnuFileExit = file->addAction("E&xit");
  mnuFileExit->setObjectName("mnuFileExit");
  top->setMenuBar(MainMenu1);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  spbPrint = new QToolButton(this);
  spbPrint->setObjectName("spbPrint");
  spbPrint->setToolTip("Print");
  spbPrint->setIcon(QIcon::fromTheme("document-print"));
  if (spbPrint->icon().isNull()) spbPrint->setText("Print");
  lblScaling = new QLabel("Printing &Scale:", this);
  lblScaling->setObjectName("lblScaling");
  cmbScaling = new QComboBox(this);
  cmbScaling->setObjectName("cmbScaling");
  for (const char* c : kScaleCaptions) cmbScaling->addItem(c);
  lblScaling->setBuddy(cmbScaling);
  btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setAutoDefault(false);
  bar->addWidget(spbPrint);
  bar->addSpacing(12);
  bar->addWidget(lblScaling);
  bar->addWidget(cmbScaling);
  bar->addStretch(1);
  bar->addWidget(btnClose);
  top->addLayout(bar);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  auto* inner = new QWidget;
  imgPreview = new QLabel(inner);
  imgPreview->setObjectName("imgPreview");
  imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imgPreview->move(20, 20);
  ScrollBox1->setWidget(inner);
  top->addWidget(ScrollBox1, 1);
  resize(560, 560);

  // activated fires only on a user choice, so the setCurrentIndex call in FormShow does not call
  // cmbScalingChange.
  connect(cmbScaling, &QComboBox::activated, this, [this](int i) { cmbScalingChange(i); });
  connect(spbPrint, &QToolButton::clicked, this, [this]() { spbPrintClick(); });
  connect(mnuFilePrint, &QAction::triggered, this, [this]() { spbPrintClick(); });
  connect(mnuFileSetup, &QAction::triggered, this, [this]() { mnuFileSetupClick(); });
  connect(mnuFileExit, &QAction::triggered, this, [this]() { mnuFileExitClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this]() { mnuFileExitClick(); });

  // Above the PGN window too, when that stays on top.
  platform::KeepAboveWindowsOnTop(*this, parent);

  // FormCreate: the picture as it is now, without image scale and without sound.
  ComposeDiagramBitmap(MainBoard(), PreviewBitmap, false, false);
}

// PreviewBitmap and PageImage are members and are freed with the dialog.
TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only showings made by the program run FormShow, not those from the window system such as
  // restoring from minimized.
  if (!e->spontaneous()) FormShow();
}

void TfrmPreview::FormShow() {
  // Centred, but whole on the screen: a small or scaled screen takes a smaller preview (it scrolls).
  if (QWidget* main = parentWidget()) CentreOver(*this, *main);
  else platform::PlaceWindow(*this, {pos()}, {}, platform::TAvoidOnTop::No);
  // The factors are compared exactly; with no match, sel stays -1 and the combo shows no choice.
  int sel = -1;
  for (int i = 0; i < 12 && sel < 0; ++i)
    if (PrintScaleFactors[i] == ProgramSettings.PrintScaleFactor) sel = i;
  cmbScaling->setCurrentIndex(sel);
  // Without a printer the page cannot be measured: the page stays empty and the error is shown once the
  // dialog stands with its controls painted (a message box run inside the show would leave it half drawn).
  try {
    SizePreview();
    DrawPreview();
  } catch (const platform::EPrinter& e) {
    imgPreview->resize(10, 10);
    const std::string msg = e.what();
    QTimer::singleShot(
        0, this, [msg] { platform::Services::Messages().MessageDlg(msg, platform::mtError, platform::mbOKOnly, 0); });
  }
}

void TfrmPreview::SizePreview() {
  platform::IPrinter& printer = platform::Printer();
  // The page is shown at one fifth in integer units, plus 10 for the frame. Example: a 5000 × 7000
  // page gives a 1010 × 1410 label inside a 1050 × 1450 widget. The extra 40 is the label's 20
  // offset on each side.
  imgPreview->resize(printer.PageWidth() / 5 + 10, printer.PageHeight() / 5 + 10);
  imgPreview->parentWidget()->resize(imgPreview->width() + 40, imgPreview->height() + 40);
}

void TfrmPreview::DrawPreview() {
  // The image is the label less its 10 border. The max keeps it from going negative, so the 10 ×
  // 10 left by a printer error gives a 0 × 0 page.
  const int w = std::max(0, imgPreview->width() - 10), h = std::max(0, imgPreview->height() - 10);
  PageImage = TBitmap(w, h, pf24bit);
  // The page is filled white first, so the area around the diagram looks like paper.
  PageImage.Canvas().Brush.Color = 0xFFFFFF;
  PageImage.Canvas().FillRect(TRect(0, 0, w, h));
  TRect r = DiagramPrintRect(PreviewBitmap);
  // The print rectangle is divided by 5 with integer division: (10, 10, 610, 460) becomes (2, 2,
  // 122, 92).
  StretchBitmapToCanvas(PageImage.Canvas(), TRect(r.Left / 5, r.Top / 5, r.Right / 5, r.Bottom / 5), PreviewBitmap);
  imgPreview->setPixmap(QPixmap::fromImage(PageImage.ToQImage()));
}

void TfrmPreview::cmbScalingChange(int index) {
  // Out-of-range indices are ignored, such as -1 when nothing is chosen.
  if (index < 0 || index >= 12) return;
  // The index and the factor are stored together, so they always name the same table entry.
  ProgramSettings.PrintScaleIndex = index;
  ProgramSettings.PrintScaleFactor = PrintScaleFactors[index];
  DrawPreview();
}

void TfrmPreview::spbPrintClick() {
  // The busy cursor stays for the whole job and the message, until the function returns.
  HourGlass wait;
  // The title is the printer's own: the main window's print sets "Chess Dravik".
  // A dialog closed while the job let events run gets no message.
  if (PrintDiagramJob(PreviewBitmap) && isVisible()) ReportDiagramSent();
}

void TfrmPreview::mnuFileSetupClick() {
  HourGlass wait;
  // The preview is remeasured and redrawn only when the setup dialog returns true, since the page
  // size may have changed.
  if (platform::Printer().SetupDialog(this)) {
    SizePreview();
    DrawPreview();
  }
}

// close goes through the usual close handling, which also runs when the Close button is pressed.
void TfrmPreview::mnuFileExitClick() { close(); }
