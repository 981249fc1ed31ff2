// The diagram picture: composition (bands, alignment, scale), stretching, font conversions, and picture
// files read back by decoders that are not ours (Qt's BMP reader here; JPEG and GIF below).
#include <QImage>
#include <QImageReader>
#include <gif_lib.h>
#include <fstream>
#include <set>

#include "AppTestSupport.h"
#include "app/base/GenUtil.h"
#include "app/base/MainWindow.h"
#include "helpers/QXUtil.h"
#include "platform/Files.h"
#include "platform/qt/QtDoubles.h"
#include "tests/common/StretchReference.h"

namespace {

namespace fs = std::filesystem;

constexpr TColor kBack = 0x00FFFF;  // coordinate background: yellow, found nowhere else in the picture
constexpr TColor kInk = 0x0000FF;   // band text: red

// The board's own rendering at its size.
TBitmap BoardAlone(TqxChessBrd& b) {
  TBitmap out(b.GetWidth(), b.GetHeight());
  b.DrawTo(out, 0, 0);
  return out;
}

bool SameRegion(const TBitmap& big, int y0, const TBitmap& small) {
  if (big.Width() != small.Width()) return false;
  for (int y = 0; y < small.Height(); ++y)
    for (int x = 0; x < small.Width(); ++x)
      if (big.GetPixel(x, y0 + y) != small.GetPixel(x, y)) return false;
  return true;
}

// Columns and rows of a region that hold a pixel other than the background: the text's ink.
struct Ink {
  int Left = -1, Right = -1, Top = -1, Bottom = -1;  // Right and Bottom inclusive; -1 without ink
  bool Any() const { return Left >= 0; }
};
Ink InkIn(const TBitmap& b, const TRect& r) {
  Ink ink;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (b.GetPixel(x, y) != kBack) {
        if (ink.Left < 0 || x < ink.Left) ink.Left = x;
        if (x > ink.Right) ink.Right = x;
        if (ink.Top < 0) ink.Top = y;
        ink.Bottom = y;
      }
  return ink;
}

void Band(THeaderFooterInfo& info, bool enabled, const std::string& text, int alignment) {
  InitHeaderFooter(info);
  info.Enabled = enabled;
  info.Text = text;
  info.Alignment = alignment;
  info.Font.Color = kInk;
  info.Color = 0x123456;  // the record's own colour plays no part in the picture
}

class PictureTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    apptest::AppTest::SetUp();
    board.SetCoordenateBackColor(kBack);
    BoardAlone(board);  // the first rendering settles the board's size
    Band(BoardSettings.Header, false, "", 0);
    Band(BoardSettings.Footer, false, "", 0);
  }
  TqxChessBrd board;
};

TEST_F(PictureTest, BandsStackAboveAndBelowTheBoard) {
  const int bw = board.GetWidth(), bh = board.GetHeight();
  const TBitmap alone = BoardAlone(board);
  struct Case {
    bool header, footer;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "header " << c.header << " footer " << c.footer);
    Band(BoardSettings.Header, c.header, "Header", 0);
    Band(BoardSettings.Footer, c.footer, "Footer", 0);
    BoardSettings.Footer.Font.Size = 20;  // its own font: a taller band than the header's
    const int hH = c.header ? HeaderFooterTextHeight(BoardSettings.Header) : 0;
    const int fH = c.footer ? HeaderFooterTextHeight(BoardSettings.Footer) : 0;
    TBitmap pic(5, 5, pf8bit);  // any size and format before: replaced
    ComposeDiagramBitmap(board, pic, false, false);
    EXPECT_EQ(pic.PixelFormat(), pf24bit);
    EXPECT_EQ(pic.Width(), bw);
    EXPECT_EQ(pic.Height(), bh + (c.header ? hH + 4 : 0) + (c.footer ? fH + 4 : 0));
    const int y0 = c.header ? hH + 4 : 0;
    EXPECT_TRUE(SameRegion(pic, y0, alone));
    if (c.header) {
      Ink ink = InkIn(pic, TRect(0, 0, bw, y0));
      ASSERT_TRUE(ink.Any());
      EXPECT_LT(ink.Bottom, hH + 2);  // rows hH + 2 and hH + 3 stay background
    }
    if (c.footer) {
      const int top = y0 + bh;
      Ink ink = InkIn(pic, TRect(0, top, bw, pic.Height()));
      ASSERT_TRUE(ink.Any());
      EXPECT_GE(ink.Top, top + 4);  // the text starts 4 rows into the band
      EXPECT_GT(fH, hH);
    }
  }
}

TEST_F(PictureTest, BandTextIsPlacedByAlignmentUnlessTooWide) {
  const int bw = board.GetWidth();
  struct Case {
    const char* name;
    std::string text;
    int alignment;
    bool wide;
  } cases[] = {
      {"left", "Mate in two", 0, false},
      {"centred", "Mate in two", 1, false},
      {"right", "Mate in two", 2, false},
      {"other value is left", "Mate in two", 7, false},
      {"negative is left", "Mate in two", -1, false},
      {"too wide, right aligned", std::string(200, 'W'), 2, true},
      {"too wide, centred", std::string(200, 'W'), 1, true},
  };
  for (bool footer : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (footer ? " footer" : " header"));
      THeaderFooterInfo& band = footer ? BoardSettings.Footer : BoardSettings.Header;
      Band(BoardSettings.Header, false, "", 0);
      Band(BoardSettings.Footer, false, "", 0);
      Band(band, true, c.text, c.alignment);
      TBitmap pic;
      ComposeDiagramBitmap(board, pic, false, false);
      const int h = HeaderFooterTextHeight(band);
      const int top = footer ? board.GetHeight() : 0;
      Ink ink = InkIn(pic, TRect(0, top, bw, top + h + 4));
      ASSERT_TRUE(ink.Any());
      const int leftGap = ink.Left, rightGap = bw - 1 - ink.Right;
      if (c.wide) {
        EXPECT_LE(leftGap, 3);   // drawn from 0 ...
        EXPECT_LE(rightGap, 3);  // ... and cut at the right edge
      } else if (c.alignment == 1) {
        EXPECT_NEAR(leftGap, rightGap, 4);
        EXPECT_GT(leftGap, 20);
      } else if (c.alignment == 2) {
        EXPECT_LE(rightGap, 4);
        EXPECT_GT(leftGap, 20);
      } else {
        EXPECT_LE(leftGap, 3);
        EXPECT_GT(rightGap, 20);
      }
    }
  }
}

TEST_F(PictureTest, ImageScaleResizesOnlyWhenAskedAndNotAtOneHundredPercent) {
  Band(BoardSettings.Header, true, "Scaled", 1);
  TBitmap plain;
  ComposeDiagramBitmap(board, plain, false, false);
  const int W = plain.Width(), H = plain.Height();
  for (int index = 0; index < 8; ++index) {
    SCOPED_TRACE(index);
    ProgramSettings.ImageScaleIndex = index;
    ProgramSettings.ImageScaleFactor = ImageScaleFactors[index];
    TBitmap scaled, unscaled;
    ComposeDiagramBitmap(board, scaled, true, false);
    ComposeDiagramBitmap(board, unscaled, false, false);
    EXPECT_EQ(unscaled.Width(), W);
    // The single-precision factor times the size, rounded away from zero.
    EXPECT_EQ(scaled.Width(), RoundAway(double(ImageScaleFactors[index]) * W));
    EXPECT_EQ(scaled.Height(), RoundAway(double(ImageScaleFactors[index]) * H));
    if (index == 4) {
      EXPECT_TRUE(SameRegion(scaled, 0, plain));
    }
    // Below 100 % the pixels that fall together are combined with AND, so the pieces' one-pixel outlines
    // stay; above it pixels repeat.
    const TBitmap expected = stretchtest::AndStretched(plain, scaled.Width(), scaled.Height());
    int wrong = 0;
    for (int y = 0; y < scaled.Height(); ++y)
      for (int x = 0; x < scaled.Width(); ++x) wrong += scaled.GetPixel(x, y) != expected.GetPixel(x, y);
    EXPECT_EQ(wrong, 0);
    if (index == 7) {  // 200 %: every source pixel becomes a 2 x 2 block
      bool blocks = true;
      for (int y = 0; y < H && blocks; ++y)
        for (int x = 0; x < W && blocks; ++x)
          for (int d = 0; d < 4; ++d)
            blocks = blocks && scaled.GetPixel(2 * x + d % 2, 2 * y + d / 2) == plain.GetPixel(x, y);
      EXPECT_TRUE(blocks);
    }
  }
}

TEST_F(PictureTest, FortyPercentRoundsTheSinglePrecisionProductUp) {
  // A height that is a multiple of 5: 40 % of it is a whole number in decimals, but the factor is held as
  // 0.4000000059604645, so the product lies just above it and rounds up (330 gives 133).
  ProgramSettings.ImageScaleIndex = 0;
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[0];
  Band(BoardSettings.Footer, true, "Forty", 0);
  for (int size = 8; size < 30; ++size) {
    BoardSettings.Footer.Font.Size = size;
    TBitmap plain, scaled;
    ComposeDiagramBitmap(board, plain, false, false);
    if (plain.Height() % 5 != 0) continue;
    ComposeDiagramBitmap(board, scaled, true, false);
    EXPECT_EQ(scaled.Height(), plain.Height() * 2 / 5 + 1) << plain.Height();
    return;
  }
  FAIL() << "no footer size gives a height that is a multiple of 5";
}

TEST_F(PictureTest, SoundOnlyWhenAsked) {
  for (bool sound : {false, true}) {
    sound_.Played.clear();
    TBitmap pic;
    ComposeDiagramBitmap(board, pic, false, sound);
    EXPECT_EQ(sound_.Played, sound ? std::vector<std::string>{"camra2.wav"} : std::vector<std::string>{});
  }
}

TEST_F(PictureTest, StretchCopiesNearestNeighbourIgnoringTransparency) {
  // 2 x 1 source: red, blue; drawn into 4 x 2 at an offset and into a 1 x 1 rectangle.
  TBitmap src(2, 1, pf24bit);
  src.SetPixel(0, 0, clRed);
  src.SetPixel(1, 0, clBlue);
  src.SetTransparent(true);
  src.SetTransparentColor(clRed);  // a plain copy: red is drawn all the same
  TBitmap dst(6, 3, pf24bit);
  dst.Canvas().Brush.Color = clWhite;
  dst.Canvas().FillRect(TRect(0, 0, 6, 3));
  dst.Canvas().CopyMode = SRCINVERT;  // the canvas's own mode is not used, nor changed
  StretchBitmapToCanvas(dst.Canvas(), TRect(1, 1, 5, 3), src);
  EXPECT_EQ(dst.Canvas().CopyMode, SRCINVERT);
  const TColor expect[3][6] = {{clWhite, clWhite, clWhite, clWhite, clWhite, clWhite},
                               {clWhite, clRed, clRed, clBlue, clBlue, clWhite},
                               {clWhite, clRed, clRed, clBlue, clBlue, clWhite}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetPixel(x, y), expect[y][x]) << x << "," << y;

  // The printer gets the picture already stretched to the rectangle's size, and exactly that.
  platform::FakePrinter printer;
  printer.BeginDoc();
  StretchBitmapToCanvas(printer.Canvas(), TRect(10, 10, 14, 12), src);
  StretchBitmapToCanvas(printer.Canvas(), TRect(10, 10, 10, 12), src);  // empty: nothing
  printer.EndDoc();
  const auto& ops = printer.Page(0, 0);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Rect, TRect(10, 10, 14, 12));
  EXPECT_EQ(ops[0].BitmapWidth, 4);
  EXPECT_EQ(ops[0].Pixels, (std::vector<TColor>{clRed, clRed, clBlue, clBlue, clRed, clRed, clBlue, clBlue}));
}

TEST_F(PictureTest, StretchOfTrueColourMatchesTheCanvasCopy) {
  // The row-by-row path for 24-bit pictures chooses the same source pixels as the canvas's own copy,
  // also where the rectangle runs off the target.
  TBitmap src(7, 5, pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src.SetPixel(x, y, RGB(uint8_t(x * 30), uint8_t(y * 50), uint8_t(x * y)));
  const TRect rects[] = {{0, 0, 7, 5}, {1, 2, 4, 4}, {0, 0, 20, 13}, {-6, -3, 9, 8}, {5, 4, 30, 30}, {3, 3, 3, 9}};
  for (const TRect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
    TBitmap fast(16, 12, pf24bit), canvas(16, 12, pf24bit);
    StretchBitmapToCanvas(fast.Canvas(), r, src);
    canvas.Canvas().CopyRect(r, src.Canvas(), TRect(0, 0, 7, 5));
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) wrong += fast.GetPixel(x, y) != canvas.GetPixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictureTest, FontStyleNumbers) {
  // The two readings of a style number agree on 0..15 and part above: the header conversion subtracts,
  // the style conversion takes remainders.
  for (int v = -1; v <= 17; ++v) {
    SCOPED_TRACE(v);
    THeaderFooterInfo info;
    info.Font.Style = v;
    TFont font;
    HeaderFooterToFont(info, font);
    if (v >= 0 && v <= 15) {
      EXPECT_EQ(font.Style, TFontStyles(v));
      EXPECT_EQ(IntToFontStyles(v), TFontStyles(v));
      EXPECT_EQ(FontStylesToInt(IntToFontStyles(v)), v);
    }
  }
  struct Case {
    int value;
    TFontStyles header, styles;
  } cases[] = {{16, fsStrikeOut | fsUnderline | fsItalic, fsStrikeOut},
               {17, fsStrikeOut | fsUnderline | fsItalic, fsStrikeOut | fsBold},
               {24, fsStrikeOut | fsUnderline | fsItalic, fsStrikeOut},
               {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    THeaderFooterInfo info;
    info.Font.Style = c.value;
    TFont font;
    HeaderFooterToFont(info, font);
    EXPECT_EQ(font.Style, c.header);
    EXPECT_EQ(IntToFontStyles(c.value), c.styles);
  }
}

TEST_F(PictureTest, HeaderFooterAndFontConvertBothWays) {
  THeaderFooterInfo info;
  InitHeaderFooter(info);
  info.Enabled = true;
  info.Text = "Text";
  info.Alignment = 2;
  info.Color = 0x445566;
  info.Font = {0x00AA00, "DejaVu Serif", 17, 6};
  TFont font;
  font.Charset = 0;
  HeaderFooterToFont(info, font);
  EXPECT_EQ(font.Color, TColor(0x00AA00));
  EXPECT_EQ(font.Name, "DejaVu Serif");
  EXPECT_EQ(font.Size, 17);
  EXPECT_EQ(font.Style, fsItalic | fsUnderline);
  EXPECT_EQ(font.Charset, DEFAULT_CHARSET);

  TFont other{"DejaVu Sans", 9, 0x0000CC, fsBold | fsStrikeOut, 0};
  FontToHeaderFooter(info, other);
  EXPECT_EQ(info.Font, (TCFont{0x0000CC, "DejaVu Sans", 9, 9}));
  EXPECT_TRUE(info.Enabled);  // the rest of the record stays
  EXPECT_EQ(info.Text, "Text");
  EXPECT_EQ(info.Alignment, 2);
  EXPECT_EQ(info.Color, TColor(0x445566));

  // A larger font gives a taller band.
  THeaderFooterInfo big = info;
  big.Font.Size = 30;
  EXPECT_GT(HeaderFooterTextHeight(big), HeaderFooterTextHeight(info));
  EXPECT_GT(HeaderFooterTextHeight(info), 0);
}

TEST_F(PictureTest, TransparentPointByBandsAndCoordinateEdges) {
  TBitmap pic(40, 30, pf24bit);
  struct Case {
    bool header, footer;
    TCoordenateOrientation coords;
    TPoint expect;
  } cases[] = {
      {true, true, 0, {0, 0}},
      {false, true, CoordBit(North), {0, 29}},
      {false, false, CoordBit(North), {0, 0}},
      {false, false, CoordBit(West) | CoordBit(East), {0, 0}},
      {false, false, CoordBit(East) | CoordBit(South), {39, 0}},
      {false, false, CoordBit(South), {0, 29}},
      {false, false, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.header << c.footer << int(c.coords));
    BoardSettings.Header.Enabled = c.header;
    BoardSettings.Footer.Enabled = c.footer;
    board.SetCoordenateOrientation(c.coords);
    TPoint p(7, 7);
    FindTransparentPoint(board, pic, p);
    EXPECT_EQ(p, c.expect);
  }
}

// ---- Picture files ----

class PictureFileTest : public PictureTest {
 protected:
  // A picture with a few distinct colours: board, yellow strips, a red header text.
  TBitmap Composed() {
    Band(BoardSettings.Header, true, "Files", 1);
    TBitmap pic;
    ComposeDiagramBitmap(board, pic, false, false);
    return pic;
  }
};

TEST_F(PictureFileTest, BmpAtEachDepthReadsBackInQt) {
  struct Case {
    uint8_t colorIndex;
    TPixelFormat pf;
    int depth;
  } cases[] = {{0, pf1bit, 1}, {1, pf4bit, 4}, {2, pf8bit, 8}, {3, pf24bit, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.colorIndex));
    TBitmap pic = Composed();
    const std::string file = dir_ / "pic.bmp";
    SaveDiagramImage(board, pic, file, ftBMP, c.colorIndex, true);
    EXPECT_EQ(pic.PixelFormat(), c.pf);  // the caller's bitmap is left at the written depth
    QImageReader reader(QString::fromStdString(file));
    EXPECT_EQ(reader.format(), "bmp");
    QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(img.width(), pic.Width());
    EXPECT_EQ(img.height(), pic.Height());
    // Qt keeps palette files indexed, with the file's colour table (a monochrome one in its own order).
    if (c.depth < 24) {
      ASSERT_EQ(img.colorCount(), 1 << c.depth);
      std::multiset<TColor> theirs, ours(pic.Palette().begin(), pic.Palette().end());
      for (int i = 0; i < img.colorCount(); ++i)
        theirs.insert(RGB(qRed(img.color(i)), qGreen(img.color(i)), qBlue(img.color(i))));
      EXPECT_EQ(theirs, ours);
    } else {
      EXPECT_EQ(img.colorCount(), 0);
    }
    int wrong = 0;
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        QRgb q = img.pixel(x, y);
        wrong += RGB(qRed(q), qGreen(q), qBlue(q)) != pic.GetPixel(x, y);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictureFileTest, OtherKindsAndBmpIndexesWriteNothing) {
  struct Case {
    uint8_t type, colorIndex;
  } cases[] = {{ftBMP, 4}, {ftBMP, 255}, {3, 0}, {255, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.colorIndex));
    TBitmap pic = Composed();
    const std::string file = dir_ / "none.bmp";
    SaveDiagramImage(board, pic, file, c.type, c.colorIndex, false);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(pic.PixelFormat(), pf24bit);
  }
}

TEST_F(PictureFileTest, FailedWriteKeepsWhatWasThereAndLeavesNoPartialFile) {
  // The target cannot be replaced (a folder with content stands there): every kind fails with a file error,
  // what stood there is untouched and no temporary file is left behind.
  const std::string target = dir_ / "old.gif";
  fs::create_directories(target);
  { std::ofstream(target + "/keep") << "old"; }
  TBitmap pic = Composed();
  for (uint8_t type : {ftGIF, ftJPEG, ftBMP}) {
    SCOPED_TRACE(int(type));
    EXPECT_THROW(SaveDiagramImage(board, pic, target, type, 2, false), platform::EInOutError);
    EXPECT_EQ(platform::ReadWholeFileOrThrow(target + "/keep"), "old");
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir_.Path())) entries += e.path().filename() != "registry";
    EXPECT_EQ(entries, 3);  // prog, tmp and the folder; no partial picture
  }
}

// Without a main window a board of its own makes a transparent GIF: the transparent entry is the one of that
// board's reference pixel, here the east coordinate strip's corner (W - 1, 0).
TEST_F(PictureFileTest, ATransparentGifTakesItsReferencePixelFromTheBoardItIsGiven) {
  ASSERT_EQ(MainWindow(), nullptr);
  Band(BoardSettings.Header, false, "", 0);
  board.SetCoordenateOrientation(CoordBit(East));
  TBitmap pic;
  ComposeDiagramBitmap(board, pic, false, false);
  const std::string file = dir_ / "own.gif";
  SaveDiagramImage(board, pic, file, ftGIF, 2, true);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  ASSERT_NE(gif, nullptr) << error;
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
  const int width = gif->SavedImages[0].ImageDesc.Width;
  const uint8_t* raster = gif->SavedImages[0].RasterBits;
  EXPECT_EQ(gcb.TransparentColor, raster[width - 1]);
  EXPECT_NE(gcb.TransparentColor, raster[size_t(pic.Height() / 2) * width + pic.Width() / 2]);
  DGifCloseFile(gif, &error);
}

}  // namespace
