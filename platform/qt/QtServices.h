#pragma once
// The Qt side of the platform layer: the real services and the conversions between the model's types and Qt's.
#include <QApplication>
#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Color.h"

namespace platform {

// Installs the Qt message, sound, timing, help and address services as the defaults, and the F1 key of help.
// Call once a QApplication exists.
void InstallQtServices();

class IPrinter;
class IClipboardService;
// The Qt printer and clipboard that InstallQtServices installs; tests make their own.
std::unique_ptr<IPrinter> NewQtPrinter();
std::unique_ptr<IClipboardService> NewQtClipboard();

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
// Windows-1252 bytes ↔ QString.
QString FromCp1252(const std::string& bytes);
std::string ToCp1252(const QString& s);
// Game-file bytes for display (UTF-8 when valid, else Windows-1252). Called for every painted cell of the PGN
// and EPD lists, so plain ASCII goes straight across.
QString FromGameText(std::string_view bytes);
// The same for a list cell WidthPixels wide: cut to WidthPixels + 1 characters (no character is narrower than a
// pixel, so the cell shows no more and still elides what is cut), so that a list never lays out more of a long
// value than a column can show. The bytes are cut first, never inside a UTF-8 character, and the part kept
// decides between UTF-8 and Windows-1252.
QString FromGameTextCut(std::string_view bytes, int widthPixels);
// A text cut in the same way for a cell or heading WidthPixels wide (never inside a surrogate pair).
QString CutToWidth(const QString& text, int widthPixels);
// File names: the model keeps paths as local 8-bit (UTF-8) bytes.
QString FromPath(const std::string& path);
std::string ToPath(const QString& path);
// The path of a file URL as bytes: its percent-encoding decoded byte by byte, so that a name that is not
// valid UTF-8 (file:///a/caf%E9.zdg) is that name and not one with a replacement character. "" for a URL
// that is no local file.
std::string LocalFilePath(const QUrl& url);

// A dialog about to open while a window that stays on top is shown (the PGN and EPD windows, the move list),
// or opened from one, is made to stay on top too, so that it opens above the window that opened it.
void KeepAboveWindowsOnTop(QWidget& dialog, QWidget* opener);
// The same for every dialog and message box of the program, done as each modal window is shown (and taken
// back when it is shown again with no such window there); InstallQtServices installs it, once.
void KeepModalWindowsAboveWindowsOnTop();
// What that does for one window about to be shown (the help, which the user asked for): on top while another
// shown window is, or it is opened from one; taken back when neither holds and it was put there by this.
void FollowWindowsOnTop(QWidget& w);

// Installs one filter of the given kind on the application, once for the program's run (owned by qApp).
template <class Filter>
void InstallApplicationFilterOnce() {
  static Filter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new Filter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace platform
