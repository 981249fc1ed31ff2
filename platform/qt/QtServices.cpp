#include "platform/qt/QtServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/Modules.h"
#include "platform/Services.h"
#include "platform/qt/InputHold.h"
#include "platform/qt/QtHelp.h"
#include "platform/Desktop.h"
#include "platform/qt/Printing.h"
#include "platform/Text.h"

namespace platform {

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

QString FromCp1252(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }
std::string ToCp1252(const QString& s) { return Utf8ToCp1252(s.toStdString()); }
QString FromGameText(std::string_view bytes) {
  bool ascii = true;
  for (unsigned char c : bytes) ascii = ascii && c < 0x80;
  if (ascii) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  return QString::fromStdString(DisplayText(bytes));
}
QString FromGameTextCut(std::string_view bytes, int widthPixels) {
  const qsizetype chars = qsizetype(std::max(widthPixels, 0)) + 1;
  // A character takes at most four bytes.
  const size_t most = size_t(chars) * 4;
  if (bytes.size() > most) {
    size_t cut = most;
    for (int i = 0; i < 3 && cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80; ++i) --cut;
    bytes = bytes.substr(0, cut);
  }
  return CutToWidth(FromGameText(bytes), widthPixels);
}

QString CutToWidth(const QString& text, int widthPixels) {
  const qsizetype chars = qsizetype(std::max(widthPixels, 0)) + 1;
  if (text.size() <= chars) return text;
  return text.left(text[chars - 1].isHighSurrogate() ? chars - 1 : chars);
}
QString FromPath(const std::string& path) { return QString::fromLocal8Bit(path.data(), qsizetype(path.size())); }
std::string ToPath(const QString& path) { return path.toLocal8Bit().toStdString(); }

std::string LocalFilePath(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // A host other than this one is kept as Qt keeps it: as the start of a network path.
  const QString host = url.host();
  const QByteArray start = host.isEmpty() || host == "localhost" ? QByteArray() : "//" + host.toUtf8();
  return (start + path).toStdString();
}

namespace {

class QtMessages : public IMessageService {
 public:
  int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override {
    QMessageBox box(QApplication::activeWindow());
    if (helpCtx > 0) SetHelpContext(&box, helpCtx);  // F1 explains the question
    KeepAboveWindowsOnTop(box, box.parentWidget());  // never hidden behind a window that stays on top
    static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
    box.setWindowTitle(type == mtCustom ? QApplication::applicationName() : kCaptions[type]);
    switch (type) {
      case mtWarning: box.setIcon(QMessageBox::Warning); break;
      case mtError: box.setIcon(QMessageBox::Critical); break;
      case mtInformation: box.setIcon(QMessageBox::Information); break;
      case mtConfirmation: box.setIcon(QMessageBox::Question); break;
      default: break;
    }
    // The text names files, tags and records: shown as it stands, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(FromGameText(msg));
    struct B {
      TMsgDlgBtn btn;
      const char* text;
      int result;
      QMessageBox::ButtonRole role;
    };
    static const B kButtons[] = {{mbYes, "&Yes", mrYes, QMessageBox::YesRole},
                                 {mbNo, "&No", mrNo, QMessageBox::NoRole},
                                 {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
                                 {mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole},
                                 {mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole},
                                 {mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole},
                                 {mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole},
                                 {mbAll, "&All", mrAll, QMessageBox::YesRole},
                                 {mbNoToAll, "N&o to All", mrNoToAll, QMessageBox::NoRole},
                                 {mbYesToAll, "Yes to &All", mrYesToAll, QMessageBox::YesRole}};
    std::map<QAbstractButton*, int> results;
    QPushButton* first = nullptr;
    for (const B& b : kButtons) {
      if (!(buttons & Btn(b.btn))) continue;
      QPushButton* p = box.addButton(QString::fromLatin1(b.text), b.role);
      if (!first) first = p;
      results[p] = b.result;
      if (b.btn == mbCancel) box.setEscapeButton(p);
    }
    if (!first) results[box.addButton(QMessageBox::Ok)] = mrOk;
    else box.setDefaultButton(first);
    box.exec();
    auto it = results.find(box.clickedButton());
    return it == results.end() ? mrCancel : it->second;
  }
  // The program's name as the caption, no icon, one Ok button.
  void ShowMessage(const std::string& msg) override { MessageDlg(msg, mtCustom, 0, 0); }
};

// The sound output is the sound module (platform/qt/modules/SoundModule.cpp), loaded when a sound is first
// asked for; without it there is no wave device.
class QtSound : public ISoundService {
 public:
  bool HasWaveDevice() override {
    auto* has = ModuleFunctionAs<bool()>(kModule, "dravik_sound_has_output");
    return has && has();
  }
  void MessageBeep(unsigned) override { QApplication::beep(); }
  void PlaySound(const std::string& name) override {
    // Sounds are found by bare name in the program's sounds folder; system events have no sound here.
    QString file = QDir(QCoreApplication::applicationDirPath()).filePath("sounds/" + FromPath(name));
    if (!QFileInfo::exists(file)) return;
    if (auto* play = ModuleFunctionAs<void(const char*)>(kModule, "dravik_sound_play"))
      play(QFile::encodeName(file).constData());
  }

 private:
  static constexpr char kModule[] = "libdravik-sound.so";
};

class QtTiming : public ITimingService {
 public:
  QtTiming() { clock_.start(); }
  void Sleep(unsigned ms) override { QThread::msleep(ms); }
  // The held input is kept by the input hold rather than left in the window system's queue, so that a modal
  // window opened meanwhile gets its own input, and each held event goes to the window it reached.
  void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void HoldInput(bool hold) override { HoldQtInput(hold); }
  uint32_t TickCount() override { return uint32_t(clock_.elapsed()); }

 private:
  QElapsedTimer clock_;
};

}  // namespace

void InstallQtServices() {
  static QtMessages messages;
  static QtSound sound;
  static QtTiming timing;
  Services::SetDefaults(&messages, &sound, &timing);
  static QtHelp help;
  static QtUrls urls;
  Service<IHelpService>::SetDefault(&help);
  Service<IUrlService>::SetDefault(&urls);
  InstallHelpKey();
  KeepModalWindowsAboveWindowsOnTop();
  static std::unique_ptr<IPrinter> printer = NewQtPrinter();
  Service<IPrinter>::SetDefault(printer.get());
  static std::unique_ptr<IClipboardService> clipboard = NewQtClipboard();
  Service<IClipboardService>::SetDefault(clipboard.get());
}

namespace {

// Whether a dialog must stay on top to be seen: it is opened from a window that stays on top, or another
// shown window does.
bool NeedsToStayOnTop(const QWidget& dialog, const QWidget* opener) {
  if (opener && (opener->window()->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &dialog && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
  return false;
}

// Marks a dialog whose staying on top was added here, so it is taken away again when it is not needed.
constexpr char kRaisedAboveOnTop[] = "dravikRaisedAboveOnTop";

// Every modal window, as it is shown: on top while another window is.
class ModalWindowsAboveOnTop : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(object);
    if (w->isWindow() && w->isModal()) FollowWindowsOnTop(*w);
    return false;
  }
};

}  // namespace

// The Show event comes before the window is mapped, so the window system gets the state with the window; the
// widget is not re-created (which setWindowFlags would do, hiding it).
void FollowWindowsOnTop(QWidget& w) {
  const bool onTop = w.windowFlags() & Qt::WindowStaysOnTopHint;
  const bool raised = w.property(kRaisedAboveOnTop).toBool();
  const bool wanted = NeedsToStayOnTop(w, w.parentWidget());
  // A window that stays on top by itself (or was made to before it was shown) is left as it is.
  if (wanted == onTop || (onTop && !raised)) return;
  Qt::WindowFlags flags = w.windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, wanted);
  w.overrideWindowFlags(flags);
  if (QWindow* handle = w.windowHandle()) handle->setFlags(flags);
  w.setProperty(kRaisedAboveOnTop, wanted);
}

void KeepAboveWindowsOnTop(QWidget& dialog, QWidget* opener) {
  if (NeedsToStayOnTop(dialog, opener)) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void KeepModalWindowsAboveWindowsOnTop() { InstallApplicationFilterOnce<ModalWindowsAboveOnTop>(); }

}  // namespace platform
