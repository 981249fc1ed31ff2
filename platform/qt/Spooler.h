#pragma once
// The print spooler behind the system's queues: whether a queue takes jobs, and the submission of a
// finished PDF file as one job whose state is then looked at. The CUPS spooler (platform/qt/CupsSpooler.cpp)
// bounds every wait on cupsd (CUPS_SERVER names another one, a socket path included); tests install
// FakeSpooler (platform/qt/QtDoubles.h).
#include <string>
#include <utility>
#include <vector>

#include "platform/Services.h"
#include "platform/qt/Printing.h"

namespace platform {

using TSpoolOptions = std::vector<std::pair<std::string, std::string>>;  // name, value (IPP / PPD options)

// A job handed to the spooler: its id, and when it cannot be printed now (a stopped queue, a held job),
// why it waits, in words for the user.
struct TSpoolJob {
  int Id = 0;
  std::string Waiting;
};

// A queue is named as the system names it (UTF-8); a job's title is the program's text (Windows-1252); the
// texts given back (refusals, waits, the errors' words) are the spooler's own, in UTF-8, so that a queue's
// name and the reasons that CUPS gives keep every letter.
class ISpooler {
 public:
  using Interface = ISpooler;
  virtual ~ISpooler() = default;
  // Empty when the queue takes jobs, else why it does not, in words for the user.
  virtual std::string Refusal(const std::string& queue) = 0;
  // Submits the PDF file as one job under the title. A job the spooler refuses, or one that it aborts or
  // cancels at once, throws EPrinter with the spooler's reason; one that waits says why.
  virtual TSpoolJob Submit(const std::string& queue, const std::string& title, const std::string& file,
                           const TSpoolOptions& options) = 0;
};

template <>
ISpooler& Service<ISpooler>::Fallback();
inline ISpooler& Spooler() { return Service<ISpooler>::Get(); }

}  // namespace platform
