#pragma once
// The common dialogs. The program keeps its dialog objects (filters, folders, titles, options set up as the
// windows need them) and runs them through this service, so tests answer them with FakeDialogs
// (platform/qt/QtDoubles.h) and no test waits for a person.
#include <QFileDialog>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Services.h"
#include "platform/qt/Graphics.h"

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

// The program's file dialog: Qt's widget dialog, so that its name field is read as the user typed it. It
// opens in the home folder until a folder is set (the program's working folder is its cache, no folder of
// the user's), and it closes on what the user chose, read as bytes (TakeChosenFiles), not on Qt's reading of
// the name field, which takes a '"' for the quotes around a list of names.
class TFileDialog : public QFileDialog {
 public:
  explicit TFileDialog(QWidget* parent = nullptr);
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Qt enables its Open button on its own reading of the name field, and a name with '"' that Qt reads as
  // a missing file leaves it disabled: for such a name the button follows this dialog's reading.
  void FollowAcceptButton();
  bool following_ = false;
};

// File names are bytes; Qt's file dialog holds them as text, and a name that is not valid UTF-8 reads there
// with a replacement character. These preset a dialog from bytes and read its answer back as bytes.
// Whether a path reads in Qt as the bytes it is.
bool PathShowable(const std::string& path);
// The dialog's folder (a trailing '/' is dropped). Qt's dialog cannot enter a folder that is not showable:
// false then, and the dialog stays where it was.
bool SetDialogFolder(QFileDialog& dialog, const std::string& folder);
// The proposed name (without a folder). The dialog remembers its bytes: Enter on the name as proposed gives
// those bytes again, so a name shown with a replacement character still saves to itself. Such a name is not
// marked in the list of files, where it may read as another file of the folder; a listed file that the user
// then marks, and a name the user types, mean what they show.
// "" clears the name field.
void SetDialogFileName(QFileDialog& dialog, const std::string& name);
// The text of the dialog's name field, as it stands.
QString DialogNameText(QFileDialog& dialog);
void SetDialogNameText(QFileDialog& dialog, const QString& text);
// The file a confirmed dialog holds, as bytes: the listed file marked under the name shown (the file of that
// name, or the one file of the folder that reads so); else the proposed name while it stands as proposed;
// else the name as typed, '"' and all, in the dialog's folder unless it is absolute. A typed name that starts with '~'
// is the home folder's (or "~user"'s) unless the dialog's folder holds it as it stands: one reading of '~', Qt's,
// whatever else the name holds. Empty when the name field is.
std::vector<std::string> ChosenFiles(QFileDialog& dialog);
// What Enter or a double-click on a file does to a dialog: true when it closes on Files (ChosenFiles). A
// folder marked in the list, or named, is entered instead, and an open dialog says so of a file that is not
// there; both stay open.
bool TakeChosenFiles(QFileDialog& dialog, std::vector<std::string>& files);

template <>
IDialogService& Service<IDialogService>::Fallback();
inline IDialogService& Dialogs() { return Service<IDialogService>::Get(); }

}  // namespace platform
