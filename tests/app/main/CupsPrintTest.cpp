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
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "PgnTestSupport.h"
#include "WindowTestSupport.h"
#include "app/dialogs/Preview.h"
#include "app/pgn/PAutoDravik.h"
#include "platform/qt/PrintDialog.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kSent = "The diagram has been sent to the printer.";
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
      if (b < 0x80)
        prefix += c;
      else
        prefix += {'%', kHex[b >> 4], kHex[b & 15]};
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

// Print to File chosen in Printer Setup is a printer of its own, with no spooler running at all.
TEST_F(CupsPrintTest, PrintToFileNeedsNoSpooler) {
  if (!Runs("command -v pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const std::string file = dir_ / "diagram.pdf";
  SetUpPrintToFile(file);
  frmCDravik->spbPrintClick();
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(Infos(), std::vector<std::string>{kSent});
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
  EXPECT_NE(messages_.Shown[0].find("The printer \"" + queue + "\" is not accepting jobs: " + reason), std::string::npos)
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
  EXPECT_EQ(Infos(), (std::vector<std::string>{ask, kSent}));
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
  AnswerPrinterDialog([&copies](QPrintDialog& d) { copies = d.findChild<QSpinBox*>("copies")->value(); }, &seen,
                      false);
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
  const std::string wait =
      "The printer \"PDF\" is stopped (Paper jam): the job waits in its queue until the printer is started again.";
  frmCDravik->spbPrintClick();
  EXPECT_EQ(Infos(), std::vector<std::string>{std::string(kSent) + "\r\n\r\n" + wait});
  platform::FakePrintDialog answer;
  answer.Answers = {true};
  {
    platform::ScopedService<platform::IPrintDialogService> use(answer);
    frmPGN->MoveListForm->mnuPtrPrint->trigger();
  }
  CaptureFinalPositions();
  EXPECT_EQ(Infos(), (std::vector<std::string>{std::string(kSent) + "\r\n\r\n" + wait, wait, wait}));
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown[0];
  EXPECT_EQ(cups_->Completed("PDF"), 0);
  EXPECT_NE(cups_->Unfinished("PDF"), "");
  // Started again, the queue prints them.
  ASSERT_TRUE(Runs("cupsenable -h '" + cups_->Socket + "' PDF"));
  ASSERT_TRUE(cups_->Settle("PDF")) << cups_->Log();
  EXPECT_EQ(cups_->Completed("PDF"), 3);
}

}  // namespace
