#pragma once
// The common dialogs. The program keeps its dialog objects (filters, folders, titles, options set up as the
// windows need them) and runs them through this service, so tests answer them with FakeDialogs
// (platform/qt/QtDoubles.h) and no test waits for a person.
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Services.h"
#include "platform/qt/Graphics.h"

class QFileDialog;
class QColorDialog;
class QWidget;
class QString;

namespace platform {

class IDialogService {
 public:
  using Interface = IDialogService;
  virtual ~IDialogService() = default;
  // Runs an open or save dialog modally. On OK returns true with the chosen files (local paths) and the
  // 1-based index of the filter chosen; the dialog keeps the folder it ended in.
  virtual bool ExecFile(QFileDialog& dialog, std::vector<std::string>& files, int& filterIndex) = 0;
  // Runs a colour dialog starting at color; on OK returns true with the chosen colour.
  virtual bool ExecColor(QColorDialog& dialog, TColor& color) = 0;
  // The font dialog starting at font; on OK returns true with the chosen font (name, size, style, colour).
  virtual bool ExecFont(QWidget* parent, TFont& font) = 0;
};

// File names are bytes; Qt's file dialog holds them as text, and a name that is not valid UTF-8 reads there
// with a replacement character. These preset a dialog from bytes and read its answer back as bytes.
// Whether a path reads in Qt as the bytes it is.
bool PathShowable(const std::string& path);
// The dialog's folder (a trailing '/' is dropped). Qt's dialog cannot enter a folder that is not showable:
// false then, and the dialog stays where it was.
bool SetDialogFolder(QFileDialog& dialog, const std::string& folder);
// The proposed name (without a folder). The dialog remembers its bytes: a chosen file that reads as that
// name is that name's bytes again, so a name shown with a replacement character still saves to itself.
// "" clears the name field.
void SetDialogFileName(QFileDialog& dialog, const std::string& name);
// The text of the dialog's name field, as it stands.
QString DialogNameText(QFileDialog& dialog);
void SetDialogNameText(QFileDialog& dialog, const QString& text);
// The files a confirmed dialog holds, as bytes. A save dialog gives the name as it was typed: Qt's own
// reading takes a '"' for the quotes around a list of names and keeps only what stands inside them.
std::vector<std::string> ChosenFiles(QFileDialog& dialog);

template <>
IDialogService& Service<IDialogService>::Fallback();
inline IDialogService& Dialogs() { return Service<IDialogService>::Get(); }

}  // namespace platform
