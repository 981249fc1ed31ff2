// The board settings dialog: nothing before Apply, Apply writing every control to the board, the border
// list, the highlight presets in memory and in the store with one undo step each time, Defaults, the
// picture choice with its shrink question and temporary copies, the ranges, the owner-drawn shading items,
// and the samples read by the GIF reader.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>

#include "DialogTestSupport.h"
#include "app/dialogs/BrdSet.h"
#include "app/base/BvlImage.h"
#include "app/base/ColorButton.h"
#include "app/dialogs/Header.h"
#include "board/QXChessBrd.h"
#include "platform/Files.h"
#include "platform/qt/JpegRead.h"
#include "platform/qt/JpegWrite.h"
#include "platform/qt/QtHelp.h"
#include "FileNameCases.h"
#include "tests/common/JpegScans.h"
#include "tests/common/PictureFixtures.h"
#include "tests/common/StretchReference.h"

namespace {

namespace fs = std::filesystem;

std::string IntToStrPaddedForTest(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", i);
  return b;
}

class BoardSettingsTest : public apptest::DialogTest {
 protected:
  std::unique_ptr<TfrmBrdSettings> Open() {
    auto d = std::make_unique<TfrmBrdSettings>(*frmCDravik);
    d->show();
    Pump();
    return d;
  }
  // A picture file of w × h pixels in the test's folder: a BMP, a JPEG, or raw bytes under any name.
  std::string Picture(const std::string& name, int w, int h) {
    TBitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bmp.SetPixel(x, y, RGB(uint8_t(x * 3), uint8_t(y * 5), 90));
    const std::string path = dir_ / name;
    const std::string ext = platform::ExtractFileExt(name);
    if (ext == ".jpg" || ext == ".JPEG") platform::WriteFileAtomic(path, platform::EncodeJpeg(bmp, 90));
    else bmp.SaveToFile(path);
    return path;
  }
  std::string Bytes(const std::string& name, const std::string& bytes) {
    platform::WriteFileAtomic(dir_ / name, bytes);
    return dir_ / name;
  }
  // A FIFO of the name in the test's folder.
  std::string Fifo(const std::string& name) {
    const std::string path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  void Choose(const std::string& path) { dialogs_.Files.push_back({.Ok = true, .Files = {path}, .FilterIndex = 0}); }
  std::string TempFolder() const { return paths_.ProgTemp.substr(0, paths_.ProgTemp.size() - 1); }
};

// The table of names and folders through the square picture's Change: it proposes the remembered folder
// only, and opens what was typed.
TEST_F(BoardSettingsTest, ChangeOpensTheNamesAsTheyAre) {
  testutil::HomeOfATest home;
  fs::create_directories(TempFolder());
  fs::create_directories(dir_ / "d\xe9");
  for (const apptest::TFileNameCase& c : apptest::FileNameCases(".bmp")) {
    if (c.Kind == c.Proposed) continue;
    SCOPED_TRACE(c.Label);
    ProgramSettings.BackGroundPath = c.Kind == c.Remembered ? dir_ / c.Path : dir_.Path();
    ProgramSettings.LightBackgroundFile.clear();
    const std::string taken = c.Taken.empty() ? "" : home.Resolve(dir_.Path(), c.Taken);
    if (!taken.empty()) {
      TBitmap bmp(9, 7);
      bmp.SaveToFile(taken);
    }
    auto d = Open();
    dialogs_.Shown.clear();
    messages_.Calls.clear();
    dialogs_.Files = {{true, {}, 0, c.Kind == c.Typed ? c.Path : ""}};
    d->btnChangeLS->click();
    EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{home.Resolve(dir_.Path(), c.Shown)});
    EXPECT_TRUE(messages_.Calls.empty());
    EXPECT_EQ(d->bviLightSquare->GetBitmap().Width(), taken.empty() ? 0 : 9);
  }
}

TEST_F(BoardSettingsTest, CancelLeavesBoardSettingsStoreAndHistoryAsTheyWere) {
  fs::create_directories(TempFolder());
  const std::string pic = Picture("light.bmp", 20, 20);
  const auto before = Snapshot();
  const std::function<void(TfrmBrdSettings&)> actions[] = {
      [](TfrmBrdSettings&) {},
      [](TfrmBrdSettings& d) { d.btnDefault->click(); },
      [&](TfrmBrdSettings& d) {
        Choose(pic);
        d.btnChangeLS->click();
        d.chkLSImage->setChecked(true);
      },
      [&](TfrmBrdSettings& d) {
        d.rbtLinares->setChecked(true);
        d.btnRemove->click();
        dialogs_.Colors.push_back({true, clPurple});
        d.cbtnHLColor[0]->click();
        d.udwSquareSize->setValue(46);
      },
  };
  for (size_t i = 0; i < std::size(actions); ++i) {
    SCOPED_TRACE(i);
    auto d = Open();
    actions[i](*d);
    d->btnCancel->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(Snapshot() == before);
  }
  // A picture chosen meanwhile keeps its folder and its copy.
  EXPECT_EQ(ProgramSettings.BackGroundPath, dir_.Path());
  EXPECT_TRUE(platform::FileExists(ProgramSettings.LightBackgroundFile));
}

TEST_F(BoardSettingsTest, ApplyWritesEveryControlToTheBoard) {
  auto d = Open();
  d->chkNorth->setChecked(true);
  d->chkWest->setChecked(true);
  d->chkEast->setChecked(false);
  d->chkSouth->setChecked(false);
  d->chkCapitals->setChecked(true);
  dialogs_.Colors = {{true, clYellow}, {true, clTeal}, {true, clNavy}, {true, clOlive},
                     {true, clPurple}, {true, clGray}, {true, clAqua}};
  d->cbtnBackColor->click();
  d->cbtnGridLineColor->click();
  d->cbtnLightSquareColor->click();
  d->cbtnDarkSquareColor->click();
  d->cbtnLightShadingColor->click();
  d->cbtnDarkShadingColor->click();
  TFont font;
  font.Name = "Arial";
  font.Size = 10;
  font.Color = clRed;
  font.Style = fsItalic | fsUnderline;
  dialogs_.Fonts.push_back({true, font});
  d->btnFontChange->click();
  EXPECT_EQ(d->cbtnFontColor->GetColor(), clRed);
  d->cbtnFontColor->click();  // the last colour answer
  d->rbtHastings->setChecked(true);
  d->udwGridLineWidth->setValue(3);
  d->rbtBlackUnder->setChecked(true);
  d->cmbLightShading->setCurrentIndex(3);
  d->cmbDarkShading->setCurrentIndex(4);
  d->chkStretchLight->setChecked(true);
  d->udwSquareSize->setValue(44);
  d->btnApply->click();
  EXPECT_FALSE(d->btnApply->isEnabled());
  EXPECT_TRUE(d->isVisible());

  const TqxChessBrd& b = Board();
  EXPECT_EQ(b.GetCoordenateOrientation(), CoordBit(North) | CoordBit(West));
  EXPECT_TRUE(b.GetCoordenateInCapitals());
  EXPECT_EQ(b.GetCoordenateBackColor(), clYellow);
  EXPECT_EQ(b.GetGridLineColor(), clTeal);
  EXPECT_EQ(b.GetLightSquares(), clNavy);
  EXPECT_EQ(b.GetDarkSquares(), clOlive);
  EXPECT_EQ(b.GetLightShadingColor(), clPurple);
  EXPECT_EQ(b.GetDarkShadingColor(), clGray);
  EXPECT_EQ(b.GetFont().Name, "Arial");
  EXPECT_EQ(b.GetFont().Size, 10);
  EXPECT_EQ(b.GetFont().Color, clAqua);
  EXPECT_EQ(b.GetFont().Style, fsItalic | fsUnderline);
  EXPECT_EQ(b.GetPieceStyle(), psHastings);
  EXPECT_EQ(b.GetGridLineWidth(), 3);
  EXPECT_EQ(b.GetView(), vwBlackUnder);
  EXPECT_EQ(b.GetLightShading(), shDiagonalLR);
  EXPECT_EQ(b.GetDarkShading(), shDiagonalRL);
  EXPECT_TRUE(b.GetLightSquareAutoFit());
  EXPECT_FALSE(b.GetDarkSquareAutoFit());
  EXPECT_EQ(b.GetSquareSize(), 44);
  EXPECT_FALSE(b.GetUpdateLock());
}

TEST_F(BoardSettingsTest, DefaultsThenApplyGivesTheDefaultBoardAndPresetsInMemoryAndStore) {
  BoardSettings.HLColor2 = clBlue;
  BoardSettings.HLMerge3 = true;
  Board().SetSquareSize(60);
  Board().SetLightSquareAutoFit(true);
  TBitmap pic(8, 8);
  Board().SetDarkSquareBitmap(&pic);
  auto d = Open();
  EXPECT_TRUE(d->chkDSImage->isChecked());
  d->btnDefault->click();
  EXPECT_TRUE(d->btnApply->isEnabled());
  EXPECT_EQ(d->CountVisibleBorders(), 1);
  EXPECT_TRUE(d->bviDarkSquare->GetBitmap().Empty());
  EXPECT_EQ(d->bviDarkSquare->GetEmptyMessage(), "(none)");
  d->btnApply->click();

  const TqxChessBrd& b = Board();
  ASSERT_EQ(b.GetBorder().GetCount(), 1);
  TBorderInfo ring;
  b.GetBorder().GetBorder(0, ring);
  EXPECT_EQ(ring, (TBorderInfo{2, clBlack, clBlack}));
  EXPECT_EQ(b.GetCoordenateOrientation(), CoordBit(East) | CoordBit(South));
  EXPECT_FALSE(b.GetCoordenateInCapitals());
  EXPECT_EQ(b.GetCoordenateBackColor(), clWhite);
  EXPECT_EQ(b.GetFont(), TqxChessBrd::DefaultFont());
  EXPECT_EQ(b.GetPieceStyle(), psSmartReg);
  EXPECT_EQ(b.GetGridLineWidth(), 0);
  EXPECT_EQ(b.GetView(), vwWhiteUnder);
  EXPECT_EQ(b.GetSquareSize(), 36);
  EXPECT_EQ(b.GetLightShading(), shNone);
  EXPECT_EQ(b.GetLightSquares(), clWhite);
  EXPECT_EQ(b.GetDarkSquares(), 12632256u);
  EXPECT_TRUE(b.DarkSquareBitmapEmpty());
  EXPECT_FALSE(b.GetLightSquareAutoFit());

  const TBoardSettings& bs = BoardSettings;
  EXPECT_EQ(std::vector<TColor>({bs.HLColor1, bs.HLColor2, bs.HLColor3, bs.HLColor4}),
            std::vector<TColor>({255, 65280, 128, 32768}));
  EXPECT_FALSE(bs.HLMerge1 || bs.HLMerge2 || bs.HLMerge3 || bs.HLMerge4);
  const char* names[] = {"HLColor1", "HLColor2", "HLColor3", "HLColor4"};
  const int want[] = {255, 65280, 128, 32768};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StoredInt(RegHighLightKey, names[i]), want[i]);
  EXPECT_EQ(StoredInt(RegHighLightKey, "HLMerge3"), 0);
}

TEST_F(BoardSettingsTest, BorderGroupsAndTheRingList) {
  TqxChessBrd& b = Board();
  b.GetBorder().Clear();
  b.GetBorder().Add({3, clRed, clBlue});  // two colours: the dialog shows and stores the top one
  b.GetBorder().Add({5, clLime, clLime});
  auto d = Open();
  EXPECT_EQ(d->CountVisibleBorders(), 2);
  EXPECT_EQ(d->ColorButton[0]->GetColor(), clRed);
  EXPECT_EQ(d->udwBorderWidth[1]->value(), 5);
  d->btnRemove->click();
  d->btnAdd->click();  // shown again with what it had
  EXPECT_EQ(d->ColorButton[1]->GetColor(), clLime);
  EXPECT_EQ(d->udwBorderWidth[1]->value(), 5);
  d->btnAdd->click();
  d->udwBorderWidth[2]->setValue(7);
  d->btnApply->click();
  ASSERT_EQ(b.GetBorder().GetCount(), 3);
  TBorderInfo r0, r2;
  b.GetBorder().GetBorder(0, r0);
  b.GetBorder().GetBorder(2, r2);
  EXPECT_EQ(r0, (TBorderInfo{3, clRed, clRed}));
  EXPECT_EQ(r2.Width, 7);

  // Add and Remove at the ends of the list.
  for (int i = 3; i < 6; ++i) d->btnAdd->click();
  EXPECT_EQ(d->CountVisibleBorders(), 6);
  EXPECT_FALSE(d->btnAdd->isEnabled());
  EXPECT_TRUE(d->btnRemove->isEnabled());
  for (int i = 0; i < 6; ++i) d->btnRemove->click();
  EXPECT_EQ(d->CountVisibleBorders(), 0);
  EXPECT_TRUE(d->btnAdd->isEnabled());
  EXPECT_FALSE(d->btnRemove->isEnabled());
  d->btnApply->click();
  EXPECT_EQ(b.GetBorder().GetCount(), 0);
}

TEST_F(BoardSettingsTest, EveryApplyMarksModifiedAndAddsOneUndoStep) {
  auto d = Open();
  const int steps = frmCDravik->UndoList->Count();
  for (int i = 1; i <= 2; ++i) {
    d->udwGridLineWidth->setValue(i);
    d->btnApply->click();
    EXPECT_TRUE(ProgramSettings.Modified);
    EXPECT_EQ(frmCDravik->UndoList->Count(), steps + i);
    EXPECT_EQ(frmCDravik->windowTitle().toStdString(), "Chess Dravik 2.21 - Untitled*");
  }
  // The step holds the board as applied.
  THeaderFooterInfo h, f;
  frmCDravik->UndoList->Undo(Board(), h, f);
  EXPECT_EQ(Board().GetGridLineWidth(), 1);
}

TEST_F(BoardSettingsTest, StoreThatCannotBeWrittenIsReportedAndTheEditStillEnds) {
  auto d = Open();
  const int steps = frmCDravik->UndoList->Count();
  dialogs_.Colors.push_back({true, clPurple});
  d->cbtnHLColor[1]->click();
  platform::WriteFileAtomic(dir_ / "registry", "this is not a settings store\n[[[\n");
  d->btnApply->click();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtError);
  EXPECT_EQ(BoardSettings.HLColor2, clPurple);
  EXPECT_TRUE(ProgramSettings.Modified);
  // The presets are settings, not part of the diagram: the diagram is as it was, and that is no undo step.
  EXPECT_EQ(frmCDravik->UndoList->Count(), steps);
  EXPECT_FALSE(d->btnApply->isEnabled());
}

// A JPEG of w × h pixels whose frame header then declares dw × dh.
std::string DeclaredJpeg(int w, int h, int dw, int dh) {
  return picturetest::WithDeclaredSize(platform::EncodeJpeg(TBitmap(w, h), 90), dw, dh);
}

using picturetest::HugeRunLengthBmp;
using picturetest::PixelBuffers;

TEST_F(BoardSettingsTest, PictureChoice) {
  fs::create_directories(TempFolder());
  const std::string tooLarge = "The square picture is too large: at most 4096 pixels per edge and 16 M pixels.";
  struct Case {
    const char* name;
    std::string path;
    std::deque<int> answers;  // to the shrink question
    bool asked;
    int w, h;             // the picture taken; 0 × 0 when none is
    const char* message;  // the error shown, "" for none
  } cases[] = {
      {"bitmap", Picture("a.bmp", 20, 10), {}, false, 20, 10, ""},
      {"jpeg", Picture("b.jpg", 30, 20), {}, false, 30, 20, ""},
      {"jpeg in capitals", Picture("c.JPEG", 12, 12), {}, false, 12, 12, ""},
      {"other extension", Bytes("d.png", TBitmap(4, 4).SaveToStream()), {}, false, 0, 0, "Invalid image!"},
      {"corrupt bitmap", Bytes("e.bmp", "BM not really"), {}, false, 0, 0, "Invalid image!"},
      {"corrupt jpeg", Bytes("f.jpg", "\xFF\xD8\xFF garbage"), {}, false, 0, 0, "Invalid image!"},
      {"200 x 200 kept", Picture("g.bmp", 200, 200), {platform::mrNo}, true, 200, 200, ""},
      {"199 x 200", Picture("h.bmp", 199, 200), {}, false, 199, 200, ""},
      {"300 x 150 shrunk", Picture("i.bmp", 300, 150), {platform::mrYes}, true, 128, 64, ""},
      {"150 x 300 shrunk", Picture("j.jpg", 150, 300), {platform::mrYes}, true, 64, 128, ""},
      {"square shrunk", Picture("k.bmp", 250, 250), {platform::mrYes}, true, 64, 64, ""},
      // Pictures beyond what the board takes are refused before their pixels take memory.
      {"wide jpeg shrunk", Picture("l.jpg", 5000, 100), {platform::mrYes}, true, 3200, 64, ""},
      {"wide jpeg kept", Picture("m.jpg", 5000, 100), {platform::mrNo}, true, 0, 0, tooLarge.c_str()},
      {"jpeg that 1/8 cannot bring within the bound",
       Bytes("n.jpg", DeclaredJpeg(64, 48, 40000, 40000)),
       {},
       false,
       0,
       0,
       tooLarge.c_str()},
      {"a few hundred bytes declaring 14000 x 14000",
       Bytes("o.jpg", DeclaredJpeg(16, 16, 14000, 14000)),
       {},
       false,
       0,
       0,
       "Invalid image!"},
      {"run-length bitmap declaring 16384 x 16384",
       Bytes("p.bmp", HugeRunLengthBmp()),
       {},
       false,
       0,
       0,
       tooLarge.c_str()},
      {"bitmap wider than the bound", Picture("q.bmp", 4097, 1), {}, false, 0, 0, tooLarge.c_str()},
      // Each scan costs a pass over the whole picture: a crafted file of thousands is no picture.
      {"jpeg of 3000 scans",
       Bytes("r.jpg", picturetest::WithScans(picturetest::TwoScanJpeg(64, 48), 3000)),
       {},
       false,
       0,
       0,
       "Invalid image!"},
      // A picture that will be refused is refused before the question.
      {"big jpeg of 3000 scans",
       Bytes("s.jpg", picturetest::WithScans(picturetest::TwoScanJpeg(300, 200), 3000)),
       {platform::mrYes},
       false,
       0,
       0,
       "Invalid image!"},
      {"fifo", Fifo("t.jpg"), {}, false, 0, 0, "Not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramSettings.LightBackgroundFile.clear();
    ProgramSettings.BackGroundPath.clear();
    messages_.Calls.clear();
    messages_.Answers = c.answers;
    auto d = Open();
    Choose(c.path);
    {
      PixelBuffers watch;
      d->btnChangeLS->click();
    }
    // No buffer beyond a picture the board takes (the bound's pixels in 32 bits).
    EXPECT_LE(PixelBuffers::largest, size_t(TqxChessBrd::MaxSquarePicturePixels) * 4);
    if (c.w == 0) {
      EXPECT_LE(PixelBuffers::largest, size_t(64) * 64 * 4);
    }
    EXPECT_EQ(ProgramSettings.BackGroundPath, dir_.Path());
    const bool asked = !messages_.Calls.empty() && messages_.Calls[0].Type == platform::mtConfirmation;
    EXPECT_EQ(asked, c.asked);
    if (asked) {
      EXPECT_EQ(messages_.Calls[0].Msg, "The image you selected is quite big.\r\nDo you want me to (pre) shrink it?");
    }
    const std::string shown = messages_.Calls.empty() || messages_.Calls.back().Type == platform::mtConfirmation
                                  ? ""
                                  : messages_.Calls.back().Msg;
    EXPECT_EQ(shown, c.message);
    const TBitmap& preview = d->bviLightSquare->GetBitmap();
    EXPECT_EQ(preview.Width(), c.w);
    EXPECT_EQ(preview.Height(), c.h);
    EXPECT_EQ(d->btnApply->isEnabled(), c.w > 0);
    EXPECT_EQ(ProgramSettings.LightBackgroundFile, SquarePictureFolder() + "/lback001.bmp");
    if (c.w > 0) {
      TBitmap copy;
      copy.LoadFromFile(ProgramSettings.LightBackgroundFile);
      EXPECT_EQ(copy.Width(), c.w);
      fs::remove(ProgramSettings.LightBackgroundFile);
    } else {
      EXPECT_FALSE(platform::FileExists(ProgramSettings.LightBackgroundFile));
    }
  }
}

TEST_F(BoardSettingsTest, PictureCopyIsReusedAndShownAgainButTakenOnlyWhenChecked) {
  fs::create_directories(TempFolder());
  auto d = Open();
  Choose(Picture("one.bmp", 10, 10));
  d->btnChangeDS->click();
  const std::string copy = ProgramSettings.DarkBackgroundFile;
  EXPECT_EQ(copy, SquarePictureFolder() + "/dback001.bmp");
  Choose(Picture("two.bmp", 12, 12));
  d->btnChangeDS->click();
  EXPECT_EQ(ProgramSettings.DarkBackgroundFile, copy);  // the same copy, overwritten
  d->btnApply->click();
  EXPECT_TRUE(Board().DarkSquareBitmapEmpty());  // "Background Image" unchecked
  d->btnCancel->click();

  // Shown again: the board has no picture, the copy fills the preview, the box stays unchecked.
  auto e = Open();
  EXPECT_EQ(e->bviDarkSquare->GetBitmap().Width(), 12);
  EXPECT_FALSE(e->chkDSImage->isChecked());
  e->chkDSImage->setChecked(true);  // a preview holds a picture: no dialog
  EXPECT_EQ(dialogs_.Asked.size(), 2u);
  e->btnApply->click();
  EXPECT_EQ(Board().GetDarkSquareBitmap().Width(), 12);
}

TEST_F(BoardSettingsTest, CopyBeyondTheBoundIsNoPictureAndTakesNoMemory) {
  // A copy left in the temporary folder that declares more than the board takes (another program's, or a
  // damaged one) is read within the bound.
  fs::create_directories(TempFolder());
  ProgramSettings.LightBackgroundFile = Bytes("lback001.bmp", HugeRunLengthBmp());
  std::unique_ptr<TfrmBrdSettings> d;
  {
    PixelBuffers watch;
    d = Open();
  }
  EXPECT_TRUE(d->bviLightSquare->GetBitmap().Empty());
  EXPECT_LE(PixelBuffers::largest, size_t(TqxChessBrd::MaxSquarePicturePixels) * 4);
}

TEST_F(BoardSettingsTest, CopyThatCannotBeReplacedKeepsTheOldPicture) {
  fs::create_directories(TempFolder());
  auto d = Open();
  Choose(Picture("first.bmp", 10, 10));
  d->btnChangeLS->click();
  const std::string copy = ProgramSettings.LightBackgroundFile;
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Choose(Picture("second.bmp", 12, 12));
  d->btnChangeLS->click();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtError);
  TBitmap kept;
  kept.LoadFromFile(copy);
  EXPECT_EQ(kept.Width(), 10);
}

TEST_F(BoardSettingsTest, CheckingBackgroundImageWithoutPictureAsksForOne) {
  ProgramSettings.BackGroundPath = "/somewhere";
  auto d = Open();
  ASSERT_TRUE(d->bviLightSquare->GetBitmap().Empty());
  d->btnChangeLS->click();  // cancelled: nothing is taken, nothing enabled, nothing named
  EXPECT_FALSE(d->btnApply->isEnabled());
  EXPECT_EQ(ProgramSettings.BackGroundPath, "/somewhere");
  EXPECT_EQ(ProgramSettings.LightBackgroundFile, "");
  d->chkLSImage->setChecked(true);  // the dialog is cancelled again
  EXPECT_EQ(dialogs_.Asked, (std::vector<std::string>{"OpenPictureDialog1", "OpenPictureDialog1"}));
  EXPECT_TRUE(d->chkLSImage->isChecked());
  EXPECT_TRUE(d->btnApply->isEnabled());
  d->btnApply->click();
  EXPECT_TRUE(Board().LightSquareBitmapEmpty());
}

TEST_F(BoardSettingsTest, TemporaryNamesAndAllTaken) {
  const std::string folder = dir_ / "names";
  fs::create_directories(folder);
  EXPECT_EQ(UniqueBackgroundFileName(true, folder), folder + "/lback001.bmp");
  std::ofstream(folder + "/lback001.bmp");
  std::ofstream(folder + "/lback003.bmp");
  EXPECT_EQ(UniqueBackgroundFileName(true, folder), folder + "/lback002.bmp");
  EXPECT_EQ(UniqueBackgroundFileName(false, folder), folder + "/dback001.bmp");
  for (int i = 1; i <= 999; ++i) std::ofstream(folder + "/dback" + IntToStrPaddedForTest(i) + ".bmp");
  EXPECT_EQ(UniqueBackgroundFileName(false, folder), "");
}

// Copies live in a folder of each editor's own inside TEMP: loose names there (an older version's, or
// another program's) take none of them, another editor's copy is never this one's, and closing an editor
// removes only its own.
TEST_F(BoardSettingsTest, EachEditorHasCopiesOfItsOwn) {
  fs::create_directories(TempFolder());
  for (int i = 1; i <= 999; ++i) std::ofstream(TempFolder() + "/lback" + IntToStrPaddedForTest(i) + ".bmp");
  // Another editor that runs: a process of this user with a copy in its own folder.
  int made[2];
  ASSERT_EQ(::pipe(made), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    const std::string folder = platform::MakeProcessFolder(TempFolder(), "dravik-squares-");
    ssize_t n = ::write(made[1], folder.data(), folder.size());
    (void)n;
    ::close(made[1]);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(other, 0);
  ::close(made[1]);
  struct Ended {
    pid_t pid;
    void End() {
      if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Ended() { End(); }
  } ended{other};
  std::string otherName;
  char buf[512];
  for (ssize_t n; (n = ::read(made[0], buf, sizeof buf)) > 0;) otherName.append(buf, size_t(n));
  ::close(made[0]);
  ASSERT_FALSE(otherName.empty());
  const fs::path otherFolder = otherName;
  const std::string otherCopy = (otherFolder / "lback001.bmp").string();
  TBitmap(5, 5).SaveToFile(otherCopy);

  auto d = Open();
  Choose(Picture("p.bmp", 10, 10));
  d->btnChangeLS->click();
  EXPECT_TRUE(messages_.Calls.empty());
  const std::string own = ProgramSettings.LightBackgroundFile;
  const fs::path ownFolder = fs::path(own).parent_path();
  EXPECT_EQ(ownFolder.parent_path().string(), TempFolder());
  EXPECT_EQ(ownFolder.filename().string().rfind("dravik-squares-", 0), 0u) << own;
  EXPECT_NE(ownFolder.filename().string().find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << own;
  EXPECT_EQ(platform::ExtractFileName(own), "lback001.bmp");
  EXPECT_EQ(fs::status(ownFolder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(d->btnApply->isEnabled());
  d->btnApply->click();
  d.reset();

  // This editor ends: its copy and folder go, the other's copy stays as it was.
  messages_.Answers = {platform::mrNo};  // the diagram is not saved
  EXPECT_TRUE(frmCDravik->close());
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(ownFolder));
  TBitmap kept;
  kept.LoadFromFile(otherCopy);
  EXPECT_EQ(kept.Width(), 5);

  // The next start keeps a running editor's copies and removes those of one that no longer runs.
  FreeApplicationWindows();
  CreateApplicationWindows({});
  EXPECT_TRUE(fs::exists(otherCopy));
  FreeApplicationWindows();
  ended.End();
  CreateApplicationWindows({});
  EXPECT_FALSE(fs::exists(otherFolder));
  EXPECT_TRUE(fs::exists(TempFolder() + "/lback999.bmp"));  // loose names are not the editors' folders
}

TEST_F(BoardSettingsTest, BigJpegIsReadAskedAndShrunkWithinASecond) {
  fs::create_directories(TempFolder());
  const std::string path = Picture("big.jpg", 4000, 3000);
  auto d = Open();
  Choose(path);
  messages_.Answers = {platform::mrYes};
  QElapsedTimer t;
  t.start();
  d->btnChangeLS->click();
  const qint64 ms = t.elapsed();
  EXPECT_EQ(d->bviLightSquare->GetBitmap().Width(), 86);
  EXPECT_EQ(d->bviLightSquare->GetBitmap().Height(), 64);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ms, 1000);  // timed in optimised builds only
#endif
  RecordProperty("milliseconds", int(ms));
}

// A photograph shrunk on Yes keeps its colours: the shrunk picture is within a few levels of the area
// average of the whole decoded photograph (the AND of the diagram outputs made bands, darker by up to 133).
TEST_F(BoardSettingsTest, ShrunkPhotographKeepsItsColours) {
  fs::create_directories(TempFolder());
  TBitmap gradient(1000, 750);
  for (int y = 0; y < 750; ++y)
    for (int x = 0; x < 1000; ++x) {
      const int t = x * 255 / 999;  // blue on the left to yellow on the right, a little darker downwards
      const int shade = y * 40 / 749;
      gradient.SetPixel(
          x, y,
          RGB(uint8_t(std::max(0, t - shade)), uint8_t(std::max(0, t - shade)), uint8_t(std::max(0, 255 - t - shade))));
    }
  const std::string path = dir_ / "photo.jpg";
  platform::WriteFileAtomic(path, platform::EncodeJpeg(gradient, 95));
  TBitmap decoded;
  platform::LoadJpegFromBytes(platform::ReadWholeFileOrThrow(path), decoded);
  auto d = Open();
  Choose(path);
  messages_.Answers = {platform::mrYes};
  d->btnChangeLS->click();
  const TBitmap& shrunk = d->bviLightSquare->GetBitmap();
  ASSERT_EQ(shrunk.Width(), 86);
  ASSERT_EQ(shrunk.Height(), 64);
  EXPECT_LE(stretchtest::LargestChannelDifference(shrunk, stretchtest::AreaAveraged(decoded, 86, 64)), 4);
}

TEST_F(BoardSettingsTest, RangesOfTheUpDowns) {
  auto d = Open();
  struct Case {
    QSpinBox* s;
    int lo, hi, step;
  } cases[] = {{d->udwSquareSize, 32, 48, 2},
               {d->udwGridLineWidth, 0, 8, 1},
               {d->udwBorderWidth[0], 1, 12, 1},
               {d->udwBorderWidth[5], 1, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s->objectName().toStdString());
    EXPECT_EQ(c.s->minimum(), c.lo);
    EXPECT_EQ(c.s->maximum(), c.hi);
    EXPECT_EQ(c.s->singleStep(), c.step);
    c.s->setValue(c.lo);
    c.s->stepDown();
    EXPECT_EQ(c.s->value(), c.lo);
    c.s->setValue(c.hi);
    c.s->stepUp();
    EXPECT_EQ(c.s->value(), c.hi);
  }
  d->udwSquareSize->setValue(32);
  d->udwSquareSize->stepUp();
  EXPECT_EQ(d->udwSquareSize->value(), 34);
}

// The fields beside the arrows take a typed value in their range and on their steps: a digit that leads to no
// such value is refused as it is typed, and what is left unfinished goes back to the last value on Tab.
TEST_F(BoardSettingsTest, TypedValuesWithinTheRangeAndStepsAreTaken) {
  auto d = Open();
  struct Case {
    QSpinBox* s;
    int page, start;
    const char *typed, *shown;
    int value;
  } cases[] = {
      {d->udwSquareSize, 4, 36, "40", "40", 40},    {d->udwSquareSize, 4, 36, "41", "4", 36},
      {d->udwSquareSize, 4, 36, "50", "36", 36},    {d->udwSquareSize, 4, 36, "3x8", "38", 38},
      {d->udwBorderWidth[0], 0, 2, "12", "12", 12}, {d->udwBorderWidth[0], 0, 2, "13", "1", 1},
      {d->udwGridLineWidth, 3, 0, "9", "0", 0},     {d->udwGridLineWidth, 3, 0, "8", "8", 8},
  };
  QApplication::setActiveWindow(d.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s->objectName().toStdString() + " " + c.typed);
    d->PageControl1->setCurrentIndex(c.page);
    c.s->setValue(c.start);
    QLineEdit* edit = c.s->findChild<QLineEdit*>();
    EXPECT_FALSE(edit->isReadOnly());
    c.s->setFocus();
    Pump();
    edit->selectAll();
    QTest::keyClicks(c.s, c.typed);
    EXPECT_EQ(edit->text().toStdString(), c.shown);
    QTest::keyClick(c.s, Qt::Key_Tab);
    Pump();
    EXPECT_FALSE(c.s->hasFocus());
    EXPECT_EQ(c.s->value(), c.value);
    EXPECT_EQ(edit->text().toStdString(), std::to_string(c.value));
  }
  EXPECT_TRUE(d->btnApply->isEnabled());
  d->btnApply->click();
  EXPECT_EQ(Board().GetSquareSize(), 38);
}

TEST_F(BoardSettingsTest, ShowPicksAQuotationAndReadsTheSamples) {
  random_.Values = {27};
  auto d = Open();
  EXPECT_EQ(d->QuoteIndex, 27);
  EXPECT_EQ(d->lblQuote->text(), QString::fromUtf8(Quotations[27].Text));
  EXPECT_EQ(d->lblQuotee->text(), QString::fromUtf8(Quotations[27].Author));
  for (const TQuotation& q : Quotations) {
    EXPECT_GT(std::strlen(q.Text), 10u);
    EXPECT_GT(std::strlen(q.Author), 3u);
  }
  // The highlighting samples: GIFs read by the codec, side by side in their bevel.
  for (TExampleImage* img : d->imgHLExample) {
    EXPECT_EQ(img->Picture().Width(), 128);
    EXPECT_EQ(img->Picture().Height(), 96);
    EXPECT_TRUE(d->bvlHLExamples->geometry().contains(img->geometry()));
  }
  EXPECT_EQ(d->imgHLExample[0]->Picture().GetPixel(2, 2), clRed);  // a covered square of the first
  EXPECT_LT(d->imgHLExample[0]->geometry().right(), d->imgHLExample[1]->geometry().left());
  for (TExampleImage* img : d->imgPieceStyle) EXPECT_FALSE(img->Picture().Empty());
  EXPECT_FALSE(d->imgOrientation->Picture().Empty());
  EXPECT_FALSE(d->btnApply->isEnabled());
  EXPECT_FALSE(d->Loading);
}

TEST_F(BoardSettingsTest, HelpFollowsThePage) {
  auto d = Open();
  for (int i = 0; i < 5; ++i) {
    d->PageControl1->setCurrentIndex(i);
    d->btnHelp->click();
  }
  EXPECT_EQ(help_.Calls, (std::vector<std::string>{"2010", "2050", "2100", "2150", "2250"}));
  EXPECT_EQ(platform::HelpContextFor(d->chkDSImage), 40206);
  EXPECT_EQ(platform::HelpContextFor(d->btnApply), 40250);
}

TEST(ShadingItem, FramesAndTextPlace) {
  struct Case {
    int width;
    TRect box;  // the swatch frame
    bool text;
  } cases[] = {
      {120, TRect(2, 2, 32, 14), true},  // wide: a 30-pixel swatch, then the text
      {36, TRect(2, 2, 32, 14), false},  // the swatch still fits, the text does not
      {30, TRect(2, 2, 28, 14), false},  // narrow: the swatch fills the item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TBitmap bmp(c.width, 16);
    DrawShadingItem(bmp.Canvas(), 0, TRect(0, 0, c.width, 16), "None", clSilver, clWhite, clBlack);
    EXPECT_EQ(bmp.GetPixel(c.box.Left, c.box.Top), clBlack);
    EXPECT_EQ(bmp.GetPixel(c.box.Right - 1, c.box.Bottom - 1), clBlack);
    EXPECT_EQ(bmp.GetPixel(c.box.Left + 5, c.box.Top + 5), clSilver);  // "None": nothing inside
    EXPECT_EQ(bmp.GetPixel(0, 0), clSilver);
    bool ink = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 40; x < c.width; ++x) ink |= bmp.GetPixel(x, y) != clSilver;
    EXPECT_EQ(ink, c.text);
  }
  // The hatches: each item inks its own pattern inside the swatch; index -1 draws nothing.
  std::set<std::vector<TColor>> patterns;
  for (int i = 1; i <= 4; ++i) {
    TBitmap bmp(120, 16);
    DrawShadingItem(bmp.Canvas(), i, TRect(0, 0, 120, 16), "", clWhite, clWhite, clBlack);
    std::vector<TColor> inside;
    for (int y = 3; y < 13; ++y)
      for (int x = 3; x < 31; ++x) inside.push_back(bmp.GetPixel(x, y));
    EXPECT_NE(std::count(inside.begin(), inside.end(), clBlack), 0);
    patterns.insert(inside);
  }
  EXPECT_EQ(patterns.size(), 4u);
  TBitmap untouched(40, 16);
  DrawShadingItem(untouched.Canvas(), -1, TRect(0, 0, 40, 16), "x", clBlack, clBlack, clBlack);
  EXPECT_EQ(untouched.GetPixel(5, 5), clWhite);
}

TEST(ShrinkSize, SmallerSideBecomesSixtyFour) {
  struct Case {
    int w, h, nw, nh;
  } cases[] = {{300, 150, 128, 64},  {150, 300, 64, 128}, {200, 200, 64, 64},
               {4000, 3000, 86, 64}, {65, 64, 65, 64},    {100000, 70000, 92, 64}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ShrunkSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.nh) << c.w << "x" << c.h;
  }
}

TEST_F(BoardSettingsTest, OpenedFromMenuToolbarAndPopupWhileTheWindowHasTheFocus) {
  struct Case {
    std::function<void()> open;
    const char* caption;
  } cases[] = {
      {[] { frmCDravik->mnuConfigBoard->trigger(); }, "Customize Board Settings"},
      {[] { frmCDravik->spbCustomize->click(); }, "Customize Board Settings"},
      {[] { frmCDravik->popConfigure->trigger(); }, "Customize Board Settings"},
      {[] { frmCDravik->mnuConfigHeader->trigger(); }, "Customise Header Settings"},
      {[] { frmCDravik->spbFooter->click(); }, "Customize Footer Settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    frmCDravik->activateWindow();
    Pump();
    ASSERT_TRUE(frmCDravik->HoldsFocus());
    // Closes the dialog once it runs modally.
    std::string seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&]() {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        seen = dialog->windowTitle().toStdString();
        dialog->reject();
      }
    });
    closer.start(5);
    c.open();
    EXPECT_EQ(seen, c.caption);
  }
  // Another window holds the focus: the commands do nothing.
  QWidget other;
  other.show();
  other.activateWindow();
  Pump();
  ASSERT_FALSE(frmCDravik->HoldsFocus());
  for (const Case& c : cases) c.open();  // nothing modal runs, so these return at once
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
