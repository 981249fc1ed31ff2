// The system clipboard through QClipboard. Changes are counted from its change signal. Where another program
// holds the clipboard on X11, every read of QClipboard is a round trip to that program, which may never
// answer, and it blocks the event loop meanwhile: then the clipboard is read on a thread of its own with its
// own X connection (platform/qt/XSelection), with a deadline, and QClipboard only ever reads what this
// program put there itself. The same holds for the primary selection.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QTimer>

#include "platform/Desktop.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/XSelection.h"

namespace platform {
namespace {

class QtClipboard : public IClipboardService {
 public:
  QtClipboard() {
    QClipboard* c = Board();
    if (!c) return;
    if (QGuiApplication::platformName() == "xcb") reader_ = TXSelectionReader::Open();
    connection_ = QObject::connect(c, &QClipboard::dataChanged, [this]() {
      ++changes_;
      AskHolder();
    });
    AskHolder();  // another program may hold it since before we started
  }
  ~QtClipboard() override { QObject::disconnect(connection_); }

  void Clear() override {
    QClipboard* c = Board();
    if (!c) return;
    // Held by another program, the clipboard is emptied by taking it and letting it go.
    if (!Ours()) c->setMimeData(new QMimeData);
    c->clear();
  }
  bool SetFormats(const std::map<std::string, std::string>& formats) override {
    QClipboard* c = Board();
    if (!c) return false;
    auto* data = new QMimeData;
    for (const auto& [mime, bytes] : formats) {
      if (mime == "text/plain") data->setText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
      else data->setData(QString::fromStdString(mime), QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    c->setMimeData(data);  // the clipboard owns it now
    // Where the system has a clipboard owner (X11), taking it can fail; then nothing is on offer.
    if (c->supportsSelection() && !c->ownsClipboard()) {
      c->clear();
      return false;
    }
    return true;
  }
  std::vector<std::string> Formats() override {
    // Another program's types are not asked for: to the caller that is a holder that did not answer.
    if (Remote()) return {};
    std::vector<std::string> r;
    if (const QMimeData* d = Local())
      for (const QString& f : d->formats()) r.push_back(f.toStdString());
    return r;
  }
  bool HasSelection() override {
    QClipboard* c = Board();
    return c && c->supportsSelection();
  }
  std::optional<std::string> ReadSelection() override {
    if (Remote(true)) return reader_->Read("text/plain", Bound(), true);
    QClipboard* c = Board();
    return c && c->supportsSelection() ? c->text(QClipboard::Selection).toStdString() : std::string();
  }
  void ReadTextLater(bool selection, TTextDone done) override {
    if (!Remote(selection)) return done(selection ? ReadSelection() : Read("text/plain"));
    // The answer comes on the reader's thread, or not at all by the bound: whichever is first is given, on the
    // event loop's thread, while this clipboard is there.
    struct TOnce {
      TTextDone Done;
      bool Given = false;
    };
    auto once = std::make_shared<TOnce>(TOnce{std::move(done)});
    std::weak_ptr<bool> alive = alive_;
    // Done the first time, empty after it. Taken out, so that what Done holds goes on this thread, whichever
    // copy of it goes last.
    auto take = [once, alive]() -> TTextDone {
      if (once->Given || alive.expired()) return {};
      once->Given = true;
      return std::move(once->Done);
    };
    QTimer::singleShot(Bound() + std::chrono::milliseconds(100), QCoreApplication::instance(), [take] {
      if (const TTextDone done = take()) done(std::nullopt);
    });
    reader_->ReadLater("text/plain", Bound(), selection, [take](std::optional<std::string> answer) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [take, answer = std::move(answer)] {
            if (const TTextDone done = take()) done(answer);
          },
          Qt::QueuedConnection);
    });
  }
  std::optional<std::string> Read(const std::string& mime) override {
    if (Remote()) return reader_->Read(mime, Bound());
    const QMimeData* d = Local();
    if (!d) return std::string();
    if (mime == "text/plain") return d->hasText() ? d->text().toStdString() : std::string();
    QByteArray b = d->data(QString::fromStdString(mime));
    return std::string(b.constData(), size_t(b.size()));
  }
  std::optional<std::string> ReadDragged(const std::string& mime, uint32_t dropTime) override {
    if (!reader_ || !reader_->Usable()) return std::nullopt;
    return reader_->ReadNamed("XdndSelection", mime, Bound(), dropTime);
  }
  TClipboardOffer Offer() override {
    if (Remote()) {
      const TXSelectionReader::TProbe p = reader_->LastProbe();
      if (p.Done && p.Answered) lastAnswer_ = {true, p.Text, p.Picture};
      // A holder that was too slow for the last probe is asked again: it may only have been busy for a moment.
      // At most one probe waits at a time, and no caller waits for it.
      if (p.Done && !p.Answered) reader_->Probe(p.Generation);
      TClipboardOffer o = lastAnswer_;
      o.Answered = p.Done && p.Answered;
      return o;
    }
    TClipboardOffer o;
    if (const QMimeData* d = Local()) {
      std::vector<std::string> types;
      for (const QString& f : d->formats()) types.push_back(f.toStdString());
      o = OfferOf(d->hasText() && !d->text().isEmpty(), types);
    }
    lastAnswer_ = o;
    return o;
  }
  uint64_t ChangeCount() override { return changes_; }

 private:
  static QClipboard* Board() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  }
  static std::chrono::milliseconds Bound() { return std::chrono::milliseconds(kClipboardReadBoundMs); }
  // This program holds the clipboard (a question to no one else).
  bool Ours() const {
    QClipboard* c = Board();
    return c && c->ownsClipboard();
  }
  // Another program's clipboard (or primary selection), read by the reader.
  bool Remote(bool selection = false) const {
    if (!reader_ || !reader_->Usable()) return false;
    QClipboard* c = Board();
    return !(c && (selection ? c->ownsSelection() : c->ownsClipboard()));
  }
  const QMimeData* Local() {
    QClipboard* c = Board();
    return c ? c->mimeData() : nullptr;
  }
  void AskHolder() {
    if (Remote()) reader_->Probe(changes_);
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // answers that come later look at it
  std::unique_ptr<TXSelectionReader> reader_;
  QMetaObject::Connection connection_;
  uint64_t changes_ = 0;
  TClipboardOffer lastAnswer_;
};

}  // namespace

std::unique_ptr<IClipboardService> NewQtClipboard() { return std::make_unique<QtClipboard>(); }

}  // namespace platform
