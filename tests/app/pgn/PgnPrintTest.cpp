// Game printing from the move list: the header, the rules and the three move layouts on the printer
// double, page breaks, failures, the layout's store values and its dialog.
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "PgnTestSupport.h"
#include "WindowTestSupport.h"
#include "app/pgn/uPNGPrint.h"
#include "platform/qt/PrintDialog.h"
#include "platform/qt/QtDoubles.h"
#include "platform/qt/QtServices.h"

#include <cstdio>
#include <cstdlib>

namespace {

using pgntest::Game;
using pgntest::Tags;

class PgnPrintTest : public pgntest::PgnBrowserTest {
 protected:
  // Prints the current game with the print dialog answered OK.
  void Print(int layout, int headerSize = 14, int bodySize = 12) {
    frmPGN->Layout.Layout = layout;
    frmPGN->Layout.HeaderFont.Size = headerSize;
    frmPGN->Layout.BodyFont.Size = bodySize;
    dialog_.Answers.push_back(true);
    frmPGN->MoveListForm->mnuPtrPrint->trigger();
  }
  // The texts of one page as "x,y text" and its rules as "rule x1-x2,y".
  std::vector<std::string> PageTexts(int job, int page) {
    std::vector<std::string> out;
    for (const auto& op : printer_.Page(job, page)) {
      if (op.Kind == "text" && !op.Text.empty())
        out.push_back(std::to_string(op.Rect.Left) + "," + std::to_string(op.Rect.Top) + " " + op.Text);
      if (op.Kind == "line")
        out.push_back("rule " + std::to_string(op.Rect.Left) + "-" + std::to_string(op.Rect.Right) + "," +
                      std::to_string(op.Rect.Top));
    }
    return out;
  }
  std::string Path() const { return dir_ / "Games.pgn"; }

  platform::FakePrinter printer_;
  platform::FakePrintDialog dialog_;
  platform::ScopedService<platform::IPrinter> usePrinter_{printer_};
  platform::ScopedService<platform::IPrintDialogService> useDialog_{dialog_};
};

using Texts = std::vector<std::string>;

// The header: archive line, the tags present, ratings with "?" when unknown; 8 units between lines.
// Header font 14 (height 28 on the double), so the values stand at 13 × 14 + 200 = 382.
Texts Header(const std::string& path) {
  return {"100,120 PGN Archive: ", "382,120 " + path,    "100,156 Event:",  "382,156 Ev",
          "100,192 Site:",         "382,192 Si",         "100,228 Date:",   "382,228 2001.01.01",
          "100,264 Round:",        "382,264 1",          "100,300 White:",  "382,300 Anna (?)",
          "100,336 Black:",        "382,336 Ben (2100)", "100,372 Result:", "382,372 *",
          "rule 100-2300,416"};
}

TEST_F(PgnPrintTest, EachLayoutPlacesTheMovesBelowTheHeader) {
  Open(Game(Tags("Anna", "Ben", "*", "[BlackElo \"2100\"]\n"), "1. e4 e5 2. Nf3 *"));
  struct Case {
    int layout;
    Texts moves;
  } cases[] = {
      // Body font 12: a row of 9 characters is 108 wide and 24 high.
      {0, {"100,432 1. e4 e5 ", "211,432 2. Nf3 * ", "rule 100-2300,472"}},
      {1, {"100,432 1. e4 e5 ", "100,464 2. Nf3 * ", "rule 100-2300,504"}},
      // Template "8": column 42 wide around the middle (1200); White ends at 1179, Black starts at 1221.
      {2,
       {"1194,432 1", "1155,432 e4", "1221,432 e5", "1194,464 2", "1143,464 Nf3", "1221,464 *", "rule 100-2300,504"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].layout);
    Print(cases[i].layout);
    ASSERT_EQ(printer_.Jobs.size(), i + 1);
    const auto& job = printer_.Jobs.back();
    EXPECT_EQ(job.Title, "Chess Dravik PGN game");
    EXPECT_TRUE(job.Ended);
    ASSERT_EQ(job.Pages.size(), 1u);
    Texts expected = Header(Path());
    expected.insert(expected.end(), cases[i].moves.begin(), cases[i].moves.end());
    EXPECT_EQ(PageTexts(int(i), 0), expected);
  }
}

TEST_F(PgnPrintTest, EmptyTagsAreLeftOutAndBlackFirstRowsRead1Dots) {
  Open(Game("[White \"Anna\"]\n[BlackElo \"2100\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R b K - 0 1\"]\n", "1... Kd7 2. Kd1 *"));
  Print(1);
  // Only the archive line and White: no Event, no Black without a name, no result.
  EXPECT_EQ(PageTexts(0, 0),
            (Texts{"100,120 PGN Archive: ", "382,120 " + Path(), "100,156 White:", "382,156 Anna (?)",
                   "rule 100-2300,200", "100,216 1... Kd7 ", "100,248 2. Kd1  ", "rule 100-2300,288"}));
}

// Tags print as the game list shows them: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
TEST_F(PgnPrintTest, TagsPrintAsTheGameListShowsThem) {
  Open(
      Game("[Event \"Caf\xE9\"]\n[Site \"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\"]\n"
           "[White \"\xC5\x81ukasz\"]\n[Black \"Ben\"]\n",
           "1. e4 *"));
  Print(1);
  const Texts texts = PageTexts(0, 0);
  for (const char* shown :
       {"382,156 Caf\xC3\xA9", "382,192 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "382,228 \xC5\x81ukasz (?)"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
}

TEST_F(PgnPrintTest, RunningTextWrapsAndBreaksPages) {
  Open(Game(Tags("Anna", "Ben", "*", "[BlackElo \"2100\"]\n"), "1. e4 e5 2. d4 d5 3. c4 c6 *"));
  // Body 100: each move row is 900 wide and 200 high; two fit on a line before 2300.
  Print(0, 14, 100);
  Texts t = PageTexts(0, 0);
  Texts moves(t.begin() + 17, t.end());
  EXPECT_EQ(moves, (Texts{"100,432 1. e4 e5 ", "1003,432 2. d4 d5 ", "100,640 3. c4 c6 ", "1003,640  *  ",
                          "rule 100-2300,856"}));
  // A page that ends after the first line of moves: the wrapped row starts the next page at 120.
  printer_.Height = 700;
  Print(0, 14, 100);
  ASSERT_EQ(printer_.Jobs[1].Pages.size(), 2u);
  EXPECT_EQ(PageTexts(1, 1), (Texts{"100,120 3. c4 c6 ", "1003,120  *  ", "rule 100-2300,336"}));
}

TEST_F(PgnPrintTest, LargeHeaderFontContinuesOnTheNextPage) {
  Open(Game(Tags("Anna", "Ben", "*", "[BlackElo \"2100\"]\n"), "1. e4 *"));
  printer_.Height = 1000;  // lines must end before 880
  Print(1, 100);
  const auto& job = printer_.Jobs.at(0);
  ASSERT_EQ(job.Pages.size(), 3u);
  // Header 100: lines 200 high, 208 apart; the value column at 13 × 100 + 200 = 1500.
  EXPECT_EQ(PageTexts(0, 0), (Texts{"100,120 PGN Archive: ", "1500,120 " + Path(), "100,328 Event:", "1500,328 Ev",
                                    "100,536 Site:", "1500,536 Si"}));
  EXPECT_EQ(PageTexts(0, 1), (Texts{"100,120 Date:", "1500,120 2001.01.01", "100,328 Round:", "1500,328 1",
                                    "100,536 White:", "1500,536 Anna (?)"}));
  EXPECT_EQ(PageTexts(0, 2), (Texts{"100,120 Black:", "1500,120 Ben (2100)", "100,328 Result:", "1500,328 *",
                                    "rule 100-2300,544", "100,560 1. e4 * ", "rule 100-2300,600"}));
}

// The number column is as wide as the second-to-last row's number: here "9", not the last row's "10".
TEST_F(PgnPrintTest, ThreeColumnsTakeTheirWidthFromTheSecondToLastRow) {
  std::string moves;
  for (int n = 1; n <= 9; ++n) moves += std::to_string(n) + (n % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
  Open(Game(Tags("Anna", "Ben", "*"), moves + "10. Ng1 *"));
  Print(2);
  Texts t = PageTexts(0, 0);
  // C = 12 + 30: the number 10 is centred at 1179 + (42 - 24) / 2 = 1188; Black's cells start at 1221.
  EXPECT_NE(std::find(t.begin(), t.end(), "1188,720 10"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "1221,720 *"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "1143,720 Ng1"), t.end());
}

TEST_F(PgnPrintTest, FailuresAbortTheJobAndShowTheirText) {
  Open(Game(Tags("Anna", "Ben", "*"), "1. e4 *"));
  // Cancel in the print dialog: nothing at all.
  frmPGN->MoveListForm->mnuPtrPrint->trigger();
  EXPECT_EQ(dialog_.Runs, 1);
  EXPECT_TRUE(printer_.Jobs.empty());
  EXPECT_FALSE(printer_.Printing());
  // A job that does not start.
  printer_.FailBeginDoc = "The printer is out of paper";
  Print(0);
  EXPECT_TRUE(printer_.Jobs.empty());
  EXPECT_EQ(messages_.Shown, Texts{"The printer is out of paper"});
  printer_.FailBeginDoc.clear();
  // A job that the spooler refuses: its reason, the job over.
  printer_.RefuseJobs = "The printer \"PDF\" is not accepting jobs";
  Print(0);
  ASSERT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_TRUE(printer_.Jobs.back().Refused);
  EXPECT_FALSE(printer_.Printing());
  EXPECT_EQ(messages_.Shown.back(), printer_.RefuseJobs);
  printer_.RefuseJobs.clear();
  messages_.Shown.pop_back();
  // No printer at all.
  {
    platform::ScopedService<platform::IPrinter> none(platform::Service<platform::IPrinter>::Fallback());
    Print(0);
  }
  ASSERT_EQ(messages_.Shown.size(), 2u);
  EXPECT_EQ(messages_.Shown[1], "There is no default printer currently selected");
  // An error in the middle of the job drops it.
  struct Jamming : platform::FakePrinter {
    void NewPage() override { throw platform::EPrinter("Paper jam"); }
  } jamming;
  jamming.Height = 500;
  {
    platform::ScopedService<platform::IPrinter> use(jamming);
    Print(0);
  }
  ASSERT_EQ(jamming.Jobs.size(), 1u);
  EXPECT_TRUE(jamming.Jobs[0].Aborted);
  EXPECT_FALSE(jamming.Printing());
  EXPECT_EQ(messages_.Shown.back(), "Paper jam");
}

// A game printed over a file that Print to File writes only when the user says so; a game that waits in a
// stopped queue is told, where a printed one goes without a word.
TEST_F(PgnPrintTest, AFileIsReplacedOnlyWhenTheUserSaysSoAndAWaitingGameIsTold) {
  Open(Game(Tags("Anna", "Ben", "*"), "1. e4 *"));
  printer_.Replace = "/home/u/game.pdf";
  messages_.Answers = {platform::mrNo};
  Print(0);
  EXPECT_TRUE(printer_.Jobs.empty());
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "/home/u/game.pdf\r\nThis file already exists.\r\n\r\nReplace existing file?");
  messages_.Answers = {platform::mrYes};
  Print(0);
  EXPECT_EQ(printer_.Jobs.size(), 1u);
  EXPECT_EQ(messages_.Calls.size(), 2u);  // printed: nothing more is said

  printer_.Replace.clear();
  printer_.Hold = "The printer \"PDF\" is stopped: the job waits in its queue until the printer is started again.";
  Print(0);
  ASSERT_EQ(messages_.Calls.size(), 3u);
  EXPECT_EQ(messages_.Calls[2].Msg, printer_.Hold);
  EXPECT_EQ(messages_.Calls[2].Type, platform::mtWarning);
  EXPECT_TRUE(messages_.Shown.empty());
}

// A game without positions prints its header, never the moves the grid still shows of the game before.
TEST_F(PgnPrintTest, UnbuildableGamePrintsItsHeaderOnly) {
  TfrmPGN& w =
      Open(Game(Tags("Anna", "Ben", "*"), "1. e4 e5 *") + Game(Tags("Carl", "Dan", "*", "[FEN \"bad\"]\n"), "1. d4 *"));
  w.lvwPGN->selectionModel()->setCurrentIndex(w.Model->index(1, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_EQ(w.PGN.Current->White, "Carl");
  Print(1);
  for (const std::string& t : PageTexts(0, 0)) EXPECT_EQ(t.find("e4"), std::string::npos) << t;
  EXPECT_EQ(PageTexts(0, 0).back(), "rule 100-2300,440");
}

TEST_F(PgnPrintTest, SetupRunsThePrinterSetup) {
  Open(Game(Tags("Anna", "Ben", "*"), "*"));
  frmPGN->MoveListForm->mnuPtrSetup->trigger();
  EXPECT_EQ(printer_.SetupRuns, 1);
}

TEST_F(PgnPrintTest, LayoutStoreValues) {
  FreeApplicationWindows();
  struct Case {
    const char* name;
    std::function<void()> store;
    TLayout expected;
    std::vector<std::pair<const char*, int>> ints;  // written back
    std::vector<std::pair<const char*, std::string>> strings;
  } cases[] = {
      {"missing",
       [] {},
       TLayout(),
       {{"Layout", 0}, {"HFSize", 14}, {"HFStyle", 0}, {"BFSize", 12}, {"BFStyle", 0}},
       {{"HFName", "Arial"}, {"BFName", "Arial"}}},
      {"out of range",
       [] {
         StoreInt(RegPGNLayoutKey, "Layout", 3);
         StoreInt(RegPGNLayoutKey, "HFSize", 7);
         StoreInt(RegPGNLayoutKey, "BFSize", 101);
       },
       TLayout(),
       {{"Layout", 0}, {"HFSize", 14}, {"BFSize", 12}},
       {}},
      {"blank and kept names, styles",
       [] {
         StoreString(RegPGNLayoutKey, "HFName", "  ");
         StoreString(RegPGNLayoutKey, "BFName", " Times ");
         StoreInt(RegPGNLayoutKey, "HFStyle", 5);
         StoreInt(RegPGNLayoutKey, "BFStyle", 10);
         StoreInt(RegPGNLayoutKey, "Layout", 2);
         StoreInt(RegPGNLayoutKey, "HFSize", 100);
         StoreInt(RegPGNLayoutKey, "BFSize", 8);
       },
       TLayout{2, {"Arial", 100, fsBold | fsUnderline}, {" Times ", 8, fsItalic | fsStrikeOut}},
       {{"HFStyle", 5}, {"BFStyle", 10}},
       {{"HFName", "Arial"}, {"BFName", " Times "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      platform::TRegistry reg;
      reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
      reg.DeleteKey(RegPGNLayoutKey);
    }
    c.store();
    TLayout l;
    l.Layout = 1;
    ReadPrintLayout(l);
    EXPECT_EQ(l, c.expected);
    for (auto& [name, v] : c.ints) EXPECT_EQ(StoredInt(RegPGNLayoutKey, name), v) << name;
    for (auto& [name, v] : c.strings) EXPECT_EQ(StoredString(RegPGNLayoutKey, name), v) << name;
  }
  // The window reads the layout when created and writes it back when destroyed.
  CreateApplicationWindows({});
  EXPECT_EQ(frmPGN->Layout.BodyFont.Name, " Times ");
  frmPGN->Layout = TLayout{1, {"Courier", 20, fsItalic}, {"Arial", 9, 0}};
  FreeApplicationWindows();
  EXPECT_EQ(StoredInt(RegPGNLayoutKey, "Layout"), 1);
  EXPECT_EQ(StoredString(RegPGNLayoutKey, "HFName"), "Courier");
  EXPECT_EQ(StoredInt(RegPGNLayoutKey, "HFSize"), 20);
  EXPECT_EQ(StoredInt(RegPGNLayoutKey, "HFStyle"), 2);
  EXPECT_EQ(StoredInt(RegPGNLayoutKey, "BFSize"), 9);
  CreateApplicationWindows({});
}

// The layout dialog shows the layout, takes a font from the font dialog, and changes the layout only on OK.
TEST_F(PgnPrintTest, LayoutDialogChangesTheLayoutOnOK) {
  platform::FakeDialogs dialogs;
  platform::ScopedService useDialogs(dialogs);
  TFont chosen;
  chosen.Name = "Courier New";
  chosen.Size = 20;
  chosen.Style = fsBold;
  chosen.Color = clRed;
  frmPGN->Layout = TLayout{1, {"Arial", 14, 0}, {"Arial", 12, fsItalic}};
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    dialogs.Fonts.push_back({true, chosen});
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TfrmPGNPrint*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      seen = true;
      EXPECT_EQ(d->windowTitle(), "PGN Print Layout");
      EXPECT_TRUE(d->rbtLayout[1]->isChecked());
      EXPECT_EQ(d->btnHeaderFont->text(), "Arial");
      // The pictures are spread evenly with the buttons centred under them.
      const int gap = d->imgLayout[0]->x();
      EXPECT_EQ(d->imgLayout[1]->x(), gap + 60 + gap);
      EXPECT_EQ(d->rbtLayout[2]->x(), d->imgLayout[2]->x() + (60 - d->rbtLayout[2]->width()) / 2);
      d->btnHeaderFont->click();
      EXPECT_EQ(d->btnHeaderFont->text(), "Courier New");
      d->rbtLayout[2]->setChecked(true);
      (ok ? d->btnOK : d->btnCancel)->click();
    });
    frmPGN->MoveListForm->mnuPtrLayout->trigger();
    EXPECT_TRUE(seen);
    if (ok) EXPECT_EQ(frmPGN->Layout, (TLayout{2, {"Courier New", 20, fsBold}, {"Arial", 12, fsItalic}}));
    else EXPECT_EQ(frmPGN->Layout, (TLayout{1, {"Arial", 14, 0}, {"Arial", 12, fsItalic}}));
  }
}


// The horizontal rules of a page rendered at 300 dpi: runs of rows that are dark over most of their width,
// as (first row, rows).
std::vector<std::pair<int, int>> Rules(const std::string& pgm) {
  std::vector<std::pair<int, int>> rules;
  int w = 0, h = 0, maxv = 0, pos = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &pos) != 3 || w <= 0) return rules;
  const unsigned char* px = reinterpret_cast<const unsigned char*>(pgm.data()) + pos + 1;
  if (pgm.size() < size_t(pos + 1) + size_t(w) * h) return rules;
  for (int y = 0; y < h; ++y) {
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += px[size_t(y) * w + x] < 128;
    if (dark > w * 8 / 10) {
      if (!rules.empty() && rules.back().first + rules.back().second == y) ++rules.back().second;
      else rules.push_back({y, 1});
    }
  }
  return rules;
}

// Each layout as a real print job: a PDF with the title, one page, the texts in reading order and two rules
// 3 pixels thick at 300 dpi.
TEST_F(PgnPrintTest, EachLayoutPrintsToPdf) {
  if (apptest::CommandOutput("which pdftotext pdfinfo pdftoppm | wc -l").find('3') == std::string::npos)
    GTEST_SKIP() << "poppler-utils missing";
  const std::string pdfDir = dir_ / "pdf";
  std::filesystem::create_directories(pdfDir);
  setenv("DRAVIK_PRINT_PDF", pdfDir.c_str(), 1);
  std::unique_ptr<platform::IPrinter> qt = platform::NewQtPrinter();
  platform::ScopedService<platform::IPrinter> useQt(*qt);
  // The real print dialog: it answers by itself while jobs go to PDF files.
  platform::ScopedService<platform::IPrintDialogService> realDialog(
      platform::Service<platform::IPrintDialogService>::Fallback());
  // the site in Cyrillic letters: printed as they are, not as question marks
  Open(
      Game("[Event \"Ev\"]\n[Site \"\xD0\x9F\xD0\xB0\xD1\x80\xD0\xB8\xD0\xB6\"]\n[White \"Morphy\"]\n"
           "[Black \"Anderssen\"]\n[Result \"1-0\"]\n[ECO \"C41\"]\n",
           "1. e4 e5 2. Nf3 d6 1-0"));
  struct Case {
    int layout;
    std::vector<std::string> order;  // texts in reading order
  } cases[] = {
      {0,
       {"PGN Archive:", "Games.pgn", "Event:", "Ev", "Site:", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xB8\xD0\xB6",
        "White:", "Morphy (?)", "ECO:", "C41", "Result:", "1-0", "1. e4 e5", "2. Nf3 d6", "1-0"}},
      {1, {"PGN Archive:", "Event:", "Result:", "1. e4 e5", "2. Nf3 d6", "1-0"}},
      {2, {"PGN Archive:", "Result:", "e4", "1", "e5", "Nf3", "2", "d6", "1-0"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.layout);
    frmPGN->Layout.Layout = c.layout;
    frmPGN->MoveListForm->mnuPtrPrint->trigger();
    EXPECT_TRUE(messages_.Shown.empty()) << (messages_.Shown.empty() ? "" : messages_.Shown[0]);
    char name[32];
    std::snprintf(name, sizeof name, "/print-%04d.pdf", int(i) + 1);
    const std::string pdf = pdfDir + name;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = apptest::CommandOutput("pdfinfo '" + pdf + "'");
    EXPECT_EQ(apptest::InfoField(info, "Title"), "Chess Dravik PGN game");
    EXPECT_EQ(apptest::InfoField(info, "Pages"), "1");
    const std::string text = apptest::CommandOutput("pdftotext -layout '" + pdf + "' -");
    size_t at = 0;
    for (const std::string& t : c.order) {
      const size_t found = text.find(t, at);
      ASSERT_NE(found, std::string::npos) << t << " after " << at << " in\n" << text;
      at = found + t.size();
    }
    const std::string pgm = apptest::CommandOutput("pdftoppm -r 300 -gray -f 1 -l 1 '" + pdf + "'");
    const auto rules = Rules(pgm);
    ASSERT_EQ(rules.size(), 2u);
    for (const auto& [y, rows] : rules) EXPECT_EQ(rows, 3) << y;
    EXPECT_LT(rules[0].first, rules[1].first);
  }
  unsetenv("DRAVIK_PRINT_PDF");
}

}  // namespace
