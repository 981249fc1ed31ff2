// Other programs paste what a copy offers: under an X server of its own (Xvfb), with xclip reading the
// clipboard while the editor owns it. The parent test starts the server and runs the child case in a
// second process of this program on that display.
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "app/CDravik.h"
#include "app/ProgramMain.h"
#include "platform/qt/QtServices.h"

namespace {

namespace fs = std::filesystem;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(XClipboard, OtherProgramsPasteTheCopiedPictureAndText) {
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
                            suppressions + "' DRAVIK_XCLIP_CHILD='" + dir.Path() + "' '" + self +
                            "' --gtest_filter=XClipboardChild.* >'" + log + "' 2>&1";
  int rc = std::system(child.c_str());
  if (server > 0) ::kill(server, SIGTERM);
  std::ifstream in(log);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(rc, 0) << out.str();
  EXPECT_NE(out.str().find("[  PASSED  ] 1 test"), std::string::npos) << out.str();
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
  ComposeDiagramBitmap(expect, true, false);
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

}  // namespace
