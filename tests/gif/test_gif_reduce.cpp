// Colour reduction of bitmaps: palettes, the octree quantiser, the row writer and ReduceBitmapColors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "gif/GIFReduce.h"

namespace {

// Builds a 24-bit bitmap whose pixels cycle through `colors` in row-major order, taking pixel (x,
// y) from entry (y·width + x) mod the count. For example, with width 2 and three colours, pixel
// (0, 1) gets colors[2].
TBitmap Picture(int width, int height, const std::vector<TColor>& colors) {
  TBitmap b(width, height, pf24bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, colors[size_t(y * width + x) % colors.size()]);
  return b;
}

// Gives each pixel its own random colour, masked to the low 24 bits. The same seed always rebuilds
// the same picture, so failures can be reproduced.
TBitmap RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<TColor> colors(size_t(width * height));
  for (TColor& c : colors) c = rng() & 0xFFFFFF;
  return Picture(width, height, colors);
}

// Keeps only red, green and blue of each entry, so comparisons made through it ignore the flags
// byte.
std::vector<TColor> PaletteColors(const TGIFPalette& p) {
  std::vector<TColor> result;
  for (const TPaletteEntry& e : p) result.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  return result;
}

// The seven dither kinds that the reduction tests loop over.
constexpr TGIFDitherKind AllKinds[] = {dkNearest, dkFloydSteinberg, dkStucki, dkSierra,
                                       dkJaJuNi,  dkSteveArche,     dkBurkes};

// Passes only when `action` throws a GIFException whose text equals `message`. Returning normally
// records a failure.
template <class F>
void ExpectGIFError(F action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

}  // namespace

// The maker functions are checked by sample entries. In the web palette, entry 94 = 36·2 + 6·3 + 4
// holds levels 2, 3 and 4 in steps of 51, giving 102, 153 and 204; the last entry, 215, is white.
TEST(GIFPalettes, MakersGiveTheirColoursAndFlags) {
  const TGIFPalette web = MakeWebPalette();
  ASSERT_EQ(web.size(), 216u);
  EXPECT_EQ(web[36 * 2 + 6 * 3 + 4], (TPaletteEntry{102, 153, 204, 0}));
  EXPECT_EQ(web[215], (TPaletteEntry{255, 255, 255, 0}));
  const TGIFPalette grey = MakeGrayPalette();
  ASSERT_EQ(grey.size(), 256u);
  // The grey palette is the one maker seen here to set PC_NOCOLLAPSE on its entries; the web and
  // halftone samples carry flag 0.
  EXPECT_EQ(grey[77], (TPaletteEntry{77, 77, 77, PC_NOCOLLAPSE}));
  EXPECT_EQ(PaletteColors(MakeBlackWhitePalette()), (std::vector<TColor>{clBlack, clWhite}));
  EXPECT_EQ(PaletteColors(MakeFourGrayPalette()), (std::vector<TColor>{clBlack, clGray, clSilver, clWhite}));
  const TGIFPalette system = DefaultSystemPalette();
  ASSERT_EQ(system.size(), 20u);
  EXPECT_EQ(RGB(system[1].peRed, system[1].peGreen, system[1].peBlue), clMaroon);
  EXPECT_EQ(RGB(system[19].peRed, system[19].peGreen, system[19].peBlue), clWhite);
  const TGIFPalette halftone = MakeHalftonePalette();
  ASSERT_EQ(halftone.size(), 256u);
  // The halftone palette begins and ends with the system palette's first and last entries.
  EXPECT_EQ(halftone[0], system[0]);
  EXPECT_EQ(halftone[255], system[19]);
  // After the 10 leading system entries, the index 36·5 + 6·2 + 1 gives levels 5, 2 and 1 in steps
  // of 51: 255, 102 and 51.
  EXPECT_EQ(halftone[10 + 36 * 5 + 6 * 2 + 1], (TPaletteEntry{255, 102, 51, 0}));

  TGIFPalette quads = {{1, 2, 3, 4}};
  // PaletteToQuads works in place: it swaps the first and third bytes and zeroes the fourth, so
  // {1, 2, 3, 4} becomes {3, 2, 1, 0}.
  PaletteToQuads(quads.data(), 1);
  EXPECT_EQ(quads[0], (TPaletteEntry{3, 2, 1, 0}));
}

TEST(GIFOctree, FewColoursStayExactAndMergesStartAtTheNewestDeepestNode) {
  {
    // Two blacks that differ in the last bit share a level-7 node; white gets its own. With two colours
    // allowed, white's level-7 node (one child) is merged first, which removes no leaf, then the blacks'.
    TColorQuantizer q(2, 8);
    q.AddColor(0, 0, 0);
    q.AddColor(0, 0, 1);
    EXPECT_EQ(q.LeafCount(), 2);
    q.AddColor(255, 255, 255);
    EXPECT_EQ(q.LeafCount(), 2);
    TRGBQuad table[256];
    ASSERT_EQ(q.FillColorTable(table), 2);
    EXPECT_EQ(table[0].rgbBlue, 0);  // (0 + 1) div 2
    EXPECT_EQ(table[1].rgbRed, 255);
  }
  {
    // Eight colours under one level-7 node and a ninth far away: the merge of the eight leaves lowers the
    // count by seven, to two.
    TColorQuantizer q(8, 8);
    // Each channel is one bit of `bits`, so all eight colours differ only in their lowest bits;
    // bits = 5 (binary 101), for example, gives (1, 0, 1).
    for (int bits = 0; bits < 8; ++bits) q.AddColor(uint8_t(bits >> 2 & 1), uint8_t(bits >> 1 & 1), uint8_t(bits & 1));
    EXPECT_EQ(q.LeafCount(), 8);
    q.AddColor(200, 200, 200);
    EXPECT_EQ(q.LeafCount(), 2);
  }
  {
    // Many colours: never more leaves than allowed, never fewer than seven below.
    TColorQuantizer q(16, 8);
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i) {
      q.AddColor(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
      ASSERT_LE(q.LeafCount(), 16);
    }
    // One merge of eight leaves into their parent lowers the count by seven. Starting from 17
    // leaves, that lands at 10, the least the test accepts.
    EXPECT_GE(q.LeafCount(), 10);
    TRGBQuad table[256];
    // FillColorTable returns the number of entries it wrote, which is one per leaf.
    EXPECT_EQ(q.FillColorTable(table), q.LeafCount());
  }
}

TEST(GIFOctree, SumsOfManyPixelsDoNotOverflow) {
  // 9 million white pixels: 9e6 × 255 does not fit 32 bits.
  TColorQuantizer q(4, 8);
  for (int i = 0; i < 9000000; ++i) q.AddColor(255, 255, 255);
  q.AddColor(0, 0, 0);
  // These two colours differ only in the last bit of red, so they share deep nodes and make the
  // tree merge.
  for (int i = 0; i < 2; ++i) q.AddColor(uint8_t(10 + i), 200, 30);  // forces merges up the tree
  q.AddColor(60, 60, 200);
  q.AddColor(200, 60, 60);
  TRGBQuad table[256];
  const int n = q.FillColorTable(table);
  bool whiteFound = false;
  // The averaged white must still be near 255; a wrapped sum would give a far lower average.
  for (int i = 0; i < n; ++i) whiteFound |= table[i].rgbRed >= 250 && table[i].rgbGreen >= 250;
  EXPECT_TRUE(whiteFound);
}

TEST(GIFOctree, PalettesOfTheOctreeMethods) {
  const std::vector<TColor> colors = {clRed, clLime, clBlue, clWhite, clBlack, RGB(10, 20, 30), RGB(200, 100, 50)};
  TBitmap picture = Picture(20, 10, colors);
  TDIBReader reader(picture, pf24bit);
  // With seven colours and room for 16, the first seven entries are exactly the picture's colours,
  // in any order.
  const TGIFPalette p16 = BuildOctreePalette(reader, 16, 8, false);
  ASSERT_EQ(p16.size(), 16u);
  const std::vector<TColor> got = PaletteColors(p16);
  EXPECT_EQ(std::set<TColor>(got.begin(), got.begin() + 7), std::set<TColor>(colors.begin(), colors.end()));

  // With the system flag set, the system palette's first ten entries open the table and its last
  // ten close it, at 246 to 255. The picture's colours then follow from index 10.
  const TGIFPalette withSystem = BuildBitmapOctreePalette(picture, 256, 8, true);
  ASSERT_EQ(withSystem.size(), 256u);
  const TGIFPalette system = DefaultSystemPalette();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(withSystem[size_t(i)], system[size_t(i)]) << i;
    EXPECT_EQ(withSystem[size_t(246 + i)], system[size_t(10 + i)]) << i;
  }
  const std::vector<TColor> all = PaletteColors(withSystem);
  EXPECT_EQ(std::set<TColor>(all.begin() + 10, all.begin() + 17), std::set<TColor>(colors.begin(), colors.end()));
}

TEST(GIFDIBWriter, BuildsAnEightBitBitmapWithItsColourTable) {
  TBitmap target;
  {
    // The table entries are given as red, green, blue, flags. The checks on `target` run only
    // after this scope has ended and the writer is gone.
    TDIBWriter writer(target, pf8bit, 3, 2, {{255, 0, 0, 0}, {0, 0, 255, 0}});
    writer.RowAddress(0)[0] = 1;
    writer.RowAddress(1)[2] = 1;
    // Rows outside 0 to height − 1 raise EInvalidGraphicOperation.
    EXPECT_THROW(writer.RowAddress(2), EInvalidGraphicOperation);
    EXPECT_THROW(writer.RowAddress(-1), EInvalidGraphicOperation);
  }
  ASSERT_EQ(target.PixelFormat(), pf8bit);
  ASSERT_EQ(target.Width(), 3);
  ASSERT_EQ(target.Height(), 2);
  // The colour table is padded to 256 entries, and the padding reads as black.
  ASSERT_EQ(target.Palette().size(), 256u);
  EXPECT_EQ(target.Palette()[0], clRed);
  EXPECT_EQ(target.Palette()[1], clBlue);
  EXPECT_EQ(target.Palette()[2], clBlack);
  EXPECT_EQ(target.PixelIndex(0, 0), 1);
  // Pixels that were never written read as index 0.
  EXPECT_EQ(target.PixelIndex(1, 0), 0);
  EXPECT_EQ(target.PixelIndex(2, 1), 1);

  TBitmap other;
  // pf4bit is refused, and so is a width or height of 0, each with its own GIFException text.
  ExpectGIFError([&] { TDIBWriter w(other, pf4bit, 3, 2, {}); }, "Unsupported PixelFormat");
  ExpectGIFError([&] { TDIBWriter w(other, pf8bit, 0, 2, {}); }, "Invalid image dimensions");
  ExpectGIFError([&] { TDIBWriter w(other, pf24bit, 3, 0, {}); }, "Invalid image dimensions");
}

TEST(GIFReduce, EveryIndexLiesInsideThePalette) {
  struct Case {
    TGIFReduceMethod method;
    int colorBits;
    size_t paletteSize;
  };
  const TGIFPalette custom = {{1, 2, 3, 0}, {250, 10, 10, 0}, {10, 250, 10, 0}, {90, 90, 250, 0}, {128, 128, 0, 0}};
  // The expected palette sizes: octree methods give 2 to the colorBits entries (4 bits give 16, 1
  // bit gives 2), and the custom palette keeps its 5.
  const Case cases[] = {{rdWindows20, 8, 20},  {rdHalftone, 8, 256},     {rdWindowsGray, 8, 4},  {rdMonochrome, 8, 2},
                        {rdGrayScale, 8, 256}, {rdWeb216, 8, 216},       {rdOctree, 4, 16},      {rdOctree, 8, 256},
                        {rdOctree, 1, 2},      {rdOctreeSystem, 8, 256}, {rdCustomPalette, 8, 5}};
  for (const Case& c : cases) {
    for (TGIFDitherKind kind : AllKinds) {
      // The seed mixes method and kind, so each pair reduces a different picture.
      TBitmap source = RandomPicture(23, 11, unsigned(c.method * 10 + kind));
      const TBitmap original = source;
      auto result = ReduceBitmapColors(source, c.method, kind, custom, c.colorBits);
      ASSERT_EQ(result->PixelFormat(), pf8bit) << int(c.method) << " " << int(kind);
      ASSERT_EQ(result->Width(), 23);
      ASSERT_EQ(result->Height(), 11);
      ASSERT_EQ(result->Palette().size(), 256u);
      // Palette entries past the method's own colours must stay black.
      for (size_t i = c.paletteSize; i < 256; ++i) ASSERT_EQ(result->Palette()[i], clBlack) << i;
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_LT(size_t(result->PixelIndex(x, y)), c.paletteSize) << int(c.method);
      // The source is left as it was (it was 24-bit already).
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(source.GetPixel(x, y), original.GetPixel(x, y));
    }
  }
}

TEST(GIFReduce, PaletteColoursComeBackUnchangedUnderEveryDitherer) {
  struct Case {
    TGIFReduceMethod method;
    TGIFPalette palette;
  };
  const TGIFPalette custom = {{1, 2, 3, 0}, {250, 10, 10, 0}, {10, 250, 10, 0}, {90, 90, 250, 0}};
  const Case cases[] = {{rdWindows20, DefaultSystemPalette()},
                        {rdWindowsGray, MakeFourGrayPalette()},
                        {rdMonochrome, MakeBlackWhitePalette()},
                        {rdGrayScale, MakeGrayPalette()},
                        {rdWeb216, MakeWebPalette()},
                        {rdCustomPalette, custom}};
  for (const Case& c : cases) {
    std::vector<TColor> colors = PaletteColors(c.palette);
    std::mt19937 rng(unsigned(c.method));
    std::shuffle(colors.begin(), colors.end(), rng);
    for (TGIFDitherKind kind : AllKinds) {
      TBitmap source = Picture(17, 13, colors);
      // `custom` is passed on every call. With colorBits 8, a picture made only of palette colours
      // must come back pixel for pixel under any ditherer.
      auto result = ReduceBitmapColors(source, c.method, kind, custom, 8);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
          ASSERT_EQ(result->GetPixel(x, y), source.GetPixel(x, y))
              << "method " << int(c.method) << " kind " << int(kind) << " at " << x << "," << y;
    }
  }
  // An octree palette of a picture with few colours holds them exactly, so the picture also survives.
  for (TGIFDitherKind kind : AllKinds) {
    TBitmap source = Picture(9, 7, {clRed, clNavy, RGB(1, 2, 3), clWhite, RGB(100, 150, 200)});
    auto result = ReduceBitmapColors(source, rdOctree, kind, {}, 4);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(result->GetPixel(x, y), source.GetPixel(x, y)) << int(kind);
  }
}

TEST(GIFReduce, MonochromeAndGreyRulesThroughTheBitmap) {
  TBitmap source = Picture(3, 1, {RGB(128, 128, 128), RGB(127, 127, 127), RGB(255, 0, 0)});
  auto mono = ReduceBitmapColors(source, rdMonochrome, dkNearest, {}, 8);
  // Mid grey 128 maps to white (index 1), while 127 and pure red map to black.
  EXPECT_EQ(mono->PixelIndex(0, 0), 1);
  EXPECT_EQ(mono->PixelIndex(1, 0), 0);
  EXPECT_EQ(mono->PixelIndex(2, 0), 0);
  auto grey = ReduceBitmapColors(source, rdGrayScale, dkNearest, {}, 8);
  // Pure red reduces to grey index 76.
  EXPECT_EQ(grey->PixelIndex(2, 0), 76);
}

TEST(GIFReduce, NoneCopiesAndOtherMethodsConvertTheSource) {
  TBitmap eight = RandomPicture(6, 4, 3);
  eight.SetPixelFormat(pf8bit);
  const TBitmap before = eight;
  // rdNone returns a 24-bit copy and leaves the 8-bit source as it was.
  auto copy = ReduceBitmapColors(eight, rdNone, dkNearest, {}, 8);
  EXPECT_EQ(eight.PixelFormat(), pf8bit);
  EXPECT_EQ(copy->PixelFormat(), pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(copy->GetPixel(x, y), before.GetPixel(x, y));

  // The other methods, including the out-of-range value 10, turn the source itself into 24 bits.
  for (int method : {int(rdWeb216), int(rdOctree), 10}) {
    TBitmap source = before;
    ReduceBitmapColors(source, TGIFReduceMethod(method), dkNearest, {}, 8);
    EXPECT_EQ(source.PixelFormat(), pf24bit) << method;
  }
}

TEST(GIFReduce, InvalidChoicesGiveAnEmptyBitmapAndEmptySourcesRaise) {
  struct Case {
    const char* name;
    int method;
    int kind;
    TGIFPalette palette;
  };
  // An unknown method, kind 7 (one past the seven kinds) and a custom method without a palette
  // each return a non-null empty bitmap, not an exception.
  const Case empties[] = {{"method 10", 10, dkNearest, {}},
                          {"kind 7", rdWeb216, 7, {}},
                          {"kind 7 octree", rdOctree, 7, {}},
                          {"custom without palette", rdCustomPalette, dkFloydSteinberg, {}}};
  for (const Case& c : empties) {
    TBitmap source = RandomPicture(5, 5, 1);
    auto result = ReduceBitmapColors(source, TGIFReduceMethod(c.method), TGIFDitherKind(c.kind), c.palette, 8);
    ASSERT_TRUE(result) << c.name;
    EXPECT_TRUE(result->Empty()) << c.name;
  }
  for (int method : {int(rdWeb216), int(rdOctree), int(rdOctreeSystem), int(rdMonochrome)}) {
    // A source of width 0 raises under each of these methods.
    TBitmap empty(0, 4, pf24bit);
    ExpectGIFError([&] { ReduceBitmapColors(empty, TGIFReduceMethod(method), dkFloydSteinberg, {}, 8); },
                   "Invalid image dimensions");
  }
}

// A picture read as a whole (runs of one colour added at once) builds the same palette as its pixels added one
// by one, also while the tree is being reduced.
TEST(Octree, WholeImageEqualsPixelByPixel) {
  std::mt19937 rng(7);
  for (int maxColors : {2, 16, 256}) {
    SCOPED_TRACE(maxColors);
    TBitmap bmp(97, 61, pf24bit);
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width();) {
        const TColor c = RGB(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
        // Runs of 1 to 9 pixels share one colour, cut at the row's end, so AddImage meets runs of
        // several lengths.
        for (int run = 1 + int(rng() % 9); run > 0 && x < bmp.Width(); --run, ++x) bmp.SetPixel(x, y, c);
      }
    TColorQuantizer whole(maxColors, 8), single(maxColors, 8);
    TDIBReader reader(bmp, pf24bit);
    whole.AddImage(reader);
    for (int y = 0; y < bmp.Height(); ++y) {
      const uint8_t* p = reader.RowAddress(y);
      // Rows hold blue, green, red, so p[2], p[1] and p[0] pass red, green and blue.
      for (int x = 0; x < bmp.Width(); ++x, p += 3) single.AddColor(p[2], p[1], p[0]);
    }
    // Both tables start zeroed, so memcmp also compares the entries that neither fill writes.
    TRGBQuad a[256] = {}, b[256] = {};
    ASSERT_EQ(whole.FillColorTable(a), single.FillColorTable(b));
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  }
}
