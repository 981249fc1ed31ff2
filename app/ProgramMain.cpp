#include "app/ProgramMain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <unistd.h>

#include "app/CDravik.h"
#include "app/GenUtil.h"
#include "app/PAutoDravik.h"
#include "app/Pgn.h"
#include "app/Tips.h"
#include "app/epd.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"

namespace {

// The framework's default error display: an error that a command does not catch ends that command with a
// message box showing the error's text, and the program goes on.
void ShowException(const char* what) {
  platform::Services::Messages().MessageDlg(what ? what : "Unknown error", platform::mtError, platform::mbOKOnly, 0);
}

class TDravikApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowException(e.what());
    } catch (...) {
      ShowException(nullptr);
    }
    return false;
  }
};

int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const int saved = errno;
  const char c = 1;
  ssize_t r = ::write(SignalPipe[1], &c, 1);  // a full pipe already holds a request
  (void)r;
  errno = saved;
}

}  // namespace

void EndOnTerminationSignal() {
  static bool busy = false;  // a second signal while the close query is open
  if (busy) return;
  busy = true;
  if (frmCDravik && frmCDravik->isVisible()) frmCDravik->close();
  const bool ended = !frmCDravik || !frmCDravik->isVisible();
  busy = false;
  if (ended) QCoreApplication::quit();
}

void InstallTerminationSignals() {
  if (SignalPipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buf[64];
    while (::read(SignalPipe[0], buf, sizeof buf) > 0) {
    }
    EndOnTerminationSignal();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void CreateApplicationWindows(const std::vector<std::string>& args) {
  // A store that cannot be saved does not stop the editor: it goes on with the settings it has and says so
  // once.
  platform::SetUnsavedSettingsHandler([](const std::string& reason) {
    BeepMessageDlg("The settings cannot be saved. The editor goes on with the settings it has.\n\n" + reason,
                   platform::mtWarning, platform::mbOKOnly, 0);
  });
  ParamStr = args;
  if (!ParamStr.empty()) ParamStr[0] = platform::ExpandFileName(ParamStr[0]);
  frmCDravik = new TfrmCDravik;
  frmEPD = new TfrmEPD;
  frmPGN = new TfrmPGN;
  frmPGN->RunAutoDravik = RunPGNAutoDravik;
  TipForm = new TTipForm;
  PrepareTempFolder();
  LoadSettings();
}

void FreeApplicationWindows() {
  delete TipForm;
  TipForm = nullptr;
  delete frmPGN;
  frmPGN = nullptr;
  delete frmEPD;
  frmEPD = nullptr;
  delete frmCDravik;
  frmCDravik = nullptr;
}

int ProgramMain(int argc, char** argv) {
  TDravikApplication application(argc, argv);
  ApplicationTag = 220;
  ApplicationTitle = "Chess Dravik 2.21";
  application.setApplicationName(QString::fromStdString(ApplicationTitle));
  application.setQuitOnLastWindowClosed(true);
  platform::InstallQtServices();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  try {
    CreateApplicationWindows(args);
  } catch (const std::exception& e) {
    // An error while reading the settings ends start-up with its report.
    ShowException(e.what());
    FreeApplicationWindows();
    return 1;
  }
  InstallTerminationSignals();
  frmCDravik->show();
  int result = application.exec();
  FreeApplicationWindows();
  return result;
}
