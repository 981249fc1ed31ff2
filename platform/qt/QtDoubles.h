#pragma once
// Test doubles of the Qt-side services: common dialogs and the printer.
//   platform::FakeDialogs dlg;  dlg.Files.push_back({true, {"/tmp/a.zdg"}, 1});
//   platform::ScopedService use(dlg);
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QColorDialog>

#include "platform/Doubles.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Printing.h"

namespace platform {

class FakeDialogs : public IDialogService {
 public:
  // Every member has its default here, so that an answer names only what it sets ({.Ok = true, .Files = ...}).
  struct FileAnswer {
    bool Ok = false;
    std::vector<std::string> Files = {};
    int FilterIndex = 0;  // 0: keep the index the caller passed in
    // Ok with no Files: the user presses Enter on the dialog as it stands, after typing Typed (UTF-8) over
    // the name when it is not empty; the dialog then answers as the program's dialog does (TakeChosenFiles):
    // a file an open dialog does not find is said, and the user then cancels.
    std::string Typed = {};
  };
  struct ColorAnswer {
    bool Ok = false;
    TColor Color = 0;
  };
  struct FontAnswer {
    bool Ok = false;
    TFont Font;
  };
  std::deque<FileAnswer> Files;  // answers in order; when none is left, Cancel
  std::deque<ColorAnswer> Colors;
  std::deque<FontAnswer> Fonts;
  std::vector<std::string> Asked;            // the object name of every dialog run ("font" for the font dialog)
  std::function<void(QFileDialog&)> OnFile;  // runs before answering, e.g. to look at the dialog's state
  // What each file dialog run showed: its folder, '/' and the text of its name field (UTF-8).
  std::vector<std::string> Shown;

  bool ExecFile(QFileDialog& dialog, std::vector<std::string>& files, int& filterIndex) override {
    Asked.push_back(dialog.objectName().toStdString());
    Shown.push_back((dialog.directory().absolutePath() + "/" + DialogNameText(dialog)).toStdString());
    if (OnFile) OnFile(dialog);
    if (Files.empty()) return false;
    FileAnswer a = Files.front();
    Files.pop_front();
    if (!a.Ok) return false;
    if (a.Files.empty()) {
      if (!a.Typed.empty()) {
        SetDialogFileName(dialog, "");  // what is typed stands for itself, not for the proposal
        SetDialogNameText(dialog, QString::fromStdString(a.Typed));
      }
      // Enter on no name does nothing; on a folder it enters it, and the user then cancels.
      if (!TakeChosenFiles(dialog, files)) return false;
    } else {
      files = a.Files;
    }
    if (a.FilterIndex) filterIndex = a.FilterIndex;
    return true;
  }
  bool ExecColor(QColorDialog& dialog, TColor& color) override {
    Asked.push_back(dialog.objectName().toStdString());
    if (Colors.empty()) return false;
    ColorAnswer a = Colors.front();
    Colors.pop_front();
    if (a.Ok) color = a.Color;
    return a.Ok;
  }
  bool ExecFont(QWidget*, TFont& font) override {
    Asked.push_back("font");
    if (Fonts.empty()) return false;
    FontAnswer a = Fonts.front();
    Fonts.pop_front();
    if (a.Ok) font = a.Font;
    return a.Ok;
  }
};

// A printer that records what each page receives. Text is measured as 10 device pixels a character at
// font size 10 (Size pixels a character), TextHeight is 2 × Size, so tests can compute positions.
class FakePrinter : public IPrinter {
 public:
  struct Op {
    std::string Kind;  // "text", "line", "fill", "rect", "bitmap"
    TRect Rect;        // text: top-left in Left/Top; line: from (Left, Top) to (Right, Bottom)
    std::string Text;
    TFont Font;
    int BitmapWidth = 0, BitmapHeight = 0;
    std::vector<TColor> Pixels;  // bitmap ops: the pixels handed over, row by row
  };
  struct Job {
    std::string Title;
    std::vector<std::vector<Op>> Pages;
    bool Ended = false, Aborted = false, Refused = false;
    int Run = 0;  // the run it belongs to (1, 2, ... in order), 0 outside a run
  };
  bool Present = true;
  std::string Name = "Fake printer";
  int Width = 2400, Height = 3300, Dpi = 300;
  std::string FailBeginDoc;  // non-empty: BeginDoc throws EPrinter with this text
  std::string RefuseJobs;    // non-empty: the spooler refuses every job, EndDoc throws this text
  bool SetupAnswer = false;  // what the setup dialog answers
  int SetupRuns = 0;
  std::string Hold;     // non-empty: every ended job waits, and Waiting says this
  std::string Replace;  // what FileToReplace answers
  std::string File;     // non-empty: Print to File, into this file (WrittenFile names it)
  std::vector<Job> Jobs;
  int Runs = 0;  // runs begun
  bool InRun = false;

  bool HasPrinter() override { return Present; }
  std::string PrinterName() override { return Name; }
  int PageWidth() override { return Width; }
  int PageHeight() override { return Height; }
  int XDpi() override { return Dpi; }
  int YDpi() override { return Dpi; }
  std::string Title() override { return title_; }
  void SetTitle(const std::string& t) override { title_ = t; }
  void BeginDoc() override {
    if (printing_) throw EPrinter("Printing in progress");
    if (!FailBeginDoc.empty()) throw EPrinter(FailBeginDoc);
    if (!InRun) {
      waiting_.clear();
      written_.clear();
    }
    Jobs.push_back({title_, {{}}, false, false, false, InRun ? Runs : 0});
    printing_ = true;
  }
  void NewPage() override {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    Jobs.back().Pages.emplace_back();
  }
  void EndDoc() override {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    printing_ = false;
    if (!RefuseJobs.empty()) {  // the job is over, as a refused job is: nothing is left to abort
      Jobs.back().Refused = true;
      throw EPrinter(RefuseJobs);
    }
    Jobs.back().Ended = true;
    if (!Hold.empty()) waiting_ = Hold;
    if (!InRun) written_ = File;
  }
  void Abort() override {
    if (!printing_) return;
    Jobs.back().Aborted = true;
    printing_ = false;
  }
  bool Printing() override { return printing_; }
  int PageNumber() override { return printing_ ? int(Jobs.back().Pages.size()) : 0; }
  IPrinterCanvas& Canvas() override {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    return canvas_;
  }
  std::string Waiting() override { return waiting_; }
  std::string WrittenFile() override { return written_; }
  void BeginRun() override {
    ++Runs;
    InRun = true;
    waiting_.clear();
    written_.clear();
  }
  // As the printer does: a job still open when its run ends is dropped.
  void EndRun() override {
    if (!InRun) return;
    InRun = false;
    Abort();
    for (const Job& j : Jobs)
      if (j.Run == Runs && j.Ended) written_ = File;
  }
  std::string FileToReplace() override { return Replace; }
  bool SetupDialog(QWidget*) override {
    ++SetupRuns;
    return SetupAnswer;
  }
  bool PrintDialog(QWidget*) override { return true; }  // tests answer the print dialog through FakePrintDialog
  // All ops of every page of the last job, in order.
  std::vector<Op>& Page(int job, int page) { return Jobs.at(job).Pages.at(page); }

 private:
  class Canvas_ : public IPrinterCanvas {
   public:
    explicit Canvas_(FakePrinter& p) : p_(p) {}
    // One character (not byte) of UTF-8 is Font.Size wide.
    int TextWidth(const std::string& t) override {
      return int(std::count_if(t.begin(), t.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; })) * Font.Size;
    }
    int TextHeight(const std::string&) override { return 2 * Font.Size; }
    void TextOut(int x, int y, const std::string& t) override {
      Add({"text", {x, y, x + TextWidth(t), y + TextHeight(t)}, t, Font, 0, 0, {}});
      pos_ = {x + TextWidth(t), y};
    }
    void MoveTo(int x, int y) override { pos_ = {x, y}; }
    void LineTo(int x, int y) override {
      Add({"line", {pos_.X, pos_.Y, x, y}, "", Font, 0, 0, {}});
      pos_ = {x, y};
    }
    void FillRect(const TRect& r) override { Add({"fill", r, "", Font, 0, 0, {}}); }
    void Rectangle(const TRect& r) override { Add({"rect", r, "", Font, 0, 0, {}}); }
    void StretchDraw(const TRect& dest, const TBitmap& bmp) override {
      Op op{"bitmap", dest, "", Font, bmp.Width(), bmp.Height(), {}};
      for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) op.Pixels.push_back(bmp.GetPixel(x, y));
      Add(std::move(op));
    }

   private:
    void Add(Op op) { p_.Jobs.back().Pages.back().push_back(std::move(op)); }
    FakePrinter& p_;
    TPoint pos_;
  };
  std::string title_;
  std::string waiting_;
  std::string written_;
  bool printing_ = false;
  Canvas_ canvas_{*this};
};

}  // namespace platform
