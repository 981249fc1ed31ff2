#include "platform/qt/DropRead.h"

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QMimeData>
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

class DropReadFilter : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop) return false;
    auto* d = static_cast<QDropEvent*>(e);
    if (!FromOtherProgram(*d)) return false;
    const QStringList formats = d->mimeData()->formats();
    if (e->type() != QEvent::Drop) {
      if (!offered_ || offered_->formats() != formats) offered_ = std::make_unique<TOfferedTypes>(formats);
      TDropData::Replace(*d, offered_.get());
      return false;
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
        TDropData::Replace(*d, nullptr);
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
};

}  // namespace

void InstallDropReading(std::function<void()> noAnswer) {
  NoAnswer() = std::move(noAnswer);
  InstallApplicationFilterOnce<DropReadFilter>();
}

bool OffersTypesOnly(const QMimeData* data) { return dynamic_cast<const TOfferedTypes*>(data) != nullptr; }

}  // namespace platform
