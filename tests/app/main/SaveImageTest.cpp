// Save as Image with the picture save dialog and its strip, the JPEG quality dialog, and the JPEG and GIF
// files read back by libjpeg and giflib.
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <gif_lib.h>
#include <jpeglib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <set>

#include "WindowTestSupport.h"
#include "app/main/CDravik.h"
#include "app/dialogs/JPG.h"
#include "app/main/ProgramMain.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/base/uUndoList.h"
#include "platform/Files.h"
#include "platform/qt/JpegWrite.h"
#include "platform/qt/QtDoubles.h"

namespace {

namespace fs = std::filesystem;

// ---- The strip's rules ----

std::vector<std::string> Labels(std::initializer_list<int> indexes) {
  // Turns indexes into entries of TColorDepthRules::DepthLabels, so each expected list is checked
  // against the same table the rules fill from.
  std::vector<std::string> r;
  for (int i : indexes) r.push_back(TColorDepthRules::DepthLabels[i]);
  return r;
}

// One TColorDepthRules object runs through every step in order, so each step starts from the state
// the one before left. For example, 256 colours chosen under GIF (index 2) survives the refill for
// BMP. After that, JPEG's single-entry list forces 0. 3 (true colour) chosen under BMP falls back
// to 0 when GIF is refilled, because the GIF list has only three entries.
TEST(ColorDepthRules, DepthsFollowTheTypeAndKeepTheChoiceWhereTheyCan) {
  TColorDepthRules r;
  EXPECT_EQ(r.ColorIndex(), 0);
  EXPECT_FALSE(r.Transparent);
  struct Step {
    const char* what;
    int filter;  // 0: no refill
    int choose;  // -2: no choice
    int expectIndex;
    std::vector<std::string> expectList;
  } steps[] = {
      {"GIF offers three", 1, -2, 0, Labels({0, 1, 2})},
      {"256 colours chosen for GIF", 0, 2, 2, Labels({0, 1, 2})},
      {"BMP keeps 256", 3, -2, 2, Labels({0, 1, 2, 3})},
      {"JPEG sets 0", 2, -2, 0, Labels({3})},
      {"back to GIF: monochrome", 1, -2, 0, Labels({0, 1, 2})},
      {"BMP true colour", 3, 3, 3, Labels({0, 1, 2, 3})},
      {"GIF cannot hold it: 0", 1, -2, 0, Labels({0, 1, 2})},
      {"4 is refused", 0, 4, 0, Labels({0, 1, 2})},
      {"-1 is refused", 0, -1, 0, Labels({0, 1, 2})},
      {"another filter leaves the list", 7, 1, 1, Labels({0, 1, 2})},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.filter) {
      // Only filters 1 to 3 are known types. Filter 7 returns false and leaves the GIF list, so
      // the later choice of 1 is checked against that list.
      EXPECT_EQ(r.FillColorDepths(s.filter), s.filter <= 3);
    }
    if (s.choose != -2) r.SetColorIndex(s.choose);
    EXPECT_EQ(r.ColorIndex(), s.expectIndex);
    EXPECT_EQ(r.Depths(), s.expectList);
  }
  // Transparency is offered for filter 1 alone.
  EXPECT_TRUE(TColorDepthRules::TransparentEnabled(1));
  EXPECT_FALSE(TColorDepthRules::TransparentEnabled(2));
  EXPECT_FALSE(TColorDepthRules::TransparentEnabled(3));
}

// W and D reach the main window and its save dialog. dialogs_ answers every file dialog while
// useDialogs_ lives. The answers are queued by Answer.
class SaveImageTest : public apptest::WindowTest {
 protected:
  TfrmCDravik& W() { return *frmCDravik; }
  TQXSaveDialog& D() { return *frmCDravik->QXSaveDialog1; }
  // The user picks a type in the dialog.
  static void PickType(TQXSaveDialog& d, int filterIndex) {
    // nameFilters counts from 0 but FilterIndex from 1, hence the minus one. For example, type 3
    // reads entry 2.
    const QString f = d.nameFilters().at(filterIndex - 1);
    d.selectNameFilter(f);
    // The strip reacts to the signal, so the test emits it as the user's choice would.
    emit d.filterSelected(f);
  }
  void Answer(const std::string& file, int filterIndex) {
    // Queues one reply: OK, with this file and this type. The next run of the dialog takes it.
    dialogs_.Files.push_back({.Ok = true, .Files = {file}, .FilterIndex = filterIndex});
  }
  static std::string Head(const std::string& file, size_t n) {
    // When the file is shorter than n, substr keeps all of it. For example, a 3-byte file read
    // with n = 10 gives "old".
    std::string s = platform::ReadWholeFileOrThrow(file);
    return s.substr(0, n);
  }
  platform::FakeDialogs dialogs_;
  platform::ScopedService<platform::IDialogService> useDialogs_{dialogs_};
};

TEST_F(SaveImageTest, StripFollowsTheTypeInTheDialog) {
  TQXSaveDialog& d = D();
  EXPECT_EQ(d.FilterIndex, 1);
  EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_TRUE(d.testOption(QFileDialog::DontConfirmOverwrite));
  // Layout and filling happen only on the show, so the geometry checks must follow it.
  d.show();  // the show notification lays out and fills the strip
  EXPECT_TRUE(d.pnlColors->isVisible());
  EXPECT_EQ(d.cmbColors->count(), 3);
  EXPECT_EQ(d.cmbColors->x(), 81);
  EXPECT_EQ(d.cmbColors->width(), 207);
  // The checkbox sits 17 pixels past the combo's right edge: 81 + 207 + 17 = 305.
  EXPECT_EQ(d.chkTransparent->x(), 81 + 207 + 17);
  EXPECT_EQ(d.lblColors->x(), 8);
  EXPECT_EQ(d.lblColors->text(), "Color dept:");
  EXPECT_GE(d.pnlColors->y(), d.height() / 2);  // below the standard controls
  EXPECT_TRUE(d.chkTransparent->isEnabled());
  d.chkTransparent->click();
  EXPECT_TRUE(d.Transparent());
  // Emitting activated(2) stands for the user picking the third entry, 256 colours.
  emit d.cmbColors->activated(2);
  EXPECT_EQ(d.ColorIndex(), 2);
  // BMP refills to four entries but keeps index 2. Transparency is disabled there, yet its tick
  // stays.
  PickType(d, 3);
  EXPECT_EQ(d.FilterIndex, 3);
  EXPECT_EQ(d.cmbColors->count(), 4);
  EXPECT_EQ(d.cmbColors->currentText().toStdString(), "256 Colors (8 bit)");
  EXPECT_FALSE(d.chkTransparent->isEnabled());
  EXPECT_TRUE(d.chkTransparent->isChecked());  // kept while disabled
  EXPECT_TRUE(d.Transparent());
  // JPEG offers a single depth, so the index drops to 0.
  PickType(d, 2);
  EXPECT_EQ(d.cmbColors->count(), 1);
  EXPECT_EQ(d.ColorIndex(), 0);
  // Back to GIF from JPEG's 0, the first GIF depth is chosen and transparency is enabled again.
  PickType(d, 1);
  EXPECT_EQ(d.cmbColors->currentText().toStdString(), "2 Colors (Monochrome)");
  EXPECT_TRUE(d.chkTransparent->isEnabled());
  d.hide();
}

// Each case runs the whole command through the fake dialog. The written name shows the extension
// rule: a missing one is appended, a matching one is kept in any letter case, and a foreign one
// (.bmp under JPEG) gets the type's own appended.
TEST_F(SaveImageTest, SavesEachTypeWithItsForcedExtension) {
  struct Case {
    const char* name;
    int filter, colorIndex;
    std::string asked, written, magic;
  } cases[] = {
      {"GIF appended", 1, 1, "pic", "pic.gif", "GIF8"},
      {"GIF kept in any case", 1, 0, "pic.GiF", "pic.GiF", "GIF8"},
      {"JPEG", 2, 0, "pic.bmp", "pic.bmp.jpg", "\xFF\xD8\xFF"},
      {"BMP", 3, 2, "pic.Bmp", "pic.Bmp", "BM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared each round, so that each save must play the sound exactly once.
    sound_.Played.clear();
    D().SetColorIndex(c.colorIndex);
    Answer(dir_ / c.asked, c.filter);
    W().spbSaveImgClick();
    const std::string file = dir_ / c.written;
    ASSERT_TRUE(fs::exists(file));
    // Only the first bytes are compared: as many as the case's magic has.
    EXPECT_EQ(Head(file, c.magic.size()), c.magic);
    EXPECT_EQ(D().FileName, file);
    // Both the setting and the dialog's next folder are the save's folder, with a trailing slash.
    EXPECT_EQ(ProgramSettings.SavePath, dir_.Path() + "/");
    EXPECT_EQ(D().InitialDir, dir_.Path() + "/");
    EXPECT_EQ(sound_.Played, std::vector<std::string>{"camra2.wav"});
    EXPECT_TRUE(messages_.Calls.empty());
  }
  // Four saves, four runs of the same dialog.
  EXPECT_EQ(dialogs_.Asked, std::vector<std::string>(4, "QXSaveDialog1"));
}

TEST_F(SaveImageTest, GifWithTrueColourIndexWritesNothing) {
  // With the index left at 3, GIF's list never had that entry, and no file is written.
  D().SetColorIndex(3);  // left from BMP; the dialog was not shown to refill its list
  Answer(dir_ / "none.gif", 1);
  W().spbSaveImgClick();
  EXPECT_FALSE(fs::exists(dir_ / "none.gif"));
}

TEST_F(SaveImageTest, ExistingFileIsReplacedOnlyOnYes) {
  const std::string file = dir_ / "old.bmp";
  { std::ofstream(file) << "old"; }
  // A selection the undo history has seen, so that the save's unselect is a change of its own.
  W().qxChessBrd1->Squares[1][1].Focused = true;
  // EditEnding records the focused square in the undo history. That makes the unselect done by a
  // save one more step of its own: steps + 1 below.
  W().EditEnding();
  const int steps = W().UndoList->Count();
  // The first save declines the overwrite question.
  messages_.Answers = {platform::mrNo};
  Answer(file, 3);
  W().spbSaveImgClick();
  ASSERT_EQ(messages_.Calls.size(), 1u);
  // The file name, then the question, separated by CR LF pairs.
  EXPECT_EQ(messages_.Calls[0].Msg, file + "\r\nThis file already exists.\r\n\r\nReplace existing file?");
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtWarning);
  EXPECT_EQ(messages_.Calls[0].Buttons, platform::mbYesNo);
  EXPECT_EQ(Head(file, 10), "old");
  // Declined: nothing composed, so no sound and the selection stays.
  EXPECT_TRUE(sound_.Played.empty());
  EXPECT_TRUE(W().qxChessBrd1->Squares[1][1].Focused);
  EXPECT_EQ(W().UndoList->Count(), steps);

  // With Yes, the file is replaced by a BMP. The selection is cleared and exactly one undo step is
  // added.
  messages_.Answers = {platform::mrYes};
  Answer(file, 3);
  W().spbSaveImgClick();
  EXPECT_EQ(Head(file, 2), "BM");
  EXPECT_FALSE(W().qxChessBrd1->Squares[1][1].Focused);
  EXPECT_EQ(W().UndoList->Count(), steps + 1);
}

TEST_F(SaveImageTest, CancelEndsTheCommand) {
  dialogs_.Files.push_back({.Ok = false});
  W().spbSaveImgClick();
  EXPECT_TRUE(sound_.Played.empty());
  // No override cursor may remain after the cancelled command.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- JPEG quality dialog ----

TEST_F(SaveImageTest, JpegQualityDialog) {
  // A non-default start, so that both Cancel and Defaults show a change.
  ProgramSettings.JPGQuality = 40;
  {
    TfrmJPG d(&W());
    d.show();
    EXPECT_EQ(d.windowTitle().toStdString(), "JPG Settings");
    EXPECT_EQ(d.TrackBar1->value(), 40);
    EXPECT_EQ(d.TrackBar1->minimum(), 1);
    EXPECT_EQ(d.TrackBar1->maximum(), 100);
    EXPECT_EQ(d.lblJPGQuality->text(), "40");
    EXPECT_FALSE(d.btnApply->isEnabled());  // showing is no change
    d.TrackBar1->setValue(55);
    EXPECT_EQ(d.lblJPGQuality->text(), "55");
    EXPECT_TRUE(d.btnApply->isEnabled());
    // Cancel leaves the setting as it was, despite the slider's move to 55.
    d.btnCancel->click();
    EXPECT_EQ(ProgramSettings.JPGQuality, 40);
  }
  {
    TfrmJPG d(&W());
    d.show();
    // Defaults moves the slider to 81, and the label follows.
    d.btnDefaults->click();
    EXPECT_EQ(d.TrackBar1->value(), 81);
    EXPECT_EQ(d.lblJPGQuality->text(), "81");
    d.btnApply->click();
    EXPECT_EQ(ProgramSettings.JPGQuality, 81);
    // Apply both sets the setting and stores it under RegMainKey.
    EXPECT_EQ(StoredInt(RegMainKey, "JPG Quality"), 81);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Defaults at 81 already: Apply becomes available all the same.
  TfrmJPG d(&W());
  d.show();
  d.btnDefaults->click();
  EXPECT_TRUE(d.btnApply->isEnabled());
}

TEST_F(SaveImageTest, JpegQualityDialogOpensModally) {
  bool seen = false;
  // The timer fires inside the modal loop that mnuOptionsJPGClick starts. It finds the dialog as
  // the active modal widget and cancels it, so the call returns and seen records that the dialog
  // was modal.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmJPG*>(QApplication::activeModalWidget());
    seen = d != nullptr;
    if (d) d->btnCancel->click();
  });
  W().mnuOptionsJPGClick();
  EXPECT_TRUE(seen);
}

// ---- JPEG files read by libjpeg ----

struct DecodedJpeg {
  // Every field is filled from the decoder's header and output. luma and chroma stay empty when
  // table 0 or 1 is absent.
  bool jfif = false;
  int width = 0, height = 0, components = 0;
  bool progressive = true;
  std::vector<uint16_t> luma, chroma;  // quantisation tables in natural order
  std::vector<uint8_t> rgb;
};

DecodedJpeg DecodeJpeg(const std::string& bytes) {
  DecodedJpeg out;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // The decoder reads straight from the string's bytes, which must outlive the decode.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  out.jfif = cinfo.saw_JFIF_marker;
  out.progressive = cinfo.progressive_mode;
  // Table 0 goes to luma and table 1 to chroma. Each copy takes all 64 entries.
  for (int t = 0; t < 2; ++t)
    if (cinfo.quant_tbl_ptrs[t])
      (t ? out.chroma : out.luma).assign(cinfo.quant_tbl_ptrs[t]->quantval, cinfo.quant_tbl_ptrs[t]->quantval + 64);
  // Asking for RGB before the start makes output_components 3 and fixes the row layout used below.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.components = cinfo.output_components;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each scanline is decoded in place, at offset scanline × width × 3 of rgb.
    JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// The example tables of the JPEG standard, scaled by quality as baseline encoders do.
std::vector<uint16_t> ScaledTable(const int (&base)[64], int quality) {
  // quality 25 gives scale 200 and quality 81 gives 38. For example, an entry of 16 at 81 becomes
  // (16·38+50)/100 = 6. At 100 the scale is 0, so every entry clamps to 1. At 1 it is 5000, so
  // most entries clamp to 255.
  int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::vector<uint16_t> t;
  for (int v : base) t.push_back(uint16_t(std::clamp((v * scale + 50) / 100, 1, 255)));
  return t;
}
const int kLuma[64] = {16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
                       69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
                       81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
const int kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                         99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

TEST_F(SaveImageTest, JpegIsBaselineJfifWithTheQualitysTables) {
  TBitmap pic;
  // The picture is composed once; each quality re-encodes the same bitmap into the same file.
  ComposeDiagramBitmap(*W().qxChessBrd1, pic, false, false);
  for (int quality : {1, 25, 81, 100}) {
    SCOPED_TRACE(quality);
    ProgramSettings.JPGQuality = quality;
    const std::string file = dir_ / "q.jpg";
    SaveDiagramImage(*W().qxChessBrd1, pic, file, ftJPEG, 0, true);
    DecodedJpeg j = DecodeJpeg(platform::ReadWholeFileOrThrow(file));
    EXPECT_TRUE(j.jfif);
    EXPECT_FALSE(j.progressive);
    EXPECT_EQ(j.width, pic.Width());
    EXPECT_EQ(j.height, pic.Height());
    EXPECT_EQ(j.components, 3);
    // The written tables must equal the standard tables scaled for this quality, which pins both
    // the quality setting and baseline scaling.
    EXPECT_EQ(j.luma, ScaledTable(kLuma, quality));
    EXPECT_EQ(j.chroma, ScaledTable(kChroma, quality));
    if (quality == 100) {  // close to the picture's own colours
      double err = 0;
      for (int y = 0; y < j.height; ++y)
        for (int x = 0; x < j.width; ++x) {
          TColor c = pic.GetPixel(x, y);
          const uint8_t* p = &j.rgb[(size_t(y) * j.width + x) * 3];
          err += std::abs(p[0] - GetRValue(c)) + std::abs(p[1] - GetGValue(c)) + std::abs(p[2] - GetBValue(c));
        }
      // Mean absolute difference per channel. The sum covers three channels of every pixel.
      EXPECT_LT(err / (3.0 * j.width * j.height), 3.0);
    }
  }
}

TEST_F(SaveImageTest, JpegTooWideFailsWithAMessageAndKeepsTheOldFile) {
  const std::string file = dir_ / "wide.jpg";
  { std::ofstream(file) << "old"; }
  // One pixel wider than the 65500 that the error message must name.
  TBitmap wide(65501, 1, pf24bit);
  try {
    SaveDiagramImage(*W().qxChessBrd1, wide, file, ftJPEG, 0, false);
    ADD_FAILURE() << "no error";
  } catch (const platform::EJpegError& e) {
    EXPECT_NE(std::string(e.what()).find("65500"), std::string::npos) << e.what();
  }
  // The failed encode left the earlier content untouched.
  EXPECT_EQ(Head(file, 10), "old");
  TBitmap empty;
  // An empty bitmap is refused by the encoder itself.
  EXPECT_THROW(platform::EncodeJpeg(empty, 81), platform::EJpegError);
}

// ---- GIF files read by giflib ----

struct DecodedGif {
  int colours = 0;
  std::vector<TColor> palette;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  // Stays NO_TRANSPARENT_COLOR unless a control block with a transparent index is found.
  int transparent = NO_TRANSPARENT_COLOR;
  bool hasControlBlock = false;
};

DecodedGif DecodeGif(const std::string& file) {
  DecodedGif out;
  int error = 0;
  // EXPECTs report failures here, but the function still returns a default-filled result. Callers
  // then trip on its zero sizes.
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->ImageCount, 1);
  if (gif->ImageCount >= 1) {
    SavedImage& im = gif->SavedImages[0];
    // The image's own colour map is preferred; the screen's global map is used otherwise.
    ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    out.width = im.ImageDesc.Width;
    out.height = im.ImageDesc.Height;
    // One index byte per pixel, row by row.
    out.pixels.assign(im.RasterBits, im.RasterBits + size_t(out.width) * out.height);
    if (map) {
      out.colours = map->ColorCount;
      for (int i = 0; i < map->ColorCount; ++i)
        out.palette.push_back(RGB(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    }
    GraphicsControlBlock gcb;
    for (int i = 0; i < im.ExtensionBlockCount; ++i)
      out.hasControlBlock = out.hasControlBlock || im.ExtensionBlocks[i].Function == GRAPHICS_EXT_FUNC_CODE;
    // Only when such a block exists is its transparent index read.
    if (out.hasControlBlock && DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out.transparent = gcb.TransparentColor;
  }
  DGifCloseFile(gif, &error);
  return out;
}

TEST_F(SaveImageTest, GifHoldsOnlyTheUsedColoursAndTheReferencePixelsColourAsTransparent) {
  THeaderFooterInfo& header = BoardSettings.Header;
  THeaderFooterInfo& footer = BoardSettings.Footer;
  TqxChessBrd& b = *W().qxChessBrd1;
  struct Case {
    const char* name;
    uint8_t colorIndex;
    bool header, footer;
    // Coordinates change the picture's size and so where the reference point falls.
    TCoordenateOrientation coords;
    int maxColours;
    bool transparent;
  } cases[] = {
      {"monochrome, header", 0, true, false, 0, 2, true},
      {"16 colours, footer only", 1, false, true, 0, 16, true},
      {"256 colours, coordinates east", 2, false, false, CoordBit(East), 256, true},
      {"index above 2 as 256", 7, false, false, CoordBit(South), 256, true},
      {"no reference point", 2, false, false, 0, 256, true},
      {"not asked", 2, true, false, 0, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header.Enabled = c.header;
    header.Text = "Header";
    footer.Enabled = c.footer;
    footer.Text = "Footer";
    b.SetCoordenateOrientation(c.coords);
    TBitmap pic;
    ComposeDiagramBitmap(b, pic, false, false);
    TPoint ref;
    // FindTransparentPoint fills ref. An X below 0 means there is none, and then no control block
    // may be written.
    FindTransparentPoint(b, pic, ref);
    const std::string file = dir_ / "t.gif";
    SaveDiagramImage(b, pic, file, ftGIF, c.colorIndex, c.transparent);
    DecodedGif g = DecodeGif(file);
    ASSERT_EQ(g.width, pic.Width());
    ASSERT_EQ(g.height, pic.Height());
    // The palette may be smaller than the depth allows, never larger.
    EXPECT_LE(g.colours, c.maxColours);
    // Every colour of the table is used by some pixel (the table may be padded to a power of two).
    std::set<int> used(g.pixels.begin(), g.pixels.end());
    std::set<TColor> usedColours;
    for (int i : used) usedColours.insert(g.palette.at(i));
    std::set<TColor> table(g.palette.begin(), g.palette.end());
    EXPECT_EQ(table, usedColours);
    if (c.colorIndex == 0) {
      EXPECT_EQ(usedColours, (std::set<TColor>{clBlack, clWhite}));
    }
    const bool expectBlock = c.transparent && ref.X >= 0;
    EXPECT_EQ(g.hasControlBlock, expectBlock);
    if (expectBlock) {
      ASSERT_NE(g.transparent, NO_TRANSPARENT_COLOR);
      // The transparent index is the one the reference pixel got in the file.
      EXPECT_EQ(g.transparent, g.pixels[size_t(ref.Y) * g.width + ref.X]);
      // Its entry holds the reference pixel's colour (as the octree reduced it: within a step or two).
      const TColor got = g.palette[g.transparent], want = pic.GetPixel(ref.X, ref.Y);
      EXPECT_LE(std::abs(GetRValue(got) - GetRValue(want)), 2) << std::hex << got << " " << want;
      EXPECT_LE(std::abs(GetGValue(got) - GetGValue(want)), 2) << std::hex << got << " " << want;
      EXPECT_LE(std::abs(GetBValue(got) - GetBValue(want)), 2) << std::hex << got << " " << want;
      // Monochrome keeps black and white exactly, so there the colour must match with no
      // tolerance.
      if (c.colorIndex == 0) {
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST_F(SaveImageTest, SixteenColourGifOfFewColoursHoldsThemSortedByUse) {
  // 3 colours: white most, then red, then blue least.
  TBitmap pic(20, 10, pf24bit);
  pic.Canvas().Brush.Color = clWhite;
  // The fills overlap: blue covers columns 0–1 (20 pixels), red columns 2–7 (60), white columns
  // 8–19 (120). Sorting by use therefore gives white, red, blue.
  pic.Canvas().FillRect(TRect(0, 0, 20, 10));
  pic.Canvas().Brush.Color = clRed;
  pic.Canvas().FillRect(TRect(0, 0, 8, 10));
  pic.Canvas().Brush.Color = clBlue;
  pic.Canvas().FillRect(TRect(0, 0, 2, 10));
  // Index 1 is 16 colours; with transparency off, no control block is expected.
  SaveDiagramImage(*W().qxChessBrd1, pic, dir_ / "few.gif", ftGIF, 1, false);
  DecodedGif g = DecodeGif(dir_ / "few.gif");
  ASSERT_GE(g.palette.size(), 3u);
  EXPECT_EQ(std::vector<TColor>(g.palette.begin(), g.palette.begin() + 3),
            (std::vector<TColor>{clWhite, clRed, clBlue}));
  std::set<int> used(g.pixels.begin(), g.pixels.end());
  // Only the three used entries appear in the pixels, whatever padding the table has.
  EXPECT_EQ(used, (std::set<int>{0, 1, 2}));
}

}  // namespace
