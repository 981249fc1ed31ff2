#pragma once
// The editor's windows made and shown as the program starts them, for tests of the commands that act on
// them; and the output of an outside program, with a field of pdfinfo's report.
#include <QApplication>
#include <cstdio>
#include <string>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"

namespace apptest {

class WindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ShipDefaultDiagram();
    CreateApplicationWindows({});
    frmCDravik->show();
    Pump();
  }
  void TearDown() override {
    FreeApplicationWindows();
    AppTest::TearDown();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
};

// What a command line prints on its standard output.
inline std::string CommandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// One field of pdfinfo's report, without the blanks around it.
inline std::string InfoField(const std::string& report, const std::string& name) {
  const std::string info = "\n" + report;
  const size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return {};
  size_t b = at + name.size() + 2, e = info.find('\n', b);
  while (b < e && info[b] == ' ') ++b;
  return info.substr(b, e - b);
}

}  // namespace apptest
