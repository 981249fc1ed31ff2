// Saves a picture of every page of the board settings dialog and of the header and footer dialog, as a
// person sees them, for looking at the layout:  dialog_shots OUTPUT-FOLDER  (run on a display or offscreen)
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/BrdSet.h"
#include "app/CDravik.h"
#include "app/Header.h"
#include "app/ProgramMain.h"
#include "platform/qt/QtServices.h"

namespace {

void Pump() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void Shot(QWidget& w, const std::string& path) {
  Pump();
  w.grab().save(QString::fromStdString(path));
  std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  platform::InstallQtServices();
  CreateApplicationWindows({});
  frmCDravik->show();
  Pump();
  {
    TfrmBrdSettings dialog(*frmCDravik);
    dialog.show();
    for (int i = 0; i < dialog.PageControl1->count(); ++i) {
      dialog.PageControl1->setCurrentIndex(i);
      Shot(dialog, dir + "/board-" + std::to_string(i) + ".png");
    }
  }
  for (bool header : {true, false}) {
    HeaderMode = header;
    TfrmHeader dialog(*frmCDravik);
    dialog.show();
    Shot(dialog, dir + (header ? "/header.png" : "/footer.png"));
  }
  FreeApplicationWindows();
  return 0;
}
