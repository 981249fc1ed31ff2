// The system's spooler: the CUPS module (platform/qt/modules/CupsModule.cpp), loaded at the first job for a
// queue. Without the module no queue takes jobs, and the user is told why. CUPS speaks UTF-8: the job's
// title goes to it so, and its words (its reasons, the queue's name in them) come back as they are.
#include "platform/Modules.h"
#include "platform/Text.h"
#include "platform/qt/Spooler.h"

namespace platform {
namespace {

constexpr char kModule[] = "libdravik-cups.so";

ISpooler* ModuleSpooler() {
  static ISpooler* spooler = [] {
    auto* make = ModuleFunctionAs<ISpooler*()>(kModule, "dravik_cups_spooler");
    return make ? make() : nullptr;
  }();
  return spooler;
}

std::string Missing() { return "The print spooler cannot be used: " + ModuleError(kModule); }

class CupsSpooler : public ISpooler {
 public:
  std::string Refusal(const std::string& queue) override {
    ISpooler* s = ModuleSpooler();
    if (!s) return Missing();
    return s->Refusal(queue);
  }
  TSpoolJob Submit(const std::string& queue, const std::string& title, const std::string& file,
                   const TSpoolOptions& options) override {
    ISpooler* s = ModuleSpooler();
    if (!s) throw EPrinter(Missing());
    return s->Submit(queue, Cp1252ToUtf8(title), file, options);
  }
};

}  // namespace

template <>
ISpooler& Service<ISpooler>::Fallback() {
  static CupsSpooler s;
  return s;
}

}  // namespace platform
