// The start-up bench's reference: the least a Qt 6 program with a main window and a menu bar does before its
// window maps.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare window");
  QMenu* file = window.menuBar()->addMenu("&File");
  file->addAction("E&xit", &window, &QMainWindow::close);
  window.menuBar()->addMenu("&Help")->addAction("&About");
  window.resize(443, 511);
  window.show();
  return app.exec();
}
