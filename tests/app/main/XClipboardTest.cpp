// Other programs paste what a copy offers: under an X server of its own (Xvfb), with xclip reading the
// clipboard while the editor owns it. A program that takes the clipboard and never answers freezes nothing,
// neither the commands nor the text fields; xclip holding a large text still serves other programs while the
// editor runs. The parent test starts the server and runs the child cases in a second process of this
// program on that display; the programs that hold the clipboard are a third one (XClipboardHogChild,
// XClipboardLateHolderChild) or xclip.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QShortcut>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/pgn/Pgn.h"
#include "board/BoardWidget.h"
#include "app/main/ProgramMain.h"
#include "platform/Desktop.h"
#include "platform/qt/QtDoubles.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/DropRead.h"
#include "platform/qt/TextPaste.h"

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define DRAVIK_TEST_XCB 1
#endif

namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the child cases that Filter names on an X server of their own; Passed is how many must pass there.
void RunOnXvfb(const std::string& filter, int passed);

// Each group of child cases runs on a server of its own, so that CTest can run the groups side by side. The
// filters name the child suites, never a group.
struct XGroup {
  const char* Name;
  const char* Filter;
  int Passed;
  bool NeedsXcb;  // the clipboard holders and the drag source speak to the server through xcb
};
class XClipboard : public ::testing::TestWithParam<XGroup> {};

TEST_P(XClipboard, OtherProgramsPasteTheCopiedPictureAndText) {
  const XGroup& g = GetParam();
#ifndef DRAVIK_TEST_XCB
  if (g.NeedsXcb) GTEST_SKIP() << "built without xcb";
#endif
  RunOnXvfb(g.Filter, g.Passed);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, XClipboard,
    ::testing::Values(
        XGroup{"CopyIsReadByXclip", "XClipboardChild.*", 1, false},
        XGroup{"AHungHolderStopsNoCommand", "XClipboardHungHolderChild.NoCommandWaitsOnItAndPasteSaysSo", 1, true},
        XGroup{"AHungHolderStopsNothingElse",
               "XClipboardHungHolderChild.*-*DuringASlide*:*Drag*:*.NoCommandWaitsOnItAndPasteSaysSo", 1, true},
        XGroup{"ALateHolder", "XClipboardLateHolderChild.*-*WithinTheBound", 1, true},
        XGroup{"ALargeText", "XClipboardLargeTextChild.*", 1, true},
        XGroup{"ABoxOpenedInASlide", "XClipboardHungHolderChild.*DuringASlide*", 2, true},
        XGroup{"ADragFromAnotherProgram", "XClipboardHungHolderChild.*Drag*-*ThatAnswers*", 2, true},
        XGroup{"ADragFromAProgramThatAnswers", "XClipboardHungHolderChild.*ThatAnswers*", 1, true},
        XGroup{"ASlowProgram", "XClipboardLateHolderChild.*WithinTheBound", 1, true}),
    [](const ::testing::TestParamInfo<XGroup>& info) { return std::string(info.param.Name); });

void RunOnXvfb(const std::string& filter, int passed) {
  if (!Have("Xvfb") || !Have("xclip")) GTEST_SKIP() << "Xvfb or xclip missing";
  apptest::TempDir dir;
  // The server picks a free display and writes its number.
  const std::string displayFile = dir / "display", pidFile = dir / "pid";
  const std::string start = "Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp >'" + displayFile +
                            "' 2>/dev/null & echo $! >'" + pidFile + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  std::string display;
  for (int i = 0; i < 200 && display.empty(); ++i) {
    std::ifstream in(displayFile);
    std::getline(in, display);
    if (display.empty()) QThread::msleep(25);
  }
  pid_t server = 0;
  {
    std::ifstream in(pidFile);
    in >> server;
  }
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string log = dir / "child.log";
  // The X11 platform brings D-Bus along, whose library keeps a buffer to the end: not ours to report.
  const std::string suppressions = dir / "lsan.supp";
  { std::ofstream(suppressions) << "leak:libdbus\n"; }
  const std::string child = "env QT_QPA_PLATFORM=xcb DISPLAY=:" + display + " LSAN_OPTIONS=suppressions='" +
                            suppressions + "' DRAVIK_XCLIP_CHILD='" + dir.Path() + "' '" + self + "' --gtest_filter='" +
                            filter + "' >'" + log + "' 2>&1";
  int rc = std::system(child.c_str());
  if (server > 0) ::kill(server, SIGTERM);
  std::ifstream in(log);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(rc, 0) << out.str();
  const std::string all = "[  PASSED  ] " + std::to_string(passed) + (passed == 1 ? " test" : " tests");
  EXPECT_NE(out.str().find(all), std::string::npos) << out.str();
}

class XClipboardChild : public apptest::AppTest {
 protected:
  // Runs xclip while the editor keeps answering the clipboard requests it sends.
  static QByteArray Xclip(const QStringList& args) {
    QProcess p;
    p.start("xclip", args);
    EXPECT_TRUE(p.waitForStarted(5000));
    for (int i = 0; i < 1000 && p.state() != QProcess::NotRunning; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      p.waitForFinished(5);
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
  }
  static TColor Rgb(QRgb q) { return RGB(qRed(q), qGreen(q), qBlue(q)); }
};

TEST_F(XClipboardChild, CopyIsReadByXclip) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  ShipDefaultDiagram();
  std::unique_ptr<platform::IClipboardService> clip = platform::NewQtClipboard();
  platform::ScopedService<platform::IClipboardService> use(*clip);
  CreateApplicationWindows({});
  frmCDravik->show();
  QCoreApplication::processEvents();

  ProgramSettings.ClipboardFormat = 2;  // 256 colours
  ASSERT_TRUE(frmCDravik->CopyDiagramToClipboard());
  QCoreApplication::processEvents();
  const QString targets = QString::fromUtf8(Xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"}));
  EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
  EXPECT_TRUE(targets.contains("image/bmp")) << targets.toStdString();
  TBitmap expect;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, expect, true, false);
  expect.SetPixelFormat(pf8bit);
  for (const char* type : {"image/png", "image/bmp"}) {
    SCOPED_TRACE(type);
    QByteArray bytes = Xclip({"-o", "-selection", "clipboard", "-t", type});
    QImage img = QImage::fromData(bytes);
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(expect.Width(), expect.Height()));
    int wrong = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) wrong += Rgb(img.pixel(x, y)) != expect.GetPixel(x, y);
    EXPECT_EQ(wrong, 0);
  }

  ProgramSettings.ClipboardFormat = 6;
  ASSERT_TRUE(frmCDravik->CopyDiagramToClipboard());
  QCoreApplication::processEvents();
  std::string setup;
  frmCDravik->qxChessBrd1->GetSetupText(setup);
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard", "-t", "text/plain"}).toStdString(), setup);
  // The change signal counted our own changes.
  EXPECT_GE(clip->ChangeCount(), 2u);
  FreeApplicationWindows();
}

#ifdef DRAVIK_TEST_XCB
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The notice that answers a request for a selection, giving its property (set it to none to refuse).
xcb_selection_notify_event_t AnswerTo(const xcb_selection_request_event_t& q) {
  xcb_selection_notify_event_t n = {};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = q.time;
  n.requestor = q.requestor;
  n.selection = q.selection;
  n.target = q.target;
  n.property = q.property;
  return n;
}

// Makes a window of the connection the CLIPBOARD owner (and the PRIMARY owner with Primary set) and says
// "owned" on the standard output.
bool TakeClipboard(xcb_connection_t* c, bool primary = false) {
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t clipboard = Intern(c, "CLIPBOARD");
  for (xcb_atom_t selection : {clipboard, primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : clipboard}) {
    xcb_set_selection_owner(c, w, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = owner && owner->owner == w;
    std::free(owner);
    if (!owned) return false;
  }
  std::printf("owned\n");
  std::fflush(stdout);
  return true;
}

// Takes the CLIPBOARD and PRIMARY selections and never reads its events, so every request for them waits for
// ever, as with a hung program. Started by the cases below; killed by them.
TEST(XClipboardHogChild, HoldsTheClipboardAndNeverAnswers) {
  if (!std::getenv("DRAVIK_XHOG_CHILD")) GTEST_SKIP() << "started by XClipboardChild only";
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_TRUE(TakeClipboard(c, true));
  // A minute at most, and no longer than its X server lives, should the test that started it die. The poll
  // asks for no events: only a closed connection wakes it.
  pollfd server{xcb_get_file_descriptor(c), 0, 0};
  for (int i = 0; i < 1200; ++i)
    if (::poll(&server, 1, 50) > 0 && (server.revents & (POLLHUP | POLLERR))) break;
  xcb_disconnect(c);
}

// The user at the keyboard while a box may open: presses Return once the box has the keyboard; a box still there
// after 5 s took no key and is taken away here.
struct ReturnOnTheBox {
  int Boxes = 0;
  bool Answered = false, Forced = false;
  std::function<void()> OnShown;  // when the box first shows
  QElapsedTimer Shown;
  QTimer Timer;
  ReturnOnTheBox() {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      if (!Shown.isValid()) {
        Shown.start();
        ++Boxes;
        if (OnShown) OnShown();
      }
      if (!Answered && QApplication::activeWindow() == box) {
        Answered = true;
        std::system("xdotool key Return");
      }
      if (Shown.elapsed() > 5000 && box->isVisible()) {
        Forced = true;
        box->hide();
      }
    });
    Timer.start(50);
  }
  void Reset() {
    Boxes = 0;
    Answered = Forced = false;
    Shown.invalidate();
  }
};

class XClipboardHungHolderChild : public XClipboardChild {
 protected:
  void SetUp() override {
    XClipboardChild::SetUp();
    platform::Service<platform::IDialogService>::Set(&dialogs_);
  }
  void TearDown() override {
    use_.reset();
    clip_.reset();
    platform::Service<platform::IDialogService>::Set(nullptr);
    XClipboardChild::TearDown();
  }
  // The editor's windows, shown, over the Qt clipboard.
  TfrmCDravik& OpenEditor() {
    ShipDefaultDiagram();
    clip_ = platform::NewQtClipboard();
    use_ = std::make_unique<platform::ScopedService<platform::IClipboardService>>(*clip_);
    CreateApplicationWindows({});
    frmCDravik->show();
    return *frmCDravik;
  }
  static void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Starts a program that takes the clipboard (a case of this program, chosen by Filter and run with Env set)
  // and waits for the change signal.
  // The real message box and pump, as the user has them, and a text paste from a program that holds the
  // clipboard and never answers.
  void RealBoxesAndAHungHolder(QProcess& hog) {
    platform::InstallQtServices();
    platform::Services::SetMessages(nullptr);
    platform::Services::SetTiming(nullptr);
    platform::InstallTextPaste(ClipboardUnanswered);
    StartHolder(hog, "DRAVIK_XHOG_CHILD", "XClipboardHogChild.*", *clip_);
  }
  static void StartHolder(QProcess& holder, const char* env, const char* filter, platform::IClipboardService& clip) {
    const uint64_t before = clip.ChangeCount();
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(env, "1");
    e.remove("DRAVIK_XCLIP_CHILD");
    holder.setProcessEnvironment(e);
    holder.start(self, {QString("--gtest_filter=") + filter});
    ASSERT_TRUE(holder.waitForStarted(5000));
    for (int i = 0; i < 200 && !holder.readAllStandardOutput().contains("owned"); ++i) holder.waitForReadyRead(50);
    for (int i = 0; i < 300 && clip.ChangeCount() == before; ++i) PumpFor(10);
    ASSERT_GT(clip.ChangeCount(), before) << "the change signal did not come";
  }
  // How long a command took, in milliseconds.
  static qint64 Took(const std::function<void()>& command) {
    QElapsedTimer t;
    t.start();
    command();
    return t.elapsed();
  }
  // Runs the drag source (XDndSourceChild) over the centre of each widget in turn, answering with Answer when
  // that is set; Out is what it said.
  void DragOnto(const std::vector<QWidget*>& widgets, const char* answer, QString& out) {
    std::string list;
    for (QWidget* w : widgets) {
      const QPoint p = w->mapToGlobal(w->rect().center());
      if (!list.empty()) list += ";";
      list += std::to_string(w->window()->winId()) + "," + std::to_string(p.x()) + "," + std::to_string(p.y());
    }
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    QProcess source;
    TDragging dragging(*this, source);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DRAVIK_XDND_CHILD", QString::fromStdString(list));
    if (answer) env.insert("DRAVIK_XDND_ANSWER", answer);
    env.insert("QT_QPA_PLATFORM", "offscreen");  // the source is one X client, as a small program would be
    env.remove("DRAVIK_XCLIP_CHILD");
    source.setProcessEnvironment(env);
    source.start(self, {"--gtest_filter=XDndSourceChild.*"});
    ASSERT_TRUE(source.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (source.state() != QProcess::NotRunning && t.elapsed() < 90000) PumpFor(10);
    SourceSays("", 0);
    out = said_;
  }
  // Drags What (--uri URL, --text TEXT or --color #RRGGBB) from a real program (Program: qt_drag_source, or
  // the GTK one run by Python) onto the centre of Target, with the pointer as the user moves it (xdotool), the
  // event loop running meanwhile; Out is what the program said. It returns once the program's drag has ended
  // and Over holds, or the read's bound has passed after the drag.
  void DragFrom(const QStringList& program, QWidget* target, const QStringList& what, const std::function<bool()>& over,
                QString& out) {
    QProcess source;
    TDragging dragging(*this, source);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("GDK_BACKEND", "x11");
    env.remove("DRAVIK_XCLIP_CHILD");
    source.setProcessEnvironment(env);
    source.start(program[0], program.mid(1) + QStringList{"740", "540"} + what);
    ASSERT_TRUE(source.waitForStarted(5000));
    const auto says = [&](const char* word, int ms) {
      QElapsedTimer t;
      t.start();
      while (!SourceSays(word, 0) && source.state() != QProcess::NotRunning && t.elapsed() < ms) PumpFor(10);
      return SourceSays(word, 0);
    };
    ASSERT_TRUE(says("ready", 10000)) << said_.toStdString();
    // Its window, wherever a window manager put it: the pointer presses in it, 10 pixels from its top left corner.
    QProcess find;
    find.start("xdotool", {"search", "--name", "^(Qt|GTK) drag source$", "getwindowgeometry", "--shell"});
    ASSERT_TRUE(find.waitForFinished(5000));
    int left = -1, top = -1;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n')) {
      if (line.startsWith("X=")) left = line.mid(2).toInt();
      if (line.startsWith("Y=")) top = line.mid(2).toInt();
    }
    ASSERT_GE(left, 0) << "the program's window is not there";
    const QString at = QString::number(top + 25);
    // A GTK program begins its drag once the pointer has moved a little with the button down.
    ASSERT_TRUE(Xdotool("mousemove " + QString::number(left + 40) + " " + at + " mousedown 1 sleep 0.1 mousemove " +
                        QString::number(left + 30) + " " + at + " sleep 0.1 mousemove " + QString::number(left + 20) +
                        " " + at))
        << "xdotool failed";
    ASSERT_TRUE(says("dragging", 5000)) << said_.toStdString();
    // The pointer drops onto what is on top there (a window manager raises the window it activates).
    target->window()->raise();
    target->window()->activateWindow();
    const QPoint p = target->mapToGlobal(target->rect().center());
    const auto onTop = [&] {
      QWidget* at = QApplication::widgetAt(p);
      return at && (at == target || target->isAncestorOf(at));
    };
    ASSERT_TRUE(QTest::qWaitFor(onTop, 3000))
        << "another window covers the target: "
        << (QApplication::widgetAt(p) ? QApplication::widgetAt(p)->window()->objectName().toStdString() : "none");
    const QString x = QString::number(p.x()), y = QString::number(p.y()), before = QString::number(p.x() - 12);
    ASSERT_TRUE(
        Xdotool("mousemove " + before + " " + y + " sleep 0.2 mousemove " + x + " " + y + " sleep 0.3 mouseup 1"))
        << "xdotool failed";
    ASSERT_TRUE(says("exec", 10000)) << said_.toStdString();
    QElapsedTimer t;
    t.start();
    while (!over() && t.elapsed() < platform::kClipboardReadBoundMs + 1000) PumpFor(10);
    SourceSays("", 0);
    out = said_;
  }
  // Runs xdotool with Args while the event loop runs; whether it succeeded.
  static bool Xdotool(const QString& args) {
    QProcess p;
    p.start("xdotool", args.split(' '));
    if (!p.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) PumpFor(10);
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // Whether the drag source that runs now has said Word, reading what it says (without running the event
  // loop) for at most Ms until it has.
  bool SourceSays(const char* word, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      if (dragging_) said_ += QString::fromLocal8Bit(dragging_->readAllStandardOutput());
      if (said_.contains(word)) return true;
      if (!dragging_ || t.elapsed() >= ms) return false;
      dragging_->waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed())));
    }
  }
  // The drag source that runs now, for SourceSays; a program still running at the end is let go of and ended.
  struct TDragging {
    XClipboardHungHolderChild& Test;
    QProcess& Source;
    TDragging(XClipboardHungHolderChild& test, QProcess& source) : Test(test), Source(source) {
      Test.dragging_ = &source;
      Test.said_.clear();
    }
    ~TDragging() {
      Test.SourceSays("", 0);
      Test.dragging_ = nullptr;
      Source.closeWriteChannel();
      if (!Source.waitForFinished(5000)) Source.kill();
      Source.waitForFinished(5000);
    }
  };
  QProcess* dragging_ = nullptr;
  QString said_;  // what it has said
  // Drop targets beside the editor's windows: a text field, a multi-line one and a label (no drop target) in a
  // dialog, and the colour dialog with its well of custom colours.
  struct TDropTargets {
    QDialog Dialog;
    QLineEdit* Edit = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* Label = nullptr;
    QColorDialog Colours;
    QWidget* Well = nullptr;  // the custom colours, which take a dropped colour
  };
  static void ShowDropTargets(TDropTargets& t) {
    t.Edit = new QLineEdit(&t.Dialog);
    t.Edit->setGeometry(10, 10, 180, 30);
    t.Memo = new QPlainTextEdit(&t.Dialog);
    t.Memo->setGeometry(10, 50, 180, 80);
    t.Label = new QLabel("no drop target", &t.Dialog);
    t.Label->setGeometry(10, 140, 180, 30);
    t.Dialog.setGeometry(600, 40, 200, 180);
    t.Dialog.show();
    t.Colours.setOption(QColorDialog::DontUseNativeDialog);
    t.Colours.move(0, 240);
    t.Colours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.Dialog, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.Colours, 5000));
    for (QWidget* c : t.Colours.findChildren<QWidget*>())
      if (QByteArray(c->metaObject()->className()).endsWith("QWellArray") && c->acceptDrops()) t.Well = c;
    ASSERT_NE(t.Well, nullptr);
  }
  platform::FakeDialogs dialogs_;
  std::unique_ptr<platform::IClipboardService> clip_;
  std::unique_ptr<platform::ScopedService<platform::IClipboardService>> use_;
};

TEST_F(XClipboardHungHolderChild, NoCommandWaitsOnItAndPasteSaysSo) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  TfrmCDravik& w = OpenEditor();
  platform::IClipboardService* clip = clip_.get();
  w.activateWindow();
  PumpFor(200);
  if (QApplication::activeWindow() != &w) QApplication::setActiveWindow(&w);
  ASSERT_TRUE(w.HoldsFocus());

  // Our own text is on the clipboard: Paste is on.
  ProgramSettings.ClipboardFormat = 4;
  ASSERT_TRUE(w.CopyDiagramToClipboard());
  PumpFor(50);
  w.tmrButtonsEnableTimer();
  ASSERT_TRUE(w.spbPaste->isEnabled());

  // Another program takes it and never answers.
  QProcess hog;
  ASSERT_NO_FATAL_FAILURE(StartHolder(hog, "DRAVIK_XHOG_CHILD", "XClipboardHogChild.*", *clip));

  // The event loop keeps its pace while the probe waits for the answer that never comes: the state timer
  // ticks, the window repaints.
  {
    QElapsedTimer t;
    t.start();
    qint64 last = 0, worst = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      worst = std::max(worst, t.elapsed() - last);
      last = t.elapsed();
      w.update();
    });
    beat.start(10);
    PumpFor(1500);
    EXPECT_LT(worst, 200) << "the event loop stood still";
  }
  EXPECT_FALSE(clip->Offer().Answered);
  EXPECT_TRUE(w.spbPaste->isEnabled());  // stays as it was

  QMenu* edit = w.findChild<QMenu*>("mnuEdit");
  ASSERT_NE(edit, nullptr);
  struct Command {
    const char* name;
    std::function<void()> run;
  } commands[] = {
      {"state timer", [&] { w.tmrButtonsEnableTimer(); }},
      {"Edit menu",
       [&] {
         edit->popup(w.mapToGlobal(QPoint(10, 10)));
         QCoreApplication::processEvents();
         edit->hide();
       }},
      {"Open (F7)", [&] { QTest::keyClick(&w, Qt::Key_F7); }},
      {"click on the board", [&] { QTest::mouseClick(w.boardView, Qt::LeftButton, {}, QPoint(40, 40)); }},
      {"piece key", [&] { QTest::keyClick(w.boardView, Qt::Key_K); }},
      {"repaint", [&] { w.repaint(); }},
      {"Undo", [&] { w.findChild<QAction*>("mnuEditUndo")->trigger(); }},
  };
  // A first run of each command builds what it shows (the menu's pop-up, the Open dialog), which is no wait on
  // the other program: it is bounded below the clipboard's own time-out (kClipboardReadBoundMs), with room for
  // a sanitized build on a busy machine. Then the quickest of three runs stays within 200 ms: a wait on the
  // other program would come every time, a busy machine's pause only now and then.
  for (const Command& c : commands)
    EXPECT_LT(Took(c.run), platform::kClipboardReadBoundMs - 100) << c.name << " (first run)";
  for (const Command& c : commands) {
    qint64 quickest = Took(c.run);
    for (int i = 0; i < 2; ++i) quickest = std::min(quickest, Took(c.run));
    EXPECT_LT(quickest, 200) << c.name;
  }
  EXPECT_NE(std::find(dialogs_.Asked.begin(), dialogs_.Asked.end(), "OpenDialog1"), dialogs_.Asked.end());

  // Paste and its button: within the bound, with the message.
  for (auto paste : {&TfrmCDravik::mnuEditPasteClick, &TfrmCDravik::spbPasteClick}) {
    messages_.Calls.clear();
    EXPECT_LT(Took([&] { (w.*paste)(); }), platform::kClipboardReadBoundMs + 300);
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_NE(messages_.Calls[0].Msg.find("The clipboard cannot be read"), std::string::npos);
  }

  // Copy and Cut take the clipboard back from it; xclip then pastes what we copied.
  messages_.Calls.clear();
  EXPECT_LT(Took([&] { w.spbClipboardClick(); }), 200);
  PumpFor(20);
  std::string placement;
  w.qxChessBrd1->GetFENPlacement(placement);
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}).toStdString(), placement);
  EXPECT_LT(Took([&] { w.mnuEditCutClick(); }), 200);
  EXPECT_TRUE(w.qxChessBrd1->IsEmpty());
  EXPECT_TRUE(messages_.Calls.empty());

  hog.kill();
  hog.waitForFinished(5000);
  FreeApplicationWindows();
}

// The text fields paste through the bounded reader: Ctrl+V, Shift+Insert, the context menu and the middle
// button return at once, the event loop keeps its pace meanwhile, and the field says that the holder does not
// answer once the bound has passed. The Open dialog closes at once after a paste.
TEST_F(XClipboardHungHolderChild, TextFieldsNeverWaitOnIt) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  OpenEditor();
  platform::InstallTextPaste(ClipboardUnanswered);
  QProcess hog;
  ASSERT_NO_FATAL_FAILURE(StartHolder(hog, "DRAVIK_XHOG_CHILD", "XClipboardHogChild.*", *clip_));

  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  edit->setText("kept");
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
  QApplication::setActiveWindow(&dialog);
  edit->setFocus();
  struct Route {
    const char* name;
    std::function<void()> paste;
  } routes[] = {
      {"Ctrl+V", [&] { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", [&] { QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"middle button", [&] { QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(5, 5)); }},
      {"context menu",
       [&] {
         QTimer::singleShot(0, [] {
           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           QAction* paste = menu ? menu->findChild<QAction*>("edit-paste") : nullptr;
           if (paste) paste->trigger();
           if (menu) menu->close();
         });
         QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(edit, &e);
       }},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    messages_.Calls.clear();
    EXPECT_LT(Took(r.paste), 300);
    QElapsedTimer t;
    t.start();
    qint64 last = 0, worst = 0;
    while (messages_.Calls.empty() && t.elapsed() < platform::kClipboardReadBoundMs + 1500) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      worst = std::max(worst, t.elapsed() - last);
      last = t.elapsed();
    }
    EXPECT_LT(worst, 200) << "the event loop stood still";
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_NE(messages_.Calls[0].Msg.find("The clipboard cannot be read"), std::string::npos);
    EXPECT_EQ(edit->text().toStdString(), "kept");
  }
  dialog.hide();

  // The Open dialog's file name: Ctrl+V, then Escape closes it at once, and the late paste says nothing.
  messages_.Calls.clear();
  QFileDialog open;
  open.setOption(QFileDialog::DontUseNativeDialog);
  qint64 closing = -1;
  QTimer::singleShot(0, [&] {
    auto* name = open.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&open, 5000)) << "the Open dialog was never shown";
    name->setFocus();
    closing = Took([&] {
      QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(name, Qt::Key_Escape);
    });
  });
  QElapsedTimer t;
  t.start();
  open.exec();
  EXPECT_GE(closing, 0);
  EXPECT_LT(closing, 2000);
  PumpFor(platform::kClipboardReadBoundMs + 500);
  EXPECT_TRUE(messages_.Calls.empty());

  platform::InstallTextPaste(nullptr);
  hog.kill();
  hog.waitForFinished(5000);
  FreeApplicationWindows();
}

// A text field's paste is still waiting for the program that never answers when a piece starts to slide: the
// paste's message opens during the slide and closes on Return, then the slide ends.
TEST_F(XClipboardHungHolderChild, ItsMessageDuringASlideTakesItsKey) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  TfrmCDravik& w = OpenEditor();
  QProcess hog;
  ASSERT_NO_FATAL_FAILURE(RealBoxesAndAHungHolder(hog));
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  dialog.setGeometry(500, 100, 200, 80);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 3000))
      << "the dialog never became the active window";
  edit->setFocus();

  ReturnOnTheBox user;
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  PumpFor(500);
  // A queen from a1 to h8 at the slowest speed: 43 frames of 50 ms, past the paste's bound.
  TqxChessBrd& board = *w.qxChessBrd1;
  board.SetAnimate(true);
  board.SetAnimationSpeed(0);
  board.SetPlacementFromFEN("8/8/8/8/8/8/8/Q7");
  TBoardMove move;
  move.Piece = pcWhiteQueen;
  move.ToFile = move.ToRank = 7;
  QElapsedTimer slide;
  slide.start();
  {
    platform::HoldInput hold;
    board.AnimateMove(move);
  }
  EXPECT_EQ(user.Boxes, 1);
  EXPECT_TRUE(user.Answered);
  EXPECT_FALSE(user.Forced) << "the box took no key";
  EXPECT_LT(slide.elapsed(), 6000);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  user.Timer.stop();
  dialog.hide();
  platform::InstallTextPaste(nullptr);
  hog.kill();
  hog.waitForFinished(5000);
  FreeApplicationWindows();
}

// The help's index field pastes while the program that holds the clipboard never answers, and the PGN window
// slides a move meanwhile: the paste's message opens during the slide, closes on Return, and the slide ends.
// The slide comes from a click on Next or on autoplay during the paste's wait; a click held during the slide
// runs once it has ended.
TEST_F(XClipboardHungHolderChild, ItsMessageDuringASlideOfThePgnWindowTakesItsKey) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  TfrmCDravik& w = OpenEditor();
  QProcess hog;
  ASSERT_NO_FATAL_FAILURE(RealBoxesAndAHungHolder(hog));
  // Two queens that cross the board, at the slowest speed: each move slides 43 frames of 50 ms, longer than
  // the paste's bound.
  const std::string games = dir_ / "Queens.pgn";
  std::ofstream(games) << "[Event \"E\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"*\"]\n[SetUp \"1\"]\n"
                          "[FEN \"q7/8/4k3/8/8/4K3/8/Q7 w - - 0 1\"]\n\n1. Qh1 Qh8 2. Qa1 Qa8 3. Qh1 Qh8 *\n\n";
  ASSERT_TRUE(frmPGN->PGN.LoadFromFile(games));
  LastOpenedFile = games;
  ProgramSettings.ArchiveOpen = true;
  BoardSettings.Animate = true;
  TqxChessBrd& board = *w.qxChessBrd1;
  board.SetAnimate(true);
  board.SetAnimationSpeed(0);
  frmPGN->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frmPGN, 5000));
  frmPGN->move(0, 0);
  w.move(460, 0);
  platform::QtHelp help(QString(DRAVIK_SOURCE_DIR) + "/data/help");
  help.Index();
  platform::THelpWindow& index = *help.Window();
  index.setGeometry(0, 330, 420, 260);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&index, 5000));
  PumpFor(300);

  ReturnOnTheBox user;
  bool slidingWhenShown = false;
  user.OnShown = [&] { slidingWhenShown = board.Animating; };
  const auto clickAt = [](const QWidget& button) {
    const QPoint at = button.mapToGlobal(button.rect().center());
    return "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
  };
  struct Case {
    const char* name;
    std::function<void()> start;
    int plies;  // played once all is over; -1: as autoplay has it
  } cases[] = {
      // The second click waits through the slide and the box, and then plays the next move.
      {"Next clicked twice while the paste waits",
       [&] {
         std::system("xdotool key ctrl+v");
         PumpFor(500);
         std::system((clickAt(*frmPGN->spbForward) + " sleep 0.3 click 1").c_str());
       },
       2},
      {"autoplay started while the paste waits",
       [&] {
         frmPGN->tbTimer->setValue(frmPGN->tbTimer->maximum());
         std::system("xdotool key ctrl+v");
         PumpFor(300);
         std::system(clickAt(*frmPGN->spbAutoMove).c_str());
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmPGN->spbStartClick();
    user.Reset();
    slidingWhenShown = false;
    index.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &index; }, 3000));
    index.IndexFilter->setFocus();
    c.start();
    QElapsedTimer t;
    t.start();
    const auto over = [&] {
      return user.Boxes > 0 && !QApplication::activeModalWidget() && !board.Animating &&
             (c.plies < 0 || frmPGN->PGNPos.PositionsBefore() >= c.plies);
    };
    while (t.elapsed() < 10000 && !over()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (frmPGN->spbAutoMove->isChecked()) frmPGN->spbAutoMove->click();
    PumpFor(300);
    if (c.plies >= 0) {
      EXPECT_EQ(frmPGN->PGNPos.PositionsBefore(), c.plies) << "held input was lost";
    }
    EXPECT_EQ(user.Boxes, 1);
    EXPECT_TRUE(slidingWhenShown) << "the box did not open during a slide";
    EXPECT_TRUE(user.Answered);
    EXPECT_FALSE(user.Forced) << "the box took its key but did not close";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(board.Animating) << "the slide did not end";
    EXPECT_TRUE(frmPGN->spbStart->isEnabled()) << "the step did not end";
  }
  user.Timer.stop();
  platform::InstallTextPaste(nullptr);
  hog.kill();
  hog.waitForFinished(5000);
  FreeApplicationWindows();
}

// Takes the CLIPBOARD selection and offers the text "8/8/8/8/8/8/8/8", as a program that is busy for a moment
// when it copies: it answers its first TARGETS request a good while after the reader's deadline, then every
// request at once. It gives the text incrementally, as for a large one, and says "piece" each time it is asked
// for one. With DRAVIK_XSLOW_EVERY set to a number of milliseconds, it answers every request that long after
// it came instead, one request after the other, as a slow program does. Started by the cases below; killed
// by them.
TEST(XClipboardSlowOwnerChild, AnswersItsFirstTargetsLate) {
  if (!std::getenv("DRAVIK_XSLOW_CHILD")) GTEST_SKIP() << "started by XClipboardLateHolderChild only";
  const char* every = std::getenv("DRAVIK_XSLOW_EVERY");
  const int slowEach = every ? std::atoi(every) : 0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_TRUE(TakeClipboard(c));
  const xcb_atom_t targets = Intern(c, "TARGETS"), utf8 = Intern(c, "UTF8_STRING"), incr = Intern(c, "INCR");
  std::map<std::pair<xcb_window_t, xcb_atom_t>, int> incremental;  // the pieces given so far
  const std::string text = "8/8/8/8/8/8/8/8";
  bool late = true;
  pollfd server{xcb_get_file_descriptor(c), POLLIN, 0};
  for (int i = 0; i < 1200 && !xcb_connection_has_error(c); ++i) {
    ::poll(&server, 1, 50);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
        auto* q = reinterpret_cast<xcb_selection_request_event_t*>(e);
        xcb_selection_notify_event_t n = AnswerTo(*q);
        if (slowEach > 0) QThread::msleep(unsigned(slowEach));
        if (q->target == targets) {
          if (late && slowEach == 0) QThread::msleep(900);
          late = false;
          const xcb_atom_t offered[] = {targets, utf8};
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, XCB_ATOM_ATOM, 32, 2, offered);
        } else if (q->target == utf8) {
          const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE, size = uint32_t(text.size());
          xcb_change_window_attributes(c, q->requestor, XCB_CW_EVENT_MASK, &events);
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, incr, 32, 1, &size);
          incremental[{q->requestor, q->property}] = 0;
        } else {
          n.property = XCB_ATOM_NONE;
        }
        xcb_send_event(c, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c);
      } else if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        auto* d = reinterpret_cast<xcb_property_notify_event_t*>(e);
        auto it = incremental.find({d->window, d->atom});
        if (d->state == XCB_PROPERTY_DELETE && it != incremental.end()) {
          std::printf("piece\n");
          std::fflush(stdout);
          // The text in one piece, then the empty piece that ends it.
          const uint32_t length = it->second == 0 ? uint32_t(text.size()) : 0;
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, d->window, d->atom, utf8, 8, length, text.data());
          xcb_flush(c);
          if (++it->second == 2) incremental.erase(it);
        }
      }
      std::free(e);
    }
  }
  xcb_disconnect(c);
}

// A program that drags something onto the windows the parent names and never hands its data over: for each
// target ("window,x,y" in DRAVIK_XDND_CHILD, separated by ";") it enters, moves the pointer four times, then
// drops. It says how long each answer took ("status MS", "finished MS"), whether the drop was taken
// ("taken 0" or "taken 1") and when it is asked for its data ("asked MS"), and after the second move it types
// F12 and says when ("key AT", in milliseconds of the steady clock). Its XdndSelection requests it never
// reads, unless DRAVIK_XDND_ANSWER holds a text: then it answers at once, as strictly as a Qt program does,
// only a request at the time its drop message carried, with that text (a colour with the colour #123456), and
// refuses every other one as Qt does, naming neither a property nor a target; an empty text it refuses every
// request with, as a program does that will not hand its data over. Started by the cases below.
TEST(XDndSourceChild, NeverHandsItsDataOver) {
  const char* targets = std::getenv("DRAVIK_XDND_CHILD");
  if (!targets) GTEST_SKIP() << "started by XClipboardHungHolderChild only";
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t source = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t selection = Intern(c, "XdndSelection"), enter = Intern(c, "XdndEnter"),
                   position = Intern(c, "XdndPosition"), status = Intern(c, "XdndStatus"), drop = Intern(c, "XdndDrop"),
                   finished = Intern(c, "XdndFinished"), copy = Intern(c, "XdndActionCopy"),
                   uris = Intern(c, "text/uri-list"), text = Intern(c, "text/plain"),
                   colour = Intern(c, "application/x-color");
  xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
  // The server's time, as a drag source takes it from the user's input: from a change of its own window.
  uint32_t dropTime = 0;
  {
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, source, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, "drag");
    xcb_flush(c);
    while (!dropTime) {
      xcb_generic_event_t* e = xcb_wait_for_event(c);
      ASSERT_NE(e, nullptr);
      if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
        dropTime = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
      std::free(e);
    }
  }
  bool dropped = false;  // the drop message has gone: its time names the drop
  const auto send = [&](xcb_window_t to, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m = {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = type;
    std::memcpy(m.data.data32, data.data(), sizeof m.data.data32);
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
  };
  // Milliseconds until the target's message of Type comes (-1: none within 10 s).
  const char* given = std::getenv("DRAVIK_XDND_ANSWER");
  const auto answer = [&](xcb_atom_t type) -> long {
    QElapsedTimer t;
    t.start();
    pollfd server{xcb_get_file_descriptor(c), POLLIN, 0};
    while (t.elapsed() < 10000) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
          std::printf("asked %ld\n", long(t.elapsed()));
          std::fflush(stdout);
        }
        if (given && (e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
          auto* q = reinterpret_cast<xcb_selection_request_event_t*>(e);
          xcb_selection_notify_event_t n = AnswerTo(*q);
          if (!dropped || q->time != dropTime || !*given) {
            n.target = n.property = XCB_ATOM_NONE;
          } else if (q->target == colour) {
            const uint16_t rgba[] = {0x1212, 0x3434, 0x5656, 0xFFFF};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, q->target, 16, 4, rgba);
          } else {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, q->target, 8,
                                uint32_t(std::strlen(given)), given);
          }
          xcb_send_event(c, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
          xcb_flush(c);
        }
        const bool hit = (e->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                         reinterpret_cast<xcb_client_message_event_t*>(e)->type == type;
        if (hit && type == finished) {
          std::printf("taken %u\n", reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[1] & 1);
          std::fflush(stdout);
        }
        std::free(e);
        if (hit) return long(t.elapsed());
      }
      ::poll(&server, 1, 10);
    }
    return -1;
  };
  std::stringstream list(targets);
  std::string target;
  while (std::getline(list, target, ';')) {
    unsigned long window = 0;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(target.c_str(), "%lu,%d,%d", &window, &x, &y), 3) << target;
    const auto to = xcb_window_t(window);
    dropped = false;
    send(to, enter, {source, 5u << 24, uris, text, colour});
    for (int i = 0; i < 4; ++i) {
      send(to, position, {source, 0, uint32_t((x + 4 * i) << 16 | y), XCB_CURRENT_TIME, copy});
      std::printf("status %ld\n", answer(status));
      if (i == 1) {
        const auto at =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        std::printf("key %lld\n", static_cast<long long>(at.count()));
        std::fflush(stdout);
        ASSERT_EQ(std::system("xdotool key F12"), 0);
      }
    }
    send(to, drop, {source, 0, dropTime, 0, 0});
    dropped = true;
    std::printf("finished %ld\n", answer(finished));
    std::fflush(stdout);
  }
  xcb_disconnect(c);
}

// A drag from a program that never hands its data over, onto each kind of drop target: each move of the pointer
// is answered at once and a key typed during the drag is handled at once. A drop onto a target that takes what
// is offered is answered within the reader's bound, with the message; a drop that no target takes reads
// nothing and is answered at once, without one.
TEST_F(XClipboardHungHolderChild, ADragFromAProgramThatNeverAnswersFreezesNothing) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  platform::InstallDropReading(DropUnanswered);  // before the windows, as at the program's start
  TfrmCDravik& w = OpenEditor();
  PumpFor(200);
  TDropTargets shown;
  ASSERT_NO_FATAL_FAILURE(ShowDropTargets(shown));
  QDialog& dialog = shown.Dialog;
  QColorDialog& colours = shown.Colours;
  QLineEdit* edit = shown.Edit;
  QPlainTextEdit* memo = shown.Memo;
  QLabel* label = shown.Label;
  QWidget* well = shown.Well;
  const QColor custom = QColorDialog::customColor(0);
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 3000))
      << "the dialog of text fields never became the active window";
  std::vector<long long> keys;
  auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), &dialog);
  f12->setContext(Qt::ApplicationShortcut);
  QObject::connect(f12, &QShortcut::activated, [&] {
    keys.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  });
  PumpFor(300);
  QWidget* board = w.findChild<QWidget*>("pnlBoard");
  ASSERT_NE(board, nullptr);
  struct Target {
    const char* Name;
    QWidget* Widget;
    bool Takes;  // takes what is offered (file names, text, a colour), so the drop reads it
  } targets[] = {{"the board", board, true},
                 {"a text field", edit, true},
                 {"a multi-line field", memo, true},
                 {"a colour well", well, true},
                 {"a window part without a drop target", label, false}};
  std::vector<QWidget*> widgets;
  for (const Target& t : targets) widgets.push_back(t.Widget);
  messages_.Calls.clear();
  QString out;
  ASSERT_NO_FATAL_FAILURE(DragOnto(widgets, nullptr, out));
  std::vector<long> statuses, finishes;
  std::vector<long long> sent;
  std::vector<int> asked;  // the program's data asked for, by drop
  int asking = 0;
  for (const QString& line : out.split('\n')) {
    const QStringList f = line.split(' ');
    if (f.size() != 2) continue;
    if (f[0] == "status") statuses.push_back(f[1].toLong());
    if (f[0] == "asked") ++asking;
    if (f[0] == "finished") {
      finishes.push_back(f[1].toLong());
      asked.push_back(std::exchange(asking, 0));
    }
    if (f[0] == "key") sent.push_back(f[1].toLongLong());
  }
  const size_t n = std::size(targets);
  ASSERT_EQ(statuses.size(), 4 * n) << out.toStdString();
  ASSERT_EQ(finishes.size(), n) << out.toStdString();
  ASSERT_EQ(sent.size(), n);
  ASSERT_EQ(keys.size(), n);
  size_t taking = 0;
  for (size_t i = 0; i < n; ++i) {
    const Target& target = targets[i];
    SCOPED_TRACE(target.Name);
    for (size_t m = 4 * i; m < 4 * i + 4; ++m)
      EXPECT_TRUE(statuses[m] >= 0 && statuses[m] < 500) << statuses[m] << " ms for a move";
    const long bound = target.Takes ? platform::kClipboardReadBoundMs + 1000 : 500;
    EXPECT_TRUE(finishes[i] >= 0 && finishes[i] < bound) << finishes[i] << " ms for a drop";
    // At most the one value its target takes (none once the program has left a request unanswered).
    EXPECT_LE(asked[i], target.Takes ? 1 : 0) << "requests for the data";
    EXPECT_LT(keys[i] - sent[i], 1000) << "a key during the drag waited";
    taking += target.Takes;
  }
  PumpFor(100);
  EXPECT_EQ(messages_.Calls.size(), taking);
  for (const auto& m : messages_.Calls) EXPECT_NE(m.Msg.find("The dropped data cannot be read"), std::string::npos);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_EQ(QColorDialog::customColor(0), custom);
  colours.hide();
  platform::InstallDropReading(nullptr);
  FreeApplicationWindows();
}

// Drags from programs that hand their data over, after one from a program that never did and has ended: the
// test's own source, which serves only a request at the time of its drop, as a Qt program does, a real Qt
// program and a real GTK program. What they offer is dropped within the read's bound: a file onto the board,
// which opens it, a text into a text field and a colour onto a well of the colour dialog, each read with one
// request.
TEST_F(XClipboardHungHolderChild, ADragFromAProgramThatAnswersIsDropped) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  platform::InstallDropReading(DropUnanswered);
  TfrmCDravik& w = OpenEditor();
  TDropTargets shown;
  ASSERT_NO_FATAL_FAILURE(ShowDropTargets(shown));
  QLineEdit* edit = shown.Edit;
  QPlainTextEdit* memo = shown.Memo;
  PumpFor(300);
  messages_.Calls.clear();
  QString out;
  ASSERT_NO_FATAL_FAILURE(DragOnto({edit}, nullptr, out));
  PumpFor(100);
  ASSERT_EQ(messages_.Calls.size(), 1u) << out.toStdString();
  messages_.Calls.clear();
  ASSERT_NO_FATAL_FAILURE(DragOnto({edit, memo}, "dropped words", out));
  PumpFor(100);
  EXPECT_EQ(out.count("asked "), 2) << out.toStdString();
  EXPECT_EQ(edit->text().toStdString(), "dropped words") << out.toStdString();
  EXPECT_EQ(memo->toPlainText().toStdString(), "dropped words");
  EXPECT_TRUE(messages_.Calls.empty());

  apptest::TempDir dir;
  const std::string file = dir / "dropped.pgn";
  { std::ofstream(file) << "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 *\n"; }
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(file)).toString();
  const QColor colour(0x12, 0x34, 0x56);
  const auto customHolds = [&] {
    for (int i = 0; i < QColorDialog::customCount(); ++i)
      if (QColorDialog::customColor(i) == colour) return true;
    return false;
  };
  struct Target {
    const char* Name;
    QWidget* Widget;
    QStringList Qt;      // what the real programs drag
    std::string Answer;  // what the test's source gives for a text type (a colour it gives as #123456)
    std::function<void()> Reset;
    std::function<bool()> Dropped;
  } targets[] = {
      {"a file onto the board",
       w.findChild<QWidget*>("pnlBoard"),
       {"--uri", uri},
       uri.toStdString() + "\r\n",
       [] {},
       [&] { return ProgramSettings.ArchiveOpen; }},
      {"a text into a text field",
       edit,
       {"--text", "dropped words"},
       "dropped words",
       [&] { edit->clear(); },
       [&] { return edit->text() == "dropped words"; }},
      {"a colour onto a well",
       shown.Well,
       {"--color", colour.name()},
       "unused",
       [&] {
         for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
       },
       customHolds},
  };
  // The GTK program runs where Python has GTK 3 (python3-gi, gir1.2-gtk-3.0).
  const QStringList gtk = {"/usr/bin/python3", DRAVIK_SOURCE_DIR "/tests/app/helpers/gtk_drag_source.py"};
  const bool haveGtk = QProcess::execute(gtk[0], {"-c",
                                                  "import gi; gi.require_version('Gtk', '3.0'); "
                                                  "from gi.repository import Gtk"}) == 0;
  if (!haveGtk) std::printf("GTK 3 for Python is missing: no drag from a GTK program\n");
  const struct {
    const char* Name;
    QStringList Program;  // empty: the test's own source
  } sources[] = {{"the test's source", {}}, {"a Qt program", {QT_DRAG_SOURCE_PATH}}, {"a GTK program", gtk}};
  // Windows that could cover a later target go: the tip of the day, which a window manager keeps above the main
  // window, and the browser that a dropped file opened.
  const auto clearAway = [] {
    if (frmPGN->isVisible()) frmPGN->close();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "TipForm" || top->objectName() == "frmMoveList") top->hide();
    PumpFor(50);
  };
  clearAway();
  // Without a window manager, then with openbox, which frames the windows and places them itself: there the
  // Qt program only, as the pointer's way is the same for the others.
  QProcess manager;
  for (const bool managed : {false, true}) {
    if (managed) {
      if (!Have("openbox")) break;
      manager.start("openbox", {});
      ASSERT_TRUE(manager.waitForStarted(5000));
      QWidget* main = &w;
      ASSERT_TRUE(QTest::qWaitFor([&] { return main->frameGeometry() != main->geometry(); }, 5000))
          << "openbox does not frame the windows";
    }
    for (const auto& source : sources) {
      if ((source.Program == gtk && !haveGtk) || (managed && source.Program != QStringList{QT_DRAG_SOURCE_PATH}))
        continue;
      for (const Target& target : targets) {
        SCOPED_TRACE(std::string(managed ? "openbox, " : "") + source.Name + ": " + target.Name);
        ASSERT_NE(target.Widget, nullptr);
        target.Reset();
        ASSERT_FALSE(target.Dropped());
        messages_.Calls.clear();
        QElapsedTimer t;
        t.start();
        if (!source.Program.isEmpty()) {
          ASSERT_NO_FATAL_FAILURE(DragFrom(source.Program, target.Widget, target.Qt, target.Dropped, out));
          EXPECT_TRUE(out.contains("exec 1")) << out.toStdString();
        } else {
          ASSERT_NO_FATAL_FAILURE(DragOnto({target.Widget}, target.Answer.c_str(), out));
          EXPECT_EQ(out.count("asked "), 1) << out.toStdString();
          EXPECT_TRUE(out.contains("taken 1")) << out.toStdString();
        }
        while (!target.Dropped() && t.elapsed() < 20000) PumpFor(10);
        EXPECT_TRUE(target.Dropped()) << out.toStdString();
        PumpFor(50);
        for (const auto& m : messages_.Calls) ADD_FAILURE() << m.Msg;
        clearAway();
      }
    }
  }
  if (manager.state() != QProcess::NotRunning) {
    manager.terminate();
    if (!manager.waitForFinished(5000)) manager.kill();
  }
  if (frmPGN->isVisible()) frmPGN->close();

  // A program that refuses to hand its data over: nothing is dropped, the drop is not taken, and nothing is said.
  edit->setText("kept");
  messages_.Calls.clear();
  ASSERT_NO_FATAL_FAILURE(DragOnto({edit}, "", out));
  PumpFor(100);
  EXPECT_TRUE(out.contains("taken 0")) << out.toStdString();
  const int finished = out.indexOf("finished ");
  ASSERT_GE(finished, 0) << out.toStdString();
  EXPECT_LT(out.mid(finished + 9).section('\n', 0, 0).toInt(), 500) << "the drop waited for the read's bound";
  EXPECT_EQ(edit->text().toStdString(), "kept");
  EXPECT_TRUE(messages_.Calls.empty());
  shown.Colours.hide();
  platform::InstallDropReading(nullptr);
  FreeApplicationWindows();
}

// A drop of a file that the board answers with a question or a message: the program it came from is told that
// the drop is over, and whether it was taken, before the box opens (the box here waits 3 s for that). A file
// URL with %00 in its path is no file's name: it is refused as such, and the file that the bytes before it
// name stays closed.
TEST_F(XClipboardHungHolderChild, ADraggedFileThatRaisesAQuestionIsFinishedFirst) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  platform::InstallDropReading(DropUnanswered);
  TfrmCDravik& w = OpenEditor();
  QWidget* board = w.findChild<QWidget*>("pnlBoard");
  ASSERT_NE(board, nullptr);
  PumpFor(300);
  apptest::TempDir dir;
  const std::string diagram = dir / "dropped.zdg", games = dir / "games.pgn";
  fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", diagram);
  { std::ofstream(games) << "[White \"A\"]\n[Black \"B\"]\n\n1. e4 e5 *\n"; }
  const auto uriOf = [](const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
  };
  struct Case {
    const char* Name;
    std::function<void()> Before;
    std::string Uri;
    const char* Says;  // the box's text holds it
    bool Taken;
  } cases[] = {
      {"the PGN window holds a file", [&] { w.OpenChessFile(games); }, uriOf(diagram),
       "Please close the PGN window first", false},
      {"the diagram has changes", [&] { ProgramSettings.Modified = true; }, uriOf(diagram), "Save changes", true},
      {"a name with %00", [] {}, uriOf(games) + "%00.zdg", "is a name that no file can have", false},
  };
  bool finishedFirst = false;
  messages_.WhileShown = [&] { finishedFirst = SourceSays("finished", 3000); };
  messages_.DefaultAnswer = platform::mrCancel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Before();
    const std::string before = ProgramSettings.CurrentFile;
    const bool archive = ProgramSettings.ArchiveOpen;
    messages_.Calls.clear();
    finishedFirst = false;
    QString out;
    ASSERT_NO_FATAL_FAILURE(DragOnto({board}, (c.Uri + "\r\n").c_str(), out));
    PumpFor(300);
    ASSERT_EQ(messages_.Calls.size(), 1u) << out.toStdString();
    EXPECT_NE(messages_.Calls[0].Msg.find(c.Says), std::string::npos) << messages_.Calls[0].Msg;
    EXPECT_TRUE(finishedFirst) << "the drop was finished only after the box";
    EXPECT_TRUE(out.contains(c.Taken ? "taken 1" : "taken 0")) << out.toStdString();
    EXPECT_EQ(ProgramSettings.CurrentFile, before);
    EXPECT_EQ(ProgramSettings.ArchiveOpen, archive) << "a file was opened";
    if (frmPGN->isVisible()) frmPGN->close();
    ProgramSettings.Modified = false;
    PumpFor(50);
  }
  messages_.WhileShown = nullptr;
  platform::InstallDropReading(nullptr);
  FreeApplicationWindows();
}

class XClipboardLateHolderChild : public XClipboardHungHolderChild {};

// The program that took the clipboard answered too late once: Paste comes on as soon as it answers again.
TEST_F(XClipboardLateHolderChild, PasteComesOnOnceItAnswers) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  TfrmCDravik& w = OpenEditor();
  platform::IClipboardService* clip = clip_.get();
  PumpFor(100);
  clip->Clear();
  PumpFor(50);
  w.tmrButtonsEnableTimer();
  ASSERT_FALSE(w.spbPaste->isEnabled());

  QProcess holder;
  ASSERT_NO_FATAL_FAILURE(StartHolder(holder, "DRAVIK_XSLOW_CHILD", "XClipboardSlowOwnerChild.*", *clip));

  // While it has not answered, it may hold text: Paste is on. The first probe gives up on it; the state timer
  // keeps asking, and the next answer comes at once.
  w.tmrButtonsEnableTimer();
  EXPECT_TRUE(w.spbPaste->isEnabled());
  for (int i = 0; i < 100 && !clip->Offer().Answered; ++i) {
    PumpFor(30);
    w.tmrButtonsEnableTimer();
  }
  EXPECT_TRUE(w.spbPaste->isEnabled());
  const platform::TClipboardOffer offer = clip->Offer();
  EXPECT_TRUE(offer.Answered);
  EXPECT_TRUE(offer.Text);
  // Finding out that there is text asked the holder for no piece of it: it would wait for ever to give the next.
  PumpFor(100);
  EXPECT_FALSE(holder.readAllStandardOutput().contains("piece"));
  EXPECT_EQ(clip->Text(), "8/8/8/8/8/8/8/8");

  holder.kill();
  holder.waitForFinished(5000);
  FreeApplicationWindows();
}

// A program that answers every request 0.7 s after it came, well within the read's bound, is read: by the
// editor's Paste and by a text field's, while the state timer keeps asking what it offers.
TEST_F(XClipboardLateHolderChild, ASlowProgramIsReadWithinTheBound) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  TfrmCDravik& w = OpenEditor();
  platform::InstallTextPaste(ClipboardUnanswered);
  w.activateWindow();
  PumpFor(200);
  if (QApplication::activeWindow() != &w) QApplication::setActiveWindow(&w);
  ASSERT_TRUE(w.HoldsFocus());
  qputenv("DRAVIK_XSLOW_EVERY", "700");
  QProcess holder;
  ASSERT_NO_FATAL_FAILURE(StartHolder(holder, "DRAVIK_XSLOW_CHILD", "XClipboardSlowOwnerChild.*", *clip_));
  qunsetenv("DRAVIK_XSLOW_EVERY");
  QTimer state;
  QObject::connect(&state, &QTimer::timeout, [&] { w.tmrButtonsEnableTimer(); });
  state.start(100);
  PumpFor(1500);  // the state timer has asked what it offers, more than once

  messages_.Calls.clear();
  w.qxChessBrd1->SetPlacementFromFEN("k7/8/8/8/8/8/8/7K");
  w.mnuEditPasteClick();
  EXPECT_TRUE(messages_.Calls.empty()) << messages_.Calls[0].Msg;
  EXPECT_TRUE(w.qxChessBrd1->IsEmpty()) << "the text did not come";

  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 5000));
  QApplication::setActiveWindow(&dialog);
  edit->setFocus();
  PumpFor(1000);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QElapsedTimer t;
  t.start();
  while (edit->text().isEmpty() && messages_.Calls.empty() && t.elapsed() < platform::kClipboardReadBoundMs + 1000)
    PumpFor(10);
  EXPECT_EQ(edit->text().toStdString(), "8/8/8/8/8/8/8/8");
  EXPECT_TRUE(messages_.Calls.empty());
  dialog.hide();
  state.stop();
  platform::InstallTextPaste(nullptr);
  holder.kill();
  holder.waitForFinished(5000);
  FreeApplicationWindows();
}

// xclip holds a text of 1 MB, which it gives in pieces (INCR) and, while it gives them, to no one else: the
// editor's start, its state timer and its own paste leave it serving other programs, then and after the editor
// has ended.
class XClipboardLargeTextChild : public XClipboardHungHolderChild {
 protected:
  // What `xclip -o` reads now, or "(no answer)" when it gives nothing within 10 s.
  static std::string OtherProgramReads() {
    QProcess p;
    p.start("xclip", {"-o", "-selection", "clipboard"});
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(1000);
      return "(no answer)";
    }
    return p.readAllStandardOutput().toStdString();
  }
};

TEST_F(XClipboardLargeTextChild, XclipStillGivesAllOfIt) {
  if (!std::getenv("DRAVIK_XCLIP_CHILD")) GTEST_SKIP() << "runs inside XClipboard's X server only";
  std::string text;
  for (int i = 0; text.size() < (size_t(1) << 20); ++i) text += "line " + std::to_string(i) + " rnbqkbnr/pppppppp\n";
  apptest::TempDir dir;
  const std::string file = dir / "large.txt";
  { std::ofstream(file, std::ios::binary) << text; }
  QProcess xclip;
  xclip.start("xclip", {"-i", "-selection", "clipboard", "-quiet", QString::fromStdString(file)});
  ASSERT_TRUE(xclip.waitForStarted(5000));
  for (int i = 0; i < 100 && OtherProgramReads() != text; ++i) QThread::msleep(50);
  ASSERT_EQ(OtherProgramReads().size(), text.size()) << "xclip does not hold the text";

  TfrmCDravik& w = OpenEditor();
  // The start's probe and the state timer have asked what it offers.
  for (int i = 0; i < 100 && !clip_->Offer().Answered; ++i) {
    PumpFor(30);
    w.tmrButtonsEnableTimer();
  }
  EXPECT_TRUE(clip_->Offer().Answered);
  EXPECT_TRUE(clip_->Offer().Text);
  EXPECT_TRUE(w.spbPaste->isEnabled());
  EXPECT_TRUE(OtherProgramReads() == text) << "xclip gave other programs nothing";
  // The editor's own read takes all of it, and leaves it to the others as well.
  const std::optional<std::string> own = clip_->Read("text/plain");
  EXPECT_TRUE(own == text) << (own ? std::to_string(own->size()) + " bytes" : "no answer");
  EXPECT_TRUE(OtherProgramReads() == text);
  FreeApplicationWindows();
  use_.reset();
  clip_.reset();
  EXPECT_TRUE(OtherProgramReads() == text) << "after the editor ended";
  xclip.kill();
  xclip.waitForFinished(5000);
}
#endif

}  // namespace
