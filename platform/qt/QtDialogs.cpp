#include <algorithm>

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/WindowPlacement.h"

namespace platform {
namespace {

int FilterIndexOf(QFileDialog& dialog) {
  const QStringList filters = dialog.nameFilters();
  int i = int(filters.indexOf(dialog.selectedNameFilter()));
  return i < 0 ? 1 : i + 1;
}

// The completion list of the file name is a window of its own: Enter that accepts the dialog while the list
// is up leaves it on the screen, holding the keyboard, and it follows the folder's changes from then on.
void HideCompletions(QFileDialog& dialog) {
  for (QCompleter* c : dialog.findChildren<QCompleter*>())
    if (c->popup() && c->popup()->isVisible()) c->popup()->hide();
}

// A common dialog belongs, while it is open, to the window in front that asked for it (a capture dialog asks
// for the main window's Save As): the window manager keeps it above that window and raises it with a click.
// It opens centred over that window, inside the screen. Its owner is given back when it closes.
class OverWindowInFront {
 public:
  explicit OverWindowInFront(QDialog& dialog) : dialog_(dialog), owner_(dialog.parentWidget()) {
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = QApplication::activeWindow();
    if (front == &dialog) front = nullptr;
    if (front && front != owner_) {
      dialog.setParent(front, dialog.windowFlags());
      moved_ = true;
    }
    if (QWidget* over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr)
      PlaceWindow(dialog, {CentredOver(dialog, over->frameGeometry())}, {}, TAvoidOnTop::No);
  }
  ~OverWindowInFront() {
    if (moved_) dialog_.setParent(owner_, dialog_.windowFlags());
  }

 private:
  QDialog& dialog_;
  QPointer<QWidget> owner_;
  bool moved_ = false;
};

class QtDialogs : public IDialogService {
 public:
  bool ExecFile(QFileDialog& dialog, std::vector<std::string>& files, int& filterIndex) override {
    const QStringList filters = dialog.nameFilters();
    if (filterIndex >= 1 && filterIndex <= filters.size()) dialog.selectNameFilter(filters[filterIndex - 1]);
    SetDefaultHelpContext(&dialog, dialog.acceptMode() == QFileDialog::AcceptOpen ? HelpOpenDialog : HelpSaveDialog);
    OverWindowInFront over(dialog);
    const int result = dialog.exec();
    HideCompletions(dialog);
    if (result != QDialog::Accepted) return false;
    files = ChosenFiles(dialog);
    filterIndex = FilterIndexOf(dialog);
    return !files.empty();
  }
  bool ExecColor(QColorDialog& dialog, TColor& color) override {
    dialog.setCurrentColor(ToQColor(color));
    SetDefaultHelpContext(&dialog, HelpColorDialog);
    OverWindowInFront over(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    color = FromQColor(dialog.selectedColor());
    return true;
  }
  bool ExecFont(QWidget* parent, TFont& font) override {
    const QFont start = DialogFont(font);
    QFontDialog dialog(parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    SetHelpContext(&dialog, HelpFontDialog);
    dialog.setCurrentFont(start);
    OverWindowInFront over(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont f = dialog.selectedFont();
    // The stored face name stays as it is while the family the dialog showed for it is kept.
    if (f.family() != start.family()) font.Name = ToCp1252(f.family());
    if (f.pointSize() > 0) font.Size = f.pointSize();
    TFontStyles st = 0;
    if (f.bold()) st |= fsBold;
    if (f.italic()) st |= fsItalic;
    if (f.underline()) st |= fsUnderline;
    if (f.strikeOut()) st |= fsStrikeOut;
    font.Style = st;
    return true;
  }

 private:
  // The font as the dialog can show it: the installed family that text in this font is drawn with (a face
  // name such as "MS Sans Serif" or "Arial" is substituted), the face of that family that is drawn for
  // the style, and the size in points.
  static QFont DialogFont(const TFont& font) {
    QFont f(QFontInfo(font.ToQFont()).family());
    f.setPointSize(std::max(1, font.Size));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    const QString face = QFontInfo(f).styleName();
    if (!face.isEmpty()) f.setStyleName(face);
    return f;
  }
};

constexpr const char* kNameBytes = "dravikNameBytes";

}  // namespace

bool PathShowable(const std::string& path) { return ToPath(FromPath(path)) == path; }

bool SetDialogFolder(QFileDialog& dialog, const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty() || !PathShowable(f)) return false;
  dialog.setDirectory(FromPath(f));
  return true;
}

void SetDialogFileName(QFileDialog& dialog, const std::string& name) {
  dialog.setProperty(kNameBytes, QByteArray(name.data(), qsizetype(name.size())));
  // selectFile ignores an empty name.
  if (name.empty())
    SetDialogNameText(dialog, QString());
  else
    dialog.selectFile(FromPath(name));
}

QString DialogNameText(QFileDialog& dialog) {
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  return edit ? edit->text() : QString();
}

void SetDialogNameText(QFileDialog& dialog, const QString& text) {
  if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) edit->setText(text);
}

std::vector<std::string> ChosenFiles(QFileDialog& dialog) {
  QStringList chosen;
  const QString typed = DialogNameText(dialog);
  if (dialog.acceptMode() == QFileDialog::AcceptSave && typed.contains(u'"'))
    chosen = {dialog.directory().filePath(typed)};
  else
    chosen = dialog.selectedFiles();
  const QByteArray nameBytes = dialog.property(kNameBytes).toByteArray();
  const QString proposed = FromPath(nameBytes.toStdString());
  std::vector<std::string> files;
  for (const QString& f : chosen) {
    std::string path = ToPath(f);
    const qsizetype slash = f.lastIndexOf(u'/');
    if (!nameBytes.isEmpty() && slash >= 0 && f.mid(slash + 1) == proposed)
      path = ToPath(f.left(slash + 1)) + nameBytes.toStdString();
    files.push_back(path);
  }
  return files;
}

template <>
IDialogService& Service<IDialogService>::Fallback() {
  static QtDialogs d;
  return d;
}

}  // namespace platform
