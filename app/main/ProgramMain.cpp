// The program entry of the editor: start-up, the message loop and shut-down.
#include "app/main/ProgramMain.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/pgn/PAutoDravik.h"
#include "app/pgn/Pgn.h"
#include "app/dialogs/Tips.h"
#include "app/epd/epd.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/DropRead.h"
#include "platform/qt/TextPaste.h"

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

// The end that a termination signal asked for, in its steps: the open menus and modal questions are closed
// first (each as its Escape would), then the main window closes as any close does, with its own question for
// a modified diagram. A question that the code behind a closed one opens is closed as well, and once the
// editor has ended no modal window stays open and no event loop runs again.
bool CloseQueryOpen = false;  // the main window's close (and its question) is running
bool Closing = false;         // the questions are being closed before the main window closes
bool Ended = false;           // the main window closed: the program is ending

// Closes the open menus and modal windows; true when there was one.
bool CloseOpenQuestions() {
  bool any = false;
  for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) {
    QApplication::activePopupWidget()->close();
    any = true;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->isModal()) continue;
    any = true;
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }
  return any;
}

// Once the editor has ended, a modal window that still opens closes at once.
class TQuestionCloser : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (Ended && e->type() == QEvent::Show && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && w->isModal()) QTimer::singleShot(0, w, [] { CloseOpenQuestions(); });
    }
    return false;
  }
};

void CloseEditor() {
  CloseQueryOpen = true;
  if (frmCDravik && frmCDravik->isVisible()) frmCDravik->close();
  const bool ended = !frmCDravik || !frmCDravik->isVisible();
  CloseQueryOpen = false;
  if (!ended) return;
  Ended = true;
  static TQuestionCloser* closer = nullptr;
  if (!closer) {
    closer = new TQuestionCloser(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(closer);
  }
  CloseOpenQuestions();
  QCoreApplication::quit();
}

// Waits, a few milliseconds at a time, until no question is open any more, then closes the editor.
void CloseWhenQuestionsClosed(int attempts) {
  if (CloseOpenQuestions() && attempts < 200) {
    QTimer::singleShot(5, QCoreApplication::instance(), [attempts] { CloseWhenQuestionsClosed(attempts + 1); });
    return;
  }
  Closing = false;
  CloseEditor();
}

}  // namespace

void EndOnTerminationSignal() {
  // A second signal while the close query asks, or while the questions are being closed, adds nothing.
  if (CloseQueryOpen || Closing) return;
  if (Ended) {
    CloseOpenQuestions();
    QCoreApplication::quit();
    return;
  }
  if (!CloseOpenQuestions()) {
    CloseEditor();
    return;
  }
  // The closed questions' own event loops return first; the main window closes after them.
  Closing = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] { CloseWhenQuestionsClosed(0); });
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

void CreateMainWindow(const std::vector<std::string>& args) {
  // A store that cannot be saved does not stop the editor: it goes on with the settings it has and says so
  // once.
  platform::SetUnsavedSettingsHandler([](const std::string& reason) {
    BeepMessageDlg("The settings cannot be saved. The editor goes on with the settings it has.\n\n" + reason,
                   platform::mtWarning, platform::mbOKOnly, 0);
  });
  ParamStr = args;
  if (!ParamStr.empty()) ParamStr[0] = platform::ExpandFileName(ParamStr[0]);
  Ended = Closing = false;
  // The clean-up tool sees from here on that an editor uses the store, and the editor's end writes back only what
  // it changed from the store as it is now.
  platform::StartStoreSession();
  frmCDravik = new TfrmCDravik;
  PrepareTempFolder();
  LoadSettings();
}

namespace {
// The help on the question about a damaged settings file.
constexpr int kDamagedStoreHelp = 1030;
}  // namespace

bool CreateMainWindowOrKeepStoreAside(const std::vector<std::string>& args) {
  for (;;) {
    std::string question;
    std::string store;
    platform::TStoreFileState found;
    try {
      CreateMainWindow(args);
      return true;
    } catch (const platform::ERegistryException& e) {
      if (!e.File.Present) throw;  // nothing to keep aside: the error is not the file's
      store = platform::TRegistry::StorePath();
      found = e.File;
      question = std::string(e.what()) + "\n\nDo you want to keep the settings file \"" + store +
                 "\" aside and start with the default settings? It is renamed to \"" + store +
                 ".damaged\" (\".damaged-2\" and so on when that name is taken), never deleted. No ends the editor "
                 "and leaves the file as it is.";
    }
    FreeApplicationWindows();
    if (BeepMessageDlg(question, platform::mtError, platform::mbYesNo, kDamagedStoreHelp) != platform::mrYes)
      return false;
    // Only the file found damaged is kept aside; when it has gone or been replaced meanwhile (another editor
    // answered first), the next round reads what is there now. In a folder that cannot be written the file stays,
    // and the editor starts with the defaults and says at the first change that settings cannot be saved.
    platform::KeepDamagedStoreAside(store, found);
  }
}

void CreateHiddenWindows() {
  frmEPD = new TfrmEPD;
  frmPGN = new TfrmPGN;
  frmPGN->RunAutoDravik = RunPGNAutoDravik;
  TipForm = new TTipForm;
}

void CreateApplicationWindows(const std::vector<std::string>& args) {
  CreateMainWindow(args);
  CreateHiddenWindows();
}

void FreeApplicationWindows() {
  // The browsers write their layouts as they go: one save of the store for all of them, of what this editor
  // changed only.
  platform::TRegistryBatch batch(platform::TBatchWrites::ChangedOnly);
  delete TipForm;
  TipForm = nullptr;
  delete frmPGN;
  frmPGN = nullptr;
  delete frmEPD;
  frmEPD = nullptr;
  delete frmCDravik;
  frmCDravik = nullptr;
}

TCommandLine SplitCommandLine(const std::vector<std::string>& argv) {
  // The toolkit's options that take the next argument as their value.
  static const char* const kWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "session",
                                           "style",
                                           "stylesheet",
                                           "display",
                                           "geometry",
                                           "title",
                                           "name",
                                           "visual",
                                           "font",
                                           "bg",
                                           "fg",
                                           "btn",
                                           "im",
                                           "dialogs"};
  TCommandLine line;
  if (argv.empty()) return line;
  line.Toolkit.push_back(argv[0]);
  bool filesOnly = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // The first "--" ends the options, whatever the folder holds: a file named "--" comes after it.
    if (a == "--" && !filesOnly) {
      filesOnly = true;
      continue;
    }
    struct stat st {};
    if (filesOnly || a.size() < 2 || a[0] != '-' || ::lstat(a.c_str(), &st) == 0) {
      line.Files.push_back(a);
      continue;
    }
    line.Toolkit.push_back(a);
    const std::string option = a.substr(a.rfind('-', 1) + 1);  // "-style" and "--style" alike
    for (const char* o : kWithValue)
      if (option == o && i + 1 < argv.size()) {
        line.Toolkit.push_back(argv[++i]);
        break;
      }
  }
  return line;
}

int ProgramMain(int argc, char** argv) {
  // The toolkit sees only its own options: a file named like one (-reverse) is the editor's to open.
  const TCommandLine line = SplitCommandLine(std::vector<std::string>(argv, argv + argc));
  std::vector<std::string> toolkitArgs = line.Toolkit;
  std::vector<char*> toolkitArgv;
  for (std::string& a : toolkitArgs) toolkitArgv.push_back(a.data());
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = int(toolkitArgs.size());
  TDravikApplication application(toolkitArgc, toolkitArgv.data());
  ApplicationTag = 220;
  ApplicationTitle = "Chess Dravik 2.21";
  application.setApplicationName(QString::fromStdString(ApplicationTitle));
  application.setQuitOnLastWindowClosed(true);
  platform::InstallQtServices();
  platform::InstallTextPaste(ClipboardUnanswered);
  platform::InstallDropReading(DropUnanswered);
  // What the toolkit left of its part is opened as before, after the files.
  std::vector<std::string> args = line.Files;
  for (int i = 1; i < toolkitArgc; ++i) args.push_back(toolkitArgv[size_t(i)]);
  // An error while reading the settings ends start-up with its report.
  auto failed = [](const std::exception& e) {
    ShowException(e.what());
    FreeApplicationWindows();
    return 1;
  };
  try {
    if (!CreateMainWindowOrKeepStoreAside(args)) {
      FreeApplicationWindows();
      return 1;
    }
  } catch (const std::exception& e) {
    return failed(e);
  }
  InstallTerminationSignals();
  RemoveStaleSaveTemporaries().detach();
  frmCDravik->show();
  // The browsers and the tip window start hidden: they are made once the main window is on the screen, and
  // before the event loop runs anything that could need them.
  try {
    CreateHiddenWindows();
  } catch (const std::exception& e) {
    return failed(e);
  }
  // A signal during start-up may have ended the editor before its event loop runs.
  int result = Ended ? 0 : application.exec();
  FreeApplicationWindows();
  return result;
}
