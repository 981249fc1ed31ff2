#pragma once
// Runs child test cases of this program on an X server of their own: Xvfb, once without a window manager
// and once with openbox where it is installed. The child cases see DISPLAY, the environment flag Flag, the
// variables of Extra and, under a window manager, its name in DRAVIK_XVFB_MANAGER.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace xvfbchild {

inline bool Have(const QString& program) {
  return QProcess::execute("sh", {"-c", "command -v " + program + " >/dev/null"}) == 0;
}

// Call from the parent case; Filter names the child cases (a gtest filter).
inline void Run(const char* flag, const char* filter, const QProcessEnvironment& extra = QProcessEnvironment()) {
  if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  std::vector<QString> managers = {QString()};
  if (Have("openbox")) managers.push_back("openbox");
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (const QString& manager : managers) {
    SCOPED_TRACE(manager.isEmpty() ? "no window manager" : manager.toStdString());
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000)) number += server.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(extra);
    if (!manager.isEmpty()) env.insert("DRAVIK_XVFB_MANAGER", manager);
    QProcess wm;
    if (!manager.isEmpty()) {
      wm.setProcessEnvironment(env);
      wm.start(manager, {});
      ASSERT_TRUE(wm.waitForStarted(10000));
      QTest::qWait(500);  // it takes the screen before the child's windows appear
    }
    // The X11 platform brings D-Bus along, whose library keeps a buffer to the end: not ours to report.
    QTemporaryDir dir;
    const QString suppressions = dir.filePath("lsan.supp");
    QFile supp(suppressions);
    ASSERT_TRUE(supp.open(QIODevice::WriteOnly));
    supp.write("leak:libdbus\n");
    supp.close();
    env.insert("LSAN_OPTIONS", "suppressions=" + suppressions);
    env.insert(flag, "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromLocal8Bit(self), {QString("--gtest_filter=") + filter});
    const bool ended = child.waitForFinished(120000);
    if (!ended) child.kill();
    const std::string out = child.readAll().toStdString();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out;
    EXPECT_EQ(out.find("[  PASSED  ] 0 tests"), std::string::npos) << "no child case matches " << filter;
    if (!manager.isEmpty()) {
      wm.terminate();
      if (!wm.waitForFinished(5000)) wm.kill();
    }
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
  }
}

}  // namespace xvfbchild
