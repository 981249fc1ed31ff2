// The EPD capture: file names, pictures and diagram files as read by independent readers, header and footer
// texts, printed pages, cancelling and closing during a run, and the diagram's bands after every way out.
#include <gif_lib.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTabWidget>
#include <QTest>

#include "EpdTestSupport.h"
#include "tests/common/HomeOfATest.h"
#include "app/base/QXProgressBar.h"
#include "app/dialogs/QXSaveDialog.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtDoubles.h"
#include "platform/qt/QtHelp.h"
#include "platform/qt/QtServices.h"

namespace {

namespace fs = std::filesystem;

// Records of distinct positions: record i has a white rook on square i (a1 = 0) beside the kings.
std::string Records(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    TEPDRec r;
    r.Squares[7][7] = 7;  // black king h8
    r.Squares[7][5] = 1;  // white king h6
    const int sq = i % 40;
    r.Squares[sq % 8][sq / 8] = 5;
    r.WhiteToMove = i % 2 == 0;
    r.Id = "Pos " + std::to_string(i + 1);
    if (i % 3 != 2) r.BestMove = "Ra" + std::to_string(i % 8 + 1);
    s += EPDLine(r) + "\r\n";
  }
  return s;
}

class AutoDravikTest : public epdtest::EpdTest {
 protected:
  void SetUp() override {
    EpdTest::SetUp();
    useDialogs_ = std::make_unique<platform::ScopedService<platform::IDialogService>>(dialogs_);
    usePrinter_ = std::make_unique<platform::ScopedService<platform::IPrinter>>(printer_);
    out_ = dir_ / "out/";
    fs::create_directories(out_);
    BoardSettings.Header.Text = "Old header";
    BoardSettings.Header.Enabled = true;
    BoardSettings.Footer.Text = "Old footer";
    BoardSettings.Footer.Enabled = false;
  }
  void TearDown() override {
    dlg_.reset();
    usePrinter_.reset();
    useDialogs_.reset();
    EpdTest::TearDown();
  }
  // The file with Count records, every one checked, and the capture dialog on screen.
  TfrmAutoDravik& Prepare(int count) {
    TfrmEPD& w = Open(Records(count));
    w.ConfigureList(0);
    dlg_ = std::make_unique<TfrmAutoDravik>(w);
    dlg_->show();
    Pump();
    return *dlg_;
  }
  // Chooses picture files (filter 1 GIF, 2 JPEG, 3 BMP) or diagram files named Name, answering the boxes.
  void ToFiles(bool pictures, const std::string& name, int filter = 1) { ToFilesOn(*dlg_, name, pictures, filter); }
  void ToFilesOn(TfrmAutoDravik& d, const std::string& name, bool pictures = false, int filter = 1) {
    d.rbtFile->setChecked(true);
    (pictures ? d.rbtImage : d.rbtDiagram)->setChecked(true);
    dialogs_.Files.push_back({.Ok = true, .Files = {out_ + name}, .FilterIndex = filter});
  }
  void ToPrinter(bool several) {
    dlg_->rbtPrinter->setChecked(true);
    dlg_->chkMultiple->setChecked(several);
  }
  std::vector<std::string> Written() const { return Written(out_); }
  static std::vector<std::string> Written(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Status() const { return dlg_->lblStatus->text().toStdString(); }
  std::string Game() const { return dlg_->lblGame->text().toStdString(); }
  void ExpectBandsAsBefore() {
    EXPECT_EQ(BoardSettings.Header.Text, "Old header");
    EXPECT_TRUE(BoardSettings.Header.Enabled);
    EXPECT_EQ(BoardSettings.Footer.Text, "Old footer");
    EXPECT_FALSE(BoardSettings.Footer.Enabled);
  }

  platform::FakeDialogs dialogs_;
  platform::FakePrinter printer_;
  std::unique_ptr<platform::ScopedService<platform::IDialogService>> useDialogs_;
  std::unique_ptr<platform::ScopedService<platform::IPrinter>> usePrinter_;
  std::unique_ptr<TfrmAutoDravik> dlg_;
  std::string out_;
};

TEST_F(AutoDravikTest, ShowPicksTheBandsChoicesFromTheDiagram) {
  TfrmAutoDravik& d = Prepare(1);
  EXPECT_EQ(d.windowTitle().toStdString(), "EPD Auto Dravik");
  EXPECT_TRUE(d.rbtHeader[0]->isChecked());
  EXPECT_TRUE(d.rbtFooter[4]->isChecked());
  EXPECT_TRUE(d.rbtFile->isChecked() && d.rbtImage->isChecked());
  EXPECT_FALSE(d.chkMultiple->isEnabled());
  EXPECT_FALSE(d.pnlStatus->isVisible());
  d.rbtPrinter->setChecked(true);
  EXPECT_TRUE(d.chkMultiple->isEnabled());
  EXPECT_FALSE(d.rbtImage->isEnabled());
  d.rbtHeader[3]->setChecked(true);
  EXPECT_TRUE(d.edtHeaderText->isEnabled());
  d.rbtHeader[1]->setChecked(true);
  EXPECT_FALSE(d.edtHeaderText->isEnabled());
  for (int page : {0, 1, 2}) {
    d.pgcSettings->setCurrentIndex(page);
    d.btnHelp->click();
  }
  EXPECT_EQ(help_->Calls, (std::vector<std::string>{"3100", "3110", "3120"}));
}

// F1 opens the topic of the page its control stands on; on the buttons below the pages, that of the page in
// front, as the Help button does.
TEST_F(AutoDravikTest, F1OpensTheTopicOfThePage) {
  TfrmAutoDravik& d = Prepare(1);
  platform::InstallHelpKey();
  struct Case {
    int page;
    QWidget* control;
    const char* context;
  } cases[] = {{0, d.rbtPrinter, "3100"}, {1, d.rbtHeader[2], "3110"}, {2, d.rbtFooter[4], "3120"},
               {1, d.btnStart, "3110"},   {2, d.btnCancel, "3120"},    {0, d.btnHelp, "3100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    help_->Calls.clear();
    d.pgcSettings->setCurrentIndex(c.page);
    QApplication::setActiveWindow(&d);
    c.control->setFocus();
    Pump();
    QTest::keyClick(c.control, Qt::Key_F1);
    EXPECT_EQ(help_->Calls, std::vector<std::string>{c.context});
  }
}

// Each access key leads to one control, page by page; Alt+P opens the Printer menu.
TEST_F(AutoDravikTest, EachAccessKeyLeadsToOneControlAndAltPOpensThePrinterMenu) {
  TfrmAutoDravik& d = Prepare(1);
  apptest::ExpectOwnAccessKeysAndPrinterMenu(d, *d.pgcSettings, *d.rbtFile);
}

TEST_F(AutoDravikTest, FilesAreNumberedAfterTheChosenName) {
  struct Case {
    bool pictures;
    const char* name;
    int filter;
    std::vector<std::string> files;
  } cases[] = {
      {true, "D.gif", 1, {"D001.gif", "D002.gif", "D003.gif"}},  // the extension keeps its case
      {true, "D.GIF", 1, {"D001.GIF", "D002.GIF", "D003.GIF"}},
      {true, "E", 3, {"E001.bmp", "E002.bmp", "E003.bmp"}},
      {true, "F.bmp", 2, {"F.bmp001.jpg", "F.bmp002.jpg", "F.bmp003.jpg"}},
      {false, "D", 1, {"D001.ZDG", "D002.ZDG", "D003.ZDG"}},
      {false, "G.zdg", 1, {"G001.ZDG", "G002.ZDG", "G003.ZDG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    TfrmAutoDravik& d = Prepare(3);
    ToFiles(c.pictures, c.name, c.filter);
    d.btnStartClick();
    EXPECT_EQ(Written(), c.files);
    EXPECT_EQ(Status(), "Done.");
    EXPECT_EQ(Game(), "0 / 0");
    EXPECT_EQ((c.pictures ? ProgramSettings.SavePath : ProgramSettings.SaveZDGPath), out_);
    // The box before the dialog names the example files.
    EXPECT_NE(messages_.Calls.back().Msg.find(c.pictures ? "  - MYBMP001.BMP" : "  - MyDiagram001.zdg"),
              std::string::npos);
    // The capture's wait of 200 ms per diagram, recorded rather than slept.
    EXPECT_EQ(std::count(timing_.Sleeps.begin(), timing_.Sleeps.end(), 200u), 3);
    timing_.Sleeps.clear();
    ExpectBandsAsBefore();
    frmEPD->close();
  }
}

// A name typed into the capture's file dialog is the base name, quotes and all, in the dialog's folder; under
// "~/" in the home folder, quotes or not.
TEST_F(AutoDravikTest, ATypedBaseNameIsTheNameTyped) {
  testutil::HomeOfATest home;
  struct Case {
    bool pictures;
    const char* typed;
    std::vector<std::string> files;
    bool inHome = false;
  } cases[] = {
      {false, "-a b'\"%$x", {"-a b'\"%$x001.ZDG", "-a b'\"%$x002.ZDG"}},
      {true, "my \"best\" game", {"my \"best\" game001.gif", "my \"best\" game002.gif"}},
      {false, "~/q \"t\"", {"q \"t\"001.ZDG", "q \"t\"002.ZDG"}, true},
      {true, "~/q \"t\"", {"q \"t\"001.gif", "q \"t\"002.gif"}, true},
      {true, "~/q", {"q001.gif", "q002.gif"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(out_);
    fs::create_directories(out_);
    for (const auto& e : fs::directory_iterator(home.Path())) fs::remove_all(e.path());
    TfrmAutoDravik& d = Prepare(2);
    frmCDravik->PictureSaveDialog().InitialDir = out_;
    frmCDravik->PictureSaveDialog().FileName.clear();
    platform::SetDialogFolder(frmCDravik->DiagramSaveDialog(), out_);
    d.rbtFile->setChecked(true);
    (c.pictures ? d.rbtImage : d.rbtDiagram)->setChecked(true);
    dialogs_.Files.push_back({true, {}, 1, c.typed});
    d.btnStartClick();
    EXPECT_EQ(Written(c.inHome ? home.Path() + "/" : out_), c.files);
    EXPECT_EQ(Status(), "Done.");
    frmEPD->close();
  }
}

TEST_F(AutoDravikTest, DiagramFilesHoldTheRecordsAndTheirTexts) {
  TfrmAutoDravik& d = Prepare(3);
  ToFiles(false, "P");
  d.rbtHeader[1]->setChecked(true);  // description
  d.rbtFooter[2]->setChecked(true);  // best move
  d.btnStartClick();
  ASSERT_EQ(Written().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TqxChessBrd board;
    THeaderFooterInfo header, footer;
    ASSERT_TRUE(board.LoadFromFile(out_ + "P00" + std::to_string(i + 1) + ".ZDG", header, footer));
    const TEPDRec& rec = *frmEPD->Model->Record(i);
    for (int f = 0; f < 8; ++f)
      for (int r = 0; r < 8; ++r) EXPECT_EQ(board.Squares[f][r].Piece, rec.Squares[f][r]) << f << r;
    EXPECT_EQ(header.Text, rec.Id);
    EXPECT_TRUE(header.Enabled && footer.Enabled);
    const char* expectFooter[] = {"W: Ra1", "B: Ra2", "White to move"};
    EXPECT_EQ(footer.Text, expectFooter[i]);
  }
  ExpectBandsAsBefore();
}

TEST_F(AutoDravikTest, SetCaptureTextsByChoice) {
  TEPDRec rec;
  rec.Id = "Desc";
  struct Case {
    int header, footer;
    bool white;
    const char* bestMove;
    const char *headerText, *footerText;
  } cases[] = {
      {0, 3, true, "e4", "H", "F"},
      {1, 1, false, "", "Desc", "Desc"},
      {2, 0, true, "Nf3", "W: Nf3", "F"},
      {2, 2, false, "", "Black to move", "Black to move"},
      {2, 1, true, "", "White to move", "Desc"},
      {3, 2, false, "exd6", "H", "B: exd6"},
  };
  for (const Case& c : cases) {
    BoardSettings.Header.Text = "H";
    BoardSettings.Footer.Text = "F";
    rec.WhiteToMove = c.white;
    rec.BestMove = c.bestMove;
    TfrmAutoDravik::SetCaptureTexts(rec, c.header, c.footer);
    EXPECT_EQ(BoardSettings.Header.Text, c.headerText) << c.header;
    EXPECT_EQ(BoardSettings.Footer.Text, c.footerText) << c.footer;
  }
  rec.Id.clear();
  TfrmAutoDravik::SetCaptureTexts(rec, 1, 3);
  EXPECT_EQ(BoardSettings.Header.Text, "");  // an empty description too
}

// The widths for 999 and 1,000 positions are the layout's (its own test); one run past 999 shows the names.
TEST_F(AutoDravikTest, NamesStayDistinctPastNineHundredNinetyNine) {
  struct Case {
    int count;
    const char *first, *last;
  } cases[] = {{1001, "N0001.ZDG", "N1001.ZDG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    fs::remove_all(out_);
    fs::create_directories(out_);
    TfrmAutoDravik& d = Prepare(c.count);
    ToFiles(false, "N");
    d.btnStartClick();
    const std::vector<std::string> names = Written();
    ASSERT_EQ(int(names.size()), c.count);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names.back(), c.last);
    frmEPD->close();
  }
}

TEST_F(AutoDravikTest, PicturesAreReadByGiflibAndPillow) {
  TfrmAutoDravik& d = Prepare(2);
  ProgramSettings.ImageScaleIndex = 2;
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[2];
  TBitmap composed;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, composed, true, false);
  frmCDravik->QXSaveDialog1->SetColorIndex(2);
  ToFiles(true, "A.gif", 1);
  d.btnStartClick();
  for (const char* name : {"A001.gif", "A002.gif"}) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName((out_ + name).c_str(), &error);
    ASSERT_NE(gif, nullptr) << name;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, composed.Width());
    EXPECT_EQ(gif->SHeight, composed.Height());
    DGifCloseFile(gif, &error);
  }
  frmCDravik->QXSaveDialog1->SetColorIndex(3);
  ToFiles(true, "B.bmp", 3);
  d.btnStartClick();
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.size[0], im.size[1], im.mode)\" '" +
      out_ + "B002.bmp' > '" + out_ + "size.txt'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(epdtest::ReadAll(out_ + "size.txt"),
            std::to_string(composed.Width()) + " " + std::to_string(composed.Height()) + " RGB\n");
}

TEST_F(AutoDravikTest, ExistingFilesOfTheRunAreReplacedOnlyWhenAllowed) {
  for (int answer : {platform::mrNo, platform::mrYes}) {
    SCOPED_TRACE(answer);
    std::ofstream(out_ + "D002.ZDG") << "old";
    TfrmAutoDravik& d = Prepare(3);
    ToFiles(false, "D");
    messages_.Answers = {platform::mrOk, answer};
    messages_.Calls.clear();
    d.btnStartClick();
    ASSERT_EQ(messages_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Calls[1].Msg,
              "Some files of this capture already exist in the folder.\r\nDo you want to replace them?");
    EXPECT_EQ(fs::exists(out_ + "D001.ZDG"), answer == platform::mrYes);
    EXPECT_EQ(epdtest::ReadAll(out_ + "D002.ZDG") == "old", answer == platform::mrNo);
    ExpectBandsAsBefore();
    frmEPD->close();
  }
}

// Another run into the same folder under the same name makes a file of this run's names after its start:
// that file is never replaced, the run stops there and names it. A file that was there at the start is
// replaced, as the user agreed.
TEST_F(AutoDravikTest, AFileOfTheRunsNamesMadeAfterItsStartIsNeverReplaced) {
  for (bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "pictures" : "diagrams");
    fs::remove_all(out_);
    fs::create_directories(out_);
    const std::string ext = pictures ? ".bmp" : ".ZDG";
    const std::string before = out_ + "T001" + ext, theirs = out_ + "T002" + ext;
    std::ofstream(before) << "before";
    TfrmAutoDravik& d = Prepare(4);
    ToFiles(pictures, pictures ? "T.bmp" : "T", 3);
    messages_.Answers = {platform::mrOk, platform::mrYes};  // the example box; replace the files there
    messages_.Calls.clear();
    bool made = false;
    timing_.OnProcessMessages = [&] {
      if (!made && epdtest::ReadAll(before) != "before") {
        made = true;
        std::ofstream(theirs) << "theirs";
      }
    };
    d.btnStartClick();
    timing_.OnProcessMessages = nullptr;
    EXPECT_TRUE(made);
    EXPECT_EQ(Status(), "Error!");
    ASSERT_EQ(messages_.Calls.size(), 3u);
    EXPECT_EQ(messages_.Calls[2].Type, platform::mtError);
    EXPECT_EQ(messages_.Calls[2].Msg, "Error!\r\n\r\nCannot write file \"" + theirs +
                                          "\": another program has made a file of this name meanwhile; it is "
                                          "kept as it is.");
    EXPECT_EQ(epdtest::ReadAll(theirs), "theirs");
    EXPECT_EQ(Written(), (std::vector<std::string>{"T001" + ext, "T002" + ext}));
    EXPECT_GT(fs::file_size(before), 100u);  // the run's own picture or diagram
    ExpectBandsAsBefore();
    frmEPD->close();
  }
}

// Every way out of Start puts the header and footer back; a custom header is used only during the run.
TEST_F(AutoDravikTest, BandsComeBackAfterEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* status;
  } cases[] = {
      {"done", [this] { ToFiles(false, "X"); }, "Done."},
      {"box cancelled",
       [this] {
         ToFiles(false, "X");
         messages_.Answers = {platform::mrCancel};
       },
       ""},
      {"file dialog cancelled", [this] { dlg_->rbtDiagram->setChecked(true); }, ""},
      {"error",
       [this] {
         ToPrinter(false);
         printer_.FailBeginDoc = "No paper";
       },
       "Error!"},
      {"too large",
       [this] {
         ToPrinter(true);
         printer_.Width = 300;
       },
       ""},
      {"aborted",
       [this] {
         ToFiles(false, "X");
         timing_.OnProcessMessages = [this] {
           if (fs::exists(out_ + "X001.ZDG")) dlg_->btnCancelClick();
         };
       },
       "Aborted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    dialogs_.Files.clear();
    printer_.Jobs.clear();
    printer_.FailBeginDoc.clear();
    printer_.Width = 2400;
    timing_.OnProcessMessages = nullptr;
    timing_.Pumps = 0;
    messages_.Answers.clear();
    TfrmAutoDravik& d = Prepare(3);
    d.rbtHeader[3]->setChecked(true);
    d.edtHeaderText->setText("  Custom  ");
    d.rbtFooter[1]->setChecked(true);
    c.arrange();
    d.btnStartClick();
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(d.edtHeaderText->text().toStdString(), "Custom");  // trimmed and written back
    ExpectBandsAsBefore();
    EXPECT_TRUE(d.btnStart->isEnabled());
    if (*c.status) {
      EXPECT_EQ(Game(), "0 / 0");
    }
    frmEPD->close();
  }
}

TEST_F(AutoDravikTest, CustomHeaderIsWrittenAndAnEmptyOneSwitchesTheBandOff) {
  // A text the band cannot hold whole keeps what it can; the dialog names the rest.
  const std::pair<const char*, const char*> customs[] = {
      {"Mine", "Mine"}, {"", ""}, {"\u041f\u0440\u0438 Caf\u00e9", "Caf\xE9"}};
  for (const auto& [custom, stored] : customs) {
    SCOPED_TRACE(custom);
    fs::remove_all(out_);
    fs::create_directories(out_);
    TfrmAutoDravik& d = Prepare(1);
    d.rbtHeader[3]->setChecked(true);
    d.edtHeaderText->insert(QString::fromUtf8(custom));
    auto* note = d.findChild<QLabel*>("edtHeaderTextLeftOut");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isHidden(), std::string(custom) == stored);
    ToFiles(false, "C");
    d.btnStartClick();
    TqxChessBrd board;
    THeaderFooterInfo header, footer;
    ASSERT_TRUE(board.LoadFromFile(out_ + "C001.ZDG", header, footer));
    EXPECT_EQ(header.Enabled, *custom != 0);
    if (*custom) {
      EXPECT_EQ(header.Text, stored);
    }
    ExpectBandsAsBefore();
    frmEPD->close();
  }
}

TEST_F(AutoDravikTest, CancelDuringARunStopsAfterThePositionAndASecondCancelCloses) {
  TfrmAutoDravik& d = Prepare(5);
  ToFiles(false, "K");
  bool cancelled = false;
  timing_.OnProcessMessages = [&] {
    // Cancel once the second diagram file is on disk.
    if (!cancelled && fs::exists(out_ + "K002.ZDG")) {
      cancelled = true;
      EXPECT_FALSE(d.btnStart->isEnabled());
      d.btnCancel->click();
    }
  };
  d.btnStartClick();
  timing_.OnProcessMessages = nullptr;
  EXPECT_EQ(Written(), (std::vector<std::string>{"K001.ZDG", "K002.ZDG", "K003.ZDG"}));
  EXPECT_EQ(Status(), "Aborted.");
  EXPECT_EQ(Game(), "0 / 0");
  EXPECT_EQ(d.mpbProgress->GetValue(), 0);
  EXPECT_TRUE(d.isVisible());
  d.btnCancel->click();
  EXPECT_FALSE(d.isVisible());
}

TEST_F(AutoDravikTest, ClosingDuringARunStopsItAndTheWindowsLiveOn) {
  TfrmEPD& w = Open(Records(4));
  w.ConfigureList(0);
  bool closed = false;
  QTimer::singleShot(0, [&] {
    TfrmAutoDravik* d = OpenDialog();
    ASSERT_NE(d, nullptr);
    ToFilesOn(*d, "R");
    timing_.OnProcessMessages = [&, d] {
      if (!closed && fs::exists(out_ + "R001.ZDG")) {
        closed = true;
        d->close();
        // The EPD window keeps its records while the capture runs.
        EXPECT_FALSE(frmEPD->CloseQuery());
      }
    };
    d->btnStartClick();
    timing_.OnProcessMessages = nullptr;
    EXPECT_EQ(d->lblStatus->text().toStdString(), "Aborted.");
  });
  w.btnAutoDravik->click();
  EXPECT_TRUE(closed);
  EXPECT_EQ(Written(), (std::vector<std::string>{"R001.ZDG", "R002.ZDG"}));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.EPD.RecordCount(), 4);
}

TEST_F(AutoDravikTest, PrintedPagesPlaceTheDiagramsInRowsAndPages) {
  TfrmAutoDravik& d = Prepare(7);
  ProgramSettings.PrintScaleIndex = 1;
  ProgramSettings.PrintScaleFactor = PrintScaleFactors[1];
  BoardSettings.Header.Enabled = false;
  const int w = RoundAway(frmCDravik->qxChessBrd1->GetWidth() * double(ProgramSettings.PrintScaleFactor));
  const int h = RoundAway(frmCDravik->qxChessBrd1->GetHeight() * double(ProgramSettings.PrintScaleFactor));
  // A page that takes three across with gaps of 100 and two down with a gap of 80.
  printer_.Width = 80 + 3 * w + 200;
  printer_.Height = 120 + 2 * h + 80;
  ToPrinter(true);
  d.rbtHeader[4]->setChecked(true);
  d.btnStartClick();
  EXPECT_EQ(Status(), "Done.");
  ASSERT_EQ(printer_.Jobs.size(), 2u);  // one job a page
  std::vector<TRect> page1;
  for (auto& op : printer_.Page(0, 0))
    if (op.Kind == "bitmap") page1.push_back(op.Rect);
  const int x2 = 40 + w + 100, x3 = 40 + 2 * (w + 100), y2 = 60 + h + 80;
  EXPECT_EQ(page1, (std::vector<TRect>{Bounds(40, 60, w, h), Bounds(x2, 60, w, h), Bounds(x3, 60, w, h),
                                       Bounds(40, y2, w, h), Bounds(x2, y2, w, h), Bounds(x3, y2, w, h)}));
  ASSERT_EQ(printer_.Page(1, 0).size(), 1u);
  EXPECT_EQ(printer_.Page(1, 0)[0].Rect, Bounds(40, 60, w, h));
  EXPECT_EQ(printer_.Jobs[0].Title, "Chess Dravik");
  EXPECT_TRUE(printer_.Jobs[1].Ended);
  EXPECT_EQ(d.Layout.GapX, 100);
  EXPECT_EQ(d.Layout.GapY, 80);

  // One diagram a job.
  printer_.Jobs.clear();
  ToPrinter(false);
  d.btnStartClick();
  ASSERT_EQ(printer_.Jobs.size(), 7u);
  for (auto& job : printer_.Jobs) {
    ASSERT_EQ(job.Pages.size(), 1u);
    ASSERT_EQ(job.Pages[0].size(), 1u);
    EXPECT_EQ(job.Pages[0][0].Rect, Bounds(40, 60, w, h));
  }
}

TEST_F(AutoDravikTest, TheFitWarningIsForPrintersOnly) {
  TfrmAutoDravik& d = Prepare(2);
  printer_.Width = 200;  // smaller than any diagram
  ToPrinter(false);
  d.btnStartClick();
  ASSERT_FALSE(messages_.Calls.empty());
  EXPECT_EQ(messages_.Calls.back().Msg,
            "Diagram will not fit on the paper!\r\n\r\nPlease select a larger paper size for your printer \r\n"
            "or reduce the scaling factor applied to the diagrams.");
  EXPECT_EQ(messages_.Calls.back().Type, platform::mtWarning);
  EXPECT_TRUE(printer_.Jobs.empty());
  EXPECT_TRUE(d.btnStart->isEnabled());
  // Files need no printer at all.
  printer_.Present = false;
  ToFiles(false, "Z");
  d.btnStartClick();
  EXPECT_EQ(Written().size(), 2u);
  EXPECT_EQ(Status(), "Done.");
}

// A file that cannot be written ends the run with "Error!" and a box that says why and names the file; the
// files written before stay whole. A printer that fails says its own words the same way.
TEST_F(AutoDravikTest, AFailedStepSaysWhyAndNamesTheFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string file;                  // named in the box; "" for none
    const char* cause;                 // in the box
    std::vector<std::string> written;  // the files there afterwards
  } cases[] = {
      {"read-only file",
       [this] {
         ToFiles(false, "R");
         std::ofstream(out_ + "R002.ZDG") << "old";
         fs::permissions(out_ + "R002.ZDG", fs::perms::owner_read);
         messages_.Answers = {platform::mrOk, platform::mrYes};
       },
       out_ + "R002.ZDG",
       "Access to file denied. Try again later.",
       {"R001.ZDG", "R002.ZDG"}},
      {"missing folder",
       [this] {
         ToFiles(true, "M.bmp", 3);
         fs::remove_all(out_);
       },
       out_ + "M001.bmp",
       "No such file or directory",
       {}},
      // Numbered, the names have 257 bytes: the system's reason, not another program's file.
      {"name too long, diagrams",
       [this] { ToFiles(false, std::string(250, 'L')); },
       out_ + std::string(250, 'L') + "001.ZDG",
       "Invalid file name! (File name too long)",
       {}},
      {"name too long, pictures",
       [this] { ToFiles(true, std::string(250, 'L') + ".bmp", 3); },
       out_ + std::string(250, 'L') + "001.bmp",
       "Invalid file name! (File name too long)",
       {}},
      {"printer",
       [this] {
         ToPrinter(false);
         printer_.FailBeginDoc = "Printer is off";
       },
       "",
       "Printer is off",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directories(out_);
    TfrmAutoDravik& d = Prepare(3);
    messages_.Calls.clear();
    c.arrange();
    d.btnStartClick();
    EXPECT_EQ(Status(), "Error!");
    ASSERT_FALSE(messages_.Calls.empty());
    const platform::FakeMessages::Call& box = messages_.Calls.back();
    EXPECT_EQ(box.Type, platform::mtError);
    EXPECT_EQ(box.Msg.rfind("Error!\r\n\r\n", 0), 0u) << box.Msg;
    EXPECT_NE(box.Msg.find(c.cause), std::string::npos) << box.Msg;
    if (!c.file.empty()) {
      EXPECT_NE(box.Msg.find("\"" + c.file + "\""), std::string::npos) << box.Msg;
    }
    if (fs::exists(out_)) {
      EXPECT_EQ(Written(), c.written);
      if (!c.written.empty()) {
        TqxChessBrd back;
        THeaderFooterInfo header, footer;
        EXPECT_TRUE(back.LoadFromFile(out_ + c.written[0], header, footer));
        EXPECT_EQ(epdtest::ReadAll(out_ + "R002.ZDG"), "old");
      }
    }
    EXPECT_TRUE(d.btnStart->isEnabled());
    ExpectBandsAsBefore();
    frmEPD->close();
  }
}

// A job that does not start, or that the spooler refuses, is an error at the first job.
TEST_F(AutoDravikTest, APrintJobThatDoesNotStartOrIsRefusedIsAnError) {
  TfrmAutoDravik& d = Prepare(2);
  printer_.FailBeginDoc = "Printer is off";
  ToPrinter(true);
  d.btnStartClick();
  EXPECT_EQ(Status(), "Error!");
  EXPECT_TRUE(printer_.Jobs.empty());
  ExpectBandsAsBefore();
  printer_.FailBeginDoc.clear();
  printer_.RefuseJobs = "The printer \"PDF\" is not accepting jobs";
  for (bool several : {false, true}) {
    printer_.Jobs.clear();
    ToPrinter(several);
    d.btnStartClick();
    EXPECT_EQ(Status(), "Error!") << several;
    ASSERT_EQ(printer_.Jobs.size(), 1u) << several;
    EXPECT_TRUE(printer_.Jobs[0].Refused);
    EXPECT_FALSE(printer_.Printing());
  }
}

// A run to a file that Print to File would write over starts only when the user says so (and a Start called
// off so leaves no word of the run before); its jobs go together, and when they wait in a stopped queue the
// run ends as done and says why.
TEST_F(AutoDravikTest, APrintedRunAsksBeforeReplacingAFileAndTellsOfWaitingJobs) {
  TfrmAutoDravik& d = Prepare(3);
  ToPrinter(false);
  printer_.Replace = "/home/u/cap_file.pdf";
  messages_.Answers = {platform::mrNo};
  d.btnStartClick();
  EXPECT_TRUE(printer_.Jobs.empty());
  EXPECT_EQ(printer_.Runs, 0);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "/home/u/cap_file.pdf\r\nThis file already exists.\r\n\r\nReplace existing file?");

  messages_.Answers = {platform::mrYes};
  printer_.Hold = "The printer \"PDF\" is stopped: the job waits in its queue until the printer is started again.";
  d.btnStartClick();
  EXPECT_EQ(Status(), "Done.");
  ASSERT_EQ(printer_.Jobs.size(), 3u);
  for (const auto& job : printer_.Jobs) EXPECT_EQ(job.Run, 1);
  EXPECT_FALSE(printer_.InRun);
  ASSERT_EQ(messages_.Calls.size(), 3u);
  EXPECT_EQ(messages_.Calls[2].Msg, printer_.Hold);
  EXPECT_EQ(messages_.Calls[2].Type, platform::mtWarning);

  // A Start called off at the question shows no run's end.
  messages_.Answers = {platform::mrNo};
  d.btnStartClick();
  EXPECT_EQ(printer_.Runs, 1);
  EXPECT_EQ(Status(), "");
}

TEST_F(AutoDravikTest, ARealPrintRunMakesOnePdfAPage) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  const std::string pdfDir = dir_ / "pdf";
  fs::create_directories(pdfDir);
  setenv("DRAVIK_PRINT_PDF", pdfDir.c_str(), 1);
  std::unique_ptr<platform::IPrinter> qt = platform::NewQtPrinter();
  usePrinter_.reset();
  platform::ScopedService<platform::IPrinter> use(*qt);
  TfrmAutoDravik& d = Prepare(3);
  ProgramSettings.PrintScaleIndex = 4;
  ProgramSettings.PrintScaleFactor = PrintScaleFactors[4];
  d.rbtHeader[4]->setChecked(true);
  ToPrinter(true);
  d.btnStartClick();
  unsetenv("DRAVIK_PRINT_PDF");
  EXPECT_EQ(Status(), "Done.");
  const TCaptureLayout& l = d.Layout;
  const int perPage = l.Across * l.Down;
  const int pages = (3 + perPage - 1) / perPage;
  for (int p = 1; p <= pages + 1; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "/print-%04d.pdf", p);
    EXPECT_EQ(fs::exists(pdfDir + name), p <= pages) << name;
  }
  const std::string png = dir_ / "page";
  const std::string cmd = "pdftoppm -r 300 -png -singlefile '" + pdfDir + "/print-0001.pdf' '" + png + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  // Each placed diagram is found at its rectangle (the printable area starts 50 pixels in); the margins are white.
  ASSERT_GT(l.PageWidth, 0);
  TCaptureLayout placing = l;
  placing.StartPage();
  TRect r;
  for (int k = 0; k < std::min(3, perPage) && placing.Place(r); ++k) {
    int dark = 0;
    for (int y = r.Top; y < r.Bottom; y += 4)
      for (int x = r.Left; x < r.Right; x += 4) dark += qGray(page.pixel(50 + x, 50 + y)) < 128;
    EXPECT_GT(dark, 50) << k;
    EXPECT_EQ(page.pixel(50 + r.Left - 2, 50 + r.Top - 2) & 0xFFFFFF, 0xFFFFFFu) << k;
  }
}

}  // namespace
