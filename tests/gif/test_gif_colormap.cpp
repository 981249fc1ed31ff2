// Colour tables: growth, lookups, file layout, sorting by use and the optimiser that merges all tables.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "gif/GIFColorMap.h"

namespace {

// One warning as the fakes receive it, kept so that a test can check both how many arrived and
// their text and severity.
struct Warning {
  int severity;
  std::string text;
};

// A frame with its pixels and transparency, standing in for the codec's frame class.
class FakeFrame : public TGIFColorMapFrame {
 public:
  // Global may be null, as for a frame made on its own; the tables under test reach the frame only
  // through the overrides below.
  explicit FakeFrame(TGIFColorMap* global = nullptr) : Global(global) {}
  // An empty pixel list is handed out as null rather than as the data pointer of an empty vector.
  uint8_t* ColorMapPixels() override { return Pixels.empty() ? nullptr : Pixels.data(); }
  size_t ColorMapPixelCount() const override { return Pixels.size(); }
  TGIFColorMap& LocalColorMap() override { return Local; }
  // A frame uses its own table as soon as it holds a colour, else the image's; with no global
  // table given and an empty local one, the result is null.
  TGIFColorMap* EffectiveColorMap() override { return Local.Count() > 0 ? &Local : Global; }
  bool ColorMapTransparent() const override { return Transparent; }
  uint8_t ColorMapTransparentIndex() const override { return TransparentIndex; }
  void SetColorMapTransparent(bool t) override { Transparent = t; }
  void SetColorMapTransparentIndex(uint8_t i) override { TransparentIndex = i; }
  // The warnings, changes and cache drops are only recorded, so that tests can see which frame a
  // table reported to and how often.
  void ColorMapWarning(int severity, const std::string& text) override { Warnings.push_back({severity, text}); }
  void ColorMapChanged() override { ++Changes; }
  void ColorMapDropCaches() override { ++CacheDrops; }

  TGIFColorMap* Global;
  // Built with this frame as its owner, so the local table's warnings and change notices land in
  // this frame's Warnings and Changes, as ErrorsAndWarnings and LoadersCopyAndPaletteRoundTrip
  // rely on.
  TGIFLocalColorMap Local{this};
  std::vector<uint8_t> Pixels;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  std::vector<Warning> Warnings;
  int Changes = 0;
  int CacheDrops = 0;
};

class FakeImage : public TGIFColorMapImage {
 public:
  // Frames are held by unique_ptr so the reference returned here stays valid when later frames
  // make the vector grow; every frame points at this image's global table.
  FakeFrame& AddFrame(std::vector<uint8_t> pixels) {
    Frames.push_back(std::make_unique<FakeFrame>(&Global));
    Frames.back()->Pixels = std::move(pixels);
    return *Frames.back();
  }
  size_t ColorMapFrameCount() const override { return Frames.size(); }
  TGIFColorMapFrame& ColorMapFrame(size_t i) override { return *Frames[i]; }
  TGIFColorMap& GlobalColorMapRef() override { return Global; }
  void ColorMapWarning(const TGIFColorMap&, int severity, const std::string& text) override {
    Warnings.push_back({severity, text});
  }
  void ColorMapChanged() override { ++Changes; }
  // Log keeps the order of the painter calls, which the compaction test expects as stop, then
  // lock, then unlock.
  void StopPainters() override { Log += "stop;"; }
  void LockPainters() override { Log += "lock;"; }
  void UnlockPainters() override { Log += "unlock;"; }

  // Owned by this image, so warnings and changes of the global table arrive here.
  TGIFGlobalColorMap Global{this};
  std::vector<std::unique_ptr<FakeFrame>> Frames;
  std::vector<Warning> Warnings;
  int Changes = 0;
  std::string Log;
};

// Turns each triple back into a TColor so whole tables can be compared as vectors.
std::vector<TColor> Colors(const TGIFColorMap& map) {
  std::vector<TColor> result;
  for (int i = 0; i < map.Count(); ++i) result.push_back(TGIFColorMap::TripleToColor(map[i]));
  return result;
}

// Appends in the given order, so on an empty table each colour's index is its place in the list.
void Fill(TGIFColorMap& map, std::initializer_list<TColor> colors) {
  for (TColor c : colors) map.AppendColor(c);
}

}  // namespace

// Capacity comes in steps: 1 to 16 colours take 16, 17 take 32, 33 take 64, 250 take 256; the last
// colour must still read back after each growth.
TEST(GIFColorMap, CapacityGrowsInStepsAsColoursAreAppended) {
  struct Case {
    int colors;
    int capacity;
  };
  for (Case c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{32, 32}, Case{33, 64}, Case{250, 256}, Case{256, 256}}) {
    TGIFLocalColorMap map;
    for (int i = 0; i < c.colors; ++i) map.AppendColor(TColor(i));
    EXPECT_EQ(map.Capacity(), c.capacity) << c.colors;
    EXPECT_EQ(map.Count(), c.colors);
    EXPECT_EQ(map.GetEntryColor(c.colors - 1), TColor(c.colors - 1));
  }
}

// The file always holds 2^bits entries: 3 colours need 2 bits and so 4 entries, 12 bytes; 5 need 3
// bits, 24 bytes; 129 need 8, 768 bytes. Red is i + 1 so that no real entry is zero and the
// padding is told apart.
TEST(GIFColorMap, IndexBitsAndFileLayoutPadWithBlack) {
  struct Case {
    int colors;
    int bits;
    size_t bytes;
  };
  for (Case c : {Case{0, 0, 0}, Case{1, 1, 6}, Case{2, 1, 6}, Case{3, 2, 12}, Case{5, 3, 24}, Case{129, 8, 768},
                 Case{256, 8, 768}}) {
    TGIFLocalColorMap map;
    for (int i = 0; i < c.colors; ++i) map.AppendColor(RGB(uint8_t(i + 1), 0x22, 0x33));
    EXPECT_EQ(map.IndexBits(), c.bits) << c.colors;
    std::ostringstream out;
    map.SaveToStream(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), c.bytes) << c.colors;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const bool entry = i / 3 < size_t(c.colors);
      EXPECT_EQ(uint8_t(bytes[i]), entry ? uint8_t(i / 3 + 1) : 0);
      EXPECT_EQ(uint8_t(bytes[i + 1]), entry ? 0x22 : 0);
      EXPECT_EQ(uint8_t(bytes[i + 2]), entry ? 0x33 : 0);
    }
  }
}

// Two triples take 6 bytes; the 4-byte stream runs out, throws "Premature end of data" and leaves
// the table empty, not holding the 2 entries of the earlier load.
TEST(GIFColorMap, LoadFromStreamReadsTriplesAndRejectsShortData) {
  TGIFLocalColorMap map;
  std::istringstream in(std::string("\x01\x02\x03\xFF\x00\x80", 6));
  map.LoadFromStream(in, 2);
  EXPECT_EQ(Colors(map), (std::vector<TColor>{RGB(1, 2, 3), RGB(255, 0, 128)}));

  std::istringstream shortIn(std::string("\x01\x02\x03\x04", 4));
  try {
    map.LoadFromStream(shortIn, 2);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Premature end of data");
  }
  EXPECT_EQ(map.Count(), 0);
}

// Red sits at indices 2 and 7: unsorted, the search finds 7; sorted, it finds 2, the first.
TEST(GIFColorMap, FindColorSearchesFromTheFrontOnlyWhenSorted) {
  TGIFLocalColorMap map;
  for (int i = 0; i < 9; ++i) map.AppendColor(i == 2 || i == 7 ? clRed : TColor(0x010101 * i));
  EXPECT_EQ(map.FindColor(clRed), 7);
  map.SetSorted(true);
  EXPECT_EQ(map.FindColor(clRed), 2);
  EXPECT_EQ(map.FindColor(clLime), -1);
  // AppendUniqueColor returns the existing index for a colour already present, and the new index 9
  // for a new one.
  EXPECT_EQ(map.AppendUniqueColor(clRed), 2);
  EXPECT_EQ(map.AppendUniqueColor(clLime), 9);
  EXPECT_FALSE(map.Sorted());  // appending clears it
}

TEST(GIFColorMap, ErrorsAndWarnings) {
  FakeFrame frame;
  TGIFLocalColorMap& map = frame.Local;
  // Runs the action and requires a GIFException with exactly this message; returning normally is a
  // failure.
  auto expectError = [](auto action, const char* message) {
    try {
      action();
      ADD_FAILURE() << "no error, expected " << message;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), message);
    }
  };
  // Reading from an empty table both throws and first warns "Invalid color index" to the owning
  // frame.
  expectError([&] { map.GetEntryColor(0); }, "Color table is empty");
  ASSERT_EQ(frame.Warnings.size(), 1u);
  EXPECT_EQ(frame.Warnings[0].text, "Invalid color index");

  Fill(map, {clRed, clLime});
  frame.Warnings.clear();
  // Indices out of range, past the end or negative, fall back to entry 0 (red), with a warning
  // each, the second of severity 1.
  EXPECT_EQ(map.GetEntryColor(5), clRed);
  EXPECT_EQ(map.GetEntryColor(-1), clRed);
  ASSERT_EQ(frame.Warnings.size(), 2u);
  EXPECT_EQ(frame.Warnings[1].severity, 1);

  expectError([&] { map.RemoveEntry(2); }, "Invalid color index");
  expectError([&] { map.RemoveEntry(-1); }, "Invalid color index");
  map.RemoveEntry(0);
  EXPECT_EQ(Colors(map), std::vector<TColor>{clLime});

  // Starts from the current count of 1, so the table ends at exactly 256 entries and the next
  // append overflows, leaving the count at 256.
  for (int i = map.Count(); i < 256; ++i) map.AppendColor(TColor(i));
  expectError([&] { map.AppendColor(clWhite); }, "Color table overflow");
  EXPECT_EQ(map.Count(), 256);
}

TEST(GIFColorMap, LoadersCopyAndPaletteRoundTrip) {
  FakeFrame frame;
  TGIFLocalColorMap& map = frame.Local;
  const int before = frame.Changes;
  // An empty palette must not count as a change; a palette of three counts exactly one.
  map.LoadPalette({});
  EXPECT_EQ(frame.Changes, before);  // nothing loaded, nothing changed
  map.LoadPalette({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
  EXPECT_EQ(frame.Changes, before + 1);
  const TGIFPalette palette = map.MakePalette();
  ASSERT_EQ(palette.size(), 3u);
  // Each palette entry carries PC_NOCOLLAPSE in its flags.
  EXPECT_EQ(palette[2], (TPaletteEntry{7, 8, 9, PC_NOCOLLAPSE}));

  const TRGBQuad quads[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  map.LoadQuads(quads, 2);
  // Quads hold blue, green, red in that order: {10, 20, 30} reads as RGB(30, 20, 10).
  EXPECT_EQ(Colors(map), (std::vector<TColor>{RGB(30, 20, 10), RGB(60, 50, 40)}));

  TBitmap four(2, 2, pf4bit);
  // A 4-bit bitmap yields its default palette, and a 24-bit one, which has none, empties the
  // table.
  map.LoadSectionColors(four);
  EXPECT_EQ(Colors(map), TBitmap::DefaultPalette(pf4bit));
  TBitmap truecolor(2, 2, pf24bit);
  map.LoadSectionColors(truecolor);
  EXPECT_EQ(map.Count(), 0);

  map.LoadQuads(quads, 2);
  map.SetSorted(true);
  TGIFLocalColorMap copy;
  // Assign copies the colours and the sorted flag; two colours still give the smallest capacity,
  // 16.
  copy.Assign(map);
  EXPECT_EQ(Colors(copy), Colors(map));
  EXPECT_TRUE(copy.Sorted());
  EXPECT_EQ(copy.Capacity(), 16);
  EXPECT_TRUE(TGIFLocalColorMap().MakePalette().empty());
}

TEST(GIFColorMapSort, ReordersByFallingUseAndDropsUnusedEntries) {
  FakeFrame frame;
  Fill(frame.Local, {clRed, clLime, clBlue, clWhite});  // white unused
  // Blue is used 4 times, lime 2 and red 2; unused white is dropped, leaving 3 entries with blue
  // first.
  frame.Pixels = {2, 2, 2, 1, 0, 0, 1, 2};              // blue 4, lime 2, red 2
  frame.Transparent = true;
  frame.TransparentIndex = 1;
  ASSERT_TRUE(frame.Local.SortByUse());
  EXPECT_TRUE(frame.Local.Sorted());
  ASSERT_EQ(frame.Local.Count(), 3);
  EXPECT_EQ(frame.Local[0], TGIFColorMap::ColorToTriple(clBlue));
  // The colour of every pixel is unchanged.
  const std::vector<TColor> before = {clBlue, clBlue, clBlue, clLime, clRed, clRed, clLime, clBlue};
  for (size_t i = 0; i < frame.Pixels.size(); ++i)
    EXPECT_EQ(TGIFColorMap::TripleToColor(frame.Local[frame.Pixels[i]]), before[i]) << i;
  // The transparent index moves with its colour, so it still names lime after the reorder.
  EXPECT_EQ(TGIFColorMap::TripleToColor(frame.Local[frame.TransparentIndex]), clLime);
}

TEST(GIFColorMapSort, AlreadySortedOrTinyTablesStayAsTheyAre) {
  FakeFrame frame;
  Fill(frame.Local, {clRed, clLime, clBlue});
  // Red 2, lime 1, blue 0 are already in falling order: the call still returns true, yet keeps all
  // 3 entries and leaves the pixels as they were.
  frame.Pixels = {0, 0, 1};  // blue unused but order already right
  EXPECT_TRUE(frame.Local.SortByUse());
  EXPECT_EQ(frame.Local.Count(), 3);
  EXPECT_EQ(frame.Pixels, (std::vector<uint8_t>{0, 0, 1}));

  FakeFrame single;
  Fill(single.Local, {clRed});
  // A table of one entry is not sorted and not flagged as sorted, and neither is a global table of
  // an image without frames.
  EXPECT_FALSE(single.Local.SortByUse());
  EXPECT_FALSE(single.Local.Sorted());

  FakeImage empty;
  Fill(empty.Global, {clRed, clLime});
  EXPECT_FALSE(empty.Global.SortByUse());
}

TEST(GIFColorMapSort, GlobalTableCountsOnlyFramesThatUseIt) {
  FakeImage image;
  Fill(image.Global, {clRed, clLime});
  // Only this frame counts: lime 2, red 1, so lime comes first and its pixels {1, 1, 0} become {0,
  // 0, 1}. Counting the second frame's five zeros would put red first instead.
  image.AddFrame({1, 1, 0});
  FakeFrame& own = image.AddFrame({0, 0, 0, 0, 0});
  Fill(own.Local, {clWhite});  // has its own table: not counted, not rewritten
  ASSERT_TRUE(image.Global.SortByUse());
  EXPECT_EQ(Colors(image.Global), (std::vector<TColor>{clLime, clRed}));
  EXPECT_EQ(image.Frames[0]->Pixels, (std::vector<uint8_t>{0, 0, 1}));
  EXPECT_EQ(own.Pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

TEST(GIFCompactColorMaps, TransparentWhiteOfAMonochromePicture) {
  FakeImage image;
  Fill(image.Global, {clBlack, clWhite});
  FakeFrame& frame = image.AddFrame({0, 1, 1, 0, 1, 1});
  frame.Transparent = true;
  frame.TransparentIndex = 1;
  CompactColorMaps(image);
  // The transparent white entry ends up black, while the frame keeps transparency at index 1 and
  // its pixels are unchanged.
  EXPECT_EQ(Colors(image.Global), (std::vector<TColor>{clBlack, clBlack}));
  EXPECT_TRUE(image.Global.Sorted());
  EXPECT_TRUE(frame.Transparent);
  EXPECT_EQ(frame.TransparentIndex, 1);
  EXPECT_EQ(frame.Pixels, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(image.Log, "stop;lock;unlock;");
  // Compaction must stop the painters, lock them and unlock them in that order, and drop the
  // frame's caches at least once.
  EXPECT_GE(frame.CacheDrops, 1);
}

TEST(GIFCompactColorMaps, UnusedTransparentIndexSwitchesTransparencyOff) {
  FakeImage image;
  Fill(image.Global, {clRed, clLime, clBlue});
  FakeFrame& frame = image.AddFrame({2, 0, 2});
  frame.Transparent = true;
  frame.TransparentIndex = 1;
  CompactColorMaps(image);
  // No pixel uses index 1, so transparency is switched off with the index reset to 0, lime is
  // dropped and blue (used twice) comes before red: {2, 0, 2} becomes {0, 1, 0}.
  EXPECT_FALSE(frame.Transparent);
  EXPECT_EQ(frame.TransparentIndex, 0);
  EXPECT_EQ(Colors(image.Global), (std::vector<TColor>{clBlue, clRed}));
  EXPECT_EQ(frame.Pixels, (std::vector<uint8_t>{0, 1, 0}));
}

TEST(GIFCompactColorMaps, LocalTablesMergeIntoOneSortedGlobalTable) {
  FakeImage image;
  FakeFrame& a = image.AddFrame({0, 1, 1});  // red 1, green 2
  Fill(a.Local, {clRed, clGreen});
  FakeFrame& b = image.AddFrame({1, 1, 0, 2});  // blue 1, red 2, white 1
  Fill(b.Local, {clBlue, clRed, clWhite});
  // A frame without pixels contributes no uses, so its yellow does not reach the merged table of 4
  // colours.
  FakeFrame& empty = image.AddFrame({});
  Fill(empty.Local, {clYellow});
  CompactColorMaps(image);

  // Red is used 3 times in all and comes first; the others keep their own counts.
  const std::vector<TColor> table = Colors(image.Global);
  // Red 3, green 2, blue 1, white 1: four entries, red then green; every local table is emptied
  // and each pixel is checked through the new global table.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], clRed);
  EXPECT_EQ(table[1], clGreen);
  for (auto* f : {&a, &b, &empty}) EXPECT_EQ(f->Local.Count(), 0);
  const std::vector<TColor> aColors = {clRed, clGreen, clGreen};
  const std::vector<TColor> bColors = {clRed, clRed, clBlue, clWhite};
  for (size_t i = 0; i < a.Pixels.size(); ++i) EXPECT_EQ(table[a.Pixels[i]], aColors[i]);
  for (size_t i = 0; i < b.Pixels.size(); ++i) EXPECT_EQ(table[b.Pixels[i]], bColors[i]);
}

TEST(GIFCompactColorMaps, PixelsOutsideTheirTableAreWarnedAndBecomeEntryZero) {
  FakeImage image;
  Fill(image.Global, {clRed, clLime});
  FakeFrame& frame = image.AddFrame({1, 5, 1, 9});
  CompactColorMaps(image);
  // Pixels 5 and 9 lie outside the two-entry table: one warning each, of severity 1, and both
  // become entry 0, red.
  ASSERT_EQ(frame.Warnings.size(), 2u);
  EXPECT_EQ(frame.Warnings[0].text, "Color not in color table");
  EXPECT_EQ(frame.Warnings[0].severity, 1);
  // After the remap red and lime are used twice each, and the sort keeps red before lime.
  EXPECT_EQ(Colors(image.Global), (std::vector<TColor>{clRed, clLime}));  // both used twice: order of the sort
  for (uint8_t p : frame.Pixels) EXPECT_LT(p, 2);
  EXPECT_EQ(image.Global[frame.Pixels[1]], TGIFColorMap::ColorToTriple(clRed));
}

TEST(GIFCompactColorMaps, BeyondTheLimitEachColourGoesToTheNearestComponentSum) {
  // 258 colours in two local tables: greys 0..255 used twice each (the kept ones) in the first frame, and pure
  // green and blue (sum 255) used once in the second; with transparency only 255 may stay.
  for (bool transparent : {false, true}) {
    FakeImage image;
    std::vector<uint8_t> pixels;
    // White in the second table equals grey 255, so the two tables hold 258 distinct colours, two
    // more than a table can take.
    FakeFrame& greys = image.AddFrame({});
    for (int i = 0; i < 256; ++i) {
      greys.Local.AppendColor(RGB(uint8_t(i), uint8_t(i), uint8_t(i)));
      pixels.insert(pixels.end(), {uint8_t(i), uint8_t(i)});
    }
    // Grey 7 reaches 4 uses and sorts first; grey 85 reaches 3, more than the 2 of the other
    // greys, so it is never the grey cut.
    pixels.insert(pixels.end(), {7, 7, 85});  // grey 7 is the most used, grey 85 is never the one cut
    std::vector<uint8_t> original = pixels;
    greys.Pixels = pixels;
    FakeFrame& prim = image.AddFrame({0, 1, 2});
    Fill(prim.Local, {clLime, clBlue, clWhite});
    prim.Transparent = transparent;
    prim.TransparentIndex = 2;
    CompactColorMaps(image);

    const std::vector<TColor> table = Colors(image.Global);
    ASSERT_EQ(table.size(), 256u) << transparent;
    EXPECT_EQ(table[0], RGB(7, 7, 7));
    // Lime and blue both have component sum 255, as does grey 85, so both must land on one entry,
    // that grey.
    const TColor mapped = table[prim.Pixels[0]];
    EXPECT_EQ(table[prim.Pixels[1]], mapped);
    // Grey 85 has the sum 255; with transparency the least used greys are the ones cut.
    EXPECT_EQ(mapped, RGB(85, 85, 85)) << transparent;
    if (transparent) {
      // With transparency the transparent white goes to the last entry, 255, which reads black,
      // and no grey pixel may use it.
      EXPECT_EQ(prim.TransparentIndex, 255);
      EXPECT_EQ(prim.Pixels[2], 255);
      EXPECT_EQ(table[255], clBlack);
    }
    // Every grey keeps its colour, or (the one cut with transparency) takes a neighbouring grey.
    for (size_t i = 0; i < original.size(); ++i) {
      const TGIFColor c = image.Global[greys.Pixels[i]];
      EXPECT_EQ(c.Red, c.Blue);
      EXPECT_LE(std::abs(int(c.Red) - int(original[i])), transparent ? 1 : 0) << i;
      if (transparent) {
        EXPECT_NE(greys.Pixels[i], 255);
      }
    }
  }
}

TEST(GIFCompactColorMaps, MixedTablesKeepEveryPixelsColourAndOneTransparentIndex) {
  // Random images of a few frames, some on the global table and some on their own, some transparent, with
  // colours repeated across tables (red, green and blue have one component sum): after compaction every opaque pixel
  // shows its old colour and every transparent pixel of every frame the one appended transparent entry, which no opaque
  // pixel uses.
  const TColor pool[] = {clRed, clLime, clBlue, clWhite};
  // A fixed seed makes each failing round repeat with the same image.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    FakeImage image;
    const int globalCount = int(rng() % 6);
    for (int i = 0; i < globalCount; ++i) image.Global.AppendColor(pool[rng() % 4]);
    struct Before {
      std::vector<TColor> colors;
      std::vector<bool> transparent;
    };
    std::vector<Before> before;
    const int frames = 1 + int(rng() % 4);
    for (int f = 0; f < frames; ++f) {
      FakeFrame& frame = image.AddFrame({});
      // With no global table every frame needs its own, so tableCount is never zero and the modulo
      // below never divides by zero.
      const int localCount = globalCount == 0 || rng() % 2 ? 1 + int(rng() % 5) : 0;
      for (int i = 0; i < localCount; ++i) frame.Local.AppendColor(pool[rng() % 4]);
      const int tableCount = localCount ? localCount : globalCount;
      // Up to 6 pixels, possibly none, each an index valid for the frame's effective table.
      for (int n = int(rng() % 7); n > 0; --n) frame.Pixels.push_back(uint8_t(rng() % unsigned(tableCount)));
      if (rng() % 2) {
        frame.Transparent = true;
        frame.TransparentIndex = uint8_t(rng() % unsigned(tableCount));
      }
      // The colour and transparency of each pixel are recorded through the table in force before
      // compaction, which empties the local tables.
      const TGIFColorMap& table = *frame.EffectiveColorMap();
      Before b;
      for (uint8_t p : frame.Pixels) {
        b.colors.push_back(TGIFColorMap::TripleToColor(table[p]));
        b.transparent.push_back(frame.Transparent && p == frame.TransparentIndex);
      }
      before.push_back(b);
    }
    CompactColorMaps(image);
    int transparentIndex = -1;
    for (int f = 0; f < frames; ++f) {
      const FakeFrame& frame = *image.Frames[size_t(f)];
      ASSERT_EQ(frame.Local.Count(), 0);
      for (size_t i = 0; i < frame.Pixels.size(); ++i) {
        const uint8_t p = frame.Pixels[i];
        ASSERT_LT(p, image.Global.Count()) << "round " << round;
        if (before[size_t(f)].transparent[i]) {
          ASSERT_TRUE(frame.Transparent) << "round " << round;
          ASSERT_EQ(p, frame.TransparentIndex) << "round " << round;
          // The first transparent pixel met fixes the index that the transparent pixels of every
          // frame must share.
          if (transparentIndex < 0) transparentIndex = p;
          ASSERT_EQ(p, transparentIndex) << "round " << round;
        } else {
          ASSERT_EQ(TGIFColorMap::TripleToColor(image.Global[p]), before[size_t(f)].colors[i]) << "round " << round;
          if (frame.Transparent) {
            ASSERT_NE(p, frame.TransparentIndex) << "round " << round;
          }
        }
      }
    }
    if (transparentIndex >= 0) {
      // That shared transparent index must be the last entry of the merged table.
      EXPECT_EQ(transparentIndex, image.Global.Count() - 1) << "round " << round;
    }
  }
}
