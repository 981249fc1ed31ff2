// The printer over QPrinter at a fixed 300 dpi. A job for a system queue is drawn into a private PDF file
// that the spooler takes as one job, so that a queue that refuses it is reported; a job for the file chosen
// in a dialog ("Print to File") is written there. With DRAVIK_PRINT_PDF=DIR set, every job becomes the next
// free numbered PDF file in DIR ("print-0001.pdf", ...), created exclusively, on a US Letter page (8.5 x 11 inches:
// whole pixels at 300 dpi, so a picture lands on the pixel grid of a 300 dpi rendering) with 12-point
// (50-pixel) margins.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintEngine>
#include <QPushButton>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/Spooler.h"

namespace platform {
namespace {

constexpr int kDpi = 300;
const char* const kNoPrinter = "There is no default printer currently selected";
const char* const kNotPrinting = "Printer is not currently printing";
const char* const kInProgress = "Printing in progress";

std::string PdfFolder() {
  const char* dir = std::getenv("DRAVIK_PRINT_PDF");
  return dir ? std::string(dir) : std::string();
}

class QtPrinterCanvas : public IPrinterCanvas {
 public:
  QPainter* Painter = nullptr;
  QPaintDevice* Measure = nullptr;  // what text is measured against: the job's own device on every page

  int TextWidth(const std::string& text) override { return Metrics().horizontalAdvance(QString::fromStdString(text)); }
  int TextHeight(const std::string&) override { return Metrics().height(); }
  void TextOut(int x, int y, const std::string& text) override {
    QPainter& p = Use();
    const QString s = QString::fromStdString(text);
    QFontMetrics fm = Metrics();
    if (Brush.Style != bsClear) p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ToQColor(Brush.Color));
    p.setFont(PrinterFont());
    p.setPen(ToQColor(Font.Color));
    p.drawText(x, y + fm.ascent(), s);
    pos_ = TPoint(x + fm.horizontalAdvance(s), y);
  }
  void MoveTo(int x, int y) override { pos_ = TPoint(x, y); }
  void LineTo(int x, int y) override {
    QPainter& p = Use();
    if (Pen.Style != psClear && (x != pos_.X || y != pos_.Y)) {
      p.setPen(QPen(ToQColor(Pen.Color), std::max(1, Pen.Width), Qt::SolidLine, Qt::FlatCap));
      // The end point is not drawn: stop one pixel short along the longer axis.
      int dx = x - pos_.X, dy = y - pos_.Y;
      double len = std::max(std::abs(dx), std::abs(dy));
      double f = (len - 1) / len;
      p.drawLine(QPointF(pos_.X + 0.5, pos_.Y + 0.5), QPointF(pos_.X + dx * f + 0.5, pos_.Y + dy * f + 0.5));
    }
    pos_ = TPoint(x, y);
  }
  void FillRect(const TRect& r) override {
    if (Brush.Style == bsClear || r.IsEmpty()) return;
    Use().fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(Brush.Color));
  }
  void Rectangle(const TRect& r) override {
    QPainter& p = Use();
    FillRect(r);
    if (Pen.Style == psClear || r.IsEmpty()) return;
    const int w = std::max(1, Pen.Width);
    const QColor c = ToQColor(Pen.Color);
    p.fillRect(QRect(r.Left, r.Top, r.Width(), w), c);
    p.fillRect(QRect(r.Left, r.Bottom - w, r.Width(), w), c);
    p.fillRect(QRect(r.Left, r.Top, w, r.Height()), c);
    p.fillRect(QRect(r.Right - w, r.Top, w, r.Height()), c);
  }
  void StretchDraw(const TRect& dest, const TBitmap& bmp) override {
    QPainter& p = Use();
    if (dest.IsEmpty() || bmp.Empty()) return;
    TBitmap sized;
    const TBitmap* src = &bmp;
    if (bmp.Width() != dest.Width() || bmp.Height() != dest.Height()) {
      sized = TBitmap(dest.Width(), dest.Height(), pf24bit);
      sized.Canvas().CopyRect(TRect(0, 0, dest.Width(), dest.Height()), bmp.Canvas(),
                              TRect(0, 0, bmp.Width(), bmp.Height()));
      src = &sized;
    }
    // One device pixel per picture pixel, stored without loss (else the PDF engine may choose JPEG).
    p.save();
    p.setRenderHint(QPainter::LosslessImageRendering, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Drawn exactly onto its pixel rectangle, a PDF rasteriser that counts the pixel its right and bottom
    // edges touch sees one pixel more than the picture has and resamples it. Kept a sixteenth of a pixel
    // inside on every side, the picture covers exactly its own pixels in any 300 dpi rendering.
    const QImage image = src->ToQImage();
    constexpr double kInset = 1.0 / 16;
    p.drawImage(QRectF(dest.Left + kInset, dest.Top + kInset, image.width() - 2 * kInset, image.height() - 2 * kInset),
                image, QRectF(0, 0, image.width(), image.height()));
    p.restore();
  }

 private:
  QPainter& Use() {
    if (!Painter) throw EPrinter(kNotPrinting);
    return *Painter;
  }
  QFont PrinterFont() const {
    QFont f = Font.ToQFont();
    f.setPixelSize(std::max(1, int(Font.Size * kDpi / 72.0 + 0.5)));
    return f;
  }
  QFontMetrics Metrics() {
    QPainter& p = Use();
    return QFontMetrics(PrinterFont(), Measure ? Measure : p.device());
  }
  TPoint pos_;
};

// The printer's dialogs open above the window that opened them, also while a window that stays on top is
// shown; the dialogs they open in turn (the printer's properties) are their transients, which the window
// manager keeps above them. The confirming button keeps the caption given here.
class DialogOnTop : public QObject {
 public:
  DialogOnTop(QDialog& dialog, QWidget* parent, const char* okCaption) : dialog_(dialog), ok_(okCaption) {
    KeepAboveWindowsOnTop(dialog, parent);
    Caption();
    dialog.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // The dialog may name its button again as it is shown: the caption is set once more after that.
    if (e->type() == QEvent::Show) QMetaObject::invokeMethod(this, [this] { Caption(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void Caption() {
    if (!ok_) return;
    if (auto* box = dialog_.findChild<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) b->setText(ok_);
  }
  QDialog& dialog_;
  const char* ok_;
};

// The IPP options a job for a system queue carries: the queue's own options as the dialogs set them, the
// copies, collation and sides. The page range is not among them: the program prints only those pages.
TSpoolOptions QueueOptions(QPrinter& dev) {
  TSpoolOptions options;
  auto has = [&](const std::string& n) {
    for (const auto& o : options)
      if (o.first == n) return true;
    return false;
  };
  // The dialogs keep the queue's options (number-up, job-sheets, the properties page) on the print engine.
  constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
  const QStringList pairs = dev.printEngine() ? dev.printEngine()->property(kCupsOptions).toStringList() : QStringList();
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string name = pairs[i].toStdString();
    if (name == "page-ranges" || name.empty()) continue;
    options.emplace_back(name, pairs[i + 1].toStdString());
  }
  if (dev.copyCount() > 1 && !has("copies")) {
    options.emplace_back("copies", std::to_string(dev.copyCount()));
    options.emplace_back("Collate", dev.collateCopies() ? "True" : "False");
  }
  if (!has("sides")) {
    switch (dev.duplex()) {
      case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
      case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
      case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
      default: break;
    }
  }
  const QPageSize size = dev.pageLayout().pageSize();
  if (size.id() != QPageSize::Custom && !has("media") && !size.key().isEmpty())
    options.emplace_back("media", size.key().toStdString());
  return options;
}

class QtPrinter : public IPrinter {
 public:
  bool HasPrinter() override { return HasPrinter(Device()); }
  std::string PrinterName() override {
    if (!PdfFolder().empty()) return "PDF";
    QPrinter& dev = Device();
    if (PrintsToFile(dev)) return ToCp1252(dev.outputFileName());
    return ToCp1252(dev.printerName());
  }
  int PageWidth() override { return PaintRect().width(); }
  int PageHeight() override { return PaintRect().height(); }
  int XDpi() override { return kDpi; }
  int YDpi() override { return kDpi; }
  std::string Title() override { return title_; }
  void SetTitle(const std::string& t) override { title_ = t; }

  void BeginDoc() override {
    if (painter_) throw EPrinter(kInProgress);
    QPrinter& dev = Device();
    if (!HasPrinter(dev)) throw EPrinter(kNoPrinter);
    file_.clear();
    spoolFile_.clear();
    queue_.clear();
    QPrinter* target = &dev;
    if (!pdf_.empty()) {
      file_ = NextPdfFile(pdf_);
    } else if (!PrintsToFile(dev)) {
      // A system queue: the pages go to a PDF file that the spooler then takes as one job.
      queue_ = dev.printerName().toStdString();  // the system's name, exactly
      const std::string refusal = Spooler().Refusal(queue_);
      if (!refusal.empty()) throw EPrinter(refusal);
      spoolFile_ = SpoolFile();
      spool_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      spool_->setOutputFormat(QPrinter::PdfFormat);
      spool_->setOutputFileName(FromPath(spoolFile_));
      spool_->setPageLayout(dev.pageLayout());
      spool_->setColorMode(dev.colorMode());
      spool_->setResolution(kDpi);
      spool_->setFullPage(false);
      target = spool_.get();
    }
    target->setDocName(FromCp1252(title_));
    // The pages chosen in the print dialog; the others are laid out alike but drawn nowhere.
    ranges_ = dev.printRange() == QPrinter::PageRange ? dev.pageRanges() : QPageRanges();
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(target)) {
      // Said before Finish clears the job's queue and files.
      const std::string why =
          !queue_.empty() || PrintsToFile(dev) || !file_.empty()
              ? "Cannot write the print file " + (file_.empty() ? ToPath(target->outputFileName()) : file_)
              : std::string("Printer is not ready");
      if (!file_.empty()) ::unlink(file_.c_str());
      Finish();
      throw EPrinter(why);
    }
    target_ = target;
    painter_ = std::move(painter);
    pagesOut_ = 0;
    page_ = 1;
    EnterPage();
  }
  void NewPage() override {
    if (!painter_) throw EPrinter(kNotPrinting);
    ++page_;
    EnterPage();
  }
  void EndDoc() override {
    if (!painter_) throw EPrinter(kNotPrinting);
    const bool ok = painter_->end();
    const bool any = pagesOut_ > 0;
    try {
      if (!ok) throw EPrinter("The print job could not be finished");
      if (!queue_.empty() && any) Spooler().Submit(queue_, title_, spoolFile_, QueueOptions(Device()));
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
  }
  void Abort() override {
    if (!painter_) return;
    target_->abort();
    painter_->end();
    if (!file_.empty()) ::unlink(file_.c_str());
    Finish();
  }
  bool Printing() override { return painter_ != nullptr; }
  int PageNumber() override { return painter_ ? page_ : 0; }
  IPrinterCanvas& Canvas() override {
    if (!painter_) throw EPrinter(kNotPrinting);
    return canvas_;
  }
  bool SetupDialog(QWidget* parent) override {
    if (painter_) throw EPrinter(kInProgress);
    QPrinter& dev = Device();
    QPrintDialog dialog(&dev, parent);
    dialog.setObjectName("PrinterSetupDialog1");
    dialog.setWindowTitle("Printer Setup");
    // Setting up chooses the printer and its paper; copies and pages belong to a print dialog.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return RunDialog(dialog, parent, "&OK");
  }
  bool PrintDialog(QWidget* parent) override {
    if (painter_) throw EPrinter(kInProgress);
    QPrinter& dev = Device();
    QPrintDialog dialog(&dev, parent);
    dialog.setObjectName("PrintDialog1");
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    return RunDialog(dialog, parent, nullptr);
  }

 private:
  bool RunDialog(QPrintDialog& dialog, QWidget* parent, const char* okCaption) {
    QPrinter& dev = Device();
    bool ok;
    {
      DialogOnTop onTop(dialog, parent, okCaption);
      ok = dialog.exec() == QDialog::Accepted;
    }
    dev.setResolution(kDpi);  // whatever the dialog chose, the program draws at 300 dpi
    if (ok) chosen_ = true;
    return ok;
  }
  static bool PrintsToFile(QPrinter& dev) {
    return dev.outputFormat() == QPrinter::PdfFormat && !dev.outputFileName().isEmpty();
  }
  // The printer, set up for the PDF folder or the system's printer as DRAVIK_PRINT_PDF says now. A printer
  // made while the system had no queue (the spooler not yet running) is made again once one appears, unless
  // a dialog has chosen where to print since.
  QPrinter& Device() {
    const std::string pdf = PdfFolder();
    bool remake = !printer_ || pdf != pdf_;
    if (!remake && !painter_ && pdf_.empty() && !chosen_ && printer_->printerName().isEmpty() &&
        !QPrinterInfo::availablePrinterNames().isEmpty())
      remake = true;
    if (remake) {
      pdf_ = pdf;
      chosen_ = false;
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      if (!pdf_.empty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                            QMarginsF(12, 12, 12, 12), QPageLayout::Point));
      }
      printer_->setResolution(kDpi);
      printer_->setFullPage(false);
    }
    return *printer_;
  }
  // Asked of the printer in hand: a second Device() could make another one.
  bool HasPrinter(QPrinter& dev) { return !PdfFolder().empty() || PrintsToFile(dev) || !dev.printerName().isEmpty(); }
  QRect PaintRect() {
    QPrinter& dev = Device();
    if (!HasPrinter(dev)) throw EPrinter(kNoPrinter);
    return dev.pageLayout().paintRectPixels(kDpi);
  }
  // Points the canvas at the current page: the target's next page when the page is to be printed, else a
  // scratch picture of the same resolution, so that text measures the same on every page.
  void EnterPage() {
    const bool shown = ranges_.isEmpty() || ranges_.contains(page_);
    if (shown) {
      if (pagesOut_ > 0 && !target_->newPage()) throw EPrinter("Cannot start a new page");
      ++pagesOut_;
      canvas_.Painter = painter_.get();
    } else {
      if (!scratchPainter_) {
        scratch_ = QImage(1, 1, QImage::Format_RGB32);
        scratch_.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
        scratch_.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
        scratchPainter_ = std::make_unique<QPainter>(&scratch_);
      }
      canvas_.Painter = scratchPainter_.get();
    }
    canvas_.Measure = target_;
  }
  // A private file for the job the spooler takes: created exclusively in the temporary folder.
  static std::string SpoolFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dravik-print-XXXXXX.pdf";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) throw EPrinter("Cannot create the print file " + path + ": " + std::strerror(errno));
    ::close(fd);
    return path;
  }
  // Creates the next free "print-NNNN.pdf" of the folder exclusively, so two jobs never share a file.
  std::string NextPdfFile(const std::string& dir) {
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    for (int n = 1; n < 100000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "print-%04d.pdf", n);
      std::string path = base + name;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        printer_->setOutputFileName(FromPath(path));
        return path;
      }
      if (errno != EEXIST) throw EPrinter("Cannot create the print file " + path + ": " + std::strerror(errno));
    }
    throw EPrinter("No free print file name in " + dir);
  }
  void Finish() {
    canvas_.Painter = nullptr;
    canvas_.Measure = nullptr;
    scratchPainter_.reset();
    painter_.reset();
    target_ = nullptr;
    spool_.reset();
    if (!spoolFile_.empty()) ::unlink(spoolFile_.c_str());
    spoolFile_.clear();
    queue_.clear();
    file_.clear();
    // A page range holds for the one job after the print dialog that chose it.
    if (printer_) printer_->setPrintRange(QPrinter::AllPages);
  }

  std::unique_ptr<QPrinter> printer_;   // the printer the dialogs show and set up
  std::unique_ptr<QPrinter> spool_;     // during a job for a queue: the PDF the spooler takes
  QPrinter* target_ = nullptr;          // what the running job draws on
  std::unique_ptr<QPainter> painter_;
  QImage scratch_;
  std::unique_ptr<QPainter> scratchPainter_;
  QtPrinterCanvas canvas_;
  std::string title_;
  std::string pdf_;
  std::string file_;
  std::string spoolFile_;
  std::string queue_;  // UTF-8, as the spooler names it
  bool chosen_ = false;  // a dialog chose where to print
  QPageRanges ranges_;   // the pages the running job prints; empty: all
  int page_ = 0, pagesOut_ = 0;
};

}  // namespace

std::unique_ptr<IPrinter> NewQtPrinter() { return std::make_unique<QtPrinter>(); }

}  // namespace platform
