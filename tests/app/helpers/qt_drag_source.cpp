// A small Qt program that drags one thing as every Qt program does (QDrag over Qt's own X drag and drop): a
// window at the place its arguments name, on which a press of the left mouse button drags the file URL, the
// text or the colour it was given, for a copy. It says "ready" once it is shown, "dragging" once the drag
// runs and "exec N" with the action the drag ended with (0 none, 1 copy); then it goes on serving what it
// dragged, as a program does that is still running, until its standard input closes or a minute has passed.
//   qt_drag_source X Y (--uri URL | --text TEXT | --color #RRGGBB)
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class TSource : public QWidget {
 public:
  TSource(QString kind, QString value) : kind_(std::move(kind)), value_(std::move(value)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::darkCyan);
    if (!shown_) QTimer::singleShot(0, this, [] { Say("ready"); });
    shown_ = true;
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    if (kind_ == "--uri") data->setUrls({QUrl(value_)});
    else if (kind_ == "--text") data->setText(value_);
    else data->setColorData(QColor(value_));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Said from within the drag's own loop: the pointer is Qt's by then.
    QTimer::singleShot(0, this, [] { Say("dragging"); });
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("exec %d\n", int(action));
    std::fflush(stdout);
  }

 private:
  QString kind_, value_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s X Y (--uri URL | --text TEXT | --color #RRGGBB)\n", argv[0]);
    return 2;
  }
  TSource source(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  source.setWindowTitle("Qt drag source");
  source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 50, 50);
  source.show();
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[64];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  QTimer::singleShot(60000, &app, &QApplication::quit);
  return app.exec();
}
