#pragma once
// The printer, as the program prints: one current printer whose page is measured in device pixels (the
// printable area; the canvas origin is its top-left corner), jobs with a title and pages, and a canvas
// that draws text, lines and bitmaps at device resolution. The Qt printer (platform/qt/QtPrinting.cpp)
// runs at 300 dpi and hands a job for a system queue to the spooler (platform/qt/Spooler.h), or writes it
// to the file chosen in a printer dialog ("Print to File"); the jobs of a run (a capture) make one file of
// all their pages there. DRAVIK_PRINT_PDF=DIR makes every job the next numbered PDF file in DIR. Texts that
// come from the printer (its name, its errors, why a job waits) are UTF-8. Tests install FakePrinter
// (platform/qt/QtDoubles.h).
#include <stdexcept>
#include <string>

#include "platform/Geometry.h"
#include "platform/Services.h"
#include "platform/qt/Graphics.h"

class QWidget;

namespace platform {

class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Drawing on the page of a running job, in device pixels.
class IPrinterCanvas {
 public:
  virtual ~IPrinterCanvas() = default;
  TFont Font;  // Size in points: text is as large as that many points at the printer's resolution
  TPen Pen;
  TBrush Brush;
  virtual int TextWidth(const std::string& text) = 0;  // UTF-8, so a printed text keeps every letter
  virtual int TextHeight(const std::string& text) = 0;
  // Text with its top-left at (x, y); the cell is filled with the brush first unless bsClear.
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;  // with the pen; the end point is not drawn
  virtual void FillRect(const TRect& r) = 0;
  virtual void Rectangle(const TRect& r) = 0;
  // The bitmap's pixels placed exactly into dest: a caller that wants a stretched picture stretches it
  // first (nearest neighbour) and hands over a bitmap of dest's size.
  virtual void StretchDraw(const TRect& dest, const TBitmap& bmp) = 0;
};

class IPrinter {
 public:
  using Interface = IPrinter;
  virtual ~IPrinter() = default;
  // Whether a printer (or the PDF folder) is there to print on.
  virtual bool HasPrinter() = 0;
  virtual std::string PrinterName() = 0;  // the queue, or the file that Print to File writes
  // The printable area in device pixels, and the device resolution.
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;
  virtual int XDpi() = 0;
  virtual int YDpi() = 0;
  // The job title; kept by the printer object from job to job.
  virtual std::string Title() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // A job: BeginDoc starts it on page 1 (EPrinter when it cannot start, a queue that takes no jobs
  // included), NewPage ends a page and starts the next, EndDoc finishes and hands the job over (EPrinter
  // when the spooler refuses or drops it), Abort drops a running job. Printing tells whether one runs.
  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
  virtual bool Printing() = 0;
  virtual int PageNumber() = 0;
  // The canvas of the current page; only while Printing.
  virtual IPrinterCanvas& Canvas() = 0;
  // After EndDoc, or EndRun: empty when the jobs went on to be printed or written, else why they wait (a
  // stopped queue, a held job), in words for the user.
  virtual std::string Waiting() = 0;
  // After EndDoc, or EndRun: the file that Print to File wrote; empty when the jobs went to a queue.
  virtual std::string WrittenFile() = 0;
  // The jobs between BeginRun and EndRun are one run: printed to a file, they make one file of all their
  // pages, written over the file when the run ends (EPrinter when it cannot be). Outside a run each job
  // writes the file itself.
  virtual void BeginRun() = 0;
  virtual void EndRun() = 0;
  // The file that the next job or run would write over without the user's say: the existing file that
  // Print to File writes, unless the dialog that chose it has confirmed it and no job has written it
  // since. Empty otherwise: the caller asks before it prints when it is not.
  virtual std::string FileToReplace() = 0;
  // The printer setup dialog (printer, paper, orientation, and the copies every job makes); true when
  // confirmed. Cancelled, it leaves the printer as it was.
  virtual bool SetupDialog(QWidget* parent) = 0;
  // The print dialog before a job of several pages, on this same printer: the printer and paper chosen
  // there stay the printer's, the copies, their collation, the sides and the pages hold for the next job
  // only; true when the user chose to print. Cancelled, it leaves the printer as it was.
  virtual bool PrintDialog(QWidget* parent) = 0;
};

// Holds the printer's jobs together as one run while it is open; ending it (or its end of life) ends the run.
class TPrintRun {
 public:
  TPrintRun() = default;
  TPrintRun(const TPrintRun&) = delete;
  TPrintRun& operator=(const TPrintRun&) = delete;
  ~TPrintRun() {
    try {
      End();
    } catch (...) {
    }
  }
  void Begin(IPrinter& printer) {
    End();
    printer.BeginRun();
    printer_ = &printer;
  }
  // Writes the run's file; EPrinter when that fails. Nothing when no run is open.
  void End() {
    if (!printer_) return;
    IPrinter* p = printer_;
    printer_ = nullptr;
    p->EndRun();
  }
  bool Open() const { return printer_ != nullptr; }

 private:
  IPrinter* printer_ = nullptr;
};

template <>
IPrinter& Service<IPrinter>::Fallback();
inline IPrinter& Printer() { return Service<IPrinter>::Get(); }

}  // namespace platform
