#include "platform/qt/PrintDialog.h"

#include <cstdlib>

#include "platform/qt/Printing.h"

namespace platform {
namespace {

// The print dialog of the program's one printer, so that what the user chooses there is what prints.
class QtPrintDialog : public IPrintDialogService {
 public:
  bool Execute(QWidget* parent) override {
    const char* pdf = std::getenv("DRAVIK_PRINT_PDF");
    if (pdf && *pdf) return true;
    return Printer().PrintDialog(parent);
  }
};

}  // namespace

template <>
IPrintDialogService& Service<IPrintDialogService>::Fallback() {
  static QtPrintDialog d;
  return d;
}

}  // namespace platform
