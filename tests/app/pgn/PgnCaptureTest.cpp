// The PGN batch capture: the selection texts, the band texts, the file numbering and progress as plain
// functions; then runs on small games into a temporary folder and onto the printer double.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileNameCases.h"
#include "PgnTestSupport.h"
#include "WindowTestSupport.h"
#include "app/pgn/PAutoDravik.h"
#include "app/pgn/PGNCapture.h"
#include "app/dialogs/QXSaveDialog.h"
#include "platform/qt/Dialogs.h"
#include "board/QXChessBrd.h"
#include "chess/Chess.h"
#include "helpers/strings.h"
#include "platform/Files.h"
#include "platform/qt/QtDoubles.h"

namespace {

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> r;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

TEST(PgnCaptureSelection, ValidTexts) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case cases[] = {{"5", true},           {"-3", true},  {"3-", true},    {"7-4", true},     {"1,1,2", true},
                        {"007", true},         {"0-5", true}, {"00-5", true},  {" 1 , 2 ", true}, {",,3,,", true},
                        {"0", false},          {"-0", false}, {"5--6", false}, {"-", false},      {",", false},
                        {"", false},           {"  ", false}, {"1a", false},   {"3-5-", false},   {"--1", false},
                        {"1-2000000000", true}};
  for (const Case& c : cases) {
    std::vector<std::string> items;
    EXPECT_EQ(TPositionSelection::ValidateSelection(c.Text, items), c.Valid) << '"' << c.Text << '"';
  }
}

TEST(PgnCaptureSelection, TakenPositions) {
  struct Case {
    const char* Start;
    const char* End;
    int Total;
    std::vector<int> Taken;
  };
  const Case cases[] = {
      {"5", "", 8, {5}},
      {"-3", "", 8, {1, 2, 3}},
      {"3-", "", 5, {3, 4, 5}},
      {"7-4", "", 9, {4, 5, 6, 7}},
      {"1,1,2", "", 4, {1, 2}},
      {"", "1", 4, {4}},
      {"1", "1", 1, {1}},
      {"2", "2", 3, {2}},
      {"1-2000000000", "", 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Start) + " / " + c.End);
    TPositionSelection s;
    std::vector<std::string> items;
    if (TPositionSelection::ValidateSelection(c.Start, items)) s.Start = TPositionSelection::ParseSelection(items);
    if (TPositionSelection::ValidateSelection(c.End, items)) s.End = TPositionSelection::ParseSelection(items);
    std::vector<int> taken;
    for (int p = 1; p <= c.Total; ++p)
      if (s.Taken(p, c.Total)) taken.push_back(p);
    EXPECT_EQ(taken, c.Taken);
    EXPECT_EQ(s.CountSelectedPositions(c.Total), int64_t(c.Taken.size()));
  }
  // "N-" stops at 999; a huge range costs nothing; a number beyond the integer type stops Start
  TPositionSelection s;
  s.Start = TPositionSelection::ParseSelection({"990-"});
  EXPECT_EQ(s.CountSelectedPositions(5000), 10);
  s.Start = TPositionSelection::ParseSelection({"1-2000000000"});
  EXPECT_EQ(s.CountSelectedPositions(2000000000), 2000000000);
  EXPECT_THROW(TPositionSelection::ParseSelection({"99999999999"}), std::runtime_error);
}

TEST(PgnCaptureTexts, ExamplesAndItems) {
  TCaptureItems none;
  EXPECT_EQ(CaptureExampleText(none, "saved"), "saved");
  struct Case {
    std::vector<bool*> (*Pick)(TCaptureItems&);
    const char* Expected;
  };
  const auto run = [](std::initializer_list<int> which) {
    TCaptureItems i;
    bool* f[10] = {&i.Event, &i.Site,  &i.Date,   &i.Move,     &i.ECO,
                   &i.White, &i.Black, &i.Result, &i.WhiteElo, &i.BlackElo};
    for (int k : which) *f[k] = true;
    return CaptureExampleText(i, "saved");
  };
  EXPECT_EQ(run({0, 1, 2}), "Moscow Open, Moscow, RUS, 1989.10.04");
  EXPECT_EQ(run({5, 6, 8, 9}), "Velmar, Jo. (2710) - Drenton, K. (2645)");
  EXPECT_EQ(run({5, 6, 8}), "Velmar, Jo. - Drenton, K.");  // both players, one rating: no ratings
  EXPECT_EQ(run({5, 8}), "Velmar, Jo. (2710)");
  EXPECT_EQ(run({6, 9}), "Drenton, K. (2645)");
  EXPECT_EQ(run({4, 7, 3}), "A67, 1/2-1/2, 11... Bf8");

  TChessPosition start, afterWhite, afterBlack;
  afterWhite.MoveNumber = 12;
  afterWhite.WhiteToMove = false;
  afterWhite.LastMoveText = "Nf3";
  afterBlack.MoveNumber = 12;
  afterBlack.WhiteToMove = true;
  afterBlack.LastMoveText = "Nc6";
  EXPECT_EQ(CaptureMoveData(&start), "");
  EXPECT_EQ(CaptureMoveData(&afterWhite), "12. Nf3");
  EXPECT_EQ(CaptureMoveData(&afterBlack), "12... Nc6");
  TCaptureTags tags;
  tags.Event = "E";
  tags.MoveData = CaptureMoveData(&afterBlack);
  TCaptureItems em;
  em.Event = em.Move = true;
  EXPECT_EQ(BuildCaptureText(em, tags), "E, 12... Nc6");
  tags.MoveData.clear();  // the starting position: nothing after the event
  EXPECT_EQ(BuildCaptureText(em, tags), "E");
  tags.White = "M\xC3\xBCller";  // UTF-8 tags go into the band as Windows-1252
  TCaptureItems w;
  w.White = true;
  EXPECT_EQ(BuildCaptureText(w, tags), "M\xFCller");
}

TEST(PgnCaptureNumbers, StrideAndWidthNeverCutAName) {
  struct Case {
    TCaptureMode Mode;
    bool Pictures;
    int64_t Games, Positions;
    int64_t Stride;
    int Width;
  };
  const Case cases[] = {
      {TCaptureMode::Entire, true, 1, 4, 500, 5},     {TCaptureMode::Entire, true, 200, 120, 500, 5},
      {TCaptureMode::Entire, true, 201, 120, 500, 6}, {TCaptureMode::Entire, false, 3, 600, 5000, 5},
      {TCaptureMode::Custom, true, 1001, 80, 500, 6}, {TCaptureMode::Fixed, true, 1001, 900, 10, 5},
      {TCaptureMode::Fixed, true, 1000, 900, 10, 4},  {TCaptureMode::Fixed, false, 3, 900, 500, 5},
  };
  for (const Case& c : cases) {
    const TCaptureNumbering n = TCaptureNumbering::For(c.Mode, c.Pictures, c.Games, c.Positions);
    EXPECT_EQ(n.Stride, c.Stride) << c.Games << " games";
    EXPECT_EQ(n.Width, c.Width) << c.Games << " games";
  }
  EXPECT_EQ(PositionBound("1. e4 {a (b) c} e5 (1... c5 2. Nf3) 2. Nf3 $1 Nc6 ; x y z\n 3. Bb5 1-0"), 6);
  EXPECT_EQ(CaptureProgressValue(0, 100, 2, 4, 1, 2), 37);
  EXPECT_EQ(CaptureProgressValue(0, 100, 1, 1, 0, 0), 0);
  EXPECT_EQ(CaptureProgressValue(0, 100, 1, 0, 0, 0), 0);
}

// ---- runs ----

class PgnCaptureRun : public pgntest::PgnBrowserTest {
 protected:
  void SetUp() override {
    pgntest::PgnBrowserTest::SetUp();
    out_ = dir_ / "out";
    std::filesystem::create_directories(out_);
  }
  void TearDown() override {
    dlg_.reset();  // before the browser, its parent, goes
    pgntest::PgnBrowserTest::TearDown();
  }
  // Opens the games, checks them all, and makes the dialog.
  TfrmPAutoDravik& Dialog(const std::string& pgn) {
    TfrmPGN& w = Open(pgn);
    w.ConfigureList(0);
    dlg_ = std::make_unique<TfrmPAutoDravik>(frmPGN);
    dlg_->FormShow();
    return *dlg_;
  }
  // Start and every tick until the run ends.
  int Run(TfrmPAutoDravik& d) {
    d.btnStartClick();
    int ticks = 0;
    while (d.Running() && ticks < 10000) {
      d.Timer1Timer();
      ++ticks;
    }
    return ticks;
  }
  // Checks the item box of that object name.
  static void Check(TfrmPAutoDravik& d, const char* name) {
    auto* box = d.findChild<QCheckBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    box->setChecked(true);
  }
  void AnswerFile(const std::string& name, int filter) {
    dialogs_.Files.push_back({.Ok = true, .Files = {out_ + "/" + name}, .FilterIndex = filter});
  }
  std::string out_;
  platform::FakeDialogs dialogs_;
  platform::ScopedService<platform::IDialogService> useDialogs_{dialogs_};
  platform::FakePrinter printer_;
  platform::ScopedService<platform::IPrinter> usePrinter_{printer_};
  std::unique_ptr<TfrmPAutoDravik> dlg_;
};

const std::string kThreePlies = pgntest::Game(pgntest::Tags("A", "B", "*"), "1. e4 e5 2. Nf3 *") +
                                pgntest::Game(pgntest::Tags("C", "D", "*"), "1. d4 *");

TEST_F(PgnCaptureRun, EntireGamesToPicturesAndDiagramFiles) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtEntire->setChecked(true);
  AnswerFile("A.gif", 1);
  const int width = d.width();
  const int ticks = Run(d);
  EXPECT_EQ(d.width(), width);  // showing the run area does not narrow the dialog
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"A00001.GIF", "A00002.GIF", "A00003.GIF", "A00004.GIF", "A00501.GIF",
                                                   "A00502.GIF"}));
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(d.lblStatus->text().toStdString(), "Done.");
  EXPECT_EQ(d.lblGame->text().toStdString(), "0 / 0");
  EXPECT_EQ(d.Timer1->interval(), 400);

  // The same as diagram files: each holds its position.
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  d.rbtChessFile->setChecked(true);
  AnswerFile("Z", 1);
  Run(d);
  ASSERT_EQ(Files(out_).size(), 6u);
  TqxChessBrd b;
  THeaderFooterInfo h, f;
  ASSERT_TRUE(b.LoadFromFile(out_ + "/Z00003.ZDG", h, f));  // after 1. e4 e5
  EXPECT_EQ(b.Squares[4][3].Piece, pcWhitePawn);
  EXPECT_EQ(b.Squares[4][4].Piece, pcBlackPawn);
  EXPECT_EQ(b.Squares[4][6].Piece, 0);
}

// The typed rows of the table of names through the capture's two target dialogs: the base name is the name
// typed, quotes and all, in the dialog's folder or under "~/" in the home folder.
TEST_F(PgnCaptureRun, ATypedTargetNameIsTheNameTyped) {
  testutil::HomeOfATest home;
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtEntire->setChecked(true);
  for (bool pictures : {true, false}) {
    for (const apptest::TFileNameCase& c : apptest::FileNameCases(pictures ? ".gif" : ".zdg")) {
      if (c.Kind != c.Typed) continue;
      SCOPED_TRACE(std::string(pictures ? "pictures: " : "diagrams: ") + c.Label);
      for (const std::string& folder : {out_, home.Path()}) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
      }
      frmCDravik->PictureSaveDialog().InitialDir = out_;
      frmCDravik->PictureSaveDialog().FileName.clear();
      platform::SetDialogFolder(frmCDravik->DiagramSaveDialog(), out_);
      platform::SetDialogFileName(frmCDravik->DiagramSaveDialog(), "");
      (pictures ? d.rbtImageFile : d.rbtChessFile)->setChecked(true);
      dialogs_.Files.push_back({true, {}, 1, c.Path});
      Run(d);
      EXPECT_EQ(d.lblStatus->text().toStdString(), "Done.");
      const std::string taken = home.Resolve(out_, c.Taken);
      const std::string base = taken.substr(0, taken.size() - 4);
      const std::vector<std::string> written = Files(platform::ExtractFilePath(taken));
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(platform::ExtractFilePath(taken) + written.front(), base + "00001" + (pictures ? ".GIF" : ".ZDG"));
    }
  }
}

TEST_F(PgnCaptureRun, FixedPositionsAndFenGames) {
  const std::string fen = "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[SetUp \"1\"]\n";
  TfrmPAutoDravik& d = Dialog(kThreePlies + pgntest::Game(pgntest::Tags("E", "F", "*", fen), "1. e4 Kd7 *"));
  d.rbtFixedPos->setChecked(true);
  d.chkFenStart->setChecked(true);
  d.chkFenFinal->setChecked(true);
  AnswerFile("B.bmp", 3);
  Run(d);
  // two normal games give their final positions; the FEN game its start and its end
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"B0001.BMP", "B0011.BMP", "B0021.BMP", "B0022.BMP"}));

  // a FEN game with neither box has nothing to do and passes within the tick
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  d.chkFenStart->setChecked(false);
  d.chkFenFinal->setChecked(false);
  AnswerFile("C.bmp", 3);
  EXPECT_EQ(Run(d), 2);
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"C0001.BMP", "C0011.BMP"}));
}

TEST_F(PgnCaptureRun, CustomSelectionPassesUntakenPositionsWithinATick) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtCustom->setChecked(true);
  d.edtPositionsEnd->setText("1");
  AnswerFile("E.gif", 1);
  EXPECT_EQ(Run(d), 2);  // one tick a diagram, untaken positions cost nothing
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"E00004.GIF", "E00502.GIF"}));
  // an invalid text empties its list at Start
  d.edtPositionsEnd->setText("1");
  d.edtPositionsStart->setText("2");
  d.edtPositionsEnd->setText("0");
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  AnswerFile("F.gif", 1);
  Run(d);
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"F00002.GIF", "F00502.GIF"}));
}

TEST_F(PgnCaptureRun, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtEntire->setChecked(true);
  std::ofstream(out_ + "/A00001.GIF") << "old";
  messages_.Answers = {platform::mrOk, platform::mrNo};
  AnswerFile("A.gif", 1);
  d.btnStartClick();
  EXPECT_FALSE(d.Running());
  ASSERT_EQ(messages_.Calls.size(), 2u);
  EXPECT_EQ(messages_.Calls[1].Msg,
            "Some files of this capture already exist in the folder.\r\nDo you want to replace them?");
  EXPECT_EQ(Files(out_).size(), 1u);
  messages_.Answers = {platform::mrOk, platform::mrYes};
  AnswerFile("A.gif", 1);
  Run(d);
  EXPECT_EQ(Files(out_).size(), 6u);
}

// Every diagram of a run is printed, the last page's too, and a run whose jobs wait says so once at its end.
TEST_F(PgnCaptureRun, PrintingPagesAndJobs) {
  struct Case {
    const char* Name;
    bool Several, NewPage;
    const char* End;  // custom "from end" text, "" for entire games, null for fixed positions
    size_t Jobs;
    size_t Diagrams;
  };
  const Case cases[] = {
      {"one diagram a job", false, false, "", 6, 6},
      {"several a page, games go on", true, false, "", 1, 6},
      {"several a page, new page after each game", true, true, "", 2, 6},
      {"final positions of both games share a page", true, false, "1", 1, 2},
      {"fixed positions share a page", true, false, nullptr, 1, 2},
      {"fixed positions, new page after each game", true, true, nullptr, 2, 2},
  };
  printer_.Hold = "The printer \"PDF\" is stopped: the job waits in its queue until the printer is started again.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    printer_.Jobs.clear();
    messages_.Calls.clear();
    TfrmPAutoDravik& d = Dialog(kThreePlies);
    d.rbtPrinter->setChecked(true);
    d.chkMultDiagrams->setChecked(c.Several);
    d.chkNewPage->setChecked(c.NewPage);
    if (!c.End) {
      d.rbtFixedPos->setChecked(true);
    } else if (*c.End) {
      d.rbtCustom->setChecked(true);
      d.edtPositionsEnd->setText(c.End);
    } else {
      d.rbtEntire->setChecked(true);
    }
    Run(d);
    EXPECT_EQ(d.lblStatus->text().toStdString(), "Done.");
    ASSERT_EQ(printer_.Jobs.size(), c.Jobs);
    EXPECT_FALSE(printer_.InRun);
    size_t diagrams = 0;
    for (auto& job : printer_.Jobs) {
      EXPECT_EQ(job.Title, "Chess Dravik");
      EXPECT_TRUE(job.Ended);
      EXPECT_EQ(job.Run, printer_.Runs);  // the jobs of the run go together (one file for Print to File)
      for (auto& page : job.Pages)
        for (auto& op : page) {
          diagrams += op.Kind == "bitmap";
          if (op.Kind == "bitmap" && !c.Several) {
            EXPECT_EQ(op.Rect.Left, 40);
          }
        }
    }
    EXPECT_EQ(diagrams, c.Diagrams);
    // Once, when the run has ended, why its jobs wait.
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(messages_.Calls[0].Msg, printer_.Hold);
    dlg_.reset();
    frmPGN->close();
  }
}

// A run to a file that Print to File would write over starts only when the user says so (and a Start called
// off so leaves no word of the run before); a run whose jobs wait in a stopped queue ends as done, and says
// why they wait.
TEST_F(PgnCaptureRun, APrintedRunAsksBeforeReplacingAFileAndTellsOfWaitingJobs) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtPrinter->setChecked(true);
  d.chkMultDiagrams->setChecked(false);
  d.rbtEntire->setChecked(true);
  printer_.Replace = "/home/u/cap_file.pdf";
  messages_.Answers = {platform::mrNo};
  d.btnStartClick();
  EXPECT_FALSE(d.Running());
  EXPECT_EQ(printer_.Runs, 0);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "/home/u/cap_file.pdf\r\nThis file already exists.\r\n\r\nReplace existing file?");

  messages_.Answers = {platform::mrYes};
  printer_.Hold = "The printer \"PDF\" is stopped: the job waits in its queue until the printer is started again.";
  Run(d);
  EXPECT_EQ(d.lblStatus->text().toStdString(), "Done.");
  EXPECT_EQ(printer_.Jobs.size(), 6u);
  ASSERT_EQ(messages_.Calls.size(), 3u);  // the question, then once at the end why the jobs wait
  EXPECT_EQ(messages_.Calls[2].Msg, printer_.Hold);
  EXPECT_EQ(messages_.Calls[2].Type, platform::mtWarning);

  // A Start called off at the question shows no run's end.
  messages_.Answers = {platform::mrNo};
  d.btnStartClick();
  EXPECT_EQ(printer_.Runs, 1);
  EXPECT_EQ(d.lblStatus->text().toStdString(), "");
}

// A job that cannot start, and one that the spooler refuses, end the run with "Error!" at the first job.
TEST_F(PgnCaptureRun, AFailingPrinterEndsTheRunWithError) {
  struct Case {
    const char* name;
    bool refuse, several;
    size_t jobs;
  } cases[] = {{"does not start", false, false, 0},
               {"refused, a job a diagram", true, false, 1},
               {"refused, diagrams a page", true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_.Jobs.clear();
    printer_.FailBeginDoc = c.refuse ? "" : "No printers are installed";
    printer_.RefuseJobs = c.refuse ? "The printer \"PDF\" is not accepting jobs" : "";
    TfrmPAutoDravik& d = Dialog(kThreePlies);
    d.rbtPrinter->setChecked(true);
    d.chkMultDiagrams->setChecked(c.several);
    d.rbtEntire->setChecked(true);
    Run(d);
    EXPECT_EQ(d.lblStatus->text().toStdString(), "Error!");
    ASSERT_FALSE(messages_.Calls.empty());  // with the printer's own words
    const std::string cause = c.refuse ? printer_.RefuseJobs : printer_.FailBeginDoc;
    EXPECT_NE(messages_.Calls.back().Msg.find(cause), std::string::npos) << messages_.Calls.back().Msg;
    EXPECT_EQ(printer_.Jobs.size(), c.jobs);
    EXPECT_FALSE(printer_.Printing());
    dlg_.reset();
    frmPGN->close();
  }
}

// A file that cannot be written ends the run with "Error!" and a box that says why (the system's own words) and
// names the file; the files written before stay whole.
TEST_F(PgnCaptureRun, AFileThatCannotBeWrittenSaysWhyAndNamesIt) {
  enum Arrange { ReadOnlySecond, NoFolder, Nothing };
  const std::string longBase(248, 'L');  // numbered, 257 bytes
  struct Case {
    const char* name;
    std::string answer;  // the name given in the file dialog
    bool diagrams;
    Arrange arrange;
    std::string file;  // the file named in the box
    const char* cause;
    std::vector<std::string> written;
  } cases[] = {
      {"read-only file",
       "A.gif",
       false,
       ReadOnlySecond,
       "A00002.GIF",
       "Access to file denied. Try again later.",
       {"A00001.GIF", "A00002.GIF"}},
      {"missing folder", "A.gif", false, NoFolder, "A00001.GIF", "No such file or directory", {}},
      {"name too long, pictures",
       longBase + ".gif",
       false,
       Nothing,
       longBase + "00001.GIF",
       "(File name too long)",
       {}},
      {"name too long, diagrams", longBase, true, Nothing, longBase + "00001.ZDG", "(File name too long)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    TfrmPAutoDravik& d = Dialog(kThreePlies);
    d.rbtEntire->setChecked(true);
    if (c.diagrams) d.rbtChessFile->setChecked(true);
    messages_.Calls.clear();
    messages_.Answers = {platform::mrOk, platform::mrYes};
    AnswerFile(c.answer, 1);
    if (c.arrange == NoFolder) {
      std::filesystem::remove_all(out_);
    } else if (c.arrange == ReadOnlySecond) {
      std::ofstream(out_ + "/A00002.GIF") << "old";
      std::filesystem::permissions(out_ + "/A00002.GIF", std::filesystem::perms::owner_read);
    }
    Run(d);
    EXPECT_EQ(d.lblStatus->text().toStdString(), "Error!");
    ASSERT_FALSE(messages_.Calls.empty());
    const platform::FakeMessages::Call& box = messages_.Calls.back();
    EXPECT_EQ(box.Type, platform::mtError);
    EXPECT_EQ(box.Msg.rfind("Error!\r\n\r\n", 0), 0u) << box.Msg;
    EXPECT_NE(box.Msg.find(c.cause), std::string::npos) << box.Msg;
    EXPECT_NE(box.Msg.find("\"" + out_ + "/" + c.file + "\""), std::string::npos) << box.Msg;
    EXPECT_EQ(box.Msg.find("another program"), std::string::npos) << box.Msg;
    if (c.arrange != NoFolder) {
      EXPECT_EQ(Files(out_), c.written);
    }
    if (!c.written.empty()) {
      EXPECT_FALSE(QImage(QString::fromStdString(out_ + "/A00001.GIF")).isNull());
    }
    EXPECT_FALSE(d.Running());
    dlg_.reset();
    frmPGN->close();
  }
}

// A file of the run's names that another run makes after this one started is never replaced: the run stops
// there and names it.
TEST_F(PgnCaptureRun, AFileOfTheRunsNamesMadeAfterItsStartIsNeverReplaced) {
  for (bool pictures : {true, false}) {
    SCOPED_TRACE(pictures ? "pictures" : "diagrams");
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    TfrmPAutoDravik& d = Dialog(kThreePlies);
    d.rbtEntire->setChecked(true);
    (pictures ? d.rbtImageFile : d.rbtChessFile)->setChecked(true);
    AnswerFile(pictures ? "A.gif" : "A", 1);
    const std::string ext = pictures ? ".GIF" : ".ZDG", theirs = out_ + "/A00002" + ext;
    messages_.Calls.clear();
    d.btnStartClick();
    d.Timer1Timer();  // A00001
    std::ofstream(theirs) << "theirs";
    for (int ticks = 0; d.Running() && ticks < 100; ++ticks) d.Timer1Timer();
    EXPECT_EQ(d.lblStatus->text().toStdString(), "Error!");
    ASSERT_FALSE(messages_.Calls.empty());
    EXPECT_EQ(messages_.Calls.back().Msg, "Error!\r\n\r\nCannot write file \"" + theirs +
                                              "\": another program has made a file of this name meanwhile; it is "
                                              "kept as it is.");
    EXPECT_EQ(Files(out_), (std::vector<std::string>{"A00001" + ext, "A00002" + ext}));
    EXPECT_EQ(platform::ReadWholeFileOrThrow(theirs), "theirs");
    dlg_.reset();
    frmPGN->close();
  }
}

TEST_F(PgnCaptureRun, CancelBetweenTicksAbortsAndDuringATickClosesAfterIt) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.rbtEntire->setChecked(true);
  AnswerFile("A.gif", 1);
  d.btnStartClick();
  ASSERT_TRUE(d.Timer1->isActive());
  d.Timer1Timer();
  d.btnCancelClick();
  EXPECT_EQ(d.lblStatus->text().toStdString(), "Aborted...");
  EXPECT_EQ(d.lblGame->text().toStdString(), "0 / 0");
  EXPECT_FALSE(d.Timer1->isActive());
  EXPECT_FALSE(d.Running());

  // Cancel pressed while a tick lets messages through: the tick ends, then the dialog closes
  AnswerFile("B.gif", 1);
  d.btnStartClick();
  d.show();
  bool cancelled = false;
  timing_.OnProcessMessages = [&] {
    if (!cancelled) {
      cancelled = true;
      d.btnCancelClick();
    }
  };
  d.Timer1Timer();
  timing_.OnProcessMessages = nullptr;
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.Timer1->isActive());
  EXPECT_TRUE(std::filesystem::exists(out_ + "/B00001.GIF"));
}

TEST_F(PgnCaptureRun, LabelsAndItemBoxesCarryTheirNamesAndCaptions) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  const std::pair<const char*, const char*> items[] = {
      {"Event", "Event"},        {"Site", "Site"},     {"Date", "Date"},
      {"Move", "Move Data"},     {"ECO", "ECO"},       {"White", "White"},
      {"Black", "Black"},        {"Result", "Result"}, {"WhiteElo", "Elo White"},
      {"BlackElo", "Elo Black"},
  };
  for (auto [name, caption] : {std::pair{"Label3", "From start:"}, std::pair{"Label6", "From end:"},
                               std::pair{"Label1", "Normal:"}, std::pair{"Label2", "FEN:"}}) {
    auto* label = d.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text().toStdString(), caption);
  }
  for (const char* band : {"H", "F"})
    for (const auto& [name, caption] : items) {
      const QString objectName = QString("chk") + band + name;
      SCOPED_TRACE(objectName.toStdString());
      auto* box = d.findChild<QCheckBox*>(objectName);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text().toStdString(), caption);
    }
}

// Each access key leads to one control, page by page; Alt+P opens the Printer menu, whose Setup is then one key
// away.
TEST_F(PgnCaptureRun, EachAccessKeyLeadsToOneControlAndAltPOpensThePrinterMenu) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.show();
  Pump();
  apptest::ExpectOwnAccessKeysAndPrinterMenu(d, *d.PageControl1, *d.rbtFile);
  EXPECT_TRUE(d.rbtFile->isChecked());
}

// The dialog's pictures: the icon at the head of the button column, centred in its bevel, and the
// destination picture, a copy of the file or the printer picture as the destination radios choose.
TEST_F(PgnCaptureRun, PicturesShowTheIconAndFollowTheDestination) {
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  d.show();
  Pump();
  ASSERT_TRUE(d.imgIcon->isVisible());
  EXPECT_FALSE(d.imgIcon->pixmap().isNull());
  EXPECT_EQ(d.imgIcon->parentWidget(), d.bvlRight);
  const QRect icon = d.imgIcon->geometry();
  EXPECT_LE(std::abs(icon.center().x() - d.bvlRight->contentsRect().center().x()), 1);
  EXPECT_FALSE(d.imgFile->isVisible());
  EXPECT_FALSE(d.imgPrinter->isVisible());
  ASSERT_NE(d.imgFile->pixmap().toImage(), d.imgPrinter->pixmap().toImage());
  auto shows = [&](QLabel* source) { return d.imgDestination->pixmap().toImage() == source->pixmap().toImage(); };
  EXPECT_TRUE(d.imgDestination->isVisible());
  EXPECT_TRUE(shows(d.imgFile));
  d.rbtPrinter->click();
  EXPECT_TRUE(shows(d.imgPrinter));
  d.rbtFile->click();
  EXPECT_TRUE(shows(d.imgFile));
  d.rbtPrinter->click();
  d.FormShow();  // shown again with the printer chosen
  EXPECT_TRUE(shows(d.imgPrinter));
}

TEST_F(PgnCaptureRun, BandTextsComeBackAndShowBoxesStay) {
  BoardSettings.Header.Enabled = true;
  BoardSettings.Header.Text = "My header";
  TfrmPAutoDravik& d = Dialog(kThreePlies);
  Check(d, "chkHEvent");
  Check(d, "chkHMove");
  d.rbtChessFile->setChecked(true);
  d.rbtEntire->setChecked(true);
  AnswerFile("H", 1);
  Run(d);
  TqxChessBrd b;
  THeaderFooterInfo h, f;
  ASSERT_TRUE(b.LoadFromFile(out_ + "/H00003.ZDG", h, f));
  EXPECT_EQ(h.Text, "Ev, 1... e5");
  dlg_.reset();
  // The dialog as the browser runs it: the texts a run wrote go back when it closes, a changed show box
  // stays and is one edit once the pieces are back.
  BoardSettings.Header.Text = "My header";
  QTimer::singleShot(0, [] {
    auto* inner = qobject_cast<TfrmPAutoDravik*>(QApplication::activeModalWidget());
    ASSERT_NE(inner, nullptr);
    inner->chkShowFooters->setChecked(true);
    BoardSettings.Header.Text = "written by a run";
    inner->btnCancelClick();
  });
  const int undos = Undos();
  frmPGN->btnAutoDravikClick();
  EXPECT_EQ(BoardSettings.Header.Text, "My header");
  EXPECT_TRUE(BoardSettings.Footer.Enabled);
  EXPECT_EQ(Undos(), undos + 1);
}

// ---- what other tools read in the files of a run ----

namespace {

using apptest::CommandOutput;

// The piece codes (a1, a2 .. h8) of an EPD or FEN placement.
std::vector<int> CodesOf(const std::string& placement) {
  std::vector<int> codes(64, 0);
  const std::string pieces = "KQBNRPkqbnrp";
  int file = 0, rank = 7;
  for (char c : placement) {
    if (c == ' ') break;
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      codes[size_t(file * 8 + rank)] = int(pieces.find(c)) + 1;
      ++file;
    }
  }
  return codes;
}

std::vector<int> SquaresOf(const std::string& json) {
  std::vector<int> v;
  const size_t a = json.find("[") + 1, b = json.find("]");
  std::stringstream s(json.substr(a, b - a));
  for (std::string n; std::getline(s, n, ',');) v.push_back(std::stoi(n));
  return v;
}

const char* PgnExtract() {
  for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
    if (std::filesystem::exists(p)) return p;
  return nullptr;
}

}  // namespace

TEST_F(PgnCaptureRun, DiagramFilesHoldTheGamesPositionsAsAnotherReaderSeesThem) {
  if (!PgnExtract()) GTEST_SKIP() << "pgn-extract is not installed";
  const std::string game = pgntest::Game(pgntest::Tags("A", "B", "*"), "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 *");
  std::ofstream(out_ + "/../game.pgn") << game;
  std::vector<std::string> reference;
  std::stringstream epd(CommandOutput(std::string(PgnExtract()) + " -Wepd -s " + out_ + "/../game.pgn"));
  for (std::string line; std::getline(epd, line);)
    if (!line.empty()) reference.push_back(line);
  ASSERT_EQ(reference.size(), 8u);

  BoardSettings.Header.Enabled = true;
  TfrmPAutoDravik& d = Dialog(game);
  Check(d, "chkHEvent");
  Check(d, "chkHMove");
  d.rbtChessFile->setChecked(true);
  d.rbtEntire->setChecked(true);
  AnswerFile("G", 1);
  Run(d);
  const std::string tool = std::string(DRAVIK_SOURCE_DIR) + "/tools/zdgcheck.py";
  for (size_t i = 0; i < reference.size(); ++i) {
    SCOPED_TRACE(reference[i]);
    const std::string json =
        CommandOutput(std::string(std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ") +
                      tool + " " + out_ + "/G" + IntToStrPadded(int(i) + 1, 5) + ".ZDG");
    ASSERT_NE(json.find("squares"), std::string::npos) << json;
    EXPECT_EQ(SquaresOf(json), CodesOf(reference[i]));
    if (i == 3) {
      EXPECT_NE(json.find("\"header\": \"Ev, 2. Nf3\""), std::string::npos) << json;
    }
  }
}

TEST_F(PgnCaptureRun, PicturesOpenInPillowAtTheComposedSize) {
  if (CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)'").find('1') == std::string::npos)
    GTEST_SKIP() << "Pillow is not installed";
  ProgramSettings.ImageScaleIndex = 2;
  ProgramSettings.ImageScaleFactor = 0.6f;
  TBitmap composed;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, composed, true, false);
  struct Case {
    const char* Name;
    int Filter;
    const char* Format;
  };
  for (const Case& c : {Case{"P.gif", 1, "GIF"}, Case{"P.jpg", 2, "JPEG"}, Case{"P.bmp", 3, "BMP"}}) {
    SCOPED_TRACE(c.Format);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    TfrmPAutoDravik& d = Dialog(kThreePlies);
    d.rbtFixedPos->setChecked(true);
    AnswerFile(c.Name, c.Filter);
    Run(d);
    const std::vector<std::string> files = Files(out_);
    ASSERT_EQ(files.size(), 2u);
    const std::string info = CommandOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + out_ +
                                           "/" + files[0] + "'); print(im.format, im.size[0], im.size[1])\"");
    EXPECT_EQ(info, std::string(c.Format) + " " + std::to_string(composed.Width()) + " " +
                        std::to_string(composed.Height()) + "\n");
    dlg_.reset();
    frmPGN->close();
  }
}
