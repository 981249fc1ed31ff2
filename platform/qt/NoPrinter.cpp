/*
 * Stands in as the printer service's fallback when no printer is installed. Questions get a
 * "nothing there" answer: no printer, empty names and files, page 0, not printing. Starting,
 * paging, ending or drawing a job throws EPrinter with one message. The only state kept is the
 * title.
 */
#include "platform/qt/Printing.h"

namespace platform {
namespace {

// Until the Qt printer is installed (and in programs without it) there is no printer to print on.
class NoPrinter : public IPrinter {
 public:
  bool HasPrinter() override { return false; }
  std::string PrinterName() override { return {}; }
  // The page size throws rather than answering a size, while the resolution below still answers
  // 300.
  int PageWidth() override { throw EPrinter(kNoPrinter); }
  int PageHeight() override { throw EPrinter(kNoPrinter); }
  int XDpi() override { return 300; }
  int YDpi() override { return 300; }
  std::string Title() override { return title_; }
  void SetTitle(const std::string& t) override { title_ = t; }
  void BeginDoc() override { throw EPrinter(kNoPrinter); }
  void NewPage() override { throw EPrinter(kNoPrinter); }
  void EndDoc() override { throw EPrinter(kNoPrinter); }
  // Abort, BeginRun and EndRun do nothing, so TPrintRun's End and destructor never throw on this
  // printer.
  void Abort() override {}
  bool Printing() override { return false; }
  int PageNumber() override { return 0; }
  IPrinterCanvas& Canvas() override { throw EPrinter(kNoPrinter); }
  std::string Waiting() override { return {}; }
  std::string WrittenFile() override { return {}; }
  void BeginRun() override {}
  void EndRun() override {}
  std::string FileToReplace() override { return {}; }
  bool SetupDialog(QWidget*) override { return false; }
  bool PrintDialog(QWidget*) override { return false; }

 private:
  static constexpr const char* kNoPrinter = "There is no default printer currently selected";
  std::string title_;
};

}  // namespace

// A function-local static: one NoPrinter made on first use, so a title set on it is kept from call
// to call.
template <>
IPrinter& Service<IPrinter>::Fallback() {
  static NoPrinter p;
  return p;
}

}  // namespace platform
