#pragma once
// The program's help: its own HTML pages in the help folder beside the program, shown in its own window.
//
// The folder holds the pages, "contexts.txt" (one line per help context number: the number and the page with
// its anchor, "40480 file-types.html#yes") and the pages "contents.html" and "using-help.html". The index is
// made from the pages' headings and terms that carry an anchor (<h2><a name="x"></a>Title</h2>).
//
// Widgets name their help context with SetHelpContext; F1 opens the context of the focused widget or of the
// nearest parent that has one (the contents when none has).
#include <QRect>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/Desktop.h"

class QLineEdit;
class QListWidget;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace platform {

// The widget's help context, 0 for none.
void SetHelpContext(QWidget* w, int context);
int HelpContext(const QWidget* w);
// The context of the widget or of its nearest parent in the same window that has one; 0 for none.
int HelpContextFor(const QWidget* w);

// The contexts of the common dialogs: the dialog service gives a dialog its kind's context unless the dialog has
// one of its own.
constexpr int HelpOpenDialog = 1040, HelpSaveDialog = 1041, HelpColorDialog = 1042, HelpFontDialog = 1043,
              HelpPrinterSetupDialog = 1044, HelpPrintDialog = 1045;
// Gives the dialog the context when it has none of its own.
void SetDefaultHelpContext(QWidget* dialog, int context);

// The context map of a help folder: number → "page.html#anchor". Lines that are empty or start with '#'
// are skipped, as are lines that do not read as a number and a page.
std::map<int, QString> ReadHelpContexts(const QString& folder);

// One index entry: the heading's text and where it leads.
struct HelpIndexEntry {
  QString Text;
  QString Target;  // "page.html#anchor"
};
// The headings with an anchor of every page in the folder (h1 and h2), and the terms with an anchor that the pages
// explain (<dt><a name="x"></a>Term</dt>, listed as "Term (page title)"), sorted by text without regard to case.
// Entries that would read alike are told apart: a section heading as "Heading (page title)", a term as
// "Term (page title, section heading)".
std::vector<HelpIndexEntry> ReadHelpIndex(const QString& folder);

// The help window: contents and index at the left, the page at the right.
class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit THelpWindow(const QString& folder, QWidget* parent = nullptr);

  void ShowContents();
  void ShowIndex();  // the index with an empty filter, the filter field focused
  // Shows a page of the folder, with an optional anchor ("page.html#anchor"); false when it does not exist.
  bool ShowTarget(const QString& target);
  QString CurrentTarget() const;  // the page and anchor shown last
  // Shares the window's width between the contents or index and the page: the page gets the most of it.
  void SharePanes();

  QTextBrowser* Browser = nullptr;
  QTabWidget* Tabs = nullptr;
  QTreeWidget* ContentsTree = nullptr;
  QLineEdit* IndexFilter = nullptr;
  QListWidget* IndexList = nullptr;
  QSplitter* Panes = nullptr;

 private:
  void FillContents();
  void FillIndex();
  void MarkInContents(const QString& page, const QString& anchor);
  void FilterIndex(const QString& key);

  QString folder_;
  QString current_;
  std::vector<HelpIndexEntry> index_;
};

// The help service: one help window, made when first needed and closed by Quit. Opened while a modal dialog is
// shown, the window belongs to that dialog, so that it takes input beside it, and stands beside the dialog.
class QtHelp : public IHelpService {
 public:
  // The folder defaults to "help/" in the program's folder.
  explicit QtHelp(QString folder = QString());
  ~QtHelp() override;
  void Contents() override;
  void Index() override;
  void HelpOnHelp() override;
  void Context(int helpContext) override;
  void Quit() override;

  THelpWindow* Window() const { return window_; }  // nullptr while none is open

 private:
  THelpWindow& Open();
  QString Folder() const;

  QString folder_;
  THelpWindow* window_ = nullptr;
  std::map<int, QString> contexts_;
  bool contextsRead_ = false;
};

// Opens addresses with the desktop's programs (QDesktopServices).
class QtUrls : public IUrlService {
 public:
  bool OpenUrl(const std::string& url) override;
};

// Makes F1 anywhere in the application open the help context of the focused widget (through Help()).
void InstallHelpKey();

}  // namespace platform
