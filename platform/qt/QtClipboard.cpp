// The system clipboard through QClipboard. Changes are counted from its change signal, so callers that
// cache what they read never have to ask the clipboard's owner again (on X11 every read is a round trip to
// the owning program, which may not answer).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include "platform/Desktop.h"
#include "platform/qt/QtServices.h"

namespace platform {
namespace {

class QtClipboard : public IClipboardService {
 public:
  QtClipboard() {
    if (QClipboard* c = Board())
      connection_ = QObject::connect(c, &QClipboard::dataChanged, [this]() { ++changes_; });
  }
  ~QtClipboard() override { QObject::disconnect(connection_); }

  void Clear() override {
    if (QClipboard* c = Board()) c->clear();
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
    std::vector<std::string> r;
    if (const QMimeData* d = Data())
      for (const QString& f : d->formats()) r.push_back(f.toStdString());
    return r;
  }
  std::string Data(const std::string& mime) override {
    const QMimeData* d = Data();
    if (!d) return {};
    if (mime == "text/plain") return d->hasText() ? d->text().toStdString() : std::string();
    QByteArray b = d->data(QString::fromStdString(mime));
    return std::string(b.constData(), size_t(b.size()));
  }
  uint64_t ChangeCount() override { return changes_; }

 private:
  static QClipboard* Board() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
  const QMimeData* Data() {
    QClipboard* c = Board();
    return c ? c->mimeData() : nullptr;
  }
  QMetaObject::Connection connection_;
  uint64_t changes_ = 0;
};

}  // namespace

std::unique_ptr<IClipboardService> NewQtClipboard() { return std::make_unique<QtClipboard>(); }

}  // namespace platform
