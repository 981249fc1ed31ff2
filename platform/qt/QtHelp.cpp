#include "platform/qt/QtHelp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QWindow>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/QtServices.h"
#include "platform/qt/WindowPlacement.h"

namespace platform {

namespace {

const char kContextProperty[] = "helpContext";
const char kContentsPage[] = "contents.html";
const char kUsingHelpPage[] = "using-help.html";
// The help window's size, and the smallest it becomes to fit a small screen or the room beside a dialog.
const QSize kHelpSize(860, 620), kHelpMinimumSize(360, 280);

QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// Headings are written <h1><a name="anchor"></a>Title</h1>; only h1 and h2 make contents and index entries.
// The text of a heading's inner HTML: tags removed, entities of the pages resolved, blanks folded.
QString PlainHeading(const QString& html) {
  QString t = html;
  t.remove(QRegularExpression("<[^>]*>"));
  t.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
  return t.simplified();
}

struct Heading {
  int Level;
  QString Id, Text;
  qsizetype At;  // where it starts in the page
};

std::vector<Heading> Headings(const QString& html) {
  static const QRegularExpression re(
      "<h([12])[^>]*>\\s*<a\\s+name=\"([^\"]+)\"\\s*>\\s*</a>(.*?)</h\\1>",
      QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
  std::vector<Heading> r;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    auto m = it.next();
    r.push_back({m.captured(1).toInt(), m.captured(2), PlainHeading(m.captured(3)), m.capturedStart()});
  }
  return r;
}

// The pages of the contents, in the order the contents page links them.
QStringList ContentsPages(const QString& folder) {
  static const QRegularExpression re("<a\\s+href=\"([a-z0-9-]+\\.html)\"");
  QStringList pages;
  for (auto it = re.globalMatch(ReadText(folder + "/" + kContentsPage)); it.hasNext();) {
    QString p = it.next().captured(1);
    if (!pages.contains(p)) pages << p;
  }
  return pages;
}

}  // namespace

void SetHelpContext(QWidget* w, int context) { w->setProperty(kContextProperty, context); }

void SetDefaultHelpContext(QWidget* dialog, int context) {
  if (HelpContext(dialog) == 0) SetHelpContext(dialog, context);
}

int HelpContext(const QWidget* w) {
  QVariant v = w->property(kContextProperty);
  return v.isValid() ? v.toInt() : 0;
}

int HelpContextFor(const QWidget* w) {
  for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
    if (int c = HelpContext(w); c > 0) return c;
  return 0;
}

std::map<int, QString> ReadHelpContexts(const QString& folder) {
  std::map<int, QString> map;
  QString text = ReadText(folder + "/contexts.txt");
  for (const QString& raw : text.split('\n')) {
    QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    QStringList parts = line.split(QRegularExpression("\\s+"));
    bool ok = false;
    int number = parts.value(0).toInt(&ok);
    if (!ok || parts.size() < 2 || !parts[1].contains(".html")) continue;
    map[number] = parts[1];
  }
  return map;
}

std::vector<HelpIndexEntry> ReadHelpIndex(const QString& folder) {
  static const QRegularExpression term(
      "<dt[^>]*>\\s*<a\\s+name=\"([^\"]+)\"\\s*>\\s*</a>(.*?)</dt>",
      QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression boldTerm(
      "<a\\s+name=\"([^\"]+)\"\\s*>\\s*</a>\\s*<b>(.*?)</b>",
      QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
  // An entry as it is found, with the page and the section it stands in, for telling look-alikes apart.
  struct Found {
    qsizetype At;
    int Level;  // 1 or 2 for a heading, 0 for a term
    QString Text, Target, Page, Section;
  };
  std::vector<Found> found;
  QDir dir(folder);
  for (const QString& page : dir.entryList({"*.html"}, QDir::Files, QDir::Name)) {
    const QString html = ReadText(dir.filePath(page));
    std::vector<Found> here;
    for (const Heading& h : Headings(html)) here.push_back({h.At, h.Level, h.Text, page + "#" + h.Id, {}, {}});
    for (auto it = term.globalMatch(html); it.hasNext();) {
      auto m = it.next();
      here.push_back({m.capturedStart(), 0, PlainHeading(m.captured(2)), page + "#" + m.captured(1), {}, {}});
    }
    // A term in running text: a bold word with an anchor before it, its colon left out.
    for (auto it = boldTerm.globalMatch(html); it.hasNext();) {
      auto m = it.next();
      const QString target = page + "#" + m.captured(1);
      if (std::any_of(here.begin(), here.end(), [&](const Found& f) { return f.Target == target; })) continue;
      QString text = PlainHeading(m.captured(2));
      if (text.endsWith(':')) text.chop(1);
      here.push_back({m.capturedStart(), 0, text, target, {}, {}});
    }
    std::sort(here.begin(), here.end(), [](const Found& a, const Found& b) { return a.At < b.At; });
    auto first = std::find_if(here.begin(), here.end(), [](const Found& f) { return f.Level > 0; });
    const QString title = first == here.end() ? page : first->Text;
    QString section = title;
    for (Found& f : here) {
      if (f.Level > 0) section = f.Text;
      f.Page = title;
      f.Section = section;
    }
    found.insert(found.end(), here.begin(), here.end());
  }
  // A heading is listed by its text, a term with its page's title: "Term (page title)". Where two entries would
  // read alike, a section heading takes its page's title and a term its section's heading as well.
  auto plain = [](const Found& f) { return f.Level > 0 ? f.Text : f.Text + " (" + f.Page + ")"; };
  QHash<QString, int> uses;
  for (const Found& f : found) ++uses[plain(f).toCaseFolded()];
  std::vector<HelpIndexEntry> r;
  for (const Found& f : found) {
    QString text = plain(f);
    if (uses[text.toCaseFolded()] > 1 && f.Level == 2) text = f.Text + " (" + f.Page + ")";
    else if (uses[text.toCaseFolded()] > 1 && f.Level == 0 && f.Section != f.Page)
      text = f.Text + " (" + f.Page + ", " + f.Section + ")";
    r.push_back({text, f.Target});
  }
  std::stable_sort(r.begin(), r.end(), [](const HelpIndexEntry& a, const HelpIndexEntry& b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  return r;
}

// ---------------------------------------------------------------------------------------------------------
// The window

THelpWindow::THelpWindow(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window), folder_(folder) {
  setObjectName("HelpWindow");
  setWindowTitle("Chess Dravik Help");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kHelpSize);
  setMinimumSize(kHelpMinimumSize);
  for (QKeySequence key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  auto* contents = new QPushButton("&Contents", this);
  auto* index = new QPushButton("&Index", this);
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  for (auto* b : {contents, index, back, forward}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);

  auto* split = Panes = new QSplitter(this);
  Tabs = new QTabWidget(split);
  ContentsTree = new QTreeWidget;
  ContentsTree->setObjectName("ContentsTree");
  ContentsTree->setHeaderHidden(true);
  Tabs->addTab(ContentsTree, "Contents");
  auto* indexPage = new QWidget;
  auto* indexLayout = new QVBoxLayout(indexPage);
  indexLayout->addWidget(new QLabel("&Type the first letters of the word you are looking for:", indexPage));
  IndexFilter = new QLineEdit(indexPage);
  IndexFilter->setObjectName("IndexFilter");
  static_cast<QLabel*>(indexLayout->itemAt(0)->widget())->setBuddy(IndexFilter);
  static_cast<QLabel*>(indexLayout->itemAt(0)->widget())->setWordWrap(true);
  indexLayout->addWidget(IndexFilter);
  IndexList = new QListWidget(indexPage);
  IndexList->setObjectName("IndexList");
  indexLayout->addWidget(IndexList);
  Tabs->addTab(indexPage, "Index");
  Browser = new QTextBrowser(split);
  Browser->setObjectName("HelpBrowser");
  Browser->setOpenLinks(false);
  Browser->setSearchPaths({folder_});
  split->addWidget(Tabs);
  split->addWidget(Browser);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  SharePanes();
  layout->addWidget(split, 1);

  connect(contents, &QPushButton::clicked, this, &THelpWindow::ShowContents);
  connect(index, &QPushButton::clicked, this, &THelpWindow::ShowIndex);
  connect(back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(Browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  back->setEnabled(false);
  forward->setEnabled(false);
  // Links to other pages stay in this window; addresses of the web and mail go to the desktop.
  connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme().isEmpty() || url.isLocalFile()) {
      QString target = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.path();
      if (target.isEmpty()) target = QFileInfo(current_.section('#', 0, 0)).fileName();
      if (url.hasFragment()) target += "#" + url.fragment();
      ShowTarget(target);
    } else {
      Urls().OpenUrl(url.toString().toStdString());
    }
  });
  connect(ContentsTree, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowTarget(item->data(0, Qt::UserRole).toString()); });
  connect(ContentsTree, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ShowTarget(item->data(0, Qt::UserRole).toString()); });
  // The contents mark where the page shown is, whichever way it came there (a context, a link, Back, Forward).
  connect(Browser, &QTextBrowser::sourceChanged, this,
          [this](const QUrl& url) { MarkInContents(QFileInfo(url.toLocalFile()).fileName(), url.fragment()); });
  connect(IndexFilter, &QLineEdit::textChanged, this, &THelpWindow::FilterIndex);
  connect(IndexFilter, &QLineEdit::returnPressed, this, [this]() {
    for (int i = 0; i < IndexList->count(); ++i)
      if (!IndexList->item(i)->isHidden()) {
        ShowTarget(IndexList->item(i)->data(Qt::UserRole).toString());
        return;
      }
  });
  connect(IndexList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { ShowTarget(item->data(Qt::UserRole).toString()); });
  connect(IndexList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ShowTarget(item->data(Qt::UserRole).toString()); });

  FillContents();
  FillIndex();
}

void THelpWindow::FillContents() {
  for (const QString& page : ContentsPages(folder_)) {
    std::vector<Heading> hs = Headings(ReadText(folder_ + "/" + page));
    QTreeWidgetItem* top = nullptr;
    for (const Heading& h : hs) {
      if (h.Level == 1 || !top) {
        top = new QTreeWidgetItem(ContentsTree, {h.Text});
        top->setData(0, Qt::UserRole, page + "#" + h.Id);
      } else {
        auto* sub = new QTreeWidgetItem(top, {h.Text});
        sub->setData(0, Qt::UserRole, page + "#" + h.Id);
      }
    }
  }
}

void THelpWindow::MarkInContents(const QString& page, const QString& anchor) {
  // The page's own heading for the anchor, else the page's first heading; the contents page has none.
  const QString exact = page + "#" + anchor;
  QTreeWidgetItem* mark = nullptr;
  for (QTreeWidgetItemIterator it(ContentsTree); *it && (!mark || mark->data(0, Qt::UserRole) != exact); ++it) {
    const QString target = (*it)->data(0, Qt::UserRole).toString();
    if (target == exact || (!mark && target.startsWith(page + "#"))) mark = *it;
  }
  if (mark) {
    ContentsTree->setCurrentItem(mark);
    ContentsTree->scrollToItem(mark);
  } else {
    ContentsTree->clearSelection();
    ContentsTree->setCurrentItem(nullptr);
  }
}

void THelpWindow::FillIndex() {
  index_ = ReadHelpIndex(folder_);
  for (const HelpIndexEntry& e : index_) {
    auto* item = new QListWidgetItem(e.Text, IndexList);
    item->setData(Qt::UserRole, e.Target);
  }
}

// The partial-key search: entries whose text or one of whose words starts with the key.
void THelpWindow::FilterIndex(const QString& key) {
  QString k = key.trimmed();
  bool selected = false;
  for (int i = 0; i < IndexList->count(); ++i) {
    QListWidgetItem* item = IndexList->item(i);
    bool show = k.isEmpty();
    if (!show)
      for (const QString& word : item->text().split(QRegularExpression("[\\s/(),.-]+"), Qt::SkipEmptyParts))
        if (word.startsWith(k, Qt::CaseInsensitive) || item->text().startsWith(k, Qt::CaseInsensitive)) {
          show = true;
          break;
        }
    item->setHidden(!show);
    if (show && !selected && !k.isEmpty()) {
      IndexList->setCurrentItem(item);
      selected = true;
    }
  }
}

void THelpWindow::ShowContents() {
  Tabs->setCurrentIndex(0);
  ShowTarget(kContentsPage);
}

void THelpWindow::ShowIndex() {
  Tabs->setCurrentIndex(1);
  IndexFilter->clear();
  FilterIndex(QString());
  IndexFilter->setFocus();
  if (current_.isEmpty()) ShowTarget(kContentsPage);
}

bool THelpWindow::ShowTarget(const QString& target) {
  QString page = target.section('#', 0, 0), anchor = target.section('#', 1);
  QString path = folder_ + "/" + page;
  if (page.isEmpty() || !QFileInfo(path).isFile()) return false;
  QUrl url = QUrl::fromLocalFile(path);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  Browser->setSource(url);
  if (!anchor.isEmpty()) Browser->scrollToAnchor(anchor);
  current_ = anchor.isEmpty() ? page : page + "#" + anchor;
  return true;
}

void THelpWindow::SharePanes() {
  const int width = Panes->width() > 0 && isVisible() ? Panes->width() : size().width();
  const int side = std::clamp(width * 2 / 7, 120, 240);
  Panes->setSizes({side, std::max(width - side, 1)});
}

QString THelpWindow::CurrentTarget() const { return current_; }

// ---------------------------------------------------------------------------------------------------------
// The service

QtHelp::QtHelp(QString folder) : folder_(std::move(folder)) {}

// The window goes with Quit; at program end the application may already be gone, so it is left alone here.
QtHelp::~QtHelp() {
  if (window_ && qApp) delete window_;
}

QString QtHelp::Folder() const {
  return folder_.isEmpty() ? FromPath(Services::Paths().ProgramDir()) + "help" : folder_;
}

namespace {

// A dialog that shows modally, visible now; nullptr for none.
QWidget* ShownModal(QWidget* w) {
  for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w->isVisible() && w->isModal()) return w;
  return nullptr;
}

// The help window goes with the modal dialog it was opened over, so that the dialog does not block it; when that
// dialog hides, the window passes on to the modal dialog below it, or stands alone again, and stays where it is.
class ModalOwnerWatch : public QObject {
 public:
  explicit ModalOwnerWatch(THelpWindow* help) : QObject(help), help_(help) {
    setObjectName(kName);
    // A modal dialog shown while the window is open takes it along, so that the dialog does not block it.
    qApp->installEventFilter(this);
  }
  static constexpr char kName[] = "ModalOwnerWatch";
  static ModalOwnerWatch& Of(THelpWindow* help) {
    return *static_cast<ModalOwnerWatch*>(help->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }
  void Follow(QWidget* modal) {
    if (help_->parentWidget() == modal) return;
    if (QWidget* old = help_->parentWidget()) old->removeEventFilter(this);
    const bool shown = help_->isVisible();
    const QRect frame = help_->frameGeometry(), client = help_->geometry();
    help_->setParent(modal, help_->windowFlags() | Qt::Window);
    if (modal) modal->installEventFilter(this);
    if (shown) {
      help_->resize(client.size());
      help_->move(frame.topLeft());
      help_->show();
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched != help_ && watched->isWidgetType() && help_->isVisible()) {
      auto* w = static_cast<QWidget*>(watched);
      bool ours = false;  // a dialog the help window opened itself stays in front of it
      for (QWidget* p = w; p && !ours; p = p->parentWidget()) ours = p == help_;
      if (w->isWindow() && w->isModal() && w == ShownModal(w) && !ours) Follow(w);
      return false;
    }
    if (e->type() == QEvent::Hide && watched == help_->parentWidget() && !help_->parentWidget()->isVisible()) {
      QWidget* dialog = help_->parentWidget();
      Follow(ShownModal(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr));
    }
    return false;
  }

 private:
  THelpWindow* help_;
};

}  // namespace

THelpWindow& QtHelp::Open() {
  QWidget* modal = ShownModal(QApplication::activeModalWidget());
  const bool placed = window_ && window_->isVisible() && window_->parentWidget() == modal;
  if (!window_) {
    window_ = new THelpWindow(Folder());
    QObject::connect(window_, &QObject::destroyed, [this]() { window_ = nullptr; });
    new ModalOwnerWatch(window_);
  }
  ModalOwnerWatch::Of(window_).Follow(modal);
  if (!placed) {
    // Beside the window in front when it is a modal dialog (which it would cover; where there is no room,
    // clear of its title bar and buttons); centred on the screen otherwise. Never under a window that stays on
    // top where there is room beside it.
    QWidget* near = modal ? modal : QApplication::activeWindow();
    QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    window_->resize(kHelpSize);
    QPoint corner = CentredOver(*window_, area);
    std::vector<QRect> avoid, keepClear;
    if (modal) {
      avoid.push_back(FrameOf(*modal));
      corner = avoid.back().topRight() + QPoint(1, 0);
      keepClear = PartsToKeepClear(*modal);
    }
    PlaceWindow(*window_, {corner}, avoid, TAvoidOnTop::Yes, kHelpMinimumSize, keepClear);
    window_->SharePanes();
  }
  // The window was asked for: above the windows that stay on top, where it could not stand beside them.
  FollowWindowsOnTop(*window_);
  window_->show();
  window_->raise();
  window_->activateWindow();
  return *window_;
}

void QtHelp::Contents() { Open().ShowContents(); }
void QtHelp::Index() { Open().ShowIndex(); }
void QtHelp::HelpOnHelp() { Open().ShowTarget(kUsingHelpPage); }

void QtHelp::Context(int helpContext) {
  if (!contextsRead_) {
    contexts_ = ReadHelpContexts(Folder());
    contextsRead_ = true;
  }
  THelpWindow& w = Open();
  auto it = contexts_.find(helpContext);
  if (it == contexts_.end() || !w.ShowTarget(it->second)) w.ShowContents();
}

void QtHelp::Quit() {
  THelpWindow* w = window_;
  window_ = nullptr;
  delete w;
}

bool QtUrls::OpenUrl(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

// ---------------------------------------------------------------------------------------------------------
// F1

namespace {

class HelpKeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
      return false;
    // Key events travel up the parents; act once, for the widget that has the focus (or the target).
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = qobject_cast<QWidget*>(watched);
    if (!target || (focus && target != focus)) return false;
    if (int c = HelpContextFor(target)) Help().Context(c);
    else Help().Contents();
    return true;
  }
};

}  // namespace

void InstallHelpKey() { InstallApplicationFilterOnce<HelpKeyFilter>(); }

}  // namespace platform
