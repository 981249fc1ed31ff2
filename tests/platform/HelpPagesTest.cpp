// The shipped help pages: every help context number that a window or dialog passes opens an existing page at an
// existing anchor, every link between the pages resolves, and every page is reachable from the contents.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>

#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include "platform/qt/QtHelp.h"

namespace {

// The tests read the pages shipped in the source tree at the path given by DRAVIK_SOURCE_DIR, so a
// change to any page's text or anchors can fail them.
const QString kFolder = QString(DRAVIK_SOURCE_DIR) + "/data/help";

// The numbers the windows and dialogs use, by window.
const std::vector<std::pair<const char*, std::vector<int>>> kContexts = {
    {"main window and tips", {100, 1250, 1360, 1700, 1730, 1900, 2110, 2650, 2660, 2670, 2900, 3020, 40750}},
    {"windows of their own", {1010, 1020, 1250, 1260, 1270, 1280, 2680, 3020, 3030}},
    {"board settings",
     {2010,  2050,  2100,  2150,  2250,  39980, 39990, 40000, 40010, 40020, 40030, 40040, 40050, 40060, 40065,
      40070, 40080, 40090, 40100, 40105, 40110, 40115, 40120, 40130, 40140, 40150, 40160, 40170, 40180, 40190,
      40193, 40196, 40200, 40202, 40204, 40206, 40208, 40210, 40220, 40225, 40230, 40240, 40250}},
    {"header and footer",
     {40340, 40341, 40350, 40351, 40360, 40361, 40370, 40380, 40381, 40390, 40391, 40240, 40400, 40401}},
    {"PGN window", {3010, 40286, 40295, 40300, 40310, 40315}},
    {"PGN capture",
     {3200,  3210,  3220,  3230,  40700, 40703, 40706, 40710, 40720, 40730, 40740, 40750, 40753, 40757, 40770, 40773,
      40776, 40780, 40790, 40800, 40810, 40820, 40825, 40830, 40835, 40840, 40845, 40850, 40860, 40870, 40880, 40890,
      40900, 40905, 40910, 40915, 40920, 40925, 40930, 40940, 40950, 40960, 40970, 40975, 40980, 40990}},
    {"EPD window",
     {3000, 40320, 40325, 40330, 40335, 40337, 41000, 41010, 41020, 41030, 41040, 41050, 41060, 41070, 41080}},
    {"EPD capture", {3100, 3110, 3120}},
    {"file types", {40480, 40490, 40500}},
    {"Save as EPD", {41000, 41010, 41020, 41030, 41040, 41050, 41060, 41070, 41080, 41090, 41100}},
    {"tip window", {41200, 41210, 41220, 41230, 41240}},
    {"common dialogs and questions", {1030, 1040, 1041, 1042, 1043, 1044, 1045}},
};

// Returns the whole page decoded as UTF-8, or an empty string when the file cannot be opened;
// callers take empty as "no such page", so an existing but empty page counts as missing too.
QString Read(const QString& page) {
  QFile f(kFolder + "/" + page);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Only double-quoted names in tags written as `<a name="...">` are found; a name used twice
// collapses into one set entry.
QSet<QString> Anchors(const QString& html) {
  QSet<QString> r;
  static const QRegularExpression re("<a\\s+name=\"([^\"]+)\"");
  for (auto it = re.globalMatch(html); it.hasNext();) r.insert(it.next().captured(1));
  return r;
}

// "" when the target exists, else what is wrong with it.
QString Check(const QString& from, const QString& target) {
  // For example, "board.html#colours" splits into page "board.html" and anchor "colours",
  // "#borders" into an empty page and "borders", and "board.html" into that page with no anchor;
  // everything after the first '#' is the anchor.
  QString page = target.section('#', 0, 0), anchor = target.section('#', 1);
  // A same-page link such as "#colours" is checked against the page it was found on.
  if (page.isEmpty()) page = from;
  QString html = Read(page);
  if (html.isEmpty()) return "no page " + page;
  // A target with no anchor needs only its page to exist.
  if (!anchor.isEmpty() && !Anchors(html).contains(anchor)) return "no anchor " + target;
  return QString();
}

// Each listed number must appear in the map read from the shipped contexts file, carry an anchor
// and resolve to an existing page and anchor. Numbers listed under several windows, such as 1250,
// 3020 or 40240, are checked once per listing.
TEST(HelpPages, EveryContextNumberOpensAPageAtAnAnchor) {
  std::map<int, QString> map = platform::ReadHelpContexts(kFolder);
  for (const auto& [window, numbers] : kContexts)
    for (int n : numbers) {
      auto it = map.find(n);
      // ASSERT rather than EXPECT, because the next lines dereference the iterator and must never
      // see map.end().
      ASSERT_NE(it, map.end()) << window << ": " << n;
      // Requiring '#' means every context opens at a named place, at least the page's "top", never
      // just a bare page.
      EXPECT_TRUE(it->second.contains('#')) << n;
      EXPECT_EQ(Check("", it->second), QString()) << window << ": " << n;
    }
}

TEST(HelpPages, EveryLinkResolvesAndEveryPageIsInTheContents) {
  // Only the .html files directly in the folder are checked.
  const QStringList pages = QDir(kFolder).entryList({"*.html"}, QDir::Files);
  // Guards against a wrong or empty folder, where every loop below would pass with nothing to
  // check.
  ASSERT_GT(pages.size(), 10);
  static const QRegularExpression href("<a\\s+href=\"([^\"]+)\"");
  QSet<QString> linkedFromContents;
  for (const QString& page : pages) {
    QString html = Read(page);
    // Every page needs a "top" anchor, because context targets and the index point at "page#top"
    // for a page's main heading.
    EXPECT_TRUE(Anchors(html).contains("top")) << page.toStdString();
    for (auto it = href.globalMatch(html); it.hasNext();) {
      QString target = it.next().captured(1);
      // The colon test skips any link with a scheme, not only web and mail addresses.
      if (target.contains(':')) continue;  // web and mail addresses
      EXPECT_EQ(Check(page, target), QString()) << page.toStdString() << " -> " << target.toStdString();
      // Only the page part of a contents link counts, so "board.html#x" makes board.html
      // reachable.
      if (page == "contents.html") linkedFromContents.insert(target.section('#', 0, 0));
    }
  }
  // Reachability is one step from contents.html; a page reached only through another page's link
  // fails.
  for (const QString& page : pages)
    if (page != "contents.html") {
      EXPECT_TRUE(linkedFromContents.contains(page)) << page.toStdString();
    }
}

// Every term a page explains carries an anchor, so that it reaches the index, and no two index entries read alike.
TEST(HelpPages, EveryTermReachesTheIndexUnderANameOfItsOwn) {
  // Captures up to 60 characters right after each `<dt>` opening tag; the term must begin with its
  // anchor, with nothing before it.
  static const QRegularExpression dt("<dt[^>]*>(.{0,60})");
  for (const QString& page : QDir(kFolder).entryList({"*.html"}, QDir::Files))
    for (auto it = dt.globalMatch(Read(page)); it.hasNext();) {
      QString start = it.next().captured(1);
      EXPECT_TRUE(start.startsWith("<a name=")) << page.toStdString() << ": " << start.toStdString();
    }
  QSet<QString> seen;
  for (const platform::HelpIndexEntry& e : platform::ReadHelpIndex(kFolder)) {
    // Case-folded, so "Setup" and "setup" count as the same entry.
    EXPECT_FALSE(seen.contains(e.Text.toCaseFolded())) << e.Text.toStdString();
    seen.insert(e.Text.toCaseFolded());
  }
  platform::THelpWindow w(kFolder);
  w.ShowIndex();
  struct Case {
    const char* key;
    const char* entry;
    const char* target;
  };
  // One key may have to show several entries told apart by their parenthesised page or section,
  // such as "setup", "destination", "change" and "fen"; each entry must be visible and lead to its
  // own target.
  const Case cases[] = {
      {"gif", "GIF (Saving the diagram as a picture)", "pictures.html#type-gif"},
      {"setup", "Setup Text (Copying and pasting)", "clipboard.html#fmt-setup"},
      {"setup", "Setup (The move list and printing games)", "move-list.html#setup"},
      {"defect", "Defect (Editing the board)", "editing.html#defect"},
      {"destination", "Destination (PGN Auto Dravik)", "pgn-capture.html#destination"},
      {"destination", "Destination (EPD Auto Dravik)", "epd-capture.html#destination"},
      {"change", "Change (Board settings, Coordinates)", "board-settings.html#coord-font"},
      {"change", "Change (Board settings, Squares)", "board-settings.html#background-change"},
      {"edit", "Edit menu (The main window)", "main-window.html#menu-edit"},
      {"pgn", "PGN files (.pgn) (Diagram, PGN and EPD files)", "files.html#pgn-files"},
      // Terms in running text: a bold word with an anchor.
      {"paste", "Paste (Copying and pasting)", "clipboard.html#paste-command"},
      {"promotion", "Promotion (Editing the board)", "editing.html#promotion"},
      {"drag", "Move a piece by dragging (Editing the board)", "editing.html#drag"},
      {"sort", "Sorting (The PGN archive window)", "pgn-browser.html#sort"},
      {"sort", "Sorting (The EPD archive window)", "epd-browser.html#sort"},
      {"transparent", "Transparent (Saving the diagram as a picture)", "pictures.html#transparent"},
      {"fen", "FEN (Copying and pasting)", "clipboard.html#fen"},
      {"fen", "FEN (PGN Auto Dravik)", "pgn-capture.html#fixed-fen"},
      {"reopen", "File > Reopen (Diagram, PGN and EPD files)", "files.html#reopen"},
      {"wipsel", "wipsel (File types and the desktop)", "file-types.html#wipsel"},
      {"f1", "Help on a window or a control: F1", "using-help.html#f1"},
      {"forward", "Start, Back, Forward, End (The PGN archive window)", "pgn-browser.html#steps"},
      {"forward", "Back and Forward (How to Use Help)", "using-help.html#back-forward"},
      {"damaged", "A damaged settings file", "file-types.html#damaged-store"},
      // The damaged-store question names the settings store: its words lead to the page that explains it.
      {"store", "settings store (File types and the desktop)", "file-types.html#settings-store"},
      {"settings store", "settings store (File types and the desktop)", "file-types.html#settings-store"},
      {"registry", "registry (File types and the desktop)", "file-types.html#registry"},
      {"color", "The Select Color dialog", "dialogs.html#color"},
  };
  for (const Case& c : cases) {
    w.IndexFilter->setText(c.key);
    bool found = false;
    // Every item is scanned rather than stopping at the first hit, so each visible item with that
    // text has its target checked.
    for (int i = 0; i < w.IndexList->count(); ++i) {
      QListWidgetItem* item = w.IndexList->item(i);
      if (!item->isHidden() && item->text() == c.entry) {
        found = true;
        // The index keeps an entry's target in the item's Qt::UserRole data.
        EXPECT_EQ(item->data(Qt::UserRole).toString(), c.target) << c.entry;
      }
    }
    EXPECT_TRUE(found) << c.key << " -> " << c.entry;
  }
}

// What the pages say where the program was found to do otherwise; each is held by the behaviour test named.
TEST(HelpPages, StatementsFoundWrongOnceSayWhatTheProgramDoes) {
  // says must be present on the page; saidOnce, when not null, must be absent.
  struct Case {
    const char* page;
    const char* says;
    const char* saidOnce;
  };
  const Case cases[] = {
      // ClipboardTest.TheHelpPagesFormsAreTheOnesCopyWritesAndPasteReads
      {"clipboard.html", "<code>wKg1,Qd1,Pf2,g2,h2/bKg8,Qd8,Pf7,g7,h7</code>", "White: Kg1"},
      // HeaderDialogTest.ApplyChangesThePicturesButNotTheBoardOnScreen
      {"main-window.html", "not the header and footer", "the board with its header and footer"},
      {"header-footer.html", "The board in the main window never shows them", nullptr},
      // PgnCaptureRun.CustomSelectionPassesUntakenPositionsWithinATick: From end 1 gives the game's fourth and
      // last position
      {"pgn-capture.html", "<code>1</code> for the final position", "for the position before the last move"},
      // PgnBrowserTest.HelpAndButtonPlacement: the steps through a game stand above the list of games
      {"pgn-browser.html", "the buttons above the list", "under the list"},
  };
  for (const Case& c : cases) {
    // simplified() folds line breaks and runs of spaces into single spaces, so a phrase wrapped in
    // the HTML still matches its single-spaced form.
    const QString html = Read(c.page).simplified();
    EXPECT_TRUE(html.contains(c.says)) << c.page << ": " << c.says;
    if (c.saidOnce) {
      EXPECT_FALSE(html.contains(c.saidOnce)) << c.page << ": " << c.saidOnce;
    }
  }
}

TEST(HelpPages, TheWindowOpensTheQuickStartAndFindsIndexEntries) {
  platform::QtHelp help(kFolder);
  help.Context(100);
  ASSERT_NE(help.Window(), nullptr);
  // Context 100 is expected to open the quick start at its top anchor.
  EXPECT_EQ(help.Window()->CurrentTarget(), "quick-start.html#top");
  // More than 15 top-level items shows the contents tree was built from the shipped contents page.
  EXPECT_GT(help.Window()->ContentsTree->topLevelItemCount(), 15);
  help.HelpOnHelp();
  // Help on help gives its target with no anchor, unlike a context.
  EXPECT_EQ(help.Window()->CurrentTarget(), "using-help.html");
  EXPECT_FALSE(help.Window()->Browser->toPlainText().isEmpty());
  // Quit closes the window so it does not outlive the test.
  help.Quit();
}

// The Index leads the words of printing into a PDF file, and of printing without a printer, to the printing
// page, as typing them into its filter finds them.
TEST(HelpPages, TheIndexFindsPrintingToAPdfFile) {
  platform::QtHelp help(kFolder);
  help.Index();
  ASSERT_NE(help.Window(), nullptr);
  // Each key goes through the index filter, and the list's current item must then be a visible
  // entry on the printing page; the test thus expects the filter to make a matching entry current.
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
