// The EPD capture dialog and its run.
#include "app/epd/AutoDravik.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <set>
#include <memory>

#include "app/base/FileProposal.h"
#include "app/capture/CaptureError.h"
#include "app/capture/CapturePictures.h"
#include "app/base/ColorButton.h"
#include "app/dialogs/Preview.h"
#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "app/base/QXProgressBar.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/epd/epd.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtHelp.h"

// Read by the run loop before each position. Cancel, closing the dialog and errors set it; a run
// clears it just before its loop starts.
bool CaptureCancelled = false;

namespace {

// The help topic of the Destination, Headers or Footers page (0, 1, 2); that of the first for any other index.
int PageTopic(int page) {
  // An index out of range, such as -1 when no tab is current, gives the Destination topic 3100.
  constexpr int kPageTopics[] = {3100, 3110, 3120};
  return kPageTopics[page >= 0 && page < 3 ? page : 0];
}

// Handles pending events, so the labels repaint and Cancel clicks are seen while a run is working.
void Pump() { platform::Services::Timing().ProcessMessages(); }
void Wait(unsigned ms) { platform::Services::Timing().Sleep(ms); }

// The trimmed text is written back, so the edit shows exactly what the run uses.
QString Trimmed(QLineEdit* e) {
  e->setText(e->text().trimmed());
  return e->text();
}

// The folder (with its separator), the name without folder and extension, and the extension of a path.
void SplitTarget(const std::string& path, std::string& folder, std::string& base, std::string& ext) {
  folder = platform::ExtractFilePath(path);
  ext = platform::ExtractFileExt(path);
  const std::string name = platform::ExtractFileName(path);
  // For "/pics/MYBMP.BMP" this gives folder "/pics/", extension ".BMP" and base "MYBMP".
  base = name.substr(0, name.size() - ext.size());
}

// Joins the lines with CRLF between them, so an empty line gives a blank line; {"a", "", "b"}
// gives "a\r\n\r\nb".
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) {
    if (!s.empty() || l != *lines.begin()) s += "\r\n";
    s += l;
  }
  return s;
}

}  // namespace

// browser_ is a reference, so the EPD window must outlive the dialog.
TfrmAutoDravik::TfrmAutoDravik(TfrmEPD& browser, QWidget* parent) : QDialog(parent), browser_(browser) {
  setObjectName("frmAutoDravik");
  setWindowTitle("EPD Auto Dravik");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 4, 8, 8);

  auto* bar = new QMenuBar(this);
  QMenu* printer = bar->addMenu("&Printer");
  printer->setObjectName("mnuFilePtr");
  QAction* setup = printer->addAction("&Setup");
  setup->setObjectName("mnuFilePtrSetup");
  connect(setup, &QAction::triggered, this, [this] { mnuFilePtrSetupClick(); });
  outer->setMenuBar(bar);

  pgcSettings = new QTabWidget(this);
  pgcSettings->setObjectName("pgcSettings");
  outer->addWidget(pgcSettings);

  // Destination
  auto* destPage = new QWidget;
  auto* destLayout = new QHBoxLayout(destPage);
  auto* destGroup = new QGroupBox("Settings:", destPage);
  gpbDestination = destGroup;
  destGroup->setObjectName("gpbDestination");
  auto* dg = new QVBoxLayout(destGroup);
  rbtFile = new QRadioButton("File", destGroup);
  rbtFile->setObjectName("rbtFile");
  rbtImage = new QRadioButton("&Image File", destGroup);
  rbtImage->setObjectName("rbtImage");
  rbtDiagram = new QRadioButton("Chess &Diagram", destGroup);
  rbtDiagram->setObjectName("rbtDiagram");
  rbtPrinter = new QRadioButton("Printer...", destGroup);
  rbtPrinter->setObjectName("rbtPrinter");
  chkMultiple = new QCheckBox("Multiple Diagrams per page", destGroup);
  chkMultiple->setObjectName("chkMultiple");
  // File or Printer is one exclusive pair; Image or Diagram is a separate one, so the file kind
  // stays chosen while Printer is selected.
  auto* kind = new QButtonGroup(this);
  kind->addButton(rbtFile);
  kind->addButton(rbtPrinter);
  auto* fileKind = new QButtonGroup(this);
  fileKind->addButton(rbtImage);
  fileKind->addButton(rbtDiagram);
  auto indent = [&](QWidget* w) {
    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(w);
    dg->addLayout(row);
  };
  dg->addWidget(rbtFile);
  indent(rbtImage);
  indent(rbtDiagram);
  dg->addWidget(rbtPrinter);
  indent(chkMultiple);
  dg->addStretch(1);
  destLayout->addWidget(destGroup, 1);
  auto* bevel = new QGroupBox(destPage);
  bevel->setObjectName("Bevel1");
  auto* bevelLayout = new QVBoxLayout(bevel);
  // The picture shows the destination: false for a file, true for the printer, as the two click
  // handlers pass.
  imgDestination = NewPictureLabel(bevel, "imgDestination", CaptureDestinationPicture(*this, false));
  imgDestination->setMinimumSize(48, 48);
  bevelLayout->addWidget(imgDestination);
  destLayout->addWidget(bevel);
  pgcSettings->addTab(destPage, "Destination");

  // Headers and footers
  auto bandPage = [&](const char* title, QWidget*& group, QRadioButton*(&radios)[5], QLineEdit*& edit,
                      const char* current, const char* prefix, const char* editName) {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* g = new QGroupBox("Settings:", page);
    group = g;
    g->setObjectName(QString(prefix) + "Group");
    auto* gl = new QVBoxLayout(g);
    const char* texts[5] = {current, "EPD Game Description", "Best Move Tag", "Custom:", "None"};
    auto* buttons = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
      radios[i] = new QRadioButton(texts[i], g);
      radios[i]->setObjectName(QString(prefix) + QString::number(i));
      buttons->addButton(radios[i]);
      if (i == 3) {
        auto* row = new QHBoxLayout;
        row->addWidget(radios[i]);
        edit = new QLineEdit(g);
        edit->setObjectName(editName);
        row->addWidget(edit, 1);
        gl->addLayout(row);
        // The text becomes the band's: it holds only what the band can.
        auto* note = new QLabel(g);
        note->setObjectName(QString(editName) + "LeftOut");
        gl->addWidget(note);
        RestrictToCp1252(edit, 32767, note);
      } else {
        gl->addWidget(radios[i]);
      }
    }
    gl->addStretch(1);
    pl->addWidget(g);
    pgcSettings->addTab(page, title);
  };
  bandPage("Headers", gpbHeaders, rbtHeader, edtHeaderText, "Current Header Text", "rbtHeader", "edtHeaderText");
  bandPage("Footers", gpbFooters, rbtFooter, edtFooterText, "Current Footer Text", "rbtFooter", "edtFooterText");

  // Buttons
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Only Start reacts to Return, because the other buttons are made non-auto-default.
  auto button = [&](QPushButton*& b, const char* name, const char* text) {
    b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
  };
  button(btnHelp, "btnHelp", "&Help");
  button(btnCancel, "btnCancel", "&Cancel");
  button(btnStart, "btnStart", "&Start");
  btnStart->setDefault(true);
  outer->addLayout(buttons);

  // Status area, hidden until a run starts
  pnlStatus = new QWidget(this);
  pnlStatus->setObjectName("pnlStatus");
  auto* sl = new QVBoxLayout(pnlStatus);
  sl->setContentsMargins(0, 4, 0, 0);
  auto* line = new QHBoxLayout;
  lblGameCaption = new QLabel("Game:", pnlStatus);
  lblGame = new QLabel("0 / 0", pnlStatus);
  lblGame->setObjectName("lblGame");
  lblStatus = new QLabel(pnlStatus);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(lblGameCaption);
  line->addWidget(lblGame);
  line->addStretch(1);
  line->addWidget(lblStatus);
  sl->addLayout(line);
  mpbProgress = new TQXProgressBar(pnlStatus);
  mpbProgress->setObjectName("mpbProgress");
  mpbProgress->setMinimumHeight(20);
  sl->addWidget(mpbProgress);
  outer->addWidget(pnlStatus);
  // Hidden until a run shows it. FormShow then keeps it visible through the "shown" property.
  pnlStatus->hide();

  rbtFile->setChecked(true);
  rbtImage->setChecked(true);
  chkMultiple->setEnabled(false);
  rbtHeader[0]->setChecked(true);
  rbtFooter[0]->setChecked(true);
  edtHeaderText->setEnabled(false);
  edtFooterText->setEnabled(false);

  // toggled fires for the button that turns off as well, so only the on edge acts.
  connect(rbtFile, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbtFileClick();
  });
  connect(rbtPrinter, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbtPrinterClick();
  });
  for (int i = 0; i < 5; ++i) {
    connect(rbtHeader[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Every radio except custom disables the edit, None included.
      if (on) i == 3 ? rbtHeader3Click() : rbtHeader0Click();
    });
    connect(rbtFooter[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) i == 3 ? rbtFooter3Click() : rbtFooter0Click();
    });
  }
  // F1: the help topic of the page the focus is on; outside the pages (the buttons), that of the page in front.
  for (int i = 0; i < 3; ++i) platform::SetHelpContext(pgcSettings->widget(i), PageTopic(i));
  // The dialog-level topic follows the tab in front; it applies when the focus is outside the
  // pages.
  auto followPage = [this](int page) { platform::SetHelpContext(this, PageTopic(page)); };
  followPage(0);
  connect(pgcSettings, &QTabWidget::currentChanged, this, followPage);
  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  // Puts the controls into the file-destination state checked above.
  rbtFileClick();
}

void TfrmAutoDravik::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs on every show, including one made by the window manager.
  FormShow();
}

void TfrmAutoDravik::FormShow() {
  pnlStatus->setVisible(pnlStatus->property("shown").toBool());
  adjustSize();
  CentreOver(*this, browser_);
  // The bands' radios are then reset: current text when the diagram's band is enabled, otherwise
  // None.
  imgDestination->setPixmap(CaptureDestinationPicture(*this, false));
  (BoardSettings.Header.Enabled ? rbtHeader[0] : rbtHeader[4])->setChecked(true);
  (BoardSettings.Footer.Enabled ? rbtFooter[0] : rbtFooter[4])->setChecked(true);
}

void TfrmAutoDravik::rbtFileClick() {
  chkMultiple->setEnabled(false);
  imgDestination->setPixmap(CaptureDestinationPicture(*this, false));
  rbtImage->setEnabled(true);
  rbtDiagram->setEnabled(true);
}

void TfrmAutoDravik::rbtPrinterClick() {
  chkMultiple->setEnabled(true);
  imgDestination->setPixmap(CaptureDestinationPicture(*this, true));
  rbtImage->setEnabled(false);
  rbtDiagram->setEnabled(false);
}

void TfrmAutoDravik::rbtHeader0Click() { edtHeaderText->setEnabled(false); }
void TfrmAutoDravik::rbtHeader3Click() { edtHeaderText->setEnabled(true); }
void TfrmAutoDravik::rbtFooter0Click() { edtFooterText->setEnabled(false); }
void TfrmAutoDravik::rbtFooter3Click() { edtFooterText->setEnabled(true); }

void TfrmAutoDravik::btnHelpClick() { platform::Help().Context(PageTopic(pgcSettings->currentIndex())); }

void TfrmAutoDravik::mnuFilePtrSetupClick() {
  // The Restore object's destructor puts the cursor back even if the printer dialog throws.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  platform::Printer().SetupDialog(this);
}

void TfrmAutoDravik::btnCancelClick() {
  // While idle, Cancel closes the dialog. During a run it only sets the flag, and the loop stops
  // after its current position.
  if (btnStart->isEnabled() && !running_) {
    FormClose();
    QDialog::reject();
  } else {
    CaptureCancelled = true;
  }
}

// Escape and the window's close take the same path, so neither closes the dialog in the middle of
// a run.
void TfrmAutoDravik::reject() { btnCancelClick(); }

void TfrmAutoDravik::closeEvent(QCloseEvent* e) {
  // Hiding ends the modal loop; a run still on the stack stops after its current position.
  FormClose();
  e->accept();
}

void TfrmAutoDravik::FormClose() {
  // The flag is set even when idle; the next run clears it before its loop.
  CaptureCancelled = true;
  // A run still on the stack sees the flag after its current position; the dialog lives until it returns.
  if (!running_) Pump();
}

void TfrmAutoDravik::SetStatus(const char* text) { lblStatus->setText(text); }

void TfrmAutoDravik::EnableSettings(bool on) {
  gpbDestination->setEnabled(on);
  gpbHeaders->setEnabled(on);
  gpbFooters->setEnabled(on);
  btnStart->setEnabled(on);
}

// Choice 1 sets the band to the record's Id. Choice 2 sets the best move with the side's prefix,
// for example "W: e4", or "White to move" when the record has no best move. Any other choice
// leaves the band's text as it is.
void TfrmAutoDravik::SetCaptureTexts(const TEPDRec& rec, int headerChoice, int footerChoice) {
  auto text = [&](int choice, THeaderFooterInfo& band) {
    if (choice == 1) {
      band.Text = rec.Id;
    } else if (choice == 2) {
      if (!rec.BestMove.empty()) band.Text = (rec.WhiteToMove ? "W: " : "B: ") + rec.BestMove;
      else band.Text = rec.WhiteToMove ? "White to move" : "Black to move";
    }
  };
  text(headerChoice, BoardSettings.Header);
  text(footerChoice, BoardSettings.Footer);
}

void TfrmAutoDravik::btnStartClick() {
  // Events handled by Pump during a run can deliver another Start click; this check ignores it.
  if (running_) return;
  running_ = true;
  // The guards run in reverse order on return or exception: the bands are put back first, then
  // running_ is cleared.
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } runningGuard{running_};
  // The run leaves the diagram's header and footer as they were, on every way out.
  const THeaderFooterInfo savedHeader = BoardSettings.Header, savedFooter = BoardSettings.Footer;
  struct PutBack {
    THeaderFooterInfo header, footer;
    ~PutBack() {
      BoardSettings.Header = header;
      BoardSettings.Footer = footer;
    }
  } putBack{savedHeader, savedFooter};
  Run();
}

void TfrmAutoDravik::Run() {
  // The last run's words go: a Start that the user then calls off shows no run's end.
  SetStatus("");
  const QString headerText = Trimmed(edtHeaderText);
  const QString footerText = Trimmed(edtFooterText);

  // Radios 0 to 2 give their own index. Custom with text writes that text into the band, enables
  // it and counts as 0, the current text. Custom left empty, or None, gives 3, which disables the
  // band. Any band change here is undone by PutBack when the run ends.
  auto choice = [](QRadioButton* const(&radios)[5], const QString& custom, THeaderFooterInfo& band) {
    for (int i = 0; i < 3; ++i)
      if (radios[i]->isChecked()) return i;
    if (radios[3]->isChecked() && !custom.isEmpty()) {
      band.Text = platform::Utf8ToCp1252(custom.toStdString());
      band.Enabled = true;
      return 0;
    }
    return 3;
  };
  const int headerChoice = choice(rbtHeader, headerText, BoardSettings.Header);
  const int footerChoice = choice(rbtFooter, footerText, BoardSettings.Footer);

  int destination = 0;
  // These are used for printing and diagram files. For images the save dialog's choices replace
  // them, with colour index 3 (true colour) kept when the dialog's index is out of range.
  uint8_t imageKind = 2, imageColors = 3;
  bool transparent = false;
  std::string targetFolder, baseName, targetExt;
  std::set<std::string> existing;  // the run's names taken at its start
  const int checkedCount = browser_.CheckedPositionCount();
  const int width = TCaptureLayout::NumberWidth(3, checkedCount);
  IMainWindow* main = MainWindow();

  if (rbtPrinter->isChecked()) {
    // Destination codes: 2 prints several diagrams per page, 1 prints one diagram per job, 0 saves
    // image files and -1 saves diagram files.
    destination = chkMultiple->isChecked() ? 2 : 1;
  } else {
    const bool image = rbtImage->isChecked();
    destination = image ? 0 : -1;
    const std::string text =
        image ? Crlf({"Please select a filename for the diagrams that", "are to be saved.", "",
                      "Eg. if you choose \"MYBMP.BMP\", the diagrams", "will be saved as:", "  - MYBMP001.BMP",
                      "  - MYBMP002.BMP", "  - MYBMP003.BMP etc.."})
              : Crlf({"Please select a filename for the diagrams that", "are to be saved.", "",
                      "Eg. if you choose \"MyDiagram\", the diagrams", "will be saved as:", "  - MyDiagram001.zdg",
                      "  - MyDiagram002.zdg", "  - MyDiagram003.zdg etc.."});
    // Cancelling the explanation ends the run before any dialog opens.
    if (BeepMessageDlg(text, platform::mtInformation, platform::mbOKCancel, 0) != platform::mrOk) return;
    if (!main) return;
    std::string name;
    if (image) {
      TQXSaveDialog& dialog = main->PictureSaveDialog();
      if (!dialog.Execute()) return;
      const int filter = dialog.FilterIndex;
      // The extension of the chosen type is forced onto the name, which is then put back as the
      // dialog's file name.
      name = ForceExtension(filter == 1 ? ".GIF" : filter == 2 ? ".JPG" : ".BMP", dialog.FileName);
      dialog.FileName = name;
      imageKind = filter == 1 ? ftGIF : filter == 2 ? ftJPEG : ftBMP;
      if (dialog.ColorIndex() >= 0 && dialog.ColorIndex() <= 3) imageColors = uint8_t(dialog.ColorIndex());
      transparent = dialog.Transparent();
      SplitTarget(name, targetFolder, baseName, targetExt);
      // The folder is remembered in the settings and becomes the picture dialog's next starting
      // folder.
      ProgramSettings.SavePath = targetFolder;
      dialog.InitialDir = targetFolder;
    } else {
      QFileDialog& dialog = main->DiagramSaveDialog();
      std::vector<std::string> files;
      int filter = 1;
      if (!platform::Dialogs().ExecFile(dialog, files, filter) || files.empty()) return;
      name = ForceExtension(".ZDG", files.front());

      SplitTarget(name, targetFolder, baseName, targetExt);
      // The extension is upper-cased before the names are built, so they end in ".ZDG".
      for (char& c : targetExt) c = char(std::toupper(static_cast<unsigned char>(c)));
      ProgramSettings.SaveZDGPath = targetFolder;
      ProposeFile(dialog, name);
    }
    // Files of this run's names that are there already are replaced only when the user agrees.
    existing = TCaptureLayout::ExistingFiles(targetFolder, baseName, width, targetExt);
    if (!existing.empty() &&
        BeepMessageDlg("Some files of this capture already exist in the folder.\r\nDo you want to replace them?",
                       platform::mtConfirmation, platform::mbYesNo, 0) != platform::mrYes)
      return;
  }

  // Choices 1 and 2 enable the band, 3 disables it, and 0 keeps its state; custom text has already
  // enabled it.
  auto band = [](int choice, THeaderFooterInfo& b) {
    if (choice == 1 || choice == 2) b.Enabled = true;
    if (choice == 3) b.Enabled = false;
  };
  band(headerChoice, BoardSettings.Header);
  band(footerChoice, BoardSettings.Footer);

  bool jobOpen = false;
  platform::TPrintRun run;  // the printed jobs go together: to a file, they make one file
  bool printed = false;
  try {
    TqxChessBrd* board = MainBoardIfAny();
    if (!board) throw std::runtime_error("No board.");
    int bands = 0;
    // Each enabled band adds its text height plus 4 to the height the layout must fit.
    if (BoardSettings.Header.Enabled) bands += HeaderFooterTextHeight(BoardSettings.Header) + 4;
    if (BoardSettings.Footer.Enabled) bands += HeaderFooterTextHeight(BoardSettings.Footer) + 4;
    Layout = TCaptureLayout();
    Layout.SetSize(board->GetWidth(), board->GetHeight(), bands, ProgramSettings.PrintScaleFactor);
    platform::IPrinter* printer = nullptr;
    if (destination > 0) {
      // Only printed captures need a printer and its page.
      printer = &platform::Printer();
      const int pw = printer->PageWidth(), ph = printer->PageHeight();
      // Thrown before anything is disabled or shown, so its handler below has nothing to undo.
      if (!Layout.Fits(pw, ph)) throw EDiagramTooLarge("Diagram will not fit on the paper!");
      Layout.SetPage(pw, ph);
      // A file that Print to File would write over, only when the user says so.
      if (!MayPrintOverFile()) return;
      run.Begin(*printer);
      printed = true;
    }

    lblGame->setText(QString("0 / %1").arg(checkedCount));
    mpbProgress->SetValue(0);
    mpbProgress->SetMaxValue(checkedCount);
    pnlStatus->setProperty("shown", true);
    pnlStatus->show();
    adjustSize();
    EnableSettings(false);
    // Cleared only now, after every dialog, so a cancel during setup does not stop a run that
    // follows.
    CaptureCancelled = false;
    auto bitmap = std::make_unique<TBitmap>();
    if (printer) printer->SetTitle("Chess Dravik");

    int index = browser_.NextCheckedPosition(0);
    int number = 1;
    // The run stops when no further checked position exists (index below 0), when more positions
    // than were counted have been done, or when cancelled.
    auto remain = [&] { return index >= 0 && number <= checkedCount && !CaptureCancelled; };
    auto next = [&] {
      index = browser_.NextCheckedPosition(index + 1);
      ++number;
    };
    // Progress and board: the position of list item Index on the board, its texts in the bands.
    auto setUp = [&] {
      lblGame->setText(QString("%1 / %2").arg(number).arg(checkedCount));
      mpbProgress->SetValue(number);
      Pump();
      SetStatus("Searching game...");
      Pump();
      TEPDRec* rec = browser_.RecordAt(index);
      if (!rec) throw std::runtime_error("The position is gone.");
      browser_.EPD.Current = rec;
      browser_.ShowCurrentPosition();
      SetCaptureTexts(*rec, headerChoice, footerChoice);
      SetStatus("Setting up board...");
      Pump();
    };
    auto fileName = [&] { return TCaptureLayout::FileName(targetFolder, baseName, number, width, targetExt); };

    // Each page is one print job. Place yields the next slot on the page until it is full; the
    // remaining positions then start a new page.
    if (destination == 2) {
      while (remain()) {
        printer->BeginDoc();
        jobOpen = true;
        SetStatus("Processing...");
        Layout.StartPage();
        TRect r;
        while (remain() && Layout.Place(r)) {
          setUp();
          ComposeDiagramBitmap(*board, *bitmap, false, false);
          SetStatus("Scaling diagram...");
          Pump();
          StretchBitmapToCanvas(printer->Canvas(), r, *bitmap);
          Pump();
          // A 200 ms pause follows every diagram on each path.
          Wait(200);
          next();
        }
        printer->EndDoc();
        jobOpen = false;
        SetStatus("Printing...");
        Pump();
      }
    } else {
      for (; remain(); next()) {
        setUp();
        if (destination == 0) {
          ComposeDiagramBitmap(*board, *bitmap, true, false);
          SetStatus("Saving file...");
          Pump();
          const std::string file = fileName();
          SaveDiagramImage(*board, *bitmap, file, imageKind, imageColors, transparent,
                           TCaptureLayout::ExpectedAt(existing, file));
          Wait(200);
        } else if (destination == -1) {
          SetStatus("Saving diagram...");
          Pump();
          const std::string file = fileName();
          board->SaveToFile(file, ApplicationTag, BoardSettings.Header, BoardSettings.Footer,
                            TCaptureLayout::ExpectedAt(existing, file));
          Wait(200);
        } else {
          ComposeDiagramBitmap(*board, *bitmap, false, false);
          printer->BeginDoc();
          jobOpen = true;
          Pump();
          const TRect r =
              Bounds(TCaptureLayout::LeftMargin, TCaptureLayout::TopMargin, Layout.DiagramWidth, Layout.DiagramHeight);
          SetStatus("Scaling diagram...");
          Pump();
          StretchBitmapToCanvas(printer->Canvas(), r, *bitmap);
          Pump();
          Wait(200);
          SetStatus("Printing...");
          printer->EndDoc();
          jobOpen = false;
          Pump();
        }
      }
    }
    // On the normal path the print run ends here; for file destinations it never began.
    run.End();
    EnableSettings(true);
    lblGame->setText("0 / 0");
    mpbProgress->SetValue(0);
    // The status tells whether the run was cancelled or finished.
    SetStatus(CaptureCancelled ? "Aborted." : "Done.");
  } catch (const EDiagramTooLarge&) {
    BeepMessageDlg(
        Crlf({"Diagram will not fit on the paper!", "", "Please select a larger paper size for your printer ",
              "or reduce the scaling factor applied to the diagrams."}),
        platform::mtWarning, platform::mbOKOnly, 0);
  } catch (...) {
    // The error is captured before the nested tries below, so it can be reported after them.
    const std::exception_ptr error = std::current_exception();
    // Only an open job is aborted; failures during this clean-up are swallowed, so the original
    // error is the one reported.
    if (jobOpen) {
      try {
        platform::Printer().Abort();
      } catch (...) {
      }
    }
    // The jobs printed before stay.
    try {
      run.End();
    } catch (...) {
    }
    EnableSettings(true);
    lblGame->setText("0 / 0");
    mpbProgress->SetValue(0);
    SetStatus("Error!");
    CaptureCancelled = true;
    ReportCaptureError(error);
  }
  // The waiting report follows any run that began printing, including one that ended in an error.
  if (printed) ReportPrintWaiting();
}
