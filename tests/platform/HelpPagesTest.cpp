// The shipped help pages: every help context number that a window or dialog passes opens an existing page at an
// existing anchor, every link between the pages resolves, and every page is reachable from the contents.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>

#include <QTextBrowser>
#include <QTreeWidget>

#include "platform/qt/QtHelp.h"

namespace {

const QString kFolder = QString(DRAVIK_SOURCE_DIR) + "/data/help";

// The numbers the windows and dialogs use, by window.
const std::vector<std::pair<const char*, std::vector<int>>> kContexts = {
    {"main window and tips", {100, 1250, 1360, 1700, 1730, 1900, 2650, 2900, 3020}},
    {"board settings",
     {2010, 2050, 2100, 2150, 2250, 39980, 39990, 40000, 40010, 40020, 40030, 40040, 40050, 40060, 40065, 40070,
      40080, 40090, 40100, 40105, 40110, 40115, 40120, 40130, 40140, 40150, 40160, 40170, 40180, 40190, 40193,
      40196, 40200, 40202, 40204, 40206, 40208, 40210, 40220, 40225, 40230, 40240, 40250}},
    {"header and footer", {40340, 40341, 40350, 40351, 40360, 40361, 40370, 40380, 40381, 40390, 40391, 40240,
                           40400, 40401}},
    {"PGN window", {3010, 40286, 40295, 40300, 40310, 40315}},
    {"PGN capture",
     {3200, 3210, 3220, 3230, 40700, 40703, 40706, 40710, 40720, 40730, 40740, 40750, 40753, 40757, 40770, 40773,
      40776, 40780, 40790, 40800, 40810, 40820, 40825, 40830, 40835, 40840, 40845, 40850, 40860, 40870, 40880,
      40890, 40900, 40905, 40910, 40915, 40920, 40925, 40930, 40940, 40950, 40960, 40970, 40975, 40980, 40990}},
    {"EPD window", {3000, 40320, 40325, 40330, 40335, 40337, 41000, 41010, 41020, 41030, 41040, 41050, 41060,
                    41070, 41080}},
    {"EPD capture", {3100, 3110, 3120}},
    {"file types", {40480, 40490, 40500}},
    {"Save as EPD", {41000, 41010, 41020, 41030, 41040, 41050, 41060, 41070, 41080, 41090, 41100}},
    {"tip window", {41200, 41210, 41220, 41230, 41240}},
};

QString Read(const QString& page) {
  QFile f(kFolder + "/" + page);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QSet<QString> Anchors(const QString& html) {
  QSet<QString> r;
  static const QRegularExpression re("<a\\s+name=\"([^\"]+)\"");
  for (auto it = re.globalMatch(html); it.hasNext();) r.insert(it.next().captured(1));
  return r;
}

// "" when the target exists, else what is wrong with it.
QString Check(const QString& from, const QString& target) {
  QString page = target.section('#', 0, 0), anchor = target.section('#', 1);
  if (page.isEmpty()) page = from;
  QString html = Read(page);
  if (html.isEmpty()) return "no page " + page;
  if (!anchor.isEmpty() && !Anchors(html).contains(anchor)) return "no anchor " + target;
  return QString();
}

TEST(HelpPages, EveryContextNumberOpensAPageAtAnAnchor) {
  std::map<int, QString> map = platform::ReadHelpContexts(kFolder);
  for (const auto& [window, numbers] : kContexts)
    for (int n : numbers) {
      auto it = map.find(n);
      ASSERT_NE(it, map.end()) << window << ": " << n;
      EXPECT_TRUE(it->second.contains('#')) << n;
      EXPECT_EQ(Check("", it->second), QString()) << window << ": " << n;
    }
}

TEST(HelpPages, EveryLinkResolvesAndEveryPageIsInTheContents) {
  const QStringList pages = QDir(kFolder).entryList({"*.html"}, QDir::Files);
  ASSERT_GT(pages.size(), 10);
  static const QRegularExpression href("<a\\s+href=\"([^\"]+)\"");
  QSet<QString> linkedFromContents;
  for (const QString& page : pages) {
    QString html = Read(page);
    EXPECT_TRUE(Anchors(html).contains("top")) << page.toStdString();
    for (auto it = href.globalMatch(html); it.hasNext();) {
      QString target = it.next().captured(1);
      if (target.contains(':')) continue;  // web and mail addresses
      EXPECT_EQ(Check(page, target), QString()) << page.toStdString() << " -> " << target.toStdString();
      if (page == "contents.html") linkedFromContents.insert(target.section('#', 0, 0));
    }
  }
  for (const QString& page : pages)
    if (page != "contents.html") EXPECT_TRUE(linkedFromContents.contains(page)) << page.toStdString();
}

TEST(HelpPages, TheWindowOpensTheQuickStartAndFindsIndexEntries) {
  platform::QtHelp help(kFolder);
  help.Context(100);
  ASSERT_NE(help.Window(), nullptr);
  EXPECT_EQ(help.Window()->CurrentTarget(), "quick-start.html#top");
  EXPECT_GT(help.Window()->ContentsTree->topLevelItemCount(), 15);
  help.HelpOnHelp();
  EXPECT_EQ(help.Window()->CurrentTarget(), "using-help.html");
  EXPECT_FALSE(help.Window()->Browser->toPlainText().isEmpty());
  help.Quit();
}

// The Index leads the words of printing into a PDF file, and of printing without a printer, to the printing
// page, as typing them into its filter finds them.
TEST(HelpPages, TheIndexFindsPrintingToAPdfFile) {
  platform::QtHelp help(kFolder);
  help.Index();
  ASSERT_NE(help.Window(), nullptr);
  for (const char* key : {"pdf", "Print to File", "no printer", "stopped"}) {
    SCOPED_TRACE(key);
    help.Window()->IndexFilter->setText(key);
    QListWidgetItem* hit = help.Window()->IndexList->currentItem();
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(hit->isHidden());
    EXPECT_TRUE(hit->data(Qt::UserRole).toString().startsWith("printing.html#")) << hit->text().toStdString();
  }
  help.Quit();
}

}  // namespace
