#include "platform/qt/DropRead.h"

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtEndian>
#include <memory>

#include "platform/Desktop.h"
#include "platform/qt/QtServices.h"

namespace platform {

namespace {

std::function<void()>& NoAnswer() {
  static std::function<void()> noAnswer;
  return noAnswer;
}

// The types of a drag from another program, with stand-in values: a text is one space, a colour black, any
// other value empty. What a target decides from them it decides from the types alone.
class TOfferedTypes : public QMimeData {
 public:
  explicit TOfferedTypes(const QStringList& formats) : formats_(formats) {}
  QStringList formats() const override { return formats_; }
  bool hasFormat(const QString& mime) const override { return formats_.contains(mime); }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    if (!formats_.contains(mime)) return {};
    if (mime.startsWith("text/plain")) return QString(" ");
    if (mime == "application/x-color") return QColor(Qt::black);
    return QByteArray();
  }

 private:
  QStringList formats_;
};

// The event's data, put in its place for the targets that see it from now on.
struct TDropData : QDropEvent {
  static void Replace(QDropEvent& e, const QMimeData* data) { e.*(&TDropData::m_data) = data; }
};

// A drag from another program: its data is read from that program whenever it is looked at.
bool FromOtherProgram(const QDropEvent& e) {
  const QMimeData* d = e.mimeData();
  return d && !e.source() && d->inherits("QInternalMimeData");
}

// The values a dropped thing can be taken as here, in the order they are asked for.
const char* const kReadTypes[] = {"text/uri-list", "text/plain", "application/x-color"};

// A window gets each drag event first and hands it on, as an event of its own with the same data, to the
// widget under the pointer; whether that widget takes it comes back in the window's event. Here the window's
// moves get the stand-in and are handed on at once, so that what they come back with is known: only a drop
// onto a window whose last move was taken is read. A drop that no target takes (no drop target there, a target
// that refused what is offered, a window behind a modal one) asks the program for nothing.
class DropReadFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::DragLeave && watched == takenBy_) {
      takenBy_ = nullptr;
      return false;
    }
    if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop) return false;
    auto* d = static_cast<QDropEvent*>(e);
    if (handing_ || !FromOtherProgram(*d)) return false;
    const QStringList formats = d->mimeData()->formats();
    if (!offered_ || offered_->formats() != formats) offered_ = std::make_unique<TOfferedTypes>(formats);
    TDropData::Replace(*d, offered_.get());
    if (e->type() != QEvent::Drop) {
      handing_ = true;
      QCoreApplication::sendEvent(watched, e);
      handing_ = false;
      takenBy_ = d->isAccepted() ? watched : nullptr;
      return true;
    }
    const bool taken = takenBy_ == watched;
    takenBy_ = nullptr;
    if (!taken) {
      d->ignore();
      return true;
    }
    auto dropped = std::make_unique<QMimeData>();
    IClipboardService& clipboard = Service<IClipboardService>::Get();
    for (const char* type : kReadTypes) {
      const QString mime = QString::fromLatin1(type);
      const bool text = mime == "text/plain";
      if (!formats.contains(mime) && !(text && (formats.contains("text/plain;charset=utf-8") ||
                                                formats.contains("UTF8_STRING"))))
        continue;
      const std::optional<std::string> value = clipboard.ReadDragged(type);
      if (!value) {
        // The program does not hand it over: nothing is dropped, and the user is told once the drop is over.
        dropped_.reset();
        d->ignore();
        QTimer::singleShot(0, qApp, [] {
          if (NoAnswer()) NoAnswer()();
        });
        return true;
      }
      const QByteArray bytes(value->data(), qsizetype(value->size()));
      if (text) {
        dropped->setText(QString::fromUtf8(bytes));
      } else if (mime == "application/x-color" && bytes.size() >= 8) {
        const auto* c = reinterpret_cast<const uchar*>(bytes.constData());
        dropped->setColorData(QColor::fromRgba64(qFromUnaligned<quint16>(c), qFromUnaligned<quint16>(c + 2),
                                                 qFromUnaligned<quint16>(c + 4), qFromUnaligned<quint16>(c + 6)));
      } else {
        dropped->setData(mime, bytes);
      }
    }
    dropped_ = std::move(dropped);
    TDropData::Replace(*d, dropped_.get());
    return false;
  }

 private:
  std::unique_ptr<TOfferedTypes> offered_;  // the stand-in of the drag that moves now
  std::unique_ptr<QMimeData> dropped_;      // what the last drop handed over
  QPointer<QObject> takenBy_;               // the window whose target took the drag's last move
  bool handing_ = false;                    // a move is being handed on by its window
};

}  // namespace

void InstallDropReading(std::function<void()> noAnswer) {
  NoAnswer() = std::move(noAnswer);
  InstallApplicationFilterOnce<DropReadFilter>();
}

bool OffersTypesOnly(const QMimeData* data) { return dynamic_cast<const TOfferedTypes*>(data) != nullptr; }

}  // namespace platform
