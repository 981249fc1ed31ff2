// Drawing GIF pictures: frame bitmaps and masks, frame placement, tiling, masked blits, the cached image
// bitmap, composition by the painter (checked against gifsicle and giflib), painter timing on a clock that
// does not sleep, and the clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "gif/GIFPicture.h"
#include "platform/Doubles.h"
#include "test_gif_compose.h"

namespace {

using giftest::FrameSpec;

TGIFSubImage* Add(TGIFPicture& pic, const FrameSpec& s) { return giftest::AddFrame(pic, s); }

const TColor kColors[4] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 255, 255)};

void Screen(TGIFPicture& pic, int w, int h) {
  pic.SetWidth(w);
  pic.SetHeight(h);
  for (TColor c : kColors) pic.GlobalColorMap().AppendColor(c);
}

// Screen depth for the length of a test.
struct ScreenBits {
  explicit ScreenBits(int bits) { SetGIFScreenBits(bits); }
  ~ScreenBits() { SetGIFScreenBits(24); }
};

// A clock that never sleeps: each wait that times out moves time on by its length.
class FakeClock : public IGIFClock {
 public:
  std::mutex M;
  std::vector<int64_t> Waits;
  std::atomic<uint32_t> T{1000};
  uint32_t Now() override { return T; }
  bool Wait(TGIFEvent& event, int64_t ms) override {
    {
      std::lock_guard<std::mutex> l(M);
      Waits.push_back(ms);
    }
    if (event.IsSignalled()) return event.WaitFor(0);
    if (ms < 0) return event.WaitFor(-1);
    T += uint32_t(ms);
    return false;
  }
  void Yield() override { std::this_thread::yield(); }
};

struct UseClock {
  explicit UseClock(IGIFClock& c) { SetGIFClock(&c); }
  ~UseClock() { SetGIFClock(nullptr); }
};

// Runs the painters' calls until the image has none left (a few seconds at most).
bool RunPainters(TGIFPicture& pic) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pic.PainterCount() > 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    GIFProcessPainterCalls();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(GifDraw, MaskRowsFollowTheTransparentIndex) {
  for (int w : {1, 15, 16, 17}) {
    SCOPED_TRACE(w);
    TGIFPicture pic;
    Screen(pic, w, 3);
    std::vector<uint8_t> px(size_t(w) * 3);
    for (int i = 0; i < int(px.size()); ++i) px[size_t(i)] = uint8_t((i * 7 + i / w) % 3 == 0 ? 2 : 1);
    TGIFSubImage* f = Add(pic, {.Width = w, .Height = 3, .Pixels = px, .Disposal = 0, .Transparent = 2, .Delay = 0});
    ASSERT_NE(f->FrameBitmap(), nullptr);
    ASSERT_NE(f->Mask(), nullptr);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(f->Mask()->PixelIndex(x, y), px[size_t(y) * w + x] == 2 ? 1 : 0);
    // the bitmap keeps the frame's own indexes on a true-colour screen
    EXPECT_EQ(f->FrameBitmap()->PixelIndex(0, 0), px[0]);
  }
  // without any pixel of its index a transparent frame has no mask and is drawn opaque
  TGIFPicture pic;
  Screen(pic, 2, 1);
  TGIFSubImage* f = Add(pic, {.Width = 2, .Height = 1, .Pixels = {0, 1}, .Disposal = 0, .Transparent = 3, .Delay = 0});
  f->FrameBitmap();
  EXPECT_EQ(f->Mask(), nullptr);
  TBitmap canvas(2, 1);
  canvas.Canvas().Brush.Color = clBlack;
  canvas.Canvas().FillRect(TRect(0, 0, 2, 1));
  f->PaintFrame(canvas.Canvas(), TRect(0, 0, 2, 1), false, true);
  EXPECT_EQ(canvas.GetPixel(0, 0), kColors[0]);
}

TEST(GifDraw, DitheredOnPaletteScreensWithTheFillIndex) {
  ScreenBits eight(8);
  TGIFPicture pic;
  Screen(pic, 3, 1);
  EXPECT_TRUE(pic.UsesDithering());
  // transparent colour red (255, 0, 0): 0 + round(0) + round(36 × 255 / 51) + 1 = 181
  TGIFSubImage* f =
      Add(pic, {.Width = 3, .Height = 1, .Pixels = {2, 0, 1}, .Disposal = 0, .Transparent = 0, .Delay = 0});
  TBitmap* b = f->FrameBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Palette().size(), 256u);  // the web colours in an 8-bit table
  EXPECT_EQ(b->PixelIndex(1, 0), 181);
  EXPECT_EQ(f->Mask()->PixelIndex(1, 0), 1);
  EXPECT_EQ(b->GetPixel(0, 0), RGB(0, 0, 255));  // blue is a web colour
  pic.DrawOptions &= uint16_t(~dwDitherOnPaletteScreen);
  SetGIFScreenBits(24);
  EXPECT_TRUE(pic.UsesDithering());
  pic.DrawOptions &= uint16_t(~dwDither);
  EXPECT_FALSE(pic.UsesDithering());
}

TEST(GifDraw, FramePlacementAndEmptyCases) {
  TGIFPicture pic;
  Screen(pic, 20, 20);
  TGIFSubImage* f = Add(pic, {.Left = 5, .Top = 5, .Width = 10, .Height = 10, .Pixels = std::vector<uint8_t>(100, 1)});
  EXPECT_EQ(f->FrameRectIn(TRect(0, 0, 40, 40)), TRect(10, 10, 30, 30));
  EXPECT_EQ(f->FrameRectIn(TRect(0, 0, 30, 30)), TRect(8, 8, 22, 22));  // 7.5 and 22.5 rounded to even

  // a frame without pixels has no bitmap; an image of no size draws nothing
  TGIFPicture none;
  auto* empty = new TGIFSubImage(&none);
  none.AddFrame(empty);
  EXPECT_EQ(empty->FrameBitmap(), nullptr);
  TBitmap canvas(4, 4);
  empty->PaintFrame(canvas.Canvas(), TRect(0, 0, 4, 4), true, false);
  none.RenderOnCanvas(canvas.Canvas(), TRect(0, 0, 4, 4));
  EXPECT_EQ(empty->FrameRectIn(TRect(0, 0, 4, 4)).Width(), 0);
}

TEST(GifDraw, TilingAndStretching) {
  TGIFPicture pic;
  Screen(pic, 2, 2);
  Add(pic, {.Width = 2, .Height = 2, .Pixels = {0, 1, 2, 3}});
  TBitmap canvas(5, 4);
  pic.DrawOptions |= dwTile;
  pic.RenderOnCanvas(canvas.Canvas(), TRect(0, 0, 5, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.GetPixel(x, y), kColors[(y % 2) * 2 + x % 2]) << x << "," << y;
  pic.DrawOptions &= uint16_t(~dwTile);
  TBitmap big(4, 4);
  pic.RenderOnCanvas(big.Canvas(), TRect(0, 0, 4, 4));
  EXPECT_EQ(big.GetPixel(1, 1), kColors[0]);
  EXPECT_EQ(big.GetPixel(3, 0), kColors[1]);
  EXPECT_EQ(big.GetPixel(2, 3), kColors[3]);
}

TEST(GifDraw, MaskedBlitKeepsTheDestinationUnderTheMask) {
  TBitmap src(2, 1), mask(2, 1, pf1bit);
  src.SetPixel(0, 0, clRed);
  src.SetPixel(1, 0, clBlue);
  mask.SetPalette({clBlack, clWhite});
  mask.SetPixelIndex(0, 0, 0);
  mask.SetPixelIndex(1, 0, 1);
  for (int w : {2, 4}) {
    SCOPED_TRACE(w);
    TBitmap dest(w, 1);
    dest.Canvas().Brush.Color = clLime;
    dest.Canvas().FillRect(TRect(0, 0, w, 1));
    MaskedStretchBlit(dest.Canvas(), 0, 0, w, 1, src, 0, 0, 2, 1, mask, 0, 0);
    for (int x = 0; x < w; ++x) EXPECT_EQ(dest.GetPixel(x, 0), x < w / 2 ? clRed : clLime);
  }
}

TEST(GifDraw, ImageBitmapAndPalette) {
  TGIFPicture pic;
  Screen(pic, 4, 4);
  Add(pic, {.Left = 1, .Top = 1, .Width = 2, .Height = 2, .Pixels = {3, 3, 3, 3}});
  TBitmap* b = pic.ImageBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 4);
  EXPECT_EQ(b->GetPixel(1, 1), kColors[3]);
  const TGIFPalette pal = pic.QueryPalette();
  ASSERT_GE(pal.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(RGB(pal[size_t(i)].peRed, pal[size_t(i)].peGreen, pal[size_t(i)].peBlue), kColors[i]);
  TGIFPalette other = pic.QueryPalette();
  other[0].peRed = 7;
  pic.ChangePalette(other);
  EXPECT_TRUE(pic.PaletteModified);
  EXPECT_EQ(pic.QueryPalette(), other);
  TGIFPicture empty;
  EXPECT_EQ(empty.ImageBitmap(), nullptr);
  EXPECT_TRUE(empty.QueryPalette().empty());
}

// ---- composition against outside tools ----

namespace {

// The last frame as gifsicle composes it (decoded by giflib), as colours; clNone where nothing is drawn.
std::vector<TColor> ComposedLastFrame(const std::string& gif) {
  const auto frames = giftest::Compose(gif);
  std::vector<TColor> r;
  if (frames.empty()) return r;
  for (uint32_t p : frames.back().Pixels)
    r.push_back(p == 0xFF000000u ? clNone : RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
  return r;
}

}  // namespace

// Two frames, the first with each disposal method, the second opaque or transparent: the painter's picture
// after the second frame is what gifsicle composes.
TEST(GifDraw, PainterComposesAsGifsicleDoes) {
  platform::FakeTiming timing;
  platform::ScopedService useTiming(timing);
  for (int disposal = 0; disposal < 4; ++disposal)
    for (bool transparent : {false, true}) {
      SCOPED_TRACE(std::to_string(disposal) + (transparent ? " transparent" : " opaque"));
      TGIFPicture pic;
      Screen(pic, 4, 4);
      std::vector<uint8_t> a(16);
      for (int i = 0; i < 16; ++i) a[size_t(i)] = uint8_t(1 + i % 3);
      Add(pic, {.Width = 4, .Height = 4, .Pixels = a, .Disposal = disposal, .Transparent = -1, .Delay = 5});
      Add(pic, {.Left = 1,
                .Top = 1,
                .Width = 2,
                .Height = 2,
                .Pixels = {2, 0, 3, 2},
                .Disposal = 1,
                .Transparent = transparent ? 2 : -1,
                .Delay = 5});
      std::ostringstream file;
      pic.SaveToStream(file);
      const std::vector<TColor> expected = ComposedLastFrame(file.str());

      TBitmap canvas(4, 4);
      canvas.Canvas().Brush.Color = kColors[0];  // the background entry: what gifsicle restores to
      canvas.Canvas().FillRect(TRect(0, 0, 4, 4));
      pic.StartPainter(nullptr, &canvas.Canvas(), dwAnimate | dwTransparent, TRect(0, 0, 4, 4));
      ASSERT_EQ(expected.size(), 16u);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(canvas.GetPixel(i % 4, i / 4), expected[size_t(i)] == clNone ? kColors[0] : expected[size_t(i)])
            << "pixel " << i;
    }
}

// ---- timing ----

namespace {

TGIFPicture* Animation(TGIFPicture& pic, std::vector<int> delays, int loops = -1) {
  Screen(pic, 2, 2);
  for (size_t i = 0; i < delays.size(); ++i)
    Add(pic, {0, 0, 2, 2, std::vector<uint8_t>(4, uint8_t(i % 4)), 1, -1, delays[i], {}});
  if (loops >= 0) {
    auto* loop = new TGIFAppExtNSLoop(pic.Frame(0));
    loop->LoopCount = uint16_t(loops);
    pic.Frame(0)->Extensions().AppendItem(loop);
  }
  return &pic;
}

}  // namespace

TEST(GifPainter, DelaysOnAThreadAndInTheCaller) {
  struct Case {
    const char* Name;
    bool Threaded;
    int Speed;
    std::vector<int64_t> Waits;  // the waits between the frames, in order
  };
  // delays 0, 1, 2, 2000 then a last frame: played as 10, 3, 3 and 2000 (1000 in the caller's thread), × 12 ms
  const Case cases[] = {
      {"threaded, speed 100", true, 100, {120, 36, 36, 24000}},
      {"threaded, speed 200", true, 200, {60, 18, 18, 12000}},
      {"in the caller, speed 100", false, 100, {12, 120, 36, 36, 12000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeClock clock;
    UseClock use(clock);
    platform::FakeTiming timing;
    platform::ScopedService useTiming(timing);
    TGIFPicture pic;
    Animation(pic, {0, 1, 2, 2000, 7});
    pic.PlaybackSpeed = c.Speed;
    TBitmap canvas(2, 2);
    int frames = 0;
    TGIFPainter* p = pic.StartPainter(nullptr, &canvas.Canvas(), uint16_t(dwAnimate | (c.Threaded ? dwThreaded : 0)),
                                      TRect(0, 0, 2, 2));
    if (c.Threaded) {
      ASSERT_NE(p, nullptr);
      p->OnAfterFrame = [&](TGIFPainter*) { ++frames; };
      p->Resume();
      ASSERT_TRUE(RunPainters(pic));
      EXPECT_EQ(frames, 5);
      EXPECT_EQ(clock.Waits, c.Waits);
    } else {
      EXPECT_EQ(p, nullptr);
      // slept in steps of at most 100 ms, the window messages handled after each
      int64_t sum = 0;
      std::vector<int64_t> waits;
      for (unsigned s : timing.Sleeps) {
        EXPECT_LE(s, 100u);
        sum += s;
      }
      int64_t expected = 0;
      for (int64_t w : c.Waits) expected += w;
      EXPECT_EQ(sum, expected);
      EXPECT_EQ(timing.Pumps, int(timing.Sleeps.size()));
    }
  }
}

TEST(GifPainter, TimeSpentCountsHalfAgainstTheNextDelay) {
  FakeClock clock;
  UseClock use(clock);
  TGIFPicture pic;
  Animation(pic, {10, 10, 10});
  TBitmap canvas(2, 2);
  TGIFPainter* p = pic.StartPainter(nullptr, &canvas.Canvas(), dwAnimate | dwThreaded, TRect(0, 0, 2, 2));
  ASSERT_NE(p, nullptr);
  p->OnAfterFrame = [&](TGIFPainter*) { clock.T += 40; };  // drawing took 40 ms
  p->Resume();
  ASSERT_TRUE(RunPainters(pic));
  EXPECT_EQ(clock.Waits, (std::vector<int64_t>{100, 100}));
}

TEST(GifPainter, LoopsJumpsAndStopping) {
  struct Case {
    const char* Name;
    bool Threaded;
    int Loops;
    int Frames;  // frames shown before the end, or before the test stops it at 12
  };
  const Case cases[] = {
      {"two loops", true, 2, 6},
      {"two loops in the caller", false, 2, 6},
      {"loop count 0 plays without end on a thread", true, 0, 12},
      {"loop count 0 plays one pass in the caller", false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeClock clock;
    UseClock use(clock);
    platform::FakeTiming timing;
    platform::ScopedService useTiming(timing);
    TGIFPicture pic;
    Animation(pic, {5, 5, 5}, c.Loops);
    int frames = 0;
    TGIFPainter* painter = nullptr;
    pic.OnAfterFrame = [&](TGIFPainter* p) {
      if (++frames == 12) p->Stop();
    };
    pic.DrawOptions = uint16_t(dwAnimate | dwRepeat | (c.Threaded ? dwThreaded : 0));
    TBitmap canvas(2, 2);
    TGIFPainter* p = pic.StartPainter(&painter, &canvas.Canvas(), pic.DrawOptions, TRect(0, 0, 2, 2));
    if (p) {
      p->Resume();
      ASSERT_TRUE(RunPainters(pic));
    }
    EXPECT_EQ(frames, c.Frames);
    EXPECT_EQ(painter, nullptr);  // the reference is cleared when the painter goes
  }

  // an OnAfterFrame that sets the frame index makes the painter go on from there
  TGIFPicture pic;
  Animation(pic, {5, 5, 5, 5});
  std::vector<int> shown;
  pic.OnAfterFrame = [&](TGIFPainter* p) {
    shown.push_back(p->ActiveImage);
    if (p->ActiveImage == 0) p->ActiveImage = 2;
  };
  platform::FakeTiming timing;
  platform::ScopedService useTiming(timing);
  TBitmap canvas(2, 2);
  pic.StartPainter(nullptr, &canvas.Canvas(), dwAnimate, TRect(0, 0, 2, 2));
  EXPECT_EQ(shown, (std::vector<int>{0, 2, 3}));
}

TEST(GifPainter, StopCutsAWaitAndNegativeSpeedWaitsForIt) {
  for (int speed : {100, -5}) {
    SCOPED_TRACE(speed);
    // the real clock: a wait of 24 s (or without end) ends when the painter is stopped
    TGIFPicture pic;
    Animation(pic, {2000, 5});
    pic.PlaybackSpeed = speed;
    TBitmap canvas(2, 2);
    TGIFPainter* ref = nullptr;
    TGIFPainter* p = pic.StartPainter(&ref, &canvas.Canvas(), dwAnimate | dwThreaded, TRect(0, 0, 2, 2));
    ASSERT_NE(p, nullptr);
    p->Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GIFProcessPainterCalls();
    const auto t0 = std::chrono::steady_clock::now();
    p->Stop();
    ASSERT_TRUE(RunPainters(pic));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(ref, nullptr);
  }
}

TEST(GifPainter, AnErrorEndsThePainterAndIsRaisedWhenStopping) {
  FakeClock clock;
  UseClock use(clock);
  TGIFPicture pic;
  Animation(pic, {5, 5, 5});
  pic.OnBeforeFrame = [](TGIFPainter*) { throw std::runtime_error("frame handler failed"); };
  TBitmap canvas(2, 2);
  TGIFPainter* ref = nullptr;
  TGIFPainter* p = pic.StartPainter(&ref, &canvas.Canvas(), dwAnimate | dwThreaded, TRect(0, 0, 2, 2));
  p->Resume();
  ASSERT_TRUE(RunPainters(pic));
  EXPECT_THROW(pic.StopPainters(), std::runtime_error);
  EXPECT_NO_THROW(pic.StopPainters());  // raised once
}

TEST(GifPainter, DestroyedCanvasOrImageEndsThePlay) {
  {
    TGIFPicture pic;
    Animation(pic, {2000, 2000, 2000});
    auto canvas = std::make_unique<TBitmap>(2, 2);
    TGIFPainter* p = pic.StartPainter(nullptr, &canvas->Canvas(), dwAnimate | dwThreaded, TRect(0, 0, 2, 2));
    p->Resume();
    GIFProcessPainterCalls();
    canvas.reset();  // the painter stops and never draws on it again
    ASSERT_TRUE(RunPainters(pic));
  }
  {
    TBitmap canvas(2, 2);
    auto pic = std::make_unique<TGIFPicture>();
    Animation(*pic, {2000, 2000});
    TGIFPainter* p = pic->StartPainter(nullptr, &canvas.Canvas(), dwAnimate | dwThreaded, TRect(0, 0, 2, 2));
    p->Resume();
    GIFProcessPainterCalls();
    const auto t0 = std::chrono::steady_clock::now();
    pic.reset();  // stops and waits for its painters
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  }
}

// ---- clipboard ----

TEST(GifClipboard, RoundTripAndRefusal) {
  platform::FakeClipboard clip;
  platform::ScopedService useClip(clip);
  TGIFPicture pic;
  Screen(pic, 3, 2);
  Add(pic, {.Width = 3, .Height = 2, .Pixels = {0, 1, 2, 3, 2, 1}});
  pic.WriteClipboard();
  EXPECT_FALSE(clip.Data("image/gif").empty());
  EXPECT_FALSE(clip.Data("image/png").empty());
  EXPECT_EQ(clip.Data("image/bmp").substr(0, 2), "BM");
  TGIFPicture back;
  back.ReadClipboard();
  ASSERT_EQ(back.Frames().ItemCount(), 1u);
  EXPECT_EQ(back.Frame(0)->PixelIndex(2, 1), 1);

  // a bitmap alone is taken as a picture; text is not
  clip.Content.erase("image/gif");
  TGIFPicture fromBitmap;
  fromBitmap.ReadClipboard();
  EXPECT_EQ(fromBitmap.Width(), 3);
  clip.Content = {{"text/plain", "x"}};
  EXPECT_THROW(fromBitmap.ReadClipboard(), GIFException);
  clip.Refuse = true;
  EXPECT_THROW(pic.WriteClipboard(), GIFException);
}
