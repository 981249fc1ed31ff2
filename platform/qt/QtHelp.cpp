#include "platform/qt/QtHelp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/QtServices.h"

namespace platform {

namespace {

const char kContextProperty[] = "helpContext";
const char kContentsPage[] = "contents.html";
const char kUsingHelpPage[] = "using-help.html";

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
};

std::vector<Heading> Headings(const QString& html) {
  static const QRegularExpression re("<h([12])[^>]*>\\s*<a\\s+name=\"([^\"]+)\"\\s*>\\s*</a>(.*?)</h\\1>",
                                     QRegularExpression::DotMatchesEverythingOption |
                                         QRegularExpression::CaseInsensitiveOption);
  std::vector<Heading> r;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    auto m = it.next();
    r.push_back({m.captured(1).toInt(), m.captured(2), PlainHeading(m.captured(3))});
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
  static const QRegularExpression term("<dt[^>]*>\\s*<a\\s+name=\"([^\"]+)\"\\s*>\\s*</a>(.*?)</dt>",
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
  std::vector<HelpIndexEntry> r;
  QDir dir(folder);
  for (const QString& page : dir.entryList({"*.html"}, QDir::Files, QDir::Name)) {
    const QString html = ReadText(dir.filePath(page));
    std::vector<Heading> hs = Headings(html);
    for (const Heading& h : hs) r.push_back({h.Text, page + "#" + h.Id});
    // The terms a page explains, with the page's title, so that a word leads to its paragraph.
    const QString title = hs.empty() ? page : hs.front().Text;
    for (auto it = term.globalMatch(html); it.hasNext();) {
      auto m = it.next();
      r.push_back({PlainHeading(m.captured(2)) + " (" + title + ")", page + "#" + m.captured(1)});
    }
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
  resize(860, 620);

  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  auto* contents = new QPushButton("&Contents", this);
  auto* index = new QPushButton("&Index", this);
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  for (auto* b : {contents, index, back, forward}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);

  auto* split = new QSplitter(this);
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
  split->setSizes({240, 620});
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

THelpWindow& QtHelp::Open() {
  if (!window_) {
    window_ = new THelpWindow(Folder());
    QObject::connect(window_, &QObject::destroyed, [this]() { window_ = nullptr; });
  }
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

bool QtUrls::OpenUrl(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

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

void InstallHelpKey() {
  static HelpKeyFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new HelpKeyFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace platform
