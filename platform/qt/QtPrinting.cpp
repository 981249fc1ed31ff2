// The printer over QPrinter at a fixed 300 dpi. With DRAVIK_PRINT_PDF=DIR set, every job becomes the next
// free numbered PDF file in DIR ("print-0001.pdf", ...), created exclusively, on a US Letter page (8.5 x 11 inches:
// whole pixels at 300 dpi, so a picture lands on the pixel grid of a 300 dpi rendering) with 12-point
// (50-pixel) margins.
#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"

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
    return QFontMetrics(PrinterFont(), p.device());
  }
  TPoint pos_;
};

class QtPrinter : public IPrinter {
 public:
  bool HasPrinter() override { return !PdfFolder().empty() || !QPrinterInfo::availablePrinterNames().isEmpty(); }
  std::string PrinterName() override {
    if (!PdfFolder().empty()) return "PDF";
    return HasPrinter() ? ToCp1252(Device().printerName()) : std::string();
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
    if (!HasPrinter()) throw EPrinter(kNoPrinter);
    file_.clear();
    if (!pdf_.empty()) file_ = NextPdfFile(pdf_);
    dev.setDocName(FromCp1252(title_));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&dev)) {
      if (!file_.empty()) ::unlink(file_.c_str());
      throw EPrinter(file_.empty() ? "Printer is not ready" : "Cannot write the print file " + file_);
    }
    painter_ = std::move(painter);
    canvas_.Painter = painter_.get();
    page_ = 1;
  }
  void NewPage() override {
    if (!painter_) throw EPrinter(kNotPrinting);
    if (!printer_->newPage()) throw EPrinter("Cannot start a new page");
    ++page_;
  }
  void EndDoc() override {
    if (!painter_) throw EPrinter(kNotPrinting);
    bool ok = painter_->end();
    Finish();
    if (!ok) throw EPrinter("The print job could not be finished");
  }
  void Abort() override {
    if (!painter_) return;
    printer_->abort();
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
    bool ok = dialog.exec() == QDialog::Accepted;
    dev.setResolution(kDpi);  // whatever the dialog chose, the program draws at 300 dpi
    return ok;
  }

 private:
  // The printer, set up for the PDF folder or the system's printer as DRAVIK_PRINT_PDF says now.
  QPrinter& Device() {
    const std::string pdf = PdfFolder();
    if (!printer_ || pdf != pdf_) {
      pdf_ = pdf;
      if (pdf_.empty()) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                            QMarginsF(12, 12, 12, 12), QPageLayout::Point));
      }
      printer_->setResolution(kDpi);
      printer_->setFullPage(false);
    }
    return *printer_;
  }
  QRect PaintRect() {
    QPrinter& dev = Device();
    if (!HasPrinter()) throw EPrinter(kNoPrinter);
    return dev.pageLayout().paintRectPixels(kDpi);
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
    painter_.reset();
    file_.clear();
  }

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  QtPrinterCanvas canvas_;
  std::string title_;
  std::string pdf_;
  std::string file_;
  int page_ = 0;
};

}  // namespace

std::unique_ptr<IPrinter> NewQtPrinter() { return std::make_unique<QtPrinter>(); }

}  // namespace platform
