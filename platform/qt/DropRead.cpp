#include "platform/qt/DropRead.h"

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Desktop.h"
#include "platform/qt/QtServices.h"

#ifdef DRAVIK_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace platform {

namespace {

// The time the last drop message from another program carried (0: none, or not on X). A drag source hands
// its data over only to a request that names the drop by that time.
uint32_t& DropTime() {
  static uint32_t time = 0;
  return time;
}

#ifdef DRAVIK_HAVE_XCB
// Notes the time of each drop message (XdndDrop) as it comes, before Qt turns it into the drop event.
class TDropTimeFilter : public QAbstractNativeEventFilter {
 public:
  explicit TDropTimeFilter(xcb_connection_t* c) : conn_(c), cookie_(xcb_intern_atom(c, 0, 8, "XdndDrop")) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    if (!asked_) {  // the atom's answer, taken when the first message comes, not at the start
      asked_ = true;
      if (xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn_, cookie_, nullptr)) {
        drop_ = r->atom;
        std::free(r);
      }
    }
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
    if (drop_ != XCB_ATOM_NONE && m->type == drop_ && m->format == 32) DropTime() = m->data.data32[2];
    return false;
  }

 private:
  xcb_connection_t* conn_;
  xcb_intern_atom_cookie_t cookie_;
  xcb_atom_t drop_ = XCB_ATOM_NONE;
  bool asked_ = false;
};

void InstallDropTimeFilter() {
  static bool installed = false;
  if (installed || !qApp) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  installed = true;
  qApp->installNativeEventFilter(new TDropTimeFilter(x11->connection()));  // for the application's life
}
#else
void InstallDropTimeFilter() {}
#endif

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

// What a drop from another program hands over, read from that program when its target looks at it: only the
// type looked at (file names, text, a colour), each once, through the clipboard service's bounded reader.
// Once the program has left one read unanswered, nothing more is asked of it and every value is empty.
class TDroppedData : public QMimeData {
 public:
  explicit TDroppedData(const QStringList& formats) : formats_(formats) {}
  QStringList formats() const override { return formats_; }
  bool hasFormat(const QString& mime) const override { return formats_.contains(mime); }
  bool Unanswered() const { return unanswered_; }
  // Whether a value looked at was handed over (not refused, not empty).
  bool Given() const { return given_; }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override {
    const bool text = mime == "text/plain" || mime == "text/plain;charset=utf-8";
    const char* read = text                            ? "text/plain"
                       : mime == "text/uri-list"       ? "text/uri-list"
                       : mime == "application/x-color" ? "application/x-color"
                                                       : nullptr;
    if (!read || unanswered_) return {};
    if (text ? !(formats_.contains("text/plain") || formats_.contains("text/plain;charset=utf-8") ||
                 formats_.contains("UTF8_STRING"))
             : !formats_.contains(mime))
      return {};
    auto it = read_.find(read);
    if (it == read_.end()) {
      const std::optional<std::string> value = Service<IClipboardService>::Get().ReadDragged(read, DropTime());
      if (!value) {
        unanswered_ = true;
        return {};
      }
      it = read_.emplace(read, QByteArray(value->data(), qsizetype(value->size()))).first;
    }
    // A value refused (or empty) is none: nothing is dropped.
    const QByteArray& bytes = it->second;
    if (bytes.isEmpty()) return {};
    given_ = true;
    if (type.id() == QMetaType::QByteArray) return bytes;
    if (text) return QString::fromUtf8(bytes);
    if (mime == "application/x-color") {
      if (bytes.size() < 8) return {};
      const auto* c = reinterpret_cast<const uchar*>(bytes.constData());
      return QColor::fromRgba64(qFromUnaligned<quint16>(c), qFromUnaligned<quint16>(c + 2),
                                qFromUnaligned<quint16>(c + 4), qFromUnaligned<quint16>(c + 6));
    }
    // A list of file names (URLs), one a line; lines that begin with # are comments.
    QList<QVariant> urls;
    for (const QByteArray& line : bytes.split('\n')) {
      const QByteArray url = line.trimmed();
      if (!url.isEmpty() && !url.startsWith('#')) urls.push_back(QUrl(QString::fromUtf8(url)));
    }
    return urls;
  }

 private:
  QStringList formats_;
  mutable std::map<std::string, QByteArray> read_;  // by the type asked of the program
  mutable bool unanswered_ = false;
  mutable bool given_ = false;
};

// A drag from another program: its data is read from that program whenever it is looked at.
bool FromOtherProgram(const QDropEvent& e) {
  const QMimeData* d = e.mimeData();
  return d && !e.source() && d->inherits("QInternalMimeData");
}

// A window gets each drag event first and hands it on, as an event of its own with the same data, to the
// widget under the pointer; whether that widget takes it comes back in the window's event. Here the window's
// moves get the stand-in and are handed on at once, so that what they come back with is known: only a drop
// onto a window whose last move was taken is read, and of it only what its target looks at. A drop that no
// target takes (no drop target there, a target that refused what is offered, a window behind a modal one)
// asks the program for nothing.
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
    // The drop is handed on here too, with the data that is read as it is looked at; when the program left a
    // read unanswered nothing is dropped, and the user is told once the drop is over.
    dropped_ = std::make_unique<TDroppedData>(formats);
    TDropData::Replace(*d, dropped_.get());
    handing_ = true;
    QCoreApplication::sendEvent(watched, e);
    handing_ = false;
    // A drop of which nothing was handed over is no drop taken, for the program it came from as well.
    if (!dropped_->Given()) {
      d->setDropAction(Qt::IgnoreAction);
      d->ignore();
    }
    if (dropped_->Unanswered()) {
      QTimer::singleShot(0, qApp, [] {
        if (NoAnswer()) NoAnswer()();
      });
    }
    return true;
  }

 private:
  std::unique_ptr<TOfferedTypes> offered_;  // the stand-in of the drag that moves now
  std::unique_ptr<TDroppedData> dropped_;   // what the last drop handed over
  QPointer<QObject> takenBy_;               // the window whose target took the drag's last move
  bool handing_ = false;                    // a move is being handed on by its window
};

}  // namespace

void InstallDropReading(std::function<void()> noAnswer) {
  NoAnswer() = std::move(noAnswer);
  InstallApplicationFilterOnce<DropReadFilter>();
  InstallDropTimeFilter();
}

bool OffersTypesOnly(const QMimeData* data) { return dynamic_cast<const TOfferedTypes*>(data) != nullptr; }

}  // namespace platform
