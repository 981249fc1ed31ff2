// The bitmap: pixel formats, scan lines, colour tables, format changes and BMP files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "platform/qt/Graphics.h"
#include "tests/common/PictureFixtures.h"

namespace {

// A 2-byte little-endian and 4-byte little-endian writer for hand-made BMP files.
void P16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void P32(std::string& s, uint32_t v) {
  P16(s, v & 0xFFFF);
  P16(s, v >> 16);
}

// BMP with an info header; pixel bytes given as they are stored.
std::string MakeBmp(int w, int h, int bpp, uint32_t compression, const std::vector<uint32_t>& table,
                    const std::string& pixels) {
  std::string s = "BM";
  uint32_t off = 14 + 40 + uint32_t(table.size() * 4);
  P32(s, off + uint32_t(pixels.size()));
  P32(s, 0);
  P32(s, off);
  P32(s, 40);
  P32(s, uint32_t(w));
  P32(s, uint32_t(h));
  P16(s, 1);
  P16(s, uint32_t(bpp));
  P32(s, compression);
  P32(s, uint32_t(pixels.size()));
  P32(s, 0);
  P32(s, 0);
  P32(s, uint32_t(table.size()));
  P32(s, 0);
  for (uint32_t q : table) P32(s, q);  // 0x00RRGGBB stored as B, G, R, 0
  return s + pixels;
}

TEST(GraphicsBitmap, RowsArePaddedToFourBytes) {
  struct Case {
    TPixelFormat pf;
    int width;
    int rowBytes;
  };
  const Case cases[] = {
      {pf1bit, 1, 4}, {pf1bit, 32, 4}, {pf1bit, 33, 8},  {pf4bit, 8, 4},   {pf4bit, 9, 8},
      {pf8bit, 5, 8}, {pf24bit, 1, 4}, {pf24bit, 3, 12}, {pf24bit, 5, 16}, {pf32bit, 3, 12},
  };
  for (const Case& c : cases) {
    TBitmap b(c.width, 2, c.pf);
    EXPECT_EQ(b.RowBytes(), c.rowBytes) << "format " << int(c.pf) << " width " << c.width;
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.rowBytes);
  }
}

TEST(GraphicsBitmap, ScanLineChecksItsRow) {
  TBitmap b(4, 3);
  EXPECT_NO_THROW(b.ScanLine(2));
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  try {
    b.ScanLine(3);
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
  TBitmap empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(GraphicsBitmap, ScanLineLayoutOfEachFormat) {
  // Pixel 1 of row 0 set to red; where it lands in the row's bytes.
  TBitmap b24(3, 1, pf24bit);
  b24.SetPixel(1, 0, clRed);
  EXPECT_EQ(b24.ScanLine(0)[3], 0x00);  // blue
  EXPECT_EQ(b24.ScanLine(0)[5], 0xFF);  // red last
  TBitmap b32(3, 1, pf32bit);
  b32.SetPixel(1, 0, RGB(1, 2, 3));
  EXPECT_EQ(b32.ScanLine(0)[4], 3);
  EXPECT_EQ(b32.ScanLine(0)[5], 2);
  EXPECT_EQ(b32.ScanLine(0)[6], 1);
  EXPECT_EQ(b32.ScanLine(0)[7], 0);
  TBitmap b4(3, 1, pf4bit);
  b4.SetPixel(0, 0, clBlack);
  b4.SetPixel(1, 0, clRed);  // index 9 in the VGA table
  EXPECT_EQ(b4.ScanLine(0)[0], 0x09);
  TBitmap b1(9, 1, pf1bit);
  b1.Canvas().Brush.Color = clBlack;
  b1.Canvas().FillRect(Rect(0, 0, 9, 1));
  b1.SetPixel(1, 0, clWhite);
  b1.SetPixel(8, 0, clWhite);
  EXPECT_EQ(b1.ScanLine(0)[0], 0x40);
  EXPECT_EQ(b1.ScanLine(0)[1], 0x80);
}

TEST(GraphicsBitmap, NewPixelsAreWhiteAndOldOnesStay) {
  TBitmap b(2, 2, pf4bit);
  EXPECT_EQ(b.GetPixel(1, 1), clWhite);
  b.SetPixel(1, 1, clBlue);
  b.SetSize(3, 3);
  EXPECT_EQ(b.GetPixel(1, 1), clBlue);
  EXPECT_EQ(b.GetPixel(2, 2), clWhite);
  EXPECT_EQ(b.GetPixel(3, 0), clNone);
  EXPECT_EQ(b.GetPixel(-1, 0), clNone);
  b.SetPixel(-1, 0, clRed);  // ignored
  b.SetSize(-5, 2);
  EXPECT_TRUE(b.Empty());
}

TEST(GraphicsBitmap, PixelFormatChangeConvertsInPlace) {
  struct Case {
    TPixelFormat pf;
    TColor in;
    TColor out;
  };
  const Case cases[] = {
      {pf1bit, clWhite, clWhite},
      {pf1bit, RGB(200, 200, 200), clWhite},
      {pf1bit, RGB(60, 60, 60), clBlack},
      {pf4bit, clFuchsia, clFuchsia},
      {pf4bit, RGB(250, 5, 5), clRed},
      {pf4bit, RGB(130, 130, 120), clGray},
      {pf8bit, RGB(51, 102, 153), RGB(51, 102, 153)},
      {pf24bit, RGB(1, 2, 3), RGB(1, 2, 3)},
      {pf32bit, RGB(1, 2, 3), RGB(1, 2, 3)},
  };
  for (const Case& c : cases) {
    TBitmap b(5, 3, pf24bit);
    b.SetPixel(4, 2, c.in);
    b.SetPixel(0, 0, clBlack);
    b.SetPixelFormat(c.pf);
    EXPECT_EQ(b.PixelFormat(), c.pf);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.GetPixel(4, 2), c.out) << "format " << int(c.pf);
    EXPECT_EQ(b.GetPixel(0, 0), clBlack);
    // and back to true colour without loss of what the format held
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.GetPixel(4, 2), c.out);
  }
  TBitmap b(1, 1);
  EXPECT_THROW(b.SetPixelFormat(pf16bit), EInvalidGraphicOperation);
  b.SetPixelFormat(pfDevice);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
}

TEST(GraphicsBitmap, ColourTables) {
  EXPECT_EQ(TBitmap::DefaultPalette(pf1bit), (std::vector<TColor>{clBlack, clWhite}));
  std::vector<TColor> vga = TBitmap::DefaultPalette(pf4bit);
  ASSERT_EQ(vga.size(), 16u);
  EXPECT_EQ(vga[7], clSilver);
  EXPECT_EQ(vga[8], clGray);
  EXPECT_EQ(vga[13], clFuchsia);
  EXPECT_EQ(vga[14], clAqua);
  EXPECT_EQ(TBitmap::DefaultPalette(pf8bit).size(), 256u);
  EXPECT_TRUE(TBitmap::DefaultPalette(pf24bit).empty());

  // A new table keeps the indices: the pixels show the new colours.
  TBitmap b(2, 1, pf1bit);
  b.SetPixelIndex(0, 0, 0);
  b.SetPixelIndex(1, 0, 1);
  b.SetPalette({clRed});
  EXPECT_EQ(b.Palette().size(), 2u);
  EXPECT_EQ(b.GetPixel(0, 0), clRed);
  EXPECT_EQ(b.GetPixel(1, 0), clBlack);  // filled with black
  EXPECT_EQ(b.NearestIndex(RGB(250, 0, 0)), 0);
  TBitmap t(1, 1);
  EXPECT_EQ(t.NearestIndex(clRed), -1);
  EXPECT_EQ(t.PixelIndex(0, 0), -1);
}

TEST(GraphicsBitmap, CopiesAreIndependent) {
  TBitmap a(3, 3);
  a.Canvas().Brush.Color = clRed;
  a.SetTransparent(true);
  TBitmap b(a);
  b.SetPixel(0, 0, clBlue);
  EXPECT_EQ(a.GetPixel(0, 0), clWhite);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(&b.Canvas().Bitmap(), &b);
  TBitmap c;
  c.Assign(b);
  EXPECT_EQ(c.GetPixel(0, 0), clBlue);
  EXPECT_EQ(&c.Canvas().Bitmap(), &c);
}

TEST(GraphicsBitmap, TransparentColourAndMask) {
  TBitmap b(3, 2);
  b.SetPixel(0, 1, clLime);  // bottom-left decides while no colour is set
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetTransparentColor(clFuchsia);
  EXPECT_EQ(b.TransparentColor(), clFuchsia);
  b.SetPixel(2, 0, clFuchsia);
  TBitmap mask = b.CreateMask(clFuchsia);
  EXPECT_EQ(mask.PixelFormat(), pf1bit);
  EXPECT_EQ(mask.GetPixel(2, 0), clWhite);
  EXPECT_EQ(mask.GetPixel(0, 1), clBlack);
}

TEST(GraphicsBmp, EveryFormatSurvivesSaveAndLoad) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    TBitmap b(7, 5, pf24bit);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) b.SetPixel(x, y, (x + y) % 3 == 0 ? clBlack : (x == 6 ? clYellow : clWhite));
    b.SetPixelFormat(pf);
    std::string data = b.SaveToStream();
    TBitmap r;
    r.LoadFromStream(data);
    EXPECT_EQ(r.PixelFormat(), pf);
    ASSERT_EQ(r.Width(), 7);
    ASSERT_EQ(r.Height(), 5);
    EXPECT_EQ(r.Palette(), b.Palette());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(r.GetPixel(x, y), b.GetPixel(x, y)) << int(pf) << " " << x << "," << y;
    EXPECT_EQ(r.SaveToStream(), data);
  }
}

TEST(GraphicsBmp, WrittenHeaderIsTheStandardOne) {
  TBitmap b(3, 2, pf4bit);
  std::string s = b.SaveToStream();
  ASSERT_EQ(s.size(), 14u + 40 + 16 * 4 + 2 * 4);
  EXPECT_EQ(s.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(s[2]), s.size());                 // file size
  EXPECT_EQ(uint8_t(s[10]), 14 + 40 + 64);            // pixel offset
  EXPECT_EQ(uint8_t(s[28]), 4);                       // bits per pixel
  EXPECT_EQ(uint8_t(s[14 + 40 + 13 * 4 + 0]), 0xFF);  // entry 13 magenta: blue, green, red
  EXPECT_EQ(uint8_t(s[14 + 40 + 13 * 4 + 1]), 0x00);
  EXPECT_EQ(uint8_t(s[14 + 40 + 13 * 4 + 2]), 0xFF);
  EXPECT_EQ(b.SaveToDIB(), s.substr(14));  // the clipboard form: no file header
}

TEST(GraphicsBitmap, LargePaletteBitmapsAreQuickToSizeAndFill) {
  // Sizing and filling look a colour up once per run, not once per pixel.
  TBitmap b(2000, 2000, pf8bit);
  b.Canvas().Brush.Color = RGB(10, 200, 30);
  b.Canvas().FillRect(Rect(0, 0, 2000, 2000));
  b.SetSize(2100, 2000);
  EXPECT_EQ(b.GetPixel(1999, 1999), b.Palette()[size_t(b.NearestIndex(RGB(10, 200, 30)))]);
  EXPECT_EQ(b.GetPixel(2050, 5), clWhite);
}

TEST(GraphicsBmp, ReadsTheFormsOtherProgramsWrite) {
  // 2 × 2, 24 bits, top-down (negative height): first stored row is the top.
  std::string px24 =
      std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + std::string("\xFF\x00\x00\x00\x00\x00\x00\x00", 8);
  std::string top = MakeBmp(2, -2, 24, 0, {}, px24);
  TBitmap b;
  b.LoadFromStream(top);
  EXPECT_EQ(b.GetPixel(0, 0), clRed);
  EXPECT_EQ(b.GetPixel(1, 0), clLime);
  EXPECT_EQ(b.GetPixel(0, 1), clBlue);

  // 8-bit RLE: bottom row "1 1 1 2", top row an absolute run "2 1 1" + end.
  std::string rle = std::string("\x03\x01\x01\x02\x00\x00\x00\x03\x02\x01\x01\x00\x00\x01", 14);
  b.LoadFromStream(MakeBmp(4, 2, 8, 1, {0x000000, 0xFF0000, 0x0000FF}, rle));
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.GetPixel(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(b.GetPixel(3, 1), RGB(0, 0, 255));
  EXPECT_EQ(b.GetPixel(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(b.GetPixel(3, 0), clBlack);  // left out by the code

  // 16 bits 5-5-5: pure red 0x7C00.
  b.LoadFromStream(MakeBmp(1, 1, 16, 0, {}, std::string("\x00\x7C\x00\x00", 4)));
  EXPECT_EQ(b.GetPixel(0, 0), clRed);

  // A short colour table: the missing entries are black.
  b.LoadFromStream(MakeBmp(2, 1, 4, 0, {0xFFFFFF, 0x00FF00}, std::string("\x01\x00\x00\x00", 4)));
  EXPECT_EQ(b.Palette().size(), 16u);
  EXPECT_EQ(b.GetPixel(0, 0), clWhite);
  EXPECT_EQ(b.GetPixel(1, 0), clLime);
}

TEST(GraphicsBmp, RejectsMalformedFilesAndKeepsThePicture) {
  std::string good = MakeBmp(2, 2, 24, 0, {}, std::string(16, '\0'));
  std::string truncated = good.substr(0, good.size() - 3);
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badDepth = good;
  badDepth[28] = 7;
  std::string huge = MakeBmp(100000, 100000, 24, 0, {}, "");
  std::string hollow = MakeBmp(16000, 16000, 24, 0, {}, std::string(64, '\0'));  // a legal size, no rows
  std::string rleTopDown = MakeBmp(2, -2, 8, 1, {}, std::string("\x00\x01", 2));
  std::string rleRunaway = MakeBmp(2, 2, 8, 1, {}, std::string("\x02\x01", 2));  // no end of picture
  std::string bigTable = MakeBmp(1, 1, 8, 0, std::vector<uint32_t>(300, 0), std::string(4, '\0'));
  const std::string* bad[] = {&truncated, &badMagic, &badDepth, &huge, &hollow, &rleTopDown, &rleRunaway, &bigTable};
  for (const std::string* data : bad) {
    // Checking finds what reading finds.
    EXPECT_THROW(TBitmap::CheckStream(*data), EInvalidGraphic);
    TBitmap b(1, 1);
    b.SetPixel(0, 0, clRed);
    EXPECT_THROW(b.LoadFromStream(*data), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 1);
    EXPECT_EQ(b.GetPixel(0, 0), clRed);
  }
  TBitmap b;
  EXPECT_THROW(b.LoadFromStream(std::string("BM")), EInvalidGraphic);
  EXPECT_THROW(b.LoadFromStream(std::string()), EInvalidGraphic);
}

TEST(GraphicsBmp, RunLengthPictureHoldsOnlyWhatItsCodeCanPaint) {
  // A few bytes of run-length code declaring a huge picture are refused before memory is taken for it.
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += std::string("\x05\x01\x00\x00", 4);
  const std::string tiny8 = MakeBmp(16384, 16384, 8, 1, {0x000000, 0xFFFFFF}, rows + std::string("\x00\x01", 2));
  const std::string tiny4 = MakeBmp(16384, 16384, 4, 2, {0x000000, 0xFFFFFF}, rows + std::string("\x00\x01", 2));
  EXPECT_LE(tiny8.size(), 100u);
  for (const std::string* data : {&tiny8, &tiny4}) {
    auto start = std::chrono::steady_clock::now();
    TBitmap b;
    EXPECT_THROW(b.LoadFromStream(*data), EInvalidGraphic);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
  }
  // A picture coded in full runs loads, however plain.
  std::string full;
  for (int y = 0; y < 200; ++y) {
    for (int i = 0; i < 4; ++i) full += std::string("\xFA", 1) + char(y % 2);
    full += std::string("\x00\x00", 2);
  }
  full += std::string("\x00\x01", 2);
  const std::string fullBmp = MakeBmp(1000, 200, 8, 1, {0x000000, 0xFFFFFF}, full);
  {
    picturetest::PixelBuffers watch;
    EXPECT_NO_THROW(TBitmap::CheckStream(fullBmp));
    EXPECT_EQ(watch.count, 0u);  // checking takes no pixels
  }
  TBitmap b;
  ASSERT_NO_THROW(b.LoadFromStream(fullBmp));
  EXPECT_EQ(b.Width(), 1000);
  EXPECT_EQ(b.GetPixel(999, 199), clBlack);  // the bottom row comes first in the code
  EXPECT_EQ(b.GetPixel(999, 198), clWhite);
  // A row whose codes claim some two thousand million pixels more than it has is read and checked in the time
  // of its code (18 MB), not of the pixels claimed.
  std::string endless(18u << 20, '\x01');
  for (size_t i = 0; i < endless.size(); i += 2) endless[i] = '\xFF';
  endless += std::string("\x00\x01", 2);
  const std::string endlessBmp = MakeBmp(4096, 1, 8, 1, {0x000000, 0xFFFFFF}, endless);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(TBitmap::CheckStream(endlessBmp));
  TBitmap row;
  ASSERT_NO_THROW(row.LoadFromStream(endlessBmp));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10);
  EXPECT_EQ(row.GetPixel(4095, 0), clWhite);
}

TEST(GraphicsBmp, EveryBitmapTheCanvasCanHoldLoadsAgain) {
  // Background pictures travel inside diagram files as BMP streams: whatever size a bitmap may take, its
  // own stream must load again. Long edges and pixel counts above 2^26 are legal bitmap sizes.
  struct Case {
    int w, h;
    TPixelFormat pf;
  };
  const Case cases[] = {{40000, 1, pf24bit}, {1, 40000, pf8bit}, {8200, 8200, pf1bit}};
  for (const Case& c : cases) {
    TBitmap b(c.w, c.h, c.pf);
    b.SetPixel(c.w - 1, c.h - 1, clBlack);
    TBitmap r;
    ASSERT_NO_THROW(r.LoadFromStream(b.SaveToStream())) << c.w << " x " << c.h;
    EXPECT_EQ(r.Width(), c.w);
    EXPECT_EQ(r.Height(), c.h);
    EXPECT_EQ(r.GetPixel(c.w - 1, c.h - 1), clBlack);
    EXPECT_EQ(r.GetPixel(0, 0), clWhite);
  }
}

TEST(GraphicsBmp, FilesAndEmptyPictures) {
  std::string path = std::string(DRAVIK_BINARY_DIR) + "/graphics_roundtrip.bmp";
  TBitmap b(3, 3, pf8bit);
  b.SetPixel(1, 1, clRed);
  b.SaveToFile(path);
  TBitmap r;
  r.LoadFromFile(path);
  EXPECT_EQ(r.GetPixel(1, 1), clRed);
  std::remove(path.c_str());
  EXPECT_THROW(r.LoadFromFile(path), platform::EInOutError);

  // What is written is read back, an empty picture too.
  TBitmap empty;
  TBitmap e2(2, 2);
  e2.LoadFromStream(empty.SaveToStream());
  EXPECT_TRUE(e2.Empty());
}

}  // namespace

TEST(GraphicsBmp, BoundedReadRefusesFromTheHeaderBeforeTakingMemory) {
  const TPictureBound square{4096, int64_t(16) << 20};
  // A megabyte of runs painting 16384 × 16384 pixels, the size a square picture must not take.
  const std::string oneBitRows(size_t(4096 / 8) * 4097, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"run-length picture of 16384 x 16384", picturetest::HugeRunLengthBmp(), true},
      {"wider than the bound", MakeBmp(4097, 1, 24, 0, {}, std::string(4097 * 3 + 1, '\0')), true},
      {"taller than the bound, top-down", MakeBmp(1, -4097, 24, 0, {}, std::string(4097 * 4, '\0')), true},
      {"more pixels than the bound", MakeBmp(4096, 4097, 1, 0, {0, 0xFFFFFF}, oneBitRows), true},
      {"at the bound", MakeBmp(4096, 4096, 1, 0, {0, 0xFFFFFF}, oneBitRows), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b(1, 1);
    b.SetPixel(0, 0, clRed);
    picturetest::PixelBuffers watch;
    if (c.refused) {
      EXPECT_THROW(TBitmap::CheckStream(c.bytes, square), EPictureTooLarge);
      try {
        b.LoadFromStream(c.bytes, square);
        ADD_FAILURE() << "read";
      } catch (const EPictureTooLarge& e) {
        EXPECT_STREQ(e.what(), "The picture is too large: at most 4096 pixels per edge and 16 M pixels.");
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(watch.largest, 0u);
      EXPECT_EQ(b.GetPixel(0, 0), clRed);
    } else {
      EXPECT_NO_THROW(TBitmap::CheckStream(c.bytes, square));
      EXPECT_EQ(watch.count, 0u);
      EXPECT_NO_THROW(b.LoadFromStream(c.bytes, square));
      EXPECT_EQ(b.Height(), 4096);
      EXPECT_EQ(watch.largest, size_t(4096 / 8) * 4096);
    }
  }
  // Without a bound the reader still takes what any bitmap may hold.
  TBitmap b;
  EXPECT_NO_THROW(b.LoadFromStream(cases[1].bytes));
  EXPECT_EQ(b.Width(), 4097);
}

TEST(GraphicsBitmap, MovingHandsThePixelsOver) {
  TBitmap a(5, 3, pf8bit);
  a.SetPixel(4, 2, clRed);
  const uint8_t* pixels = a.ScanLine(0);
  picturetest::PixelBuffers watch;
  TBitmap b(std::move(a));
  TBitmap c;
  c = std::move(b);
  EXPECT_EQ(watch.largest, 0u);
  EXPECT_EQ(c.ScanLine(0), pixels);
  EXPECT_EQ(c.GetPixel(4, 2), clRed);
  EXPECT_EQ(c.PixelFormat(), pf8bit);
  EXPECT_TRUE(a.Empty());
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(&c.Canvas().Bitmap(), &c);
}
