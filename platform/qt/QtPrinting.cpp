// The printer over QPrinter at a fixed 300 dpi. A job's pages are kept as drawn and written out when the job
// ends, so that an aborted job leaves nothing behind: a job for a system queue becomes a private PDF file that
// the spooler takes as one job, so that a queue that refuses it is reported; a job for the file chosen in a
// dialog ("Print to File") is written over that file as every file of the program is (a temporary file
// renamed over it), and the jobs of a run make one file of all their pages there. With DRAVIK_PRINT_PDF=DIR
// set, every job becomes the next free numbered PDF file in DIR ("print-0001.pdf", ...), created exclusively,
// on a US Letter page (8.5 x 11 inches: whole pixels at 300 dpi, so a picture lands on the pixel grid of a
// 300 dpi rendering) with 12-point (50-pixel) margins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintEngine>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Files.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/Printing.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/Spooler.h"

namespace platform {
namespace {

constexpr int kDpi = 300;
const char* const kNoPrinter = "There is no default printer currently selected";
const char* const kNotPrinting = "Printer is not currently printing";
const char* const kInProgress = "Printing in progress";
// The dialogs keep the queue's options (number-up, job-sheets, the properties page) on the print engine.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

std::string PdfFolder() {
  const char* dir = std::getenv("DRAVIK_PRINT_PDF");
  return dir ? std::string(dir) : std::string();
}

// One page of a job as drawn: the steps that paint it, each with all it needs (font, pen, colour, picture).
using TPageSteps = std::vector<std::function<void(QPainter&)>>;

class QtPrinterCanvas : public IPrinterCanvas {
 public:
  bool Active = false;              // a job runs
  TPageSteps* Page = nullptr;       // the page that gets the steps; null on a page that is not printed
  QPaintDevice* Measure = nullptr;  // what the job is drawn on: text is measured against it on every page

  int TextWidth(const std::string& text) override { return Metrics().horizontalAdvance(QString::fromStdString(text)); }
  int TextHeight(const std::string&) override { return Metrics().height(); }
  void TextOut(int x, int y, const std::string& text) override {
    const QString s = QString::fromStdString(text);
    QFontMetrics fm = Metrics();
    const QRect cell(x, y, fm.horizontalAdvance(s), fm.height());
    const bool fill = Brush.Style != bsClear;
    const QColor back = ToQColor(Brush.Color), ink = ToQColor(Font.Color);
    const QFont font = PrinterFont();
    const int baseline = y + fm.ascent();
    Add([=](QPainter& p) {
      if (fill) p.fillRect(cell, back);
      p.setFont(font);
      p.setPen(ink);
      p.drawText(x, baseline, s);
    });
    pos_ = TPoint(x + cell.width(), y);
  }
  void MoveTo(int x, int y) override { pos_ = TPoint(x, y); }
  void LineTo(int x, int y) override {
    Check();
    if (Pen.Style != psClear && (x != pos_.X || y != pos_.Y)) {
      const QPen pen(ToQColor(Pen.Color), std::max(1, Pen.Width), Qt::SolidLine, Qt::FlatCap);
      // The end point is not drawn: stop one pixel short along the longer axis.
      int dx = x - pos_.X, dy = y - pos_.Y;
      double len = std::max(std::abs(dx), std::abs(dy));
      double f = (len - 1) / len;
      const QPointF from(pos_.X + 0.5, pos_.Y + 0.5), to(pos_.X + dx * f + 0.5, pos_.Y + dy * f + 0.5);
      Add([=](QPainter& p) {
        p.setPen(pen);
        p.drawLine(from, to);
      });
    }
    pos_ = TPoint(x, y);
  }
  void FillRect(const TRect& r) override {
    Check();
    if (Brush.Style == bsClear || r.IsEmpty()) return;
    Fill(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(Brush.Color));
  }
  void Rectangle(const TRect& r) override {
    FillRect(r);
    if (Pen.Style == psClear || r.IsEmpty()) return;
    const int w = std::max(1, Pen.Width);
    const QColor c = ToQColor(Pen.Color);
    Fill(QRect(r.Left, r.Top, r.Width(), w), c);
    Fill(QRect(r.Left, r.Bottom - w, r.Width(), w), c);
    Fill(QRect(r.Left, r.Top, w, r.Height()), c);
    Fill(QRect(r.Right - w, r.Top, w, r.Height()), c);
  }
  void StretchDraw(const TRect& dest, const TBitmap& bmp) override {
    Check();
    if (dest.IsEmpty() || bmp.Empty() || !Page) return;
    TBitmap sized;
    const TBitmap* src = &bmp;
    if (bmp.Width() != dest.Width() || bmp.Height() != dest.Height()) {
      sized = TBitmap(dest.Width(), dest.Height(), pf24bit);
      sized.Canvas().CopyRect(TRect(0, 0, dest.Width(), dest.Height()), bmp.Canvas(),
                              TRect(0, 0, bmp.Width(), bmp.Height()));
      src = &sized;
    }
    // Drawn exactly onto its pixel rectangle, a PDF rasteriser that counts the pixel its right and bottom
    // edges touch sees one pixel more than the picture has and resamples it. Kept a sixteenth of a pixel
    // inside on every side, the picture covers exactly its own pixels in any 300 dpi rendering.
    const QImage image = src->ToQImage();
    constexpr double kInset = 1.0 / 16;
    const QRectF to(dest.Left + kInset, dest.Top + kInset, image.width() - 2 * kInset, image.height() - 2 * kInset);
    Add([=](QPainter& p) {
      // One device pixel per picture pixel, stored without loss (else the PDF engine may choose JPEG).
      p.save();
      p.setRenderHint(QPainter::LosslessImageRendering, true);
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.drawImage(to, image, QRectF(0, 0, image.width(), image.height()));
      p.restore();
    });
  }

 private:
  // Keeps a step for the page; a page that is not printed drops it. Outside a job, an error.
  void Add(std::function<void(QPainter&)> step) {
    Check();
    if (Page) Page->push_back(std::move(step));
  }
  void Check() const {
    if (!Active) throw EPrinter(kNotPrinting);
  }
  void Fill(const QRect& r, const QColor& c) {
    Add([=](QPainter& p) { p.fillRect(r, c); });
  }
  QFont PrinterFont() const {
    QFont f = Font.ToQFont();
    f.setPixelSize(std::max(1, int(Font.Size * kDpi / 72.0 + 0.5)));
    return f;
  }
  QFontMetrics Metrics() {
    if (!Active || !Measure) throw EPrinter(kNotPrinting);
    return QFontMetrics(PrinterFont(), Measure);
  }
  TPoint pos_;
};

// A PDF file being written at 300 dpi: the pages of one job, or of every job of a run.
struct TPdfOut {
  std::unique_ptr<QPrinter> Device;
  std::unique_ptr<QPainter> Painter;  // from the first page on
  std::string File;
  int Pages = 0;

  TPdfOut(const std::string& file, QPrinter& like, const std::string& title) : File(file) {
    Device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Device->setOutputFormat(QPrinter::PdfFormat);
    Device->setOutputFileName(FromPath(file));
    Device->setPageLayout(like.pageLayout());
    Device->setColorMode(like.colorMode());
    Device->setResolution(kDpi);
    Device->setFullPage(false);
    Device->setDocName(FromCp1252(title));
  }
  ~TPdfOut() {
    if (Painter && Painter->isActive()) Painter->end();
  }
  // Draws the pages after those already there.
  void Add(const std::deque<TPageSteps>& pages) {
    for (const TPageSteps& page : pages) {
      if (!Painter) {
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(Device.get())) throw EPrinter("Cannot write the print file " + File);
        Painter = std::move(painter);
      } else if (!Device->newPage()) {
        throw EPrinter("Cannot start a new page");
      }
      ++Pages;
      for (const auto& step : page) step(*Painter);
    }
  }
  // Finishes the file.
  void Close() {
    if (!Painter) return;
    const bool ok = Painter->end();
    Painter.reset();
    if (!ok) throw EPrinter("The print job could not be finished");
  }
};

// What a print dialog sets for its job only: the copies and their collation, the sides, the pages and their
// order, and the queue's job options (pages per sheet, banners, hold).
struct TJobSettings {
  int Copies = 1;
  bool Collate = true;
  QPrinter::DuplexMode Duplex = QPrinter::DuplexNone;
  QPrinter::PrintRange Range = QPrinter::AllPages;
  QPageRanges Pages;
  QPrinter::PageOrder Order = QPrinter::FirstPageFirst;
  QVariant Options;
};

TJobSettings JobOf(QPrinter& p) {
  TJobSettings j;
  j.Copies = p.copyCount();
  j.Collate = p.collateCopies();
  j.Duplex = p.duplex();
  j.Range = p.printRange();
  j.Pages = p.pageRanges();
  j.Order = p.pageOrder();
  if (p.printEngine()) j.Options = p.printEngine()->property(kCupsOptions);
  return j;
}

void SetJob(QPrinter& p, const TJobSettings& j) {
  p.setCopyCount(j.Copies);
  p.setCollateCopies(j.Collate);
  p.setDuplex(j.Duplex);
  p.setPrintRange(j.Range);
  p.setPageRanges(j.Pages);
  p.setPageOrder(j.Order);
  if (j.Options.isValid() && p.printEngine()) p.printEngine()->setProperty(kCupsOptions, j.Options);
}

bool PrintsToFile(QPrinter& dev) {
  return dev.outputFormat() == QPrinter::PdfFormat && !dev.outputFileName().isEmpty();
}

// The printer's own choice: where it prints (a queue or a file), the paper and the colour.
void CopyChoice(QPrinter& from, QPrinter& to) {
  if (from.outputFormat() == QPrinter::PdfFormat) {
    to.setOutputFormat(QPrinter::PdfFormat);
    to.setOutputFileName(from.outputFileName());
    to.setOutputFormat(QPrinter::PdfFormat);  // an empty name makes the printer a queue again
  } else {
    to.setOutputFileName(QString());
    to.setOutputFormat(QPrinter::NativeFormat);
    to.setPrinterName(from.printerName());
  }
  to.setPageLayout(from.pageLayout());
  to.setColorMode(from.colorMode());
  to.setResolution(kDpi);  // whatever a dialog chose, the program draws at 300 dpi
  to.setFullPage(false);
}

// The printer's dialogs open above the window that opened them, also while a window that stays on top is
// shown; the dialogs they open in turn (the printer's properties) are their transients, which the window
// manager keeps above them. The confirming button keeps the caption given here. The dialog opens on the
// printer's current choice: built, Qt's dialog shows its list's first queue, also for a printer that
// prints to a file; that choice is made again as it is shown. Print to File proposes the file given.
// The paper too: for a queue, Qt's properties (where the paper is chosen) start from the queue's own paper,
// not the printer's, and they set the printer's paper whenever the dialog is confirmed, shown or not. So the
// properties of the printer's queue show its paper as they open (and again when they are cancelled, which
// takes them back to where they started), and a dialog confirmed on that queue without its properties shown
// keeps the paper (KeepPaper).
class DialogOnTop : public QObject {
 public:
  DialogOnTop(QDialog& dialog, QWidget* parent, const char* okCaption, QString file, QString proposal, QString queue,
              QPageSize paper)
      : dialog_(dialog),
        ok_(okCaption),
        file_(std::move(file)),
        proposal_(std::move(proposal)),
        queue_(std::move(queue)),
        paper_(std::move(paper)) {
    KeepAboveWindowsOnTop(dialog, parent);
    Caption();
    dialog.installEventFilter(this);
  }
  // After the dialog was confirmed on Dev: the paper the printer had, unless the properties of the queue
  // the dialog chose were shown (the user saw the paper there) or the dialog chose another queue or a file.
  void KeepPaper(QPrinter& dev) const {
    if (queue_.isEmpty() || !paper_.isValid() || PrintsToFile(dev) || dev.printerName() != queue_) return;
    for (QDialog* d : dialog_.findChildren<QDialog*>())
      if (d->findChild<QComboBox*>("pageSizeCombo") && d->property(kPaperShown).toBool()) return;
    dev.setPageSize(paper_);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == &dialog_ && e->type() == QEvent::ChildAdded) {
      // The properties, made as the dialog needs them: watched for their showing.
      QObject* child = static_cast<QChildEvent*>(e)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
    } else if (o != &dialog_ && e->type() == QEvent::Show) {
      auto* properties = qobject_cast<QDialog*>(o);
      if (properties && !properties->property(kPaperShown).toBool()) ShowPaper(*properties);
    } else if (o == &dialog_ && e->type() == QEvent::Show) {
      // The list of printers is complete (Print to File included) once the dialog is being shown.
      if (!shown_) OpenOnChoice();
      shown_ = true;
      // The dialog may name its button again as it is shown: the caption is set once more after that.
      QMetaObject::invokeMethod(
          this, [this] { Caption(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  static constexpr const char* kPaperShown = "dravikPaperShown";
  void ShowPaper(QDialog& properties) {
    auto* sizes = properties.findChild<QComboBox*>("pageSizeCombo");
    if (!sizes) return;
    properties.setProperty(kPaperShown, true);
    QPrinter* dev = qobject_cast<QPrintDialog*>(&dialog_) ? static_cast<QPrintDialog&>(dialog_).printer() : nullptr;
    if (queue_.isEmpty() || !paper_.isValid() || !dev || PrintsToFile(*dev) || dev->printerName() != queue_) return;
    auto choose = [sizes, paper = paper_] {
      for (int i = 0; i < sizes->count(); ++i) {
        const QVariant data = sizes->itemData(i);
        if ((data.canConvert<QPageSize>() && data.value<QPageSize>().isEquivalentTo(paper)) ||
            sizes->itemText(i) == paper.name()) {
          sizes->setCurrentIndex(i);
          return;
        }
      }
    };
    choose();
    connect(&properties, &QDialog::rejected, this, choose);
  }
  void Caption() {
    if (!ok_) return;
    if (auto* box = dialog_.findChild<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Ok)) b->setText(ok_);
  }
  void OpenOnChoice() {
    auto* printers = dialog_.findChild<QComboBox*>("printers");
    auto* name = dialog_.findChild<QLineEdit*>("filename");
    if (!printers || !name) return;
    if (!file_.isEmpty()) {
      int i = printers->findText("Print to File (PDF)");
      if (i < 0) i = printers->count() - 1;
      printers->setCurrentIndex(i);
      name->setText(file_);
    } else {
      // Qt proposes a file in the current folder, which is the program's TEMP folder.
      name->setText(proposal_);
    }
  }
  QDialog& dialog_;
  const char* ok_;
  QString file_, proposal_;
  QString queue_;    // the printer's queue; empty when it prints to a file
  QPageSize paper_;  // the printer's paper
  bool shown_ = false;
};

// The IPP options a job for a system queue carries: the queue's own options as the dialogs set them, the
// copies, collation and sides. The page range is not among them: the program prints only those pages.
TSpoolOptions QueueOptions(QPrinter& dev, const TJobSettings& job) {
  TSpoolOptions options;
  auto has = [&](const std::string& n) {
    for (const auto& o : options)
      if (o.first == n) return true;
    return false;
  };
  const QStringList pairs = job.Options.toStringList();
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string name = pairs[i].toStdString();
    if (name == "page-ranges" || name.empty()) continue;
    options.emplace_back(name, pairs[i + 1].toStdString());
  }
  if (job.Copies > 1 && !has("copies")) {
    options.emplace_back("copies", std::to_string(job.Copies));
    options.emplace_back("Collate", job.Collate ? "True" : "False");
  }
  if (!has("sides")) {
    switch (job.Duplex) {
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

// A private file for a job's pages: created exclusively in the temporary folder.
std::string PrivateFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dravik-print-XXXXXX.pdf";
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) throw EPrinter("Cannot create the print file " + path + ": " + std::strerror(errno));
  ::close(fd);
  return path;
}

// Creates the next free "print-NNNN.pdf" of the folder exclusively, so two jobs never share a file.
std::string NextPdfFile(const std::string& dir) {
  const std::string base = IncludeTrailingSlash(dir);
  for (int n = 1; n < 100000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "print-%04d.pdf", n);
    std::string path = base + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) throw EPrinter("Cannot create the print file " + path + ": " + std::strerror(errno));
  }
  throw EPrinter("No free print file name in " + dir);
}

// The file that Print to File writes, as it was when its job or run started: the job or run replaces only that
// (the file the user chose, or agreed to replace), never a file that another program has made or written there
// meanwhile.
struct TPrintTarget {
  std::string File;
  TFileStamp Stamp;
  struct stat Status {};  // the file's status then, to see cheaply that it is untouched

  static TPrintTarget At(const std::string& file) {
    TPrintTarget t;
    t.File = file;
    t.Stamp = StampFile(file);
    if (t.Stamp.Exists && ::stat(file.c_str(), &t.Status) != 0) t.Stamp = TFileStamp();
    return t;
  }
  // Why the file is not to be written now, naming it; empty when it is as it was (or gone again).
  std::string Changed() const {
    if (File.empty() || !Stamp.Known) return {};
    struct stat now {};
    if (::stat(File.c_str(), &now) != 0) return {};
    if (Stamp.Exists && now.st_dev == Status.st_dev && now.st_ino == Status.st_ino && now.st_size == Status.st_size &&
        now.st_mtim.tv_sec == Status.st_mtim.tv_sec && now.st_mtim.tv_nsec == Status.st_mtim.tv_nsec &&
        now.st_ctim.tv_sec == Status.st_ctim.tv_sec && now.st_ctim.tv_nsec == Status.st_ctim.tv_nsec)
      return {};
    const TFileStamp found = StampFile(File);
    if (found == Stamp || (found.Known && !found.Exists)) return {};
    return ChangedText();
  }
  std::string ChangedText() const {
    return "Cannot write the print file " + File + ": " +
           (Stamp.Exists ? "another program has written it since the printing started"
                         : "another program has made a file of this name since the printing started") +
           "; it is kept as it is.";
  }
};

class QtPrinter : public IPrinter {
 public:
  ~QtPrinter() override {
    try {
      EndRun();
    } catch (...) {
    }
  }
  bool HasPrinter() override { return HasPrinter(Device()); }
  std::string PrinterName() override {
    if (!PdfFolder().empty()) return "PDF";
    QPrinter& dev = Device();
    if (PrintsToFile(dev)) return ToPath(dev.outputFileName());
    return dev.printerName().toStdString();
  }
  int PageWidth() override { return PaintRect().width(); }
  int PageHeight() override { return PaintRect().height(); }
  int XDpi() override { return kDpi; }
  int YDpi() override { return kDpi; }
  std::string Title() override { return title_; }
  void SetTitle(const std::string& t) override { title_ = t; }

  void BeginDoc() override {
    if (canvas_.Active) throw EPrinter(kInProgress);
    // What the print dialog set holds for this one job, whether it prints or not.
    const std::optional<TJobSettings> chosen = std::move(nextJob_);
    nextJob_.reset();
    QPrinter& dev = Device();
    if (!HasPrinter(dev)) throw EPrinter(kNoPrinter);
    if (!inRun_) {
      waiting_.clear();
      written_.clear();
    }
    job_ = chosen ? *chosen : JobOf(dev);
    queue_.clear();
    QPrinter* measure = nullptr;
    try {
      if (!pdf_.empty()) {
        out_ = std::make_unique<TPdfOut>(NextPdfFile(pdf_), dev, title_);
      } else if (PrintsToFile(dev)) {
        const std::string target = ToPath(dev.outputFileName());
        if (inRun_) {
          if (!runOut_) {
            if (runTarget_.File != target) runTarget_ = TPrintTarget::At(target);
            runOut_ = std::make_unique<TPdfOut>(PrivateFile(), dev, title_);
          }
          measure = runOut_->Device.get();
        } else {
          target_ = TPrintTarget::At(target);
          out_ = std::make_unique<TPdfOut>(PrivateFile(), dev, title_);
        }
      } else {
        // A system queue: the pages go to a PDF file that the spooler then takes as one job.
        queue_ = dev.printerName().toStdString();  // the system's name, exactly
        const std::string refusal = Spooler().Refusal(queue_);
        if (!refusal.empty()) throw EPrinter(refusal);
        out_ = std::make_unique<TPdfOut>(PrivateFile(), dev, title_);
      }
    } catch (...) {
      Finish();
      throw;
    }
    if (out_) measure = out_->Device.get();
    // The pages chosen in the print dialog; the others are laid out alike but drawn nowhere.
    ranges_ = job_.Range == QPrinter::PageRange ? job_.Pages : QPageRanges();
    canvas_.Measure = measure;
    canvas_.Active = true;
    pages_.clear();
    page_ = 1;
    EnterPage();
  }
  void NewPage() override {
    if (!canvas_.Active) throw EPrinter(kNotPrinting);
    ++page_;
    EnterPage();
  }
  void EndDoc() override {
    if (!canvas_.Active) throw EPrinter(kNotPrinting);
    try {
      TPdfOut& out = out_ ? *out_ : *runOut_;
      if (job_.Order == QPrinter::LastPageFirst) std::reverse(pages_.begin(), pages_.end());
      out.Add(pages_);
      pages_.clear();
      if (!out_) {
        // A run stops at the job after another program has made or written its file: it is never replaced.
        const std::string changed = runTarget_.Changed();
        if (!changed.empty()) {
          DropRunFile();
          throw EPrinter(changed);
        }
      }
      if (out_) {
        out_->Close();
        if (!queue_.empty() && out_->Pages > 0) {
          const TSpoolJob job = Spooler().Submit(queue_, title_, out_->File, QueueOptions(Device(), job_));
          if (!job.Waiting.empty()) waiting_ = job.Waiting;
        } else if (!target_.File.empty() && out_->Pages > 0) {
          WriteOver(target_, out_->File);
        } else if (queue_.empty() && target_.File.empty()) {
          kept_ = true;  // a numbered file of the PDF folder: the job itself
        }
      }
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
  }
  void Abort() override {
    if (!canvas_.Active) return;
    Finish();
  }
  bool Printing() override { return canvas_.Active; }
  int PageNumber() override { return canvas_.Active ? page_ : 0; }
  IPrinterCanvas& Canvas() override {
    if (!canvas_.Active) throw EPrinter(kNotPrinting);
    return canvas_;
  }
  std::string Waiting() override { return waiting_; }
  std::string WrittenFile() override { return written_; }
  void BeginRun() override {
    EndRun();
    inRun_ = true;
    waiting_.clear();
    written_.clear();
    // The print file as the run finds it: made or written by another program from now on, it is not replaced.
    runTarget_ = TPrintTarget();
    if (PdfFolder().empty()) {
      QPrinter& dev = Device();
      if (PrintsToFile(dev)) runTarget_ = TPrintTarget::At(ToPath(dev.outputFileName()));
    }
  }
  void EndRun() override {
    const bool inRun = inRun_;
    inRun_ = false;
    if (inRun && canvas_.Active) Abort();  // a job of the run still open is dropped, wherever it goes
    if (!runOut_) return;
    std::unique_ptr<TPdfOut> out = std::move(runOut_);
    const TPrintTarget target = runTarget_;
    runTarget_ = TPrintTarget();
    struct Remove {
      std::string file;
      ~Remove() { ::unlink(file.c_str()); }
    } remove{out->File};
    out->Close();
    if (out->Pages > 0) WriteOver(target, out->File);
  }
  std::string FileToReplace() override {
    if (!PdfFolder().empty() || inRun_) return {};
    QPrinter& dev = Device();
    if (!PrintsToFile(dev)) return {};
    const std::string file = ToPath(dev.outputFileName());
    if (confirmed_ == file || !FileExists(file)) return {};
    return file;
  }
  bool SetupDialog(QWidget* parent) override {
    if (canvas_.Active) throw EPrinter(kInProgress);
    QPrinter& dev = Device();
    QPrinter copy(QPrinter::HighResolution);
    CopyChoice(dev, copy);
    SetJob(copy, JobOf(dev));
    QPrintDialog dialog(&copy, parent);
    dialog.setObjectName("PrinterSetupDialog1");
    SetHelpContext(&dialog, HelpPrinterSetupDialog);
    dialog.setWindowTitle("Printer Setup");
    // Setting up chooses the printer and its paper; pages belong to a print dialog. So does their order:
    // the jobs of a run (a page each, to a queue) cannot be put last first.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto* reverse = dialog.findChild<QCheckBox*>("reverse")) reverse->hide();
    if (!RunDialog(dialog, dev, parent, "&OK")) return false;
    CopyChoice(copy, dev);
    SetJob(dev, JobOf(copy));
    Chosen(dev);
    return true;
  }
  bool PrintDialog(QWidget* parent) override {
    if (canvas_.Active) throw EPrinter(kInProgress);
    QPrinter& dev = Device();
    QPrinter copy(QPrinter::HighResolution);
    CopyChoice(dev, copy);
    SetJob(copy, JobOf(dev));
    QPrintDialog dialog(&copy, parent);
    dialog.setObjectName("PrintDialog1");
    SetHelpContext(&dialog, HelpPrintDialog);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    if (!RunDialog(dialog, dev, parent, nullptr)) return false;
    CopyChoice(copy, dev);
    nextJob_ = JobOf(copy);
    Chosen(dev);
    return true;
  }

 private:
  bool RunDialog(QPrintDialog& dialog, QPrinter& dev, QWidget* parent, const char* okCaption) {
    // A queue removed since it was chosen is not there to open the dialog on: the dialog would show another
    // one as though it were the printer's, so the user is told first.
    const QString queue = PrintsToFile(dev) ? QString() : dev.printerName();
    if (!queue.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(queue))
      Services::Messages().MessageDlg(
          "The printer \"" + queue.toStdString() + "\" is no longer there.\r\n\r\nChoose the printer to print on.",
          mtWarning, mbOKOnly, 0);
    const QString file = PrintsToFile(dev) ? dev.outputFileName() : QString();
    const std::string folder = !lastFolder_.empty() ? lastFolder_ : HomeFolder();
    DialogOnTop onTop(dialog, parent, okCaption, file, FromPath(IncludeTrailingSlash(folder) + "print.pdf"), queue,
                      dev.pageLayout().pageSize());
    if (dialog.exec() != QDialog::Accepted) return false;
    if (QPrinter* chosen = dialog.printer()) onTop.KeepPaper(*chosen);
    return true;
  }
  // A dialog chose where to print: a file it names is the user's to write over (the dialog asked when it was
  // there), for the next job or run.
  void Chosen(QPrinter& dev) {
    chosen_ = true;
    confirmed_.clear();
    if (!PrintsToFile(dev)) return;
    confirmed_ = ToPath(dev.outputFileName());
    lastFolder_ = ExtractFilePath(ExpandFileName(confirmed_));
  }
  // The finished private file becomes the chosen file, written as every file of the program is.
  // Only while the target is what it was when the printing started: a file that another program has made or
  // written there since stays (one it has removed is made anew).
  void WriteOver(const TPrintTarget& target, const std::string& file) {
    try {
      TFileStamp expected = target.Stamp;
      if (expected.Exists && !FileExists(target.File)) expected = TFileStamp::Absent();
      WriteFileAtomic(target.File, ReadWholeFileOrThrow(file), 0666, expected);
    } catch (const EFileChanged&) {
      throw EPrinter(target.ChangedText());
    } catch (const std::exception& e) {
      throw EPrinter(std::string("Cannot write the print file ") + target.File + ": " + e.what());
    }
    if (confirmed_ == target.File) confirmed_.clear();
    written_ = target.File;
    lastFolder_ = ExtractFilePath(ExpandFileName(target.File));
  }
  // Drops the pages of the run and their private file.
  void DropRunFile() {
    if (!runOut_) return;
    const std::string file = runOut_->File;
    runOut_.reset();
    ::unlink(file.c_str());
    runTarget_ = TPrintTarget();
  }
  // The printer, set up for the PDF folder or the system's printer as DRAVIK_PRINT_PDF says now. A printer
  // made while the system had no queue (the spooler not yet running) is made again once one appears, unless
  // a dialog has chosen where to print since.
  QPrinter& Device() {
    const std::string pdf = PdfFolder();
    bool remake = !printer_ || pdf != pdf_;
    if (!remake && !canvas_.Active && pdf_.empty() && !chosen_ && printer_->printerName().isEmpty() &&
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
  // Points the canvas at the current page: a page of its own when the page is to be printed, else none, so
  // that its steps are measured alike but dropped.
  void EnterPage() {
    const bool shown = ranges_.isEmpty() || ranges_.contains(page_);
    if (shown) {
      pages_.emplace_back();
      canvas_.Page = &pages_.back();
    } else {
      canvas_.Page = nullptr;
    }
  }
  // Ends the job, ended or not: its pages and private file go, and a numbered file that it did not finish.
  void Finish() {
    canvas_.Active = false;
    canvas_.Page = nullptr;
    canvas_.Measure = nullptr;
    pages_.clear();
    if (out_) {
      const std::string file = out_->File;
      out_.reset();
      if (!kept_) ::unlink(file.c_str());
    }
    kept_ = false;
    queue_.clear();
    target_ = TPrintTarget();
    job_ = TJobSettings();
  }

  std::unique_ptr<QPrinter> printer_;  // the printer the dialogs show and set up
  QtPrinterCanvas canvas_;
  // The running job.
  std::deque<TPageSteps> pages_;  // its printed pages as drawn
  std::unique_ptr<TPdfOut> out_;  // the file it goes to, unless it is part of a run's file
  bool kept_ = false;             // out_ is a numbered file of the PDF folder that the job wrote
  std::string queue_;             // UTF-8, as the spooler names it; empty: not for a queue
  TPrintTarget target_;           // the file that Print to File writes, for a job outside a run
  TJobSettings job_;
  QPageRanges ranges_;  // the pages the running job prints; empty: all
  int page_ = 0;
  // The run.
  bool inRun_ = false;
  std::unique_ptr<TPdfOut> runOut_;  // every page of the run's jobs for Print to File
  TPrintTarget runTarget_;
  // What stays from job to job.
  std::optional<TJobSettings> nextJob_;  // what the print dialog set for the next job
  std::string waiting_;
  std::string written_;     // the file that Print to File wrote for the last job or run
  std::string confirmed_;   // the file that a dialog's confirmation lets the next job write over
  std::string lastFolder_;  // where Print to File last wrote or was chosen
  std::string title_;
  std::string pdf_;
  bool chosen_ = false;  // a dialog chose where to print
};

}  // namespace

std::unique_ptr<IPrinter> NewQtPrinter() { return std::make_unique<QtPrinter>(); }

}  // namespace platform
