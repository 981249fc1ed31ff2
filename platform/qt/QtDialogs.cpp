#include <algorithm>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>

#include "platform/Files.h"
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
constexpr const char* kWatched = "dravikNameWatched";

QAbstractItemView* FileList(QFileDialog& dialog) { return dialog.findChild<QAbstractItemView*>("listView"); }

// The dialog's Open or Save button.
QAbstractButton* AcceptButton(QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
  if (!box) return nullptr;
  QAbstractButton* open = box->button(QDialogButtonBox::Open);
  return open ? open : box->button(QDialogButtonBox::Save);
}

// A key typed into the name field makes it the user's: the proposed name's bytes no longer stand for it.
void WatchProposal(QFileDialog& dialog) {
  if (dialog.property(kWatched).toBool()) return;
  dialog.setProperty(kWatched, true);
  if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit"))
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&dialog] { dialog.setProperty(kNameBytes, QVariant()); });
}

bool Exists(const std::string& path) { return FileExists(path) || DirectoryExists(path); }

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "~" and "~/..." are the home folder's, "~user/..." that user's; a user who is not known leaves the name.
std::string TildeExpanded(const std::string& name) {
  const size_t slash = name.find('/');
  const std::string first = name.substr(0, slash);
  const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
  if (first == "~") return HomeFolder() + rest;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(first.c_str() + 1, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return name;
  return std::string(found->pw_dir) + rest;
}

// The name field as typed, as a path.
std::string TypedPath(const std::string& folder, const QString& text) {
  std::string typed = ToPath(text);
  if (typed.front() == '~' && !Exists(Join(folder, typed))) typed = TildeExpanded(typed);
  return typed.front() == '/' ? typed : Join(folder, typed);
}

// The listed file the user picked: the row marked in the list when it reads as the name field. Qt lists the
// files of a folder by their names as text, so two files whose names read alike are one row, and a row's path
// as text may name no file. The row is the file of its name where there is one, else the one file of the
// folder whose name reads so.
std::string PickedFile(QFileDialog& dialog, const QString& text) {
  QAbstractItemView* list = FileList(dialog);
  if (!list || !list->selectionModel() || text.contains(u'/')) return {};
  for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
    if (row.parent() != list->rootIndex() || row.data().toString() != text) continue;
    const QString path = row.data(QFileSystemModel::FilePathRole).toString();
    const std::string bytes = ToPath(path);
    if (Exists(bytes)) return bytes;
    const std::string folder = ToPath(path.left(path.lastIndexOf(u'/') + 1));
    std::string only;
    int count = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(d))
        if (FromPath(e->d_name) == text && ++count == 1) only = e->d_name;
      ::closedir(d);
    }
    return count == 1 ? Join(folder, only) : bytes;
  }
  return {};
}

}  // namespace

TFileDialog::TFileDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  if (!SetDialogFolder(*this, HomeFolder())) setDirectory(QDir::homePath());
  // After Qt's own handlers of the field, which set the button on Qt's reading.
  if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
    connect(edit, &QLineEdit::textChanged, this, [this] { FollowAcceptButton(); });
}

void TFileDialog::showEvent(QShowEvent* e) {
  QFileDialog::showEvent(e);
  // The accept mode makes the button anew: the one shown now is watched.
  if (QAbstractButton* button = AcceptButton(*this)) button->installEventFilter(this);
  FollowAcceptButton();
}

bool TFileDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::EnabledChange && !following_ && watched == AcceptButton(*this)) FollowAcceptButton();
  return QFileDialog::eventFilter(watched, e);
}

void TFileDialog::FollowAcceptButton() {
  QAbstractButton* button = AcceptButton(*this);
  if (!button || !DialogNameText(*this).contains(u'"')) return;
  const std::vector<std::string> files = ChosenFiles(*this);
  const bool on = !files.empty() && (acceptMode() == AcceptSave || Exists(files.front()));
  if (button->isEnabled() == on) return;
  following_ = true;
  button->setEnabled(on);
  following_ = false;
}

void TFileDialog::accept() {
  std::vector<std::string> files;
  if (TakeChosenFiles(*this, files)) QDialog::accept();
}

bool PathShowable(const std::string& path) { return ToPath(FromPath(path)) == path; }

bool SetDialogFolder(QFileDialog& dialog, const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty() || !PathShowable(f)) return false;
  dialog.setDirectory(FromPath(f));
  return true;
}

void SetDialogFileName(QFileDialog& dialog, const std::string& name) {
  if (name.empty()) {
    dialog.setProperty(kNameBytes, QVariant());
    SetDialogNameText(dialog, QString());  // selectFile ignores an empty name
    return;
  }
  if (PathShowable(name)) {
    dialog.selectFile(FromPath(name));
  } else {
    SetDialogNameText(dialog, FromPath(name));
    if (QAbstractItemView* list = FileList(dialog))
      if (list->selectionModel()) list->selectionModel()->clearSelection();
  }
  dialog.setProperty(kNameBytes, QByteArray(name.data(), qsizetype(name.size())));
  WatchProposal(dialog);
}

QString DialogNameText(QFileDialog& dialog) {
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  return edit ? edit->text() : QString();
}

void SetDialogNameText(QFileDialog& dialog, const QString& text) {
  if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) edit->setText(text);
}

std::vector<std::string> ChosenFiles(QFileDialog& dialog) {
  const QString text = DialogNameText(dialog);
  if (text.isEmpty()) return {};
  const std::string folder = ToPath(dialog.directory().absolutePath());
  // A listed file that the user picked (a click, a key in the list) is marked there; the proposal marks none.
  const std::string picked = PickedFile(dialog, text);
  if (!picked.empty()) return {picked};
  const QByteArray nameBytes = dialog.property(kNameBytes).toByteArray();
  if (!nameBytes.isEmpty() && text == FromPath(nameBytes.toStdString())) return {Join(folder, nameBytes.toStdString())};
  return {TypedPath(folder, text)};
}

bool TakeChosenFiles(QFileDialog& dialog, std::vector<std::string>& files) {
  files.clear();
  // A folder marked in the list is entered, whatever name the field holds (a folder's never goes there). Qt
  // marks what it reads a name with '"' to name, and those marks are not the user's.
  QAbstractItemView* list = FileList(dialog);
  if (list && list->selectionModel() && !DialogNameText(dialog).contains(u'"'))
    for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
      const QString path = row.data(QFileSystemModel::FilePathRole).toString();
      if (row.parent() != list->rootIndex() || !DirectoryExists(ToPath(path))) continue;
      dialog.setDirectory(path);
      if (dialog.acceptMode() == QFileDialog::AcceptOpen) SetDialogNameText(dialog, QString());
      return false;
    }
  files = ChosenFiles(dialog);
  if (files.empty()) return false;
  const std::string& file = files.front();
  if (DirectoryExists(file)) {
    if (PathShowable(file)) {
      dialog.setDirectory(QDir::cleanPath(FromPath(file)));
      SetDialogNameText(dialog, QString());
    }
    return false;
  }
  const bool mustExist =
      dialog.fileMode() == QFileDialog::ExistingFile || dialog.fileMode() == QFileDialog::ExistingFiles;
  if (mustExist && !FileExists(file)) {
    const size_t slash = file.rfind('/');
    Services::Messages().MessageDlg(file.substr(slash == std::string::npos ? 0 : slash + 1) +
                                        "\r\nFile not found.\r\nPlease verify the correct file name was given.",
                                    mtWarning, mbOKOnly, 0);
    return false;
  }
  return true;
}

template <>
IDialogService& Service<IDialogService>::Fallback() {
  static QtDialogs d;
  return d;
}

}  // namespace platform
