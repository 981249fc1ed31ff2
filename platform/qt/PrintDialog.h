#pragma once
// The print dialog (printer, copies, range) that a window runs before it prints a job of its own: the
// printer's own dialog (IPrinter::PrintDialog), so the job prints where and as chosen there. Tests
// answer it with FakePrintDialog (below); DRAVIK_PRINT_PDF makes it answer OK without showing anything, as
// every job then goes to a PDF file.
#include <deque>
#include <string>

#include "platform/Services.h"

class QWidget;

namespace platform {

class IPrintDialogService {
 public:
  using Interface = IPrintDialogService;
  virtual ~IPrintDialogService() = default;
  // Runs the dialog modally; true when the user chose to print.
  virtual bool Execute(QWidget* parent) = 0;
};

template <>
IPrintDialogService& Service<IPrintDialogService>::Fallback();
inline IPrintDialogService& PrintDialog() { return Service<IPrintDialogService>::Get(); }

// Answers in order; when none is left, Cancel.
class FakePrintDialog : public IPrintDialogService {
 public:
  std::deque<bool> Answers;
  int Runs = 0;
  bool Execute(QWidget*) override {
    ++Runs;
    if (Answers.empty()) return false;
    bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

}  // namespace platform
