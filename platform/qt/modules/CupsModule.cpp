// The spooler over libcups, a module of its own (platform/Modules.h): libcups brings the network, Kerberos
// and TLS libraries, which a start of the editor does without. Each call opens its own connection to the scheduler that
// libcups names (CUPS_SERVER, client.conf, else the local socket) with a bounded connect and a bounded wait for every
// reply, so a scheduler that hangs ends the call with an error instead of freezing the program.
#include <cups/cups.h>

#include <memory>

#include "platform/qt/Spooler.h"

namespace platform {
namespace {

constexpr int kConnectMs = 5000;      // reaching the scheduler
constexpr double kReplySeconds = 20;  // each reply, the upload of a job's file included

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
struct IppDelete {
  void operator()(ipp_t* r) const { ippDelete(r); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// What the user is told when the scheduler is not there (stopped, not installed) or stops answering: the
// system's error number at that point belongs to whatever libcups closed last, not to the cause.
std::string NoAnswer() { return std::string("The print service does not answer (") + cupsServer() + ")."; }

Http Connect() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
  if (!http) throw EPrinter(NoAnswer());
  // A reply that does not come within the bound ends the request (the callback says: do not go on waiting).
  httpSetTimeout(
      http, kReplySeconds, [](http_t*, void*) { return 0; }, nullptr);
  return Http(http);
}

bool Failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

// A request that got no reply at all: the connection broke or timed out.
bool Unanswered() { return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE; }

std::string Reason() {
  const char* s = cupsLastErrorString();
  return !Unanswered() && s && *s ? s : NoAnswer();
}

std::string Uri(const char* kind, const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/%s/%s", kind,
                   name.c_str());
  return uri;
}

const char* Text(ipp_t* r, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(r, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s && *s ? s : nullptr;
}

class CupsSpooler : public ISpooler {
 public:
  std::string Refusal(const std::string& queue) override {
    Http http = Connect();
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri("printers", queue).c_str());
    static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    Ipp resp(cupsDoRequest(http.get(), req, "/"));
    if (!resp || Failed()) return "The printer \"" + queue + "\" is not available: " + Reason();
    ipp_attribute_t* accepting = ippFindAttribute(resp.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !ippGetBoolean(accepting, 0)) {
      std::string why = "The printer \"" + queue + "\" is not accepting jobs";
      if (const char* m = Text(resp.get(), "printer-state-message")) why += std::string(": ") + m;
      return why;
    }
    return {};
  }

  TSpoolJob Submit(const std::string& queue, const std::string& title, const std::string& file,
                   const TSpoolOptions& options) override {
    Http http = Connect();
    cups_option_t* opts = nullptr;
    int n = 0;
    for (const auto& [name, value] : options) n = cupsAddOption(name.c_str(), value.c_str(), n, &opts);
    const int id = cupsPrintFile2(http.get(), queue.c_str(), file.c_str(), title.c_str(), n, opts);
    cupsFreeOptions(n, opts);
    if (id <= 0) throw EPrinter("The printer \"" + queue + "\" refused the print job: " + Reason());
    // The job exists; one that the spooler stopped straight away (a filter that failed, a cancel) is no success.
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri("jobs", std::to_string(id)).c_str());
    static const char* const kWanted[] = {"job-state", "job-state-message", "job-printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
    Ipp resp(cupsDoRequest(http.get(), req, "/"));
    if (!resp || Failed()) throw EPrinter("The print job " + std::to_string(id) + " cannot be found: " + Reason());
    ipp_attribute_t* state = ippFindAttribute(resp.get(), "job-state", IPP_TAG_ENUM);
    const int s = state ? ippGetInteger(state, 0) : 0;
    if (s == IPP_JSTATE_ABORTED || s == IPP_JSTATE_CANCELED) {
      std::string why = "The print job " + std::to_string(id) + " on \"" + queue + "\" was " +
                        (s == IPP_JSTATE_ABORTED ? "aborted" : "cancelled");
      const char* m = Text(resp.get(), "job-printer-state-message");
      if (!m) m = Text(resp.get(), "job-state-message");
      if (m) why += std::string(": ") + m;
      throw EPrinter(why);
    }
    TSpoolJob job;
    job.Id = id;
    if (s == IPP_JSTATE_HELD) {
      job.Waiting = "The print job " + std::to_string(id) + " on \"" + queue +
                    "\" is held: it waits in the queue until it is released.";
      return job;
    }
    // A queue that is stopped takes the job and keeps it until the printer is started again.
    job.Waiting = Stopped(http.get(), queue);
    return job;
  }

 private:
  // Empty when the queue prints, else that it is stopped, with the reason its administrator gave.
  static std::string Stopped(http_t* http, const std::string& queue) {
    ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri("printers", queue).c_str());
    static const char* const kWanted[] = {"printer-state", "printer-state-message"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    Ipp resp(cupsDoRequest(http, req, "/"));
    if (!resp || Failed()) return {};
    ipp_attribute_t* state = ippFindAttribute(resp.get(), "printer-state", IPP_TAG_ENUM);
    if (!state || ippGetInteger(state, 0) != IPP_PSTATE_STOPPED) return {};
    std::string why = "The printer \"" + queue + "\" is stopped";
    if (const char* m = Text(resp.get(), "printer-state-message")) why += std::string(" (") + m + ")";
    const int waiting = Waiting(http, queue);
    if (waiting <= 1) return why + ": the job waits in its queue until the printer is started again.";
    return why + ": " + std::to_string(waiting) + " jobs wait in its queue until the printer is started again.";
  }
  // The jobs of the queue not yet printed (pending, held or being printed); 0 when the scheduler does not say.
  static int Waiting(http_t* http, const std::string& queue) {
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri("printers", queue).c_str());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    Ipp resp(cupsDoRequest(http, req, "/"));
    if (!resp || Failed()) return 0;
    int n = 0;
    for (ipp_attribute_t* a = ippFindAttribute(resp.get(), "job-id", IPP_TAG_INTEGER); a;
         a = ippFindNextAttribute(resp.get(), "job-id", IPP_TAG_INTEGER))
      ++n;
    return n;
  }
};

}  // namespace
}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::ISpooler* dravik_cups_spooler() {
  static platform::CupsSpooler s;
  return &s;
}
