#include "platform/qt/PrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>

namespace platform {
namespace {

class QtPrintDialog : public IPrintDialogService {
 public:
  bool Execute(QWidget* parent) override {
    const char* pdf = std::getenv("DRAVIK_PRINT_PDF");
    if (pdf && *pdf) return true;
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
  }
};

}  // namespace

template <>
IPrintDialogService& Service<IPrintDialogService>::Fallback() {
  static QtPrintDialog d;
  return d;
}

}  // namespace platform
