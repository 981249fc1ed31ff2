// Printing and the print preview on a page double, and one real job through the PDF folder read back with
// pdftoppm at 300 dpi.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "WindowTestSupport.h"
#include "app/main/CDravik.h"
#include "app/dialogs/Preview.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"
#include "helpers/QXUtil.h"
#include "platform/qt/QtDoubles.h"
#include "platform/qt/QtServices.h"

namespace {

namespace fs = std::filesystem;

const char* const kSent = "The diagram has been sent to the printer.";

class PrintTest : public apptest::WindowTest {
 protected:
  TfrmCDravik& W() { return *frmCDravik; }
  void SetPrintScale(int index) {
    ProgramSettings.PrintScaleIndex = index;
    ProgramSettings.PrintScaleFactor = PrintScaleFactors[index];
  }
  static std::vector<TColor> Pixels(const TBitmap& b) {
    std::vector<TColor> p;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) p.push_back(b.GetPixel(x, y));
    return p;
  }
  // The composed picture stretched to a size, as the printer must receive it.
  static TBitmap Stretched(const TBitmap& pic, int w, int h) {
    TBitmap out(w, h, pf24bit);
    StretchBitmapToCanvas(out.Canvas(), TRect(0, 0, w, h), pic);
    return out;
  }
  std::vector<std::string> InfoMessages() {
    std::vector<std::string> r;
    for (auto& c : messages_.Calls) r.push_back(c.Msg);
    return r;
  }
  platform::FakePrinter printer_;
};

TEST_F(PrintTest, PrintRectangleFollowsThePrintScale) {
  TBitmap pic(328, 328, pf24bit);
  struct Case {
    int index;
    TRect expect;
  } cases[] = {{0, {10, 10, 338, 338}}, {1, {10, 10, 420, 420}}, {2, {10, 10, 502, 502}}, {11, {10, 10, 1978, 1978}}};
  for (const Case& c : cases) {
    SetPrintScale(c.index);
    EXPECT_EQ(DiagramPrintRect(pic), c.expect) << c.index;
  }
  TBitmap odd(3, 5, pf24bit);  // 1.25 × 3 = 3.75 and × 5 = 6.25 round up
  SetPrintScale(1);
  EXPECT_EQ(DiagramPrintRect(odd), TRect(10, 10, 14, 17));
}

TEST_F(PrintTest, PrintSendsThePrintScaledPictureUnderTheProgramTitle) {
  platform::ScopedService use(printer_);
  SetPrintScale(1);
  TBitmap pic;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, pic, false, false);
  ProgramSettings.ImageScaleIndex = 0;  // the image scale plays no part in printing
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[0];
  W().spbPrintClick();
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  const auto& job = printer_.Jobs[0];
  EXPECT_EQ(job.Title, "Chess Dravik");
  EXPECT_TRUE(job.Ended);
  ASSERT_EQ(job.Pages.size(), 1u);
  ASSERT_EQ(job.Pages[0].size(), 1u);
  const auto& op = job.Pages[0][0];
  EXPECT_EQ(op.Kind, "bitmap");
  EXPECT_EQ(op.Rect, DiagramPrintRect(pic));
  TBitmap expect = Stretched(pic, op.Rect.Width(), op.Rect.Height());
  EXPECT_EQ(op.Pixels, Pixels(expect));
  EXPECT_EQ(timing_.Pumps, 1);
  EXPECT_EQ(timing_.Sleeps, std::vector<unsigned>{25});
  EXPECT_EQ(InfoMessages(), std::vector<std::string>{kSent});
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtInformation);
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(PrintTest, PrintErrorsAreShownPlainlyAndTheJobAborted) {
  // A job that cannot start: the printer's own text in a plain box, no "sent" message.
  {
    printer_.FailBeginDoc = "Cannot create the print file /nowhere/print-0001.pdf: No such file or directory";
    platform::ScopedService use(printer_);
    W().spbPrintClick();
    EXPECT_TRUE(printer_.Jobs.empty());
    EXPECT_EQ(messages_.Shown, std::vector<std::string>{printer_.FailBeginDoc});
    EXPECT_TRUE(InfoMessages().empty());
  }
  // No printer at all (the fallback).
  messages_.Shown.clear();
  W().spbPrintClick();
  EXPECT_EQ(messages_.Shown, std::vector<std::string>{"There is no default printer currently selected"});
  // An error after the job began: aborted, not ended.
  messages_.Shown.clear();
  printer_.FailBeginDoc.clear();
  platform::ScopedService use(printer_);
  timing_.OnProcessMessages = [] { throw std::runtime_error("Printer out of paper"); };
  W().spbPrintClick();
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_TRUE(printer_.Jobs[0].Aborted);
  EXPECT_FALSE(printer_.Jobs[0].Ended);
  EXPECT_EQ(messages_.Shown, std::vector<std::string>{"Printer out of paper"});
  EXPECT_TRUE(InfoMessages().empty());
}

// A job that the spooler refuses is over without success: the main window shows the refusal as it shows
// any printing error, the preview passes it on, and neither says the diagram was sent.
TEST_F(PrintTest, ARefusedJobIsAnErrorAndNeverSent) {
  platform::ScopedService use(printer_);
  printer_.RefuseJobs = "The printer \"PDF\" refused the print job: Destination \"PDF\" is not accepting jobs.";
  W().spbPrintClick();
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_TRUE(printer_.Jobs[0].Refused);
  EXPECT_FALSE(printer_.Printing());
  EXPECT_EQ(messages_.Shown, std::vector<std::string>{printer_.RefuseJobs});
  EXPECT_TRUE(InfoMessages().empty());

  TfrmPreview preview(&W());
  preview.show();
  messages_.Calls.clear();
  EXPECT_THROW(preview.spbPrintClick(), platform::EPrinter);
  EXPECT_EQ(printer_.Jobs.size(), 2u);
  EXPECT_FALSE(printer_.Printing());
  EXPECT_TRUE(InfoMessages().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Both diagram prints: a file that Print to File would write over is kept unless the user says to replace
// it (and written over, the box names it), and a job that waits in a stopped queue is not reported as simply
// sent.
TEST_F(PrintTest, AFileIsReplacedOnlyWhenTheUserSaysSoAndAWaitingJobIsTold) {
  platform::ScopedService use(printer_);
  TfrmPreview preview(&W());
  preview.show();
  const std::pair<const char*, std::function<void()>> paths[] = {{"main window", [&] { W().spbPrintClick(); }},
                                                                 {"preview", [&] { preview.spbPrintClick(); }}};
  const std::string ask = "/home/u/cap_file.pdf\r\nThis file already exists.\r\n\r\nReplace existing file?";
  const std::string wait =
      "The printer \"PDF\" is stopped (Paper jam): the job waits in its queue until the printer is started again.";
  for (const auto& [name, print] : paths) {
    SCOPED_TRACE(name);
    printer_.Jobs.clear();
    printer_.Replace = printer_.File = "/home/u/cap_file.pdf";
    messages_.Calls.clear();
    messages_.Answers = {platform::mrNo};
    print();
    EXPECT_TRUE(printer_.Jobs.empty());
    EXPECT_EQ(InfoMessages(), std::vector<std::string>{ask});
    EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);

    messages_.Calls.clear();
    messages_.Answers = {platform::mrYes};
    print();
    ASSERT_EQ(printer_.Jobs.size(), 1u);
    EXPECT_TRUE(printer_.Jobs[0].Ended);
    // Printed to a file, the box names the file written.
    EXPECT_EQ(InfoMessages(),
              (std::vector<std::string>{ask, "The diagram has been written to the file \"/home/u/cap_file.pdf\"."}));

    printer_.Replace.clear();
    printer_.File.clear();
    printer_.Hold = wait;
    messages_.Calls.clear();
    print();
    printer_.Hold.clear();
    EXPECT_EQ(InfoMessages(), std::vector<std::string>{kSent + std::string("\r\n\r\n") + wait});
    EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
  }
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(PrintTest, EventsDuringTheJobStartNoSecondJobNorTalkToAClosedWindow) {
  platform::ScopedService use(printer_);
  int nested = 0;
  timing_.OnProcessMessages = [&] {
    ++nested;
    W().spbPrintClick();  // Print pressed again while the first job runs
    W().close();
  };
  W().spbPrintClick();
  EXPECT_EQ(nested, 1);
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_TRUE(printer_.Jobs[0].Ended);
  EXPECT_TRUE(InfoMessages().empty());
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(PrintTest, PrintUnselectsTheSquaresAsAnEdit) {
  platform::ScopedService use(printer_);
  const int steps = W().UndoList->Count();
  W().spbPrintClick();
  EXPECT_EQ(W().UndoList->Count(), steps);  // nothing selected: no edit
  EXPECT_FALSE(ProgramSettings.Modified);
  W().qxChessBrd1->ToggleFocus(TPoint(2, 3));  // an edit of its own
  const int selected = W().UndoList->Count();
  ProgramSettings.Modified = false;
  W().spbPrintClick();
  EXPECT_EQ(W().qxChessBrd1->FocusedCount(), 0);
  EXPECT_EQ(W().UndoList->Count(), selected + 1);
  EXPECT_EQ(selected, steps + 1);
  EXPECT_TRUE(ProgramSettings.Modified);
}

TEST_F(PrintTest, SetupRunsThePrinterDialog) {
  platform::ScopedService use(printer_);
  W().mnuFilePrintSetupClick();
  EXPECT_EQ(printer_.SetupRuns, 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- Preview ----

TEST_F(PrintTest, PreviewDrawsThePageAtOneFifth) {
  platform::ScopedService use(printer_);
  SetPrintScale(0);
  TfrmPreview preview(&W());
  ASSERT_EQ(preview.PreviewBitmap.Width(), 328);
  ASSERT_EQ(preview.PreviewBitmap.Height(), 328);
  preview.FormShow();
  EXPECT_EQ(preview.cmbScaling->currentIndex(), 0);
  EXPECT_EQ(preview.imgPreview->width(), 2400 / 5 + 10);
  EXPECT_EQ(preview.imgPreview->height(), 3300 / 5 + 10);
  const TBitmap& page = preview.PageImage;
  ASSERT_EQ(page.Width(), 480);
  ASSERT_EQ(page.Height(), 660);
  // The picture lands on (2, 2, 67, 67); the rest of the page is white.
  TBitmap expect = Stretched(preview.PreviewBitmap, 65, 65);
  int wrong = 0;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      bool inside = x >= 2 && x < 67 && y >= 2 && y < 67;
      wrong += page.GetPixel(x, y) != (inside ? expect.GetPixel(x - 2, y - 2) : clWhite);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PrintTest, PreviewScaleChangesRedrawTheFirstPicture) {
  platform::ScopedService use(printer_);
  W().qxChessBrd1->ToggleFocus(TPoint(0, 0));
  const int steps = W().UndoList->Count();
  TfrmPreview preview(&W());  // composing unselects: an edit
  EXPECT_EQ(W().UndoList->Count(), steps + 1);
  preview.FormShow();
  const TBitmap first = preview.PreviewBitmap;
  W().qxChessBrd1->ClearPieces();  // a change after opening is not seen
  preview.cmbScaling->setCurrentIndex(8);
  preview.cmbScalingChange(8);
  EXPECT_EQ(ProgramSettings.PrintScaleIndex, 8);
  EXPECT_FLOAT_EQ(ProgramSettings.PrintScaleFactor, 3.0f);
  EXPECT_EQ(Pixels(preview.PreviewBitmap), Pixels(first));
  const int side = (328 * 3 + 10) / 5 - 2;  // (2, 2) to (198, 198)
  TBitmap expect = Stretched(first, side, side);
  EXPECT_EQ(preview.PageImage.GetPixel(2 + side - 1, 2 + side - 1), expect.GetPixel(side - 1, side - 1));
  EXPECT_EQ(preview.PageImage.GetPixel(2 + side, 2 + side), clWhite);
  // Nothing goes to the store from here.
  EXPECT_FALSE(StoredInt(RegMainKey, "PrintScale").has_value() && *StoredInt(RegMainKey, "PrintScale") == 8);
}

TEST_F(PrintTest, PreviewListHasNoSelectionForAnUnlistedFactor) {
  platform::ScopedService use(printer_);
  ProgramSettings.PrintScaleIndex = 4;
  ProgramSettings.PrintScaleFactor = 2.1f;
  TfrmPreview preview(&W());
  preview.FormShow();
  EXPECT_EQ(preview.cmbScaling->currentIndex(), -1);
  // The drawing uses the factor all the same: (2, 2) to (RoundAway(328 × 2.1) + 10) div 5 = 139.
  const int right = (RoundAway(328 * double(2.1f)) + 10) / 5;
  ASSERT_EQ(right, 139);
  TBitmap expect = Stretched(preview.PreviewBitmap, right - 2, right - 2);
  int wrong = 0;
  for (int y = 0; y < right + 3; ++y)
    for (int x = 0; x < right + 3; ++x) {
      bool inside = x >= 2 && x < right && y >= 2 && y < right;
      wrong += preview.PageImage.GetPixel(x, y) != (inside ? expect.GetPixel(x - 2, y - 2) : clWhite);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PrintTest, PreviewPrintKeepsThePrinterTitleAndPassesErrorsOn) {
  platform::ScopedService use(printer_);
  printer_.SetTitle("");
  TfrmPreview preview(&W());
  preview.show();  // shown, not run modally: its show handler runs
  preview.spbPrintClick();
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_EQ(printer_.Jobs[0].Title, "");
  EXPECT_EQ(InfoMessages(), std::vector<std::string>{kSent});
  W().spbPrintClick();
  preview.spbPrintClick();
  ASSERT_EQ(printer_.Jobs.size(), 3u);
  EXPECT_EQ(printer_.Jobs[2].Title, "Chess Dravik");
  EXPECT_EQ(printer_.Jobs[2].Pages[0][0].Rect, DiagramPrintRect(preview.PreviewBitmap));

  messages_.Calls.clear();
  timing_.OnProcessMessages = [] { throw std::runtime_error("Printer jammed"); };
  EXPECT_THROW(preview.spbPrintClick(), std::runtime_error);
  EXPECT_TRUE(printer_.Jobs.back().Aborted);
  EXPECT_TRUE(InfoMessages().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  timing_.OnProcessMessages = nullptr;
  printer_.FailBeginDoc = "Printer is not ready";
  EXPECT_THROW(preview.spbPrintClick(), platform::EPrinter);
}

TEST_F(PrintTest, PreviewSetupRedrawsForTheNewPageOnlyWhenConfirmed) {
  platform::ScopedService use(printer_);
  TfrmPreview preview(&W());
  preview.FormShow();
  printer_.Width = 3300;  // landscape
  printer_.Height = 2400;
  preview.mnuFileSetupClick();
  EXPECT_EQ(preview.PageImage.Width(), 480);
  printer_.SetupAnswer = true;
  preview.mnuFileSetupClick();
  EXPECT_EQ(preview.PageImage.Width(), 660);
  EXPECT_EQ(preview.PageImage.Height(), 480);
  EXPECT_EQ(printer_.SetupRuns, 2);
}

TEST_F(PrintTest, PreviewWithoutPrinterShowsTheErrorAndAnEmptyPage) {
  TfrmPreview preview(&W());
  preview.show();
  // The error comes once the dialog stands, with its controls there and usable.
  EXPECT_TRUE(messages_.Calls.empty());
  QApplication::processEvents();
  EXPECT_TRUE(preview.isVisible());
  for (QWidget* w : {static_cast<QWidget*>(preview.cmbScaling), static_cast<QWidget*>(preview.spbPrint),
                     static_cast<QWidget*>(preview.btnClose)})
    EXPECT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
  preview.cmbScaling->setCurrentIndex(2);
  preview.cmbScalingChange(2);
  EXPECT_EQ(preview.PageImage.Width(), 0);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "There is no default printer currently selected");
  EXPECT_THROW(preview.spbPrintClick(), platform::EPrinter);
}

TEST_F(PrintTest, PreviewOpensModallyFromTheMainWindow) {
  platform::ScopedService use(printer_);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* p = qobject_cast<TfrmPreview*>(QApplication::activeModalWidget());
    seen = p != nullptr;
    if (p) {
      EXPECT_EQ(p->windowTitle().toStdString(), "Print Preview");
      p->btnClose->click();
    }
  });
  W().mnuFilePreviewClick();
  EXPECT_TRUE(seen);
}

// The preview stands whole in the screen's available area, centred over the main window where that leaves
// it on the screen, and smaller (scrolling) where the screen is small or scaled; run again at scale 1.5.
TEST_F(PrintTest, PreviewStandsWholeInTheAvailableArea) {
  platform::ScopedService use(printer_);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  W().resize(300, 350);
  W().move(area.right() - 300, area.bottom() - 350);  // centring would put the preview's bottom off screen
  TfrmPreview preview(&W());
  preview.show();
  QApplication::processEvents();
  RecordProperty("area", std::to_string(area.width()) + " x " + std::to_string(area.height()));
  RecordProperty("preview", std::to_string(preview.width()) + " x " + std::to_string(preview.height()));
  EXPECT_TRUE(area.contains(preview.frameGeometry())) << area.width() << " x " << area.height();
  if (area.height() >= 640 && area.width() >= 640) EXPECT_EQ(preview.size(), QSize(560, 560));
  else EXPECT_LT(preview.height(), 560);
  EXPECT_TRUE(preview.ScrollBox1->isVisible());
}

// ---- One real job ----

// While a window that stays on top is shown, the preview opens above it.
TEST_F(PrintTest, PreviewOpensAboveAWindowThatStaysOnTop) {
  platform::ScopedService use(printer_);
  QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  onTop.show();
  EXPECT_TRUE(TfrmPreview(&W()).windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(PrintTest, PdfJobHoldsTheExactPixelsAtThePrintableOrigin) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  const std::string pdfDir = dir_ / "pdf";
  fs::create_directories(pdfDir);
  setenv("DRAVIK_PRINT_PDF", pdfDir.c_str(), 1);
  std::unique_ptr<platform::IPrinter> qt = platform::NewQtPrinter();
  platform::ScopedService<platform::IPrinter> use(*qt);
  EXPECT_TRUE(qt->HasPrinter());
  EXPECT_EQ(qt->XDpi(), 300);
  const int pw = qt->PageWidth(), ph = qt->PageHeight();
  EXPECT_EQ(pw, 2550 - 100);  // US Letter at 300 dpi less 50 pixels on each side
  EXPECT_EQ(ph, 3300 - 100);
  SetPrintScale(1);
  TBitmap pic;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, pic, false, false);
  W().spbPrintClick();
  W().spbPrintClick();  // the next free number
  unsetenv("DRAVIK_PRINT_PDF");
  EXPECT_EQ(InfoMessages(), (std::vector<std::string>{kSent, kSent}));
  ASSERT_TRUE(fs::exists(pdfDir + "/print-0001.pdf"));
  ASSERT_TRUE(fs::exists(pdfDir + "/print-0002.pdf"));

  const std::string png = dir_ / "page";
  const std::string cmd = "pdftoppm -r 300 -png -singlefile '" + pdfDir + "/print-0001.pdf' '" + png + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.width(), 2550);
  EXPECT_EQ(page.height(), 3300);
  const TRect r = DiagramPrintRect(pic);
  TBitmap expect = Stretched(pic, r.Width(), r.Height());
  int wrong = 0;
  for (int y = 0; y < expect.Height(); ++y)
    for (int x = 0; x < expect.Width(); ++x) {
      QRgb q = page.pixel(50 + r.Left + x, 50 + r.Top + y);
      wrong += RGB(qRed(q), qGreen(q), qBlue(q)) != expect.GetPixel(x, y);
    }
  EXPECT_EQ(wrong, 0);
  // Just outside the picture the page is white.
  EXPECT_EQ(page.pixel(50 + r.Left - 1, 50 + r.Top - 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(page.pixel(50 + r.Right, 50 + r.Bottom) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PrintTest, PdfFolderThatCannotBeWrittenFailsTheJob) {
  setenv("DRAVIK_PRINT_PDF", (dir_ / "missing/folder").c_str(), 1);
  std::unique_ptr<platform::IPrinter> qt = platform::NewQtPrinter();
  platform::ScopedService<platform::IPrinter> use(*qt);
  W().spbPrintClick();
  unsetenv("DRAVIK_PRINT_PDF");
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_NE(messages_.Shown[0].find("missing/folder/print-0001.pdf"), std::string::npos) << messages_.Shown[0];
  EXPECT_TRUE(InfoMessages().empty());
  EXPECT_FALSE(qt->Printing());
}

}  // namespace
