// Colour lookups and dither engines.
#include <gtest/gtest.h>

#include <random>

#include "gif/GIFReduce.h"

namespace {

// One pixel's 8-bit red, green and blue, in the argument order of MapPixel and NearestIndex.
struct Rgb {
  uint8_t r, g, b;
};

// Maps a picture (row-major) the way the reduction does: rows alternate direction, starting at the
// engine's column.
std::vector<uint8_t> MapPicture(TDitherEngine& engine, const std::vector<Rgb>& pixels, int width, int height,
                                std::vector<int>* order = nullptr) {
  // Every slot is written only if the engine visits each column of a row exactly once; a skipped
  // column stays 0.
  std::vector<uint8_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    // Receives the palette colour the engine picked for each pixel; this helper keeps only the
    // returned index.
    TGIFColor chosen;
    // The engine, not the loop, picks the column. Column() is read again after each MapPixel, so
    // the engine must advance its own position, and the row ends once it returns a value outside
    // 0..width-1.
    for (int x = engine.Column(); x >= 0 && x < width; x = engine.Column()) {
      const Rgb& p = pixels[size_t(y * width + x)];
      // Records the visiting order so the direction test can compare it with the expected
      // serpentine path.
      if (order) order->push_back(x);
      out[size_t(y * width + x)] = engine.MapPixel(p.r, p.g, p.b, chosen);
    }
    // Called once per row, after the engine has left it; the direction test expects the following
    // row to run the other way.
    engine.EndRow();
  }
  return out;
}

// Error diffusion written the plain way, with one error cell per pixel: the oracle for every engine.
struct Kernel {
  // The engine kind whose output this kernel must reproduce.
  TGIFDitherKind kind;
  // Equal to the sum of the tap weights in every kernel listed below: Floyd–Steinberg 7+3+5+1 =
  // 16, Burkes 8+4+2+4+8+4+2 = 32, and so on.
  int divisor;
  std::vector<std::array<int, 3>> taps;  // row offset, column offset (ahead in scan direction), weight
};

// Built once on first use; covers every kind in AllKinds except dkNearest, which diffuses nothing.
const std::vector<Kernel>& Kernels() {
  // clang-format off
  static const std::vector<Kernel> kernels = {
      {dkFloydSteinberg, 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
      {dkStucki, 42, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                      {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
      {dkSierra, 32, {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                      {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
      {dkJaJuNi, 48, {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                      {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
      {dkSteveArche, 200, {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12},
                           {2, 0, 26}, {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
      {dkBurkes, 32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
  };
  // clang-format on
  return kernels;
}

// Error is kept as a weighted sum in one 64-bit cell per pixel and only divided when that pixel is
// read, so no rounding happens between contributions.
std::vector<uint8_t> ReferenceDither(const Kernel& k, TColorLookup& lookup, const std::vector<Rgb>& pixels, int width,
                                     int height) {
  std::vector<std::array<int64_t, 3>> err(pixels.size(), {0, 0, 0});
  std::vector<uint8_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    // Even rows run left to right and odd rows right to left, matching the order the direction
    // test expects from every engine.
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      // Mirrors the column on backward rows, so i counts steps in scan direction.
      const int x = dir > 0 ? i : width - 1 - i;
      const size_t at = size_t(y * width + x);
      const int comp[3] = {pixels[at].r, pixels[at].g, pixels[at].b};
      int value[3];
      for (int c = 0; c < 3; ++c)
        value[c] = std::clamp<int>(comp[c] + int((err[at][size_t(c)] + k.divisor / 2) / k.divisor), 0, 255);
      TGIFColor chosen;
      out[at] = lookup.NearestIndex(uint8_t(value[0]), uint8_t(value[1]), uint8_t(value[2]), chosen);
      const int got[3] = {chosen.Red, chosen.Green, chosen.Blue};
      for (const auto& t : k.taps) {
        const int ty = y + t[0], tx = x + t[1] * dir;
        // Taps falling off the right, left or bottom edge are dropped; nothing wraps into another
        // row. Row offsets are never negative, so no upper bound is needed.
        if (ty >= height || tx < 0 || tx >= width) continue;
        // The error is measured from the clamped value, not from pixel plus error;
        // ErrorIsMeasuredFromTheClampedValue depends on this.
        for (int c = 0; c < 3; ++c) err[size_t(ty * width + tx)][size_t(c)] += (value[c] - got[c]) * t[2];
      }
    }
  }
  return out;
}

// A fixed seed makes every picture reproducible; each channel keeps the low 8 bits of one 32-bit
// draw.
std::vector<Rgb> RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb> p(size_t(width * height));
  for (Rgb& c : p) c = Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  return p;
}

// Seven kinds; every engine test loops over these.
constexpr TGIFDitherKind AllKinds[] = {dkNearest, dkFloydSteinberg, dkStucki, dkSierra,
                                       dkJaJuNi,  dkSteveArche,     dkBurkes};

}  // namespace

TEST(GIFColorLookup, FixedLookups) {
  struct Case {
    const char* name;
    TColorLookup* lookup;
    Rgb in;
    int index;
    Rgb chosen;
  };
  TNetscapeColorLookup web;
  TGrayScaleLookup grey;
  TMonochromeLookup mono;
  // The web table behaves like a 6×6×6 cube: index 36·r + 6·g + b over steps of 51, so 255, 102,
  // 153 are steps 5, 2, 3. 47 still maps to 0 while 48 maps to 51. Grey weighs channels unequally
  // (full red 76, full blue 28). Mono switches to white at 128, and pure green counts as white.
  const Case cases[] = {
      {"web 47", &web, {47, 47, 47}, 0, {0, 0, 0}},
      {"web 48", &web, {48, 0, 0}, 36, {51, 0, 0}},
      {"web 252", &web, {0, 252, 0}, 30, {0, 255, 0}},
      {"web mixed", &web, {255, 100, 153}, 36 * 5 + 6 * 2 + 3, {255, 102, 153}},
      {"grey red", &grey, {255, 0, 0}, 76, {76, 76, 76}},
      {"grey blue", &grey, {0, 0, 255}, 28, {28, 28, 28}},
      {"mono 128", &mono, {128, 128, 128}, 1, {255, 255, 255}},
      {"mono 127", &mono, {127, 127, 127}, 0, {0, 0, 0}},
      {"mono green", &mono, {0, 255, 0}, 1, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    TGIFColor chosen;
    EXPECT_EQ(c.lookup->NearestIndex(c.in.r, c.in.g, c.in.b, chosen), c.index) << c.name;
    EXPECT_EQ(chosen, (TGIFColor{c.chosen.r, c.chosen.g, c.chosen.b})) << c.name;
  }
  // For equal channels the grey lookup must return the value itself as the index, for all 256
  // levels.
  for (int x = 0; x < 256; ++x) {
    TGIFColor chosen;
    ASSERT_EQ(grey.NearestIndex(uint8_t(x), uint8_t(x), uint8_t(x), chosen), x);
  }
  EXPECT_EQ(web.Colors(), 216);
  EXPECT_EQ(grey.Colors(), 256);
  EXPECT_EQ(mono.Colors(), 2);
}

TEST(GIFColorLookup, FastLookupSharesOneIndexPerCell) {
  TGIFColor chosen;
  {
    // 12,12,12 is not matched exactly to entry 1; it shares a cell with 10,10,10 and gets entry 0.
    // So does 15,8,14 below.
    TFastColorLookup lookup({{10, 10, 10, 0}, {12, 12, 12, 0}});
    EXPECT_EQ(lookup.Colors(), 2);
    EXPECT_EQ(lookup.NearestIndex(12, 12, 12, chosen), 0);
    EXPECT_EQ(chosen, (TGIFColor{10, 10, 10}));
    EXPECT_EQ(lookup.NearestIndex(15, 8, 14, chosen), 0);
  }
  {
    // The first miss of a cell decides for the whole cell.
    TFastColorLookup lookup({{0, 0, 0, 0}, {20, 20, 20, 0}});
    // 9,9,9 is nearest to black, and that answer is kept for its cell, so 15,15,15 also gets 0
    // although 20,20,20 is closer. A fresh lookup, asked 15,15,15 first, answers 1.
    EXPECT_EQ(lookup.NearestIndex(9, 9, 9, chosen), 0);
    EXPECT_EQ(lookup.NearestIndex(15, 15, 15, chosen), 0);
    TFastColorLookup fresh({{0, 0, 0, 0}, {20, 20, 20, 0}});
    EXPECT_EQ(fresh.NearestIndex(15, 15, 15, chosen), 1);
    EXPECT_EQ(chosen, (TGIFColor{20, 20, 20}));
  }
  {
    // Equal distances: the lowest index.
    TFastColorLookup lookup({{200, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}});
    // Measured from the queried colour, entries 1 and 2 both lie 50² + 50² = 5000 away; entry 0
    // lies 150² + 50² = 25000 away.
    EXPECT_EQ(lookup.NearestIndex(50, 50, 0, chosen), 1);
  }
  {
    // At most 256 entries are taken.
    TGIFPalette big(300, TPaletteEntry{1, 2, 3, 0});
    EXPECT_EQ(TFastColorLookup(big).Colors(), 256);
  }
}

TEST(GIFDitherEngine, RowsAlternateDirectionStartingLeftToRight) {
  TGrayScaleLookup grey;
  for (TGIFDitherKind kind : AllKinds) {
    // Each engine is built for a width of 4 columns.
    auto engine = CreateDitherEngine(kind, 4, grey);
    ASSERT_TRUE(engine) << int(kind);
    std::vector<int> order;
    MapPicture(*engine, RandomPicture(4, 3, 1), 4, 3, &order);
    // Three rows of 4: forward, backward, forward again, for every kind including dkNearest.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3})) << int(kind);
  }
  // A kind value the factory does not recognise yields an empty result instead of an engine.
  EXPECT_FALSE(CreateDitherEngine(TGIFDitherKind(7), 4, grey));
}

TEST(GIFDitherEngine, EveryKernelMatchesPlainErrorDiffusion) {
  // Sizes with one and two columns exercise the dropped errors at both edges.
  struct Size {
    int width, height;
  };
  for (const Kernel& k : Kernels()) {
    // Widths 1 and 2 put every sideways tap off an edge; 33×17 runs many full rows in both
    // directions.
    for (Size s : {Size{1, 5}, Size{2, 3}, Size{7, 6}, Size{33, 17}}) {
      for (int lookupKind = 0; lookupKind < 3; ++lookupKind) {
        TNetscapeColorLookup web;
        TMonochromeLookup mono;
        TFastColorLookup fast(MakeFourGrayPalette());
        TColorLookup* lookup = lookupKind == 0   ? static_cast<TColorLookup*>(&web)
                               : lookupKind == 1 ? static_cast<TColorLookup*>(&mono)
                                                 : static_cast<TColorLookup*>(&fast);
        // The seed depends only on width and lookup, so every kernel is checked against the same
        // pictures.
        const auto picture = RandomPicture(s.width, s.height, unsigned(s.width * 31 + lookupKind));
        auto engine = CreateDitherEngine(k.kind, s.width, *lookup);
        const auto got = MapPicture(*engine, picture, s.width, s.height);
        // Only the fast lookup is replaced. Its answers depend on earlier queries, so the
        // reference needs an equally fresh one to see the same query sequence.
        TFastColorLookup fast2(MakeFourGrayPalette());
        TColorLookup* lookup2 = lookupKind == 2 ? &fast2 : lookup;
        EXPECT_EQ(got, ReferenceDither(k, *lookup2, picture, s.width, s.height))
            << "kind " << int(k.kind) << " size " << s.width << "x" << s.height << " lookup " << lookupKind;
      }
    }
  }
}

TEST(GIFDitherEngine, ErrorIsMeasuredFromTheClampedValue) {
  // 128 becomes white (error -127); the black pixel after it is corrected below 0 and clamped, so it leaves
  // no error and 140 still becomes white. Measured from the unclamped value (-55), 140 would turn black.
  TMonochromeLookup mono;
  // The engine is three columns wide, for the single row below.
  TFloydSteinbergDitherer engine(3, mono);
  EXPECT_EQ(MapPicture(engine, {{128, 128, 128}, {0, 0, 0}, {140, 140, 140}}, 3, 1), (std::vector<uint8_t>{1, 0, 1}));
  // Saturated white on a palette that only knows black stays black and the error does not run away.
  TFastColorLookup blackOnly({{0, 0, 0, 0}});
  // Each pixel is clamped back to 255 before the error is taken, so the error per pixel stays
  // bounded even though black is always chosen.
  TFloydSteinbergDitherer flat(8, blackOnly);
  EXPECT_EQ(MapPicture(flat, std::vector<Rgb>(64, Rgb{255, 255, 255}), 8, 8), std::vector<uint8_t>(64, 0));
}

TEST(GIFDitherEngine, ErrorDiffusionKeepsTheMeanGrey) {
  TMonochromeLookup mono;
  for (TGIFDitherKind kind : AllKinds) {
    // Without diffusion a flat grey maps to one colour, so the mean could not match.
    if (kind == dkNearest) continue;
    for (int grey : {40, 100, 128, 200}) {
      // 16384 pixels; edge losses still keep the mean within 4 levels.
      const int w = 128, h = 128;
      auto engine = CreateDitherEngine(kind, w, mono);
      const auto out =
          MapPicture(*engine, std::vector<Rgb>(size_t(w * h), Rgb{uint8_t(grey), uint8_t(grey), uint8_t(grey)}), w, h);
      double sum = 0;
      // Index 1 is white (255) and index 0 black in the mono lookup, as the fixed cases show.
      for (uint8_t i : out) sum += i ? 255 : 0;
      EXPECT_NEAR(sum / double(w * h), grey, 4.0) << "kind " << int(kind) << " grey " << grey;
    }
  }
}
