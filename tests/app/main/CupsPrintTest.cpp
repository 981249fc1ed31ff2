// Printing through a real spooler: a private cupsd started by the test (its configuration, socket, spool and
// output under the test's folder), reached with CUPS_SERVER, and its queues writing PDF files there through
// the file device. The jobs are read back with poppler. Without a spooler at all, Print to File still prints.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "PgnTestSupport.h"
#include "WindowTestSupport.h"
#include "app/capture/CaptureLayout.h"
#include "app/dialogs/Preview.h"
#include "app/epd/AutoDravik.h"
#include "app/epd/epd.h"
#include "app/pgn/PAutoDravik.h"
#include "platform/qt/PrintDialog.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kSent = "The diagram has been sent to the printer.";
std::string Written(const std::string& file) { return "The diagram has been written to the file \"" + file + "\"."; }
const char* const kPdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

bool Runs(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Waits (at most the bound) until the condition holds.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A cupsd of the test's own: started on a socket in the folder, ended (its PID) with the object.
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& dir) : dir_(dir), Socket(dir + "/cups.sock") {}
  ~PrivateCups() { Stop(); }
  std::string Start() {
    for (const char* d : {"spool", "cache", "state", "log", "ppd", "out"}) fs::create_directories(dir_ + "/" + d);
    // The filters run as the spooler's user: their temporary files and the queues' output are theirs too.
    fs::create_directories(dir_ + "/tmp");
    fs::permissions(dir_ + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir_ + "/out", fs::perms::all);
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << Socket << "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                        << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                        << "  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf") << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\n"
                                             << "TempDir " << dir_ << "/tmp\nCacheDir " << dir_ << "/cache\n"
                                             << "StateDir " << dir_ << "/state\nErrorLog " << dir_ << "/log/error_log\n"
                                             << "AccessLog " << dir_ << "/log/access_log\nPageLog " << dir_
                                             << "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("cupsd", "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s", (dir_ + "/cups-files.conf").c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return "cannot start cupsd";
    if (!WaitFor([&] { return Runs("lpstat -h '" + Socket + "' -r"); }, 10000)) return "cupsd does not answer";
    return {};
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5000)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  // A queue that takes PDF and writes each job to out/NAME.pdf; empty when made, else lpadmin's words. A
  // scheduler that has only just started may turn the first one away: it is asked a few times.
  std::string AddQueue(const std::string& name) {
    std::string out;
    for (int i = 0; i < 5; ++i) {
      out = apptest::CommandOutput("lpadmin -h '" + Socket + "' -p " + name + " -E -v 'file://" + Output(name) +
                                   "' -P " + kPdfPpd + " 2>&1 && echo made");
      if (out.find("made") != std::string::npos) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return out;
  }
  // The file device takes only ASCII in its path: other bytes of the queue's name are '_' there.
  std::string Output(const std::string& queue) const {
    std::string file = queue;
    for (char& c : file)
      if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    return dir_ + "/out/" + file + ".pdf";
  }
  // Run on the queue: pending, processing, ... in lpstat's words; empty once all are done.
  std::string Unfinished(const std::string& queue) const { return Jobs(queue, ""); }
  int Completed(const std::string& queue) const {
    const std::string out = Jobs(queue, "-W completed ");
    return int(std::count(out.begin(), out.end(), '\n'));
  }
  // Waits until the queue has no job left and its output is written.
  bool Settle(const std::string& queue) const {
    return WaitFor([&] { return Unfinished(queue).empty(); }, 20000);
  }
  std::string Log() const { return apptest::CommandOutput("tail -20 '" + dir_ + "/log/error_log'"); }

  const std::string dir_;
  const std::string Socket;

 private:
  // lpstat's lines for the queue's jobs. It names a job as "QUEUE-ID" with the queue spelt as in the job's
  // URI, bytes beyond ASCII percent-escaped, and asked for a queue by its plain name it lists none of them:
  // so all jobs are listed and the queue's are picked out here.
  std::string Jobs(const std::string& queue, const std::string& which) const {
    std::string prefix;
    for (const char c : queue) {
      const auto b = static_cast<unsigned char>(c);
      static const char* const kHex = "0123456789ABCDEF";
      if (b < 0x80) prefix += c;
      else prefix += {'%', kHex[b >> 4], kHex[b & 15]};
    }
    prefix += '-';
    std::istringstream all(apptest::CommandOutput("lpstat -h '" + Socket + "' " + which + "-o 2>/dev/null"));
    std::string jobs;
    for (std::string line; std::getline(all, line);)
      if (line.rfind(prefix, 0) == 0) jobs += line + '\n';
    return jobs;
  }

  pid_t pid_ = -1;
};

// One field of pdfinfo's report on a PDF file.
std::string PdfField(const std::string& pdf, const std::string& name) {
  return apptest::InfoField(apptest::CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null"), name);
}

// The non-white box of a page rendered at 300 dpi.
QRect InkBox(const std::string& pdf, const std::string& png) {
  std::system(("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png + "'").c_str());
  QImage img(QString::fromStdString(png + ".png"));
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

// The non-white box of the picture as printed at 100 %.
QRect InkBox(const TBitmap& picture) {
  QRect box;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (picture.GetPixel(x, y) != clWhite) box |= QRect(x, y, 1, 1);
  return box;
}

// Answers the next printer dialog (setup or print) as the steps say, then confirms it (or cancels it).
void AnswerPrinterDialog(std::function<void(QPrintDialog&)> steps, bool* seen, bool confirm = true) {
  QTimer::singleShot(0, [steps, seen, confirm] {
    auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    *seen = d != nullptr;
    if (!d) return;
    steps(*d);
    if (confirm) d->accept();
    else d->reject();
  });
}

// What the printer dialog shows: the printer chosen, and the file named when that is Print to File.
std::string Shown(QPrintDialog& d) {
  const std::string printer = d.findChild<QComboBox*>("printers")->currentText().toStdString();
  if (printer != "Print to File (PDF)") return printer;
  return printer + " " + d.findChild<QLineEdit*>("filename")->text().toStdString();
}

void Choose(QPrintDialog& d, const QString& printer) {
  auto* combo = d.findChild<QComboBox*>("printers");
  ASSERT_NE(combo, nullptr);
  const int i = combo->findText(printer);
  ASSERT_GE(i, 0) << printer.toStdString();
  combo->setCurrentIndex(i);
}

// Opens the printer dialog's Properties, as the user does to see or choose the paper there: Steps act on the
// properties dialog, which is then confirmed or cancelled. False when it did not open.
bool InProperties(QPrintDialog& d, const std::function<void(QDialog&)>& steps, bool confirm) {
  auto* button = d.findChild<QPushButton*>("properties");
  if (!button || !button->isEnabled()) return false;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!p || p == &d) return;
    seen = true;
    steps(*p);
    if (confirm) p->accept();
    else p->reject();
  });
  button->click();
  return seen;
}

// The paper the printer dialog shows in its properties.
std::string ShownPaper(QPrintDialog& d) {
  std::string paper = "(no properties)";
  InProperties(
      d,
      [&](QDialog& p) {
        if (auto* combo = p.findChild<QComboBox*>("pageSizeCombo")) paper = combo->currentText().toStdString();
      },
      false);
  return paper;
}

// Chooses the paper in the printer dialog's properties, which are then confirmed (or cancelled); false when
// they have no such paper.
bool ChoosePaper(QPrintDialog& d, const QString& paper, bool confirm = true) {
  bool chosen = false;
  InProperties(
      d,
      [&](QDialog& p) {
        auto* combo = p.findChild<QComboBox*>("pageSizeCombo");
        const int i = combo ? combo->findText(paper) : -1;
        if (i >= 0) combo->setCurrentIndex(i);
        chosen = i >= 0;
      },
      confirm);
  return chosen;
}

// The page size of a PDF file's first page, as pdfinfo gives it ("595.276 x 841.89 pts (A4)").
std::string PaperOf(const std::string& pdf) { return PdfField(pdf, "Page size"); }

// The diagrams a PDF file holds: every picture drawn on each of its pages.
int PdfPictures(const std::string& pdf) {
  const std::string list = apptest::CommandOutput("pdfimages -list '" + pdf + "' 2>/dev/null");
  return std::max(0, int(std::count(list.begin(), list.end(), '\n')) - 2);  // after two lines of heading
}

// A game of that many positions: knights out and back.
std::string GameOf(int positions, int n) {
  static const char* const kPlies[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  std::string moves;
  for (int ply = 0; ply + 1 < positions; ++ply)
    moves += (ply % 2 ? std::string() : std::to_string(ply / 2 + 1) + ". ") + kPlies[ply % 4] + " ";
  return pgntest::Game(pgntest::Tags("W" + std::to_string(n), "B", "*"), moves + "*");
}

// One row of the several-a-page table: which capture, and whether its diagrams fill more than one page.
struct SeveralAPage {
  const char* Name;
  enum Kind { Entire, NewPage, Custom, Fixed, Epd } Mode;
  bool Spills;
};
const SeveralAPage kSeveralAPage[] = {
    {"entire game", SeveralAPage::Entire, false},
    {"entire game, onto a second page", SeveralAPage::Entire, true},
    {"a new page after each game", SeveralAPage::NewPage, false},
    {"a new page after each game, a game onto a second page", SeveralAPage::NewPage, true},
    {"custom selection", SeveralAPage::Custom, false},
    {"custom selection, onto a second page", SeveralAPage::Custom, true},
    {"fixed positions", SeveralAPage::Fixed, false},
    {"fixed positions, onto a second page", SeveralAPage::Fixed, true},
    {"EPD records", SeveralAPage::Epd, false},
    {"EPD records, onto a second page", SeveralAPage::Epd, true},
};

class CupsPrintTest : public pgntest::PgnBrowserTest {
 protected:
  void SetUp() override {
    pgntest::PgnBrowserTest::SetUp();
    unsetenv("DRAVIK_PRINT_PDF");
    ProgramSettings.PrintScaleIndex = 0;  // 100 %: the picture's pixels are the page's
    ProgramSettings.PrintScaleFactor = PrintScaleFactors[0];
    cups_ = std::make_unique<PrivateCups>(dir_ / "cups");
    // The spooler's filters run as its own user: they pass through the test's folder into the spooler's.
    fs::create_directories(dir_ / "cups");
    fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir_ / "cups", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // Every use of the spooler goes to the private one: before it starts, there is none at all.
    setenv("CUPS_SERVER", cups_->Socket.c_str(), 1);
    printer_ = platform::NewQtPrinter();
    use_ = std::make_unique<platform::ScopedService<platform::IPrinter>>(*printer_);
  }
  void TearDown() override {
    use_.reset();
    printer_.reset();
    cups_.reset();
    unsetenv("CUPS_SERVER");
    pgntest::PgnBrowserTest::TearDown();
  }
  // Starts the spooler with the queues; false (the test skipped) where that cannot be done here.
  bool StartCups(std::initializer_list<const char*> queues) {
    if (!Runs("command -v cupsd") || !Runs("command -v lpadmin") || !Runs("command -v pdftoppm")) {
      skip_ = "cupsd, lpadmin or pdftoppm missing (scripts/deps.sh --test installs them)";
      return false;
    }
    if (::getuid() != 0) {
      skip_ = "a private cupsd with file queues needs root";
      return false;
    }
    if (!fs::exists(kPdfPpd)) {
      skip_ = std::string(kPdfPpd) + " missing (cups-filters)";
      return false;
    }
    const std::string err = cups_->Start();
    EXPECT_EQ(err, "") << cups_->Log();
    if (!err.empty()) return false;
    for (const char* q : queues) EXPECT_EQ(cups_->AddQueue(q), "") << q << "\n" << cups_->Log();
    return true;
  }
  std::vector<std::string> Infos() {
    std::vector<std::string> r;
    for (auto& c : messages_.Calls) r.push_back(c.Msg);
    return r;
  }

  // Printer Setup chooses Print to File into the file.
  void SetUpPrintToFile(const std::string& file) {
    bool seen = false;
    AnswerPrinterDialog(
        [&file](QPrintDialog& d) {
          Choose(d, "Print to File (PDF)");
          d.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(file));
        },
        &seen);
    frmCDravik->mnuFilePrintSetupClick();
    ASSERT_TRUE(seen);
  }
  // Captures the final positions of every game of the file to the printer, one diagram a job.
  void CaptureFinalPositions() {
    frmPGN->ConfigureList(0);
    TfrmPAutoDravik d(frmPGN);
    d.FormShow();
    d.rbtPrinter->setChecked(true);
    d.chkMultDiagrams->setChecked(false);
    d.rbtFixedPos->setChecked(true);
    d.btnStartClick();
    for (int ticks = 0; d.Running() && ticks < 100; ++ticks) d.Timer1Timer();
    EXPECT_EQ(d.lblStatus->text().toStdString(), "Done.");
  }

  // Runs the row's capture of several diagrams a page at 300 %, without bands, sized to the page: the
  // diagrams fill one page (or, spilling, one more than a page holds). Gives the diagrams and the pages it
  // should print.
  std::pair<int, int> CaptureSeveralAPage(const SeveralAPage& c, const std::string& status = "Done.") {
    ProgramSettings.PrintScaleIndex = 8;
    ProgramSettings.PrintScaleFactor = PrintScaleFactors[8];
    BoardSettings.Header.Enabled = BoardSettings.Footer.Enabled = false;
    TCaptureLayout layout;
    layout.SetSize(frmCDravik->qxChessBrd1->GetWidth(), frmCDravik->qxChessBrd1->GetHeight(), 0,
                   ProgramSettings.PrintScaleFactor);
    layout.SetPage(printer_->PageWidth(), printer_->PageHeight());
    const int page = layout.Across * layout.Down, n = c.Spills ? page + 1 : page;
    EXPECT_GT(page, 1);
    std::pair<int, int> expect{n, c.Spills ? 2 : 1};
    if (c.Mode == SeveralAPage::Epd) {
      std::string records;
      for (int i = 0; i < n; ++i)
        records += std::string(i % 2 ? "7k/8/7K/8/8/8/8/R7" : "7k/8/7K/8/8/8/8/1R6") + " w - - id \"P" +
                   std::to_string(i) + "\";\r\n";
      const std::string path = dir_ / "records.epd";
      std::ofstream(path, std::ios::binary) << records;
      EXPECT_TRUE(frmEPD->EPD.LoadFromFile(path));
      frmEPD->show();
      Pump();
      frmEPD->ConfigureList(0);
      TfrmAutoDravik d(*frmEPD);
      d.show();
      d.rbtPrinter->setChecked(true);
      d.chkMultiple->setChecked(true);
      d.btnStartClick();
      EXPECT_EQ(d.lblStatus->text().toStdString(), status);
      frmEPD->hide();
      return expect;
    }
    std::string games;
    const int count = c.Mode == SeveralAPage::Entire ? 1 : c.Mode == SeveralAPage::NewPage ? 2 : n;
    for (int g = 0; g < count; ++g) {
      int positions = 1 + g % 2;  // the final position of each game, at times also its start
      if (c.Mode == SeveralAPage::Entire) positions = n;
      if (c.Mode == SeveralAPage::NewPage) positions = g == 0 && c.Spills ? page + 1 : 2;
      games += GameOf(positions + (c.Mode == SeveralAPage::Custom ? 2 : 0), g);
    }
    if (c.Mode == SeveralAPage::NewPage) expect = {c.Spills ? page + 3 : 4, c.Spills ? 3 : 2};
    Open(games);
    frmPGN->ConfigureList(0);
    TfrmPAutoDravik d(frmPGN);
    d.FormShow();
    d.rbtPrinter->setChecked(true);
    d.chkMultDiagrams->setChecked(true);
    d.chkNewPage->setChecked(c.Mode == SeveralAPage::NewPage);
    (c.Mode == SeveralAPage::Fixed    ? d.rbtFixedPos
     : c.Mode == SeveralAPage::Custom ? d.rbtCustom
                                      : d.rbtEntire)
        ->setChecked(true);
    if (c.Mode == SeveralAPage::Custom) d.edtPositionsEnd->setText("1");
    d.btnStartClick();
    for (int ticks = 0; d.Running() && ticks < 100; ++ticks) d.Timer1Timer();
    EXPECT_EQ(d.lblStatus->text().toStdString(), status);
    frmPGN->close();
    return expect;
  }

  std::unique_ptr<PrivateCups> cups_;
  std::unique_ptr<platform::IPrinter> printer_;
  std::unique_ptr<platform::ScopedService<platform::IPrinter>> use_;
  std::string skip_;
};

// A printer made while no spooler ran follows the queues once they appear; a job arrives whole; a job
// for a queue that takes none is an error, from the main window and from the preview alike.
TEST_F(CupsPrintTest, AJobArrivesAndARefusedJobIsAnError) {
  frmCDravik->spbPrintClick();
  EXPECT_EQ(messages_.Shown, std::vector<std::string>{"There is no default printer currently selected"});
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  messages_.Shown.clear();

  frmCDravik->spbPrintClick();
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(Infos(), std::vector<std::string>{kSent});
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("PDF"), 1);
  const std::string out = cups_->Output("PDF");
  EXPECT_EQ(PdfField(out, "Title"), "Chess Dravik");
  EXPECT_EQ(PdfField(out, "Pages"), "1");
  TBitmap picture;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, picture, false, false);
  const QRect ink = InkBox(out, dir_ / "page"), expect = InkBox(picture);
  EXPECT_NEAR(ink.width(), expect.width(), 2);
  EXPECT_NEAR(ink.height(), expect.height(), 2);

  ASSERT_TRUE(Runs("cupsreject -h '" + cups_->Socket + "' -r 'Out of toner' PDF"));
  messages_.Calls.clear();
  frmCDravik->spbPrintClick();
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_NE(messages_.Shown[0].find("is not accepting jobs: Out of toner"), std::string::npos) << messages_.Shown[0];
  EXPECT_TRUE(Infos().empty());
  TfrmPreview preview(frmCDravik);
  preview.show();
  EXPECT_THROW(preview.spbPrintClick(), platform::EPrinter);
  EXPECT_TRUE(Infos().empty());
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(cups_->Completed("PDF"), 1);
}

// The move list's print dialog is the printer's: it shows the queue that Printer Setup chose, and the job
// goes where it says, with its copies and pages; Print to File there writes the file.
TEST_F(CupsPrintTest, TheMoveListPrintsWhatItsDialogChose) {
  if (!StartCups({"PDF", "Second"})) GTEST_SKIP() << skip_;
  std::string moves;
  for (int i = 0; i < 30; ++i) moves += std::to_string(i + 1) + (i % 2 ? ". Ng1 Ng8 " : ". Nf3 Nf6 ");
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), moves + "*"));
  frmPGN->Layout.Layout = 1;  // a grid row a line: the game runs over more than one page at 60 points
  frmPGN->Layout.BodyFont.Size = 60;

  bool seen = false;
  // Opened from the move list while the PGN window stays on top: above both, confirmed with "OK".
  AnswerPrinterDialog(
      [](QPrintDialog& d) {
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->text().toStdString(), "&OK");
        Choose(d, "Second");
      },
      &seen);
  frmPGN->MoveListForm->mnuPtrSetup->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(printer_->PrinterName(), "Second");

  QString shown;
  AnswerPrinterDialog(
      [&shown](QPrintDialog& d) {
        shown = d.findChild<QComboBox*>("printers")->currentText();
        d.findChild<QRadioButton*>("printRange")->setChecked(true);
        d.findChild<QSpinBox*>("from")->setValue(2);
        d.findChild<QSpinBox*>("to")->setValue(2);
        d.findChild<QSpinBox*>("copies")->setValue(2);
      },
      &seen);
  frmPGN->MoveListForm->mnuPtrPrint->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(shown.toStdString(), "Second");
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  ASSERT_TRUE(cups_->Settle("Second")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("Second"), 1);
  EXPECT_EQ(cups_->Completed("PDF"), 0);
  const std::string second = cups_->Output("Second");
  EXPECT_EQ(PdfField(second, "Pages"), "2");  // page 2, twice
  const std::string text = apptest::CommandOutput("pdftotext '" + second + "' -");
  EXPECT_EQ(text.find("PGN Archive"), std::string::npos) << "page 1 printed";

  const std::string file = dir_ / "game.pdf";
  AnswerPrinterDialog(
      [&file](QPrintDialog& d) {
        Choose(d, "Print to File (PDF)");
        d.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(file));
      },
      &seen);
  frmPGN->MoveListForm->mnuPtrPrint->trigger();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  const int pages = std::atoi(PdfField(file, "Pages").c_str());
  EXPECT_GE(pages, 2);  // every page: the range held for the one job
  EXPECT_NE(apptest::CommandOutput("pdftotext '" + file + "' -").find("PGN Archive"), std::string::npos);
  EXPECT_EQ(cups_->Completed("Second"), 1);
}

// One row of the table a test, so that each runs on its own and within its time.
class CupsSeveralAPageTest : public CupsPrintTest, public testing::WithParamInterface<SeveralAPage> {};

// A capture of several diagrams a page to Print to File writes every diagram into the file, on one page or
// spilling onto a second, and ends as done without a word.
TEST_P(CupsSeveralAPageTest, ToAFileEveryDiagramIsKept) {
  if (!Runs("command -v pdfimages")) GTEST_SKIP() << "pdfimages missing";
  const std::string file = dir_ / "several.pdf";
  SetUpPrintToFile(file);
  messages_.Calls.clear();
  const auto [diagrams, pages] = CaptureSeveralAPage(GetParam());
  EXPECT_EQ(PdfPictures(file), diagrams);
  EXPECT_EQ(PdfField(file, "Pages"), std::to_string(pages));
  EXPECT_TRUE(Infos().empty()) << Infos()[0];
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
}

// To a stopped queue every page of such a capture waits there, a job a page with every diagram, and the
// capture ends as done and says that they wait, and why.
TEST_P(CupsSeveralAPageTest, ToAStoppedQueueEveryDiagramWaitsAndItSaysSo) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  if (!Runs("command -v pdfimages")) GTEST_SKIP() << "pdfimages missing";
  ASSERT_TRUE(Runs("cupsdisable -h '" + cups_->Socket + "' -r 'Paper jam' PDF"));
  const auto [diagrams, pages] = CaptureSeveralAPage(GetParam());
  // It says how many jobs wait: a job a page.
  const std::string wait = pages == 1 ? "the job waits" : std::to_string(pages) + " jobs wait";
  EXPECT_EQ(Infos(), std::vector<std::string>{"The printer \"PDF\" is stopped (Paper jam): " + wait +
                                              " in its queue until the printer is started again."});
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  // The jobs wait in the queue, their files in the spool folder.
  std::istringstream waiting(cups_->Unfinished("PDF"));
  int jobs = 0, pictures = 0;
  for (std::string line; std::getline(waiting, line); ++jobs) {
    char name[32];
    std::snprintf(name, sizeof name, "/spool/d%05d-001", std::atoi(line.c_str() + 4));  // "PDF-12 ..."
    pictures += PdfPictures(cups_->dir_ + name);
  }
  EXPECT_EQ(jobs, pages);
  EXPECT_EQ(pictures, diagrams);
}

INSTANTIATE_TEST_SUITE_P(Modes, CupsSeveralAPageTest, testing::ValuesIn(kSeveralAPage),
                         [](const testing::TestParamInfo<SeveralAPage>& row) {
                           std::string name;
                           for (const char* c = row.param.Name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// A capture whose print file cannot be written (its folder has gone) ends with "Error!" and a box that names
// the file and the cause, the PGN capture as the EPD capture.
TEST_F(CupsPrintTest, ACaptureWhosePrintFileCannotBeWrittenSaysWhy) {
  const std::string folder = dir_ / "gone", file = folder + "/capture.pdf";
  fs::create_directories(folder);
  SetUpPrintToFile(file);
  fs::remove_all(folder);
  for (const SeveralAPage& c : {kSeveralAPage[0], kSeveralAPage[8]}) {
    SCOPED_TRACE(c.Name);
    messages_.Calls.clear();
    CaptureSeveralAPage(c, "Error!");
    ASSERT_EQ(Infos().size(), 1u);
    EXPECT_EQ(Infos()[0].rfind("Error!\r\n\r\nCannot write the print file " + file + ": ", 0), 0u) << Infos()[0];
    EXPECT_NE(Infos()[0].find("No such file or directory"), std::string::npos) << Infos()[0];
    EXPECT_EQ(messages_.Calls[0].Type, platform::mtError);
  }
}

// A capture printing to a file never replaces a file that another program (a second editor, a shell) has made or
// written there since the run started: the run stops with "Error!" and a box that names the file, which stays
// as the other program left it. (One that stays untouched is replaced:
// ACaptureToAFileKeepsEveryDiagramAndALaterJobAsks.)
TEST_F(CupsPrintTest, ACaptureNeverReplacesAPrintFileWrittenSinceItsStart) {
  const std::string file = dir_ / "capture.pdf";
  SetUpPrintToFile(file);
  const struct {
    const char* Name;
    bool There;  // at the start, replaced as the user agreed
  } cases[] = {
      {"made after the start", false},
      {"there at the start, written during the run", true},
  };
  for (const SeveralAPage& capture : {kSeveralAPage[0], kSeveralAPage[8]}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(capture.Name) + ", " + c.Name);
      fs::remove(file);
      if (c.There) std::ofstream(file) << "before";
      messages_.Calls.clear();
      messages_.Answers = {platform::mrYes};  // replace the file there, when asked
      bool written = false;
      timing_.OnProcessMessages = [&] {
        if (written || !printer_->Printing()) return;
        written = true;
        std::ofstream(file) << "theirs";
      };
      CaptureSeveralAPage(capture, "Error!");
      timing_.OnProcessMessages = nullptr;
      EXPECT_TRUE(written);
      const std::string now = platform::ReadWholeFileOrThrow(file);
      EXPECT_TRUE(now == "theirs") << "replaced by " << now.size() << " bytes";
      ASSERT_FALSE(Infos().empty());
      EXPECT_EQ(Infos().back(), "Error!\r\n\r\nCannot write the print file " + file + ": another program has " +
                                    (c.There ? "written it" : "made a file of this name") +
                                    " since the printing started; it is kept as it is.");
      EXPECT_EQ(messages_.Calls.back().Type, platform::mtError);
    }
  }
}

// "Reverse" in the move list's print dialog prints the game's pages last first, to a file and to a queue,
// for that job only. Printer Setup, whose choice holds for every job of a run, does not offer it.
TEST_F(CupsPrintTest, ReverseInAGamesPrintDialogPrintsTheLastPageFirst) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  std::string moves;
  for (int i = 0; i < 22; ++i) moves += std::to_string(i + 1) + (i % 2 ? ". Ng1 Ng8 " : ". Nf3 Nf6 ");
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), moves + "*"));
  frmPGN->Layout.Layout = 1;
  frmPGN->Layout.BodyFont.Size = 60;
  const auto pageText = [](const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    return apptest::CommandOutput("pdftotext -f " + p + " -l " + p + " '" + pdf + "' -");
  };
  bool seen = false;
  const auto print = [&](const std::string& file, bool reverse) {
    AnswerPrinterDialog(
        [&file, reverse](QPrintDialog& d) {
          auto* box = d.findChild<QCheckBox*>("reverse");
          ASSERT_NE(box, nullptr);
          EXPECT_FALSE(box->isChecked());  // chosen for one job only
          if (file.empty()) {
            Choose(d, "PDF");
          } else {
            Choose(d, "Print to File (PDF)");
            d.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(file));
          }
          box->setChecked(reverse);
        },
        &seen);
    frmPGN->MoveListForm->mnuPtrPrint->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  };
  const std::string inOrder = dir_ / "order.pdf", reversed = dir_ / "reversed.pdf";
  print(inOrder, false);
  const int pages = std::atoi(PdfField(inOrder, "Pages").c_str());
  ASSERT_EQ(pages, 3);
  EXPECT_NE(pageText(inOrder, 1).find("PGN Archive"), std::string::npos);
  print(reversed, true);
  print("", true);
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  for (const std::string& pdf : {reversed, cups_->Output("PDF")}) {
    SCOPED_TRACE(pdf);
    ASSERT_EQ(PdfField(pdf, "Pages"), std::to_string(pages));
    for (int p = 1; p <= pages; ++p) EXPECT_EQ(pageText(pdf, p), pageText(inOrder, pages + 1 - p)) << "page " << p;
  }

  AnswerPrinterDialog(
      [](QPrintDialog& d) {
        auto* box = d.findChild<QCheckBox*>("reverse");
        EXPECT_TRUE(!box || !box->isVisibleTo(&d));
      },
      &seen, false);
  frmCDravik->mnuFilePrintSetupClick();
  ASSERT_TRUE(seen);
}

// With the print service stopped, a job says that the service does not answer (not the last system error
// that libcups happened to leave).
TEST_F(CupsPrintTest, AStoppedPrintServiceIsSaidToGiveNoAnswer) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  frmCDravik->spbPrintClick();
  EXPECT_EQ(Infos(), std::vector<std::string>{kSent});
  messages_.Calls.clear();
  cups_->Stop();
  frmCDravik->spbPrintClick();
  EXPECT_EQ(messages_.Shown, std::vector<std::string>{"The print service does not answer (" + cups_->Socket + ")."});
  EXPECT_TRUE(Infos().empty());
  EXPECT_FALSE(printer_->Printing());
}

// A queue removed since Printer Setup chose it is not shown as there: each printer dialog says that it has
// gone before it opens on another one, and a job for it says so too.
TEST_F(CupsPrintTest, AQueueThatHasGoneIsNotShownAsThere) {
  if (!StartCups({"PDF", "Second"})) GTEST_SKIP() << skip_;
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), "1. e4 *"));
  bool seen = false;
  AnswerPrinterDialog([](QPrintDialog& d) { Choose(d, "Second"); }, &seen);
  frmCDravik->mnuFilePrintSetupClick();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(messages_.Calls.empty());
  ASSERT_TRUE(Runs("lpadmin -h '" + cups_->Socket + "' -x Second"));
  const std::string gone = "The printer \"Second\" is no longer there.\r\n\r\nChoose the printer to print on.";
  for (const auto& open : std::vector<std::function<void()>>{[] { frmCDravik->mnuFilePrintSetupClick(); },
                                                             [] { frmPGN->MoveListForm->mnuPtrPrint->trigger(); }}) {
    messages_.Calls.clear();
    AnswerPrinterDialog([](QPrintDialog&) {}, &seen, false);
    open();
    ASSERT_TRUE(seen);
    EXPECT_EQ(Infos(), std::vector<std::string>{gone});
    EXPECT_EQ(printer_->PrinterName(), "Second");  // cancelled: the printer stays as it was
  }
  messages_.Calls.clear();
  frmCDravik->spbPrintClick();
  EXPECT_EQ(messages_.Shown,
            std::vector<std::string>{"The printer \"Second\" is not available: The printer or class does not exist."});
  // Another queue chosen, nothing more is said.
  AnswerPrinterDialog([](QPrintDialog& d) { Choose(d, "PDF"); }, &seen);
  frmCDravik->mnuFilePrintSetupClick();
  messages_.Calls.clear();
  AnswerPrinterDialog([](QPrintDialog&) {}, &seen, false);
  frmCDravik->mnuFilePrintSetupClick();
  EXPECT_TRUE(Infos().empty());
}

// Print to File chosen in Printer Setup is a printer of its own, with no spooler running at all; the box
// after the job names the file that it wrote.
TEST_F(CupsPrintTest, PrintToFileNeedsNoSpooler) {
  if (!Runs("command -v pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const std::string file = dir_ / "diagram.pdf";
  SetUpPrintToFile(file);
  frmCDravik->spbPrintClick();
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(Infos(), std::vector<std::string>{Written(file)});
  EXPECT_EQ(PdfField(file, "Pages"), "1");
  TBitmap picture;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, picture, false, false);
  EXPECT_NEAR(InkBox(file, dir_ / "page").width(), InkBox(picture).width(), 2);
}

// A queue is named as the system names it (UTF-8), whatever the program's own text is: a queue named
// "Офис" takes the job, and its name and the reason it refuses jobs read whole in the message.
TEST_F(CupsPrintTest, AQueueWithANameBeyondAsciiTakesItsJobs) {
  const std::string queue = "\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81";  // Офис
  if (!StartCups({queue.c_str()})) GTEST_SKIP() << skip_;
  EXPECT_EQ(printer_->PrinterName(), queue);
  frmCDravik->spbPrintClick();
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(Infos(), std::vector<std::string>{kSent});
  ASSERT_TRUE(cups_->Settle(queue)) << cups_->Log();
  EXPECT_EQ(cups_->Completed(queue), 1);
  EXPECT_EQ(PdfField(cups_->Output(queue), "Pages"), "1");

  const std::string reason = "\xD0\x9D\xD0\xB5\xD1\x82 \xD0\xB1\xD1\x83\xD0\xBC\xD0\xB0\xD0\xB3\xD0\xB8";  // Нет бумаги
  ASSERT_TRUE(Runs("cupsreject -h '" + cups_->Socket + "' -r '" + reason + "' '" + queue + "'"));
  frmCDravik->spbPrintClick();
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_NE(messages_.Shown[0].find("The printer \"" + queue + "\" is not accepting jobs: " + reason),
            std::string::npos)
      << messages_.Shown[0];
}

// Print to File keeps every diagram of a capture run, one page each, in the one file; a later job that
// would write over that file asks first, and replaces it only when the user says so.
TEST_F(CupsPrintTest, ACaptureToAFileKeepsEveryDiagramAndALaterJobAsks) {
  if (!Runs("command -v pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  const std::string file = dir_ / "cap_file.pdf";
  SetUpPrintToFile(file);
  Open(pgntest::Game(pgntest::Tags("A", "B", "*"), "1. e4 *") + pgntest::Game(pgntest::Tags("C", "D", "*"), "1. d4 *") +
       pgntest::Game(pgntest::Tags("E", "F", "*"), "1. c4 *"));
  CaptureFinalPositions();
  EXPECT_EQ(PdfField(file, "Pages"), "3");
  EXPECT_TRUE(messages_.Calls.empty());  // the file was new: nothing to ask

  const std::string ask = file + "\r\nThis file already exists.\r\n\r\nReplace existing file?";
  messages_.Answers = {platform::mrNo};
  frmCDravik->spbPrintClick();
  EXPECT_EQ(Infos(), std::vector<std::string>{ask});
  EXPECT_EQ(PdfField(file, "Pages"), "3");
  messages_.Calls.clear();
  messages_.Answers = {platform::mrYes};
  frmCDravik->spbPrintClick();
  EXPECT_EQ(Infos(), (std::vector<std::string>{ask, Written(file)}));
  EXPECT_EQ(PdfField(file, "Pages"), "1");
  // A second capture asks before it starts.
  messages_.Calls.clear();
  messages_.Answers = {platform::mrYes};
  CaptureFinalPositions();
  EXPECT_EQ(Infos(), std::vector<std::string>{ask});
  EXPECT_EQ(PdfField(file, "Pages"), "3");
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
}

// Print to File proposes a file in the home folder, never in the program's TEMP folder, which is the
// current folder.
TEST_F(CupsPrintTest, PrintToFileProposesAFileInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  const std::string newHome = dir_ / "home";
  fs::create_directories(newHome + "/.cache/chess-dravik/TEMP");
  setenv("HOME", newHome.c_str(), 1);
  fs::current_path(newHome + "/.cache/chess-dravik/TEMP");
  std::string proposed;
  bool seen = false;
  AnswerPrinterDialog(
      [&proposed](QPrintDialog& d) {
        Choose(d, "Print to File (PDF)");
        proposed = d.findChild<QLineEdit*>("filename")->text().toStdString();
      },
      &seen, false);
  frmCDravik->mnuFilePrintSetupClick();
  setenv("HOME", savedHome.c_str(), 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(proposed, newHome + "/print.pdf");
}

// Cancel leaves the printer as it was, the queue or Print to File with its file, and each printer dialog
// opens on that choice.
TEST_F(CupsPrintTest, CancelLeavesThePrinterAsItWasAndTheDialogsOpenOnIt) {
  if (!StartCups({"PDF", "Second"})) GTEST_SKIP() << skip_;
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), "1. e4 *"));
  const std::string file = dir_ / "x.pdf";
  SetUpPrintToFile(file);
  EXPECT_EQ(printer_->PrinterName(), file);
  bool seen = false;
  std::string shown;
  const auto look = [&shown](QPrintDialog& d) { shown = Shown(d); };
  struct Dialog {
    const char* Name;
    std::function<void()> Open;
  } dialogs[] = {{"Printer Setup", [] { frmCDravik->mnuFilePrintSetupClick(); }},
                 {"the move list's print dialog", [] { frmPGN->MoveListForm->mnuPtrPrint->trigger(); }}};
  for (const char* queue : {"", "Second"}) {
    if (*queue) {
      AnswerPrinterDialog([queue](QPrintDialog& d) { Choose(d, queue); }, &seen);
      frmCDravik->mnuFilePrintSetupClick();
    }
    const std::string expect = *queue ? std::string(queue) : "Print to File (PDF) " + file;
    for (const Dialog& dlg : dialogs) {
      SCOPED_TRACE(std::string(dlg.Name) + " on " + expect);
      AnswerPrinterDialog(look, &seen, false);
      dlg.Open();
      ASSERT_TRUE(seen);
      EXPECT_EQ(shown, expect);
      EXPECT_EQ(printer_->PrinterName(), *queue ? std::string(queue) : file);
    }
  }
  // The next job goes where the printer stands.
  frmCDravik->spbPrintClick();
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  ASSERT_TRUE(cups_->Settle("Second")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("Second"), 1);
  EXPECT_EQ(cups_->Completed("PDF"), 0);
  EXPECT_FALSE(fs::exists(file));
}

// The paper chosen in Printer Setup is the printer's until a dialog chooses another: every printer dialog opened
// after it (Setup again from the main window and from the preview, the move list's print dialog) opens on it,
// confirmed it keeps it, and every job prints on it. The queue's own paper is Letter; the choice is A4.
TEST_F(CupsPrintTest, ThePaperChosenInSetupStaysWithTheDialogsOpenedAgain) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), "1. e4 *"));
  bool seen = false;
  bool chosen = false;
  AnswerPrinterDialog([&chosen](QPrintDialog& d) { chosen = ChoosePaper(d, "A4"); }, &seen);
  frmCDravik->mnuFilePrintSetupClick();
  ASSERT_TRUE(seen);
  ASSERT_TRUE(chosen);
  int jobs = 0;
  // Prints the diagram and gives the paper the job came out on.
  const auto printed = [&](const std::function<void()>& print) {
    print();
    EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
    messages_.Shown.clear();
    EXPECT_TRUE(cups_->Settle("PDF")) << cups_->Log();
    EXPECT_EQ(cups_->Completed("PDF"), ++jobs);
    return PaperOf(cups_->Output("PDF"));
  };
  const auto expectA4 = [](const std::string& paper) { EXPECT_NE(paper.find("(A4)"), std::string::npos) << paper; };
  expectA4(printed([] { frmCDravik->spbPrintClick(); }));
  TfrmPreview preview(frmCDravik);
  struct Dialog {
    const char* Name;
    std::function<void()> Open;
  } dialogs[] = {{"Printer Setup", [] { frmCDravik->mnuFilePrintSetupClick(); }},
                 {"the preview's Printer Setup", [&preview] { preview.mnuFileSetupClick(); }},
                 {"the move list's Printer Setup", [] { frmPGN->MoveListForm->mnuPtrSetup->trigger(); }},
                 {"the move list's print dialog", [] { frmPGN->MoveListForm->mnuPtrPrint->trigger(); }}};
  const struct {
    const char* Name;
    bool Look, Confirm;
  } answers[] = {{"the paper looked at, cancelled", true, false},
                 {"the paper looked at, confirmed", true, true},
                 {"confirmed at once", false, true}};
  for (const Dialog& dlg : dialogs) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(std::string(dlg.Name) + ", " + answer.Name);
      std::string shown;
      AnswerPrinterDialog(
          [&shown, &answer](QPrintDialog& d) {
            if (answer.Look) shown = ShownPaper(d);
          },
          &seen, answer.Confirm);
      const int before = cups_->Completed("PDF");
      dlg.Open();
      ASSERT_TRUE(seen);
      if (answer.Look) {
        EXPECT_EQ(shown.rfind("A4", 0), 0u) << shown;
      }
      if (cups_->Settle("PDF") && cups_->Completed("PDF") > before) {
        ++jobs;  // the game, printed where its dialog was confirmed
        expectA4(PaperOf(cups_->Output("PDF")));
      }
      expectA4(printed([] { frmCDravik->spbPrintClick(); }));
    }
  }
  // Another paper chosen in the properties and cancelled there leaves the paper as it was; confirmed, it is
  // the printer's from then on.
  AnswerPrinterDialog([&chosen](QPrintDialog& d) { chosen = ChoosePaper(d, "Letter", false); }, &seen);
  frmCDravik->mnuFilePrintSetupClick();
  ASSERT_TRUE(chosen);
  expectA4(printed([] { frmCDravik->spbPrintClick(); }));
  AnswerPrinterDialog([&chosen](QPrintDialog& d) { chosen = ChoosePaper(d, "Letter"); }, &seen);
  frmCDravik->mnuFilePrintSetupClick();
  ASSERT_TRUE(chosen);
  const std::string letter = printed([] { frmCDravik->spbPrintClick(); });
  EXPECT_NE(letter.find("(letter)"), std::string::npos) << letter;
  std::string shown;
  AnswerPrinterDialog([&shown](QPrintDialog& d) { shown = ShownPaper(d); }, &seen, false);
  frmCDravik->mnuFilePrintSetupClick();
  EXPECT_EQ(shown, "Letter");
}

// The copies chosen in a game's print dialog make that job's copies; the next job prints one.
TEST_F(CupsPrintTest, CopiesChosenForAJobHoldForThatJobOnly) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), "1. e4 *"));
  bool seen = false;
  AnswerPrinterDialog([](QPrintDialog& d) { d.findChild<QSpinBox*>("copies")->setValue(2); }, &seen);
  frmPGN->MoveListForm->mnuPtrPrint->trigger();
  ASSERT_TRUE(seen);
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  EXPECT_EQ(PdfField(cups_->Output("PDF"), "Pages"), "2");  // one page, twice
  frmCDravik->spbPrintClick();
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("PDF"), 2);
  EXPECT_EQ(PdfField(cups_->Output("PDF"), "Pages"), "1");
  int copies = 0;
  AnswerPrinterDialog([&copies](QPrintDialog& d) { copies = d.findChild<QSpinBox*>("copies")->value(); }, &seen, false);
  frmPGN->MoveListForm->mnuPtrPrint->trigger();
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
}

// A queue that is stopped takes the jobs and keeps them: the main window, the move list and a capture say
// that they wait, and why; the capture ends as done.
TEST_F(CupsPrintTest, AStoppedQueueKeepsTheJobsAndSaysSo) {
  if (!StartCups({"PDF"})) GTEST_SKIP() << skip_;
  ASSERT_TRUE(Runs("cupsdisable -h '" + cups_->Socket + "' -r 'Paper jam' PDF"));
  Open(pgntest::Game(pgntest::Tags("Anna", "Ben", "*"), "1. e4 *"));
  // Each says how many jobs wait in the queue by then.
  const auto wait = [](const char* jobs) {
    return "The printer \"PDF\" is stopped (Paper jam): " + std::string(jobs) +
           " in its queue until the printer is started again.";
  };
  frmCDravik->spbPrintClick();
  EXPECT_EQ(Infos(), std::vector<std::string>{std::string(kSent) + "\r\n\r\n" + wait("the job waits")});
  platform::FakePrintDialog answer;
  answer.Answers = {true};
  {
    platform::ScopedService<platform::IPrintDialogService> use(answer);
    frmPGN->MoveListForm->mnuPtrPrint->trigger();
  }
  CaptureFinalPositions();
  EXPECT_EQ(Infos(), (std::vector<std::string>{std::string(kSent) + "\r\n\r\n" + wait("the job waits"),
                                               wait("2 jobs wait"), wait("3 jobs wait")}));
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(cups_->Completed("PDF"), 0);
  EXPECT_NE(cups_->Unfinished("PDF"), "");
  // Started again, the queue prints them.
  ASSERT_TRUE(Runs("cupsenable -h '" + cups_->Socket + "' PDF"));
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("PDF"), 3);
}

}  // namespace
