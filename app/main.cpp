/*
 * Starts the Qt application, installs the platform services, shows a plain 500 by 560 window and
 * runs the event loop until it quits.
 */
#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtServices.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("Chess Dravik 2.21");
  platform::InstallQtServices();
  QMainWindow window;
  window.setWindowTitle("Chess Dravik 2.21");
  window.resize(500, 560);
  window.show();
  return application.exec();
}
