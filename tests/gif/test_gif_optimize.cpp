// The frame optimiser: each option on small cases, then a property run: random small animations look the
// same, frame by frame and for as long, after optimising. "Look" is judged by tools that are not ours:
// gifsicle composes every frame (--unoptimize) and giflib decodes the result.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFPicture.h"
#include "test_gif_compose.h"

namespace {

using giftest::AddFrame;
using giftest::Compose;
using giftest::FrameSpec;
using giftest::Shown;

void Screen(TGIFPicture& pic, int w, int h, int globalColors) {
  pic.SetWidth(w);
  pic.SetHeight(h);
  for (int i = 0; i < globalColors; ++i)
    pic.GlobalColorMap().AppendColor(RGB(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5)));
}

std::string Save(TGIFPicture& pic) {
  std::ostringstream out;
  pic.SaveToStream(out);
  return out.str();
}

// One entry per hundredth of a second: what a viewer shows at each moment.
std::vector<std::vector<uint32_t>> Timeline(const std::vector<Shown>& frames) {
  std::vector<std::vector<uint32_t>> t;
  for (const Shown& s : frames)
    for (int i = 0; i < s.Delay; ++i) t.push_back(s.Pixels);
  return t;
}

}  // namespace

TEST(GifOptimize, ContainsByte) {
  const uint8_t block[] = {1, 2, 3};
  EXPECT_TRUE(ContainsByte(block, 3, 3));
  EXPECT_FALSE(ContainsByte(block, 3, 2));
  EXPECT_FALSE(ContainsByte(nullptr, 0, 0));
}

TEST(GifOptimize, TrimKeepsOnlyWhatShows) {
  TGIFPicture pic;
  Screen(pic, 20, 20, 4);
  FrameSpec s{2, 3, 10, 10, std::vector<uint8_t>(100, 0), 1, 0, 5, {}};
  s.Pixels[4 * 10 + 3] = 2;  // one opaque pixel at (3, 4)
  TGIFSubImage* f = AddFrame(pic, s);
  f->TrimTransparentBorder();
  EXPECT_EQ(f->Left(), 5);
  EXPECT_EQ(f->Top(), 7);
  EXPECT_EQ(f->Width(), 1);
  EXPECT_EQ(f->Height(), 1);
  EXPECT_EQ(f->PixelIndex(0, 0), 2);
}

TEST(GifOptimize, EmptiedFrameGoesAndItsDelayStays) {
  struct Case {
    const char* Name;
    int BeforeDisposal;  // of the frame before the clear one (-1: no control extension there)
    int BeforeDelay;
    int ClearDisposal;
    size_t Frames;    // after option 0x01
    int DelayBefore;  // the frame before's delay afterwards
  };
  const Case cases[] = {
      {"delay moves to the frame before", 1, 10, 1, 1, 30},
      {"the sum stops at 65535", 1, 65530, 1, 1, 65535},
      {"a frame before that clears its area keeps the clear frame", 2, 10, 1, 2, 10},
      {"a clear frame that restores the background is left alone", 1, 10, 2, 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIFPicture pic;
    Screen(pic, 4, 4, 4);
    AddFrame(pic, {0, 0, 4, 4, std::vector<uint8_t>(16, 1), c.BeforeDisposal, -1, c.BeforeDelay, {}});
    AddFrame(pic, {1, 1, 2, 2, std::vector<uint8_t>(4, 3), c.ClearDisposal, 3, 20, {}});
    pic.OptimizeFrames(0x01, rdNone);
    ASSERT_EQ(pic.Frames().ItemCount(), c.Frames);
    EXPECT_EQ(pic.Frame(0)->GraphicControlExtension()->DelayTime(), c.DelayBefore);
  }
}

TEST(GifOptimize, MaskRepeatedPixelsNeedsRoomForATransparentEntry) {
  for (int colors : {256, 255}) {
    SCOPED_TRACE(colors);
    TGIFPicture pic;
    Screen(pic, 3, 2, colors);
    const std::vector<uint8_t> px{0, 1, 2, 3, 4, 5};
    AddFrame(pic, {0, 0, 3, 2, px, 0, -1, 0, {}});
    AddFrame(pic, {0, 0, 3, 2, px, 0, -1, 0, {}});
    pic.OptimizeFrames(0x02, rdNone);
    TGIFSubImage* f = pic.Frame(1);
    if (colors == 256) {
      EXPECT_FALSE(f->Transparent());
      EXPECT_EQ(std::vector<uint8_t>(f->Data(), f->Data() + 6), px);
    } else {
      ASSERT_TRUE(f->Transparent());
      EXPECT_EQ(f->ColorMapTransparentIndex(), 255);
      EXPECT_EQ(pic.GlobalColorMap().Count(), 256);
      EXPECT_EQ(pic.GlobalColorMap().GetEntryColor(255), clBlack);
      EXPECT_EQ(std::vector<uint8_t>(f->Data(), f->Data() + 6), std::vector<uint8_t>(6, 255));
    }
  }
}

// A pixel repeats when it shows the colour the earlier frame shows there, whichever entry either frame
// takes it from: same index in one table, another index of the same colour in one table, or two tables.
TEST(GifOptimize, MaskRepeatedPixelsComparesColours) {
  const TColor red = RGB(200, 0, 0), blue = RGB(0, 0, 200), green = RGB(0, 150, 0);
  struct Case {
    const char* Name;
    std::vector<TColor> EarlierLocal, LaterLocal;  // empty: the global table
    std::vector<uint8_t> Later;
    std::vector<uint8_t> Masked;  // the later frame's pixels afterwards, 255 for the transparent index
  };
  // global table: 0 red, 1 blue, 2 red again, 3 green; the earlier frame shows red, blue, red, green
  const std::vector<uint8_t> earlier{0, 1, 2, 3};
  const Case cases[] = {
      {"same table, same indexes", {}, {}, {0, 1, 2, 3}, {255, 255, 255, 255}},
      {"same table, the other red entry", {}, {}, {2, 1, 0, 0}, {255, 255, 255, 0}},
      {"same table, other colours", {}, {}, {1, 0, 3, 1}, {1, 0, 3, 1}},
      {"own tables, same colours", {red, blue, red, green}, {green, red, blue}, {1, 2, 1, 0}, {255, 255, 255, 255}},
      {"own tables, other colours", {red, blue, red, green}, {green, red, blue}, {0, 0, 2, 2}, {0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIFPicture pic;
    pic.SetWidth(4);
    pic.SetHeight(1);
    for (TColor colour : {red, blue, red, green}) pic.GlobalColorMap().AppendColor(colour);
    AddFrame(pic, {0, 0, 4, 1, earlier, 1, -1, 10, c.EarlierLocal});
    TGIFSubImage* f = AddFrame(pic, {0, 0, 4, 1, c.Later, 1, -1, 10, c.LaterLocal});
    pic.OptimizeFrames(0x02, rdNone);
    std::vector<uint8_t> got(f->Data(), f->Data() + 4);
    if (f->Transparent())
      for (uint8_t& p : got) p = p == f->ColorMapTransparentIndex() ? 255 : p;
    EXPECT_EQ(got, c.Masked);
  }
}

// Another frame's transparent index serves only when this frame's pixels never use it.
TEST(GifOptimize, PickTransparentIndexReusesOnlyAnUnusedIndex) {
  for (bool used : {false, true}) {
    SCOPED_TRACE(used);
    TGIFPicture pic;
    Screen(pic, 2, 1, 8);
    AddFrame(pic, {0, 0, 2, 1, {1, 1}, 0, 6, 0, {}});
    TGIFSubImage* f = AddFrame(pic, {0, 0, 2, 1, {used ? uint8_t(6) : uint8_t(2), 3}, 0, -1, 0, {}});
    const int t = f->PickTransparentIndex();
    EXPECT_EQ(t, used ? 8 : 6);
    EXPECT_EQ(pic.GlobalColorMap().Count(), used ? 9 : 8);
  }
}

TEST(GifOptimize, CleanUpDropsWhatCarriesNothing) {
  TGIFPicture pic;
  Screen(pic, 4, 4, 4);
  std::vector<TGIFSubImage*> f;
  for (int i = 0; i < 4; ++i)
    f.push_back(AddFrame(pic, {0, 0, 4, 4, std::vector<uint8_t>(16, uint8_t(i)), 1, -1, 5, {}}));
  const auto add = [](TGIFSubImage* frame, TGIFExtension* e) { frame->Extensions().AppendItem(e); };
  add(f[0], new TGIFAppExtNSLoop(f[0]));
  add(f[3], new TGIFAppExtNSLoop(f[3]));
  add(f[3], new TGIFCommentExtension(f[3]));
  // a transparent frame that never uses its index loses its transparency
  f[2]->GraphicControlExtension()->SetTransparentIndexRaw(3);
  f[2]->GraphicControlExtension()->SetTransparencyFlag(true);
  pic.OptimizeFrames(0x04, rdNone);
  EXPECT_EQ(f[0]->Extensions().ItemCount(), 2u);  // control and loop stay on frame 0
  EXPECT_EQ(f[3]->Extensions().ItemCount(), 1u);  // only the control extension with its delay
  EXPECT_FALSE(f[2]->Transparent());

  // a single frame loses an opaque control extension without user input
  TGIFPicture one;
  Screen(one, 2, 2, 2);
  AddFrame(one, {0, 0, 2, 2, {0, 1, 1, 0}, 2, -1, 7, {}});
  one.OptimizeFrames(0x04, rdNone);
  EXPECT_EQ(one.Frame(0)->GraphicControlExtension(), nullptr);
}

TEST(GifOptimize, DisposalWithoutEffectBecomesZeroOnlyUnderACoveringFrame) {
  struct Case {
    const char* Name;
    FrameSpec Next;
    int Expected;
  };
  const Case cases[] = {
      {"the next frame covers it wholly", {0, 0, 4, 4, std::vector<uint8_t>(16, 1), 1, -1, 1, {}}, 0},
      {"the next frame lies inside it", {1, 1, 2, 2, std::vector<uint8_t>(4, 1), 1, -1, 1, {}}, 2},
      {"the next frame restores the previous picture", {0, 0, 4, 4, std::vector<uint8_t>(16, 1), 3, -1, 1, {}}, 2},
      {"the next frame is transparent", {0, 0, 4, 4, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 0, 1, {}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGIFPicture pic;
    Screen(pic, 4, 4, 4);
    AddFrame(pic, {0, 0, 4, 4, std::vector<uint8_t>(16, 2), 2, -1, 1, {}});
    AddFrame(pic, c.Next);
    pic.OptimizeFrames(0x04, rdNone);
    EXPECT_EQ(pic.Frame(0)->GraphicControlExtension()->DisposalMethod(), c.Expected);
  }
}

TEST(GifOptimize, ProgressAndTheReductionOption) {
  TGIFPicture pic;
  Screen(pic, 2, 2, 2);
  AddFrame(pic, {0, 0, 2, 2, {0, 1, 1, 0}, 1, -1, 3, {}});
  AddFrame(pic, {0, 0, 2, 2, {0, 1, 1, 1}, 1, -1, 3, {}});
  std::vector<std::pair<int, int>> seen;
  pic.OnProgress = [&](const void*, TProgressStage st, int pct, bool, const TRect&, const std::string& text) {
    EXPECT_EQ(text, "Optimizing...");
    seen.push_back({int(st), pct});
  };
  pic.OptimizeFrames(0x1F, rdNone);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(0, 0));
  EXPECT_EQ(seen.back(), std::make_pair(2, 100));
  for (size_t i = 2; i + 1 < seen.size(); ++i) EXPECT_GE(seen[i].second, seen[i - 1].second);

  EXPECT_THROW(pic.OptimizeFrames(0x10, rdCustomPalette), GIFException);
  EXPECT_EQ(seen.back(), std::make_pair(2, 0));
  EXPECT_NO_THROW(pic.OptimizeFrames(0x14, rdCustomPalette));
  TGIFPicture empty;
  EXPECT_NO_THROW(empty.OptimizeFrames(0x1F, rdCustomPalette));
}

// Random small animations (disposals, transparency, local tables, repeats): what a viewer shows at every
// moment is the same before and after OptimizeFrames(0x1F). Every part makes and optimises all the runs, so
// that each run is the same animation whichever part judges it; a part has gifsicle compose only its own
// share of them (the slow step), so that CTest runs the parts side by side.
constexpr int kRuns = 150, kRunsPerPart = 30;
class GifOptimizeRuns : public ::testing::TestWithParam<int> {};

TEST_P(GifOptimizeRuns, OptimisedAnimationsLookTheSame) {
  const int first = GetParam() * kRunsPerPart, end = first + kRunsPerPart;
  std::mt19937 rng(20261215);
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int shrunk = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    TGIFPicture pic;
    const int w = 3 + pick(8), h = 3 + pick(8);
    Screen(pic, w, h, 2 + pick(7));
    const int frames = 2 + pick(5);
    std::vector<uint8_t> last;
    for (int i = 0; i < frames; ++i) {
      FrameSpec s;
      const bool full = i == 0 || pick(3) == 0;
      s.Left = full ? 0 : pick(w);
      s.Top = full ? 0 : pick(h);
      s.Width = full ? w : 1 + pick(w - s.Left);
      s.Height = full ? h : 1 + pick(h - s.Top);
      if (pick(4) == 0) s.Local = {clRed, clLime, clBlue, clBlack, RGB(0, 255, 255)};
      const int colors = s.Local.empty() ? pic.GlobalColorMap().Count() : int(s.Local.size());
      // few colours and runs copied from the frame before, so repeats and clear areas are common
      for (int k = 0; k < s.Width * s.Height; ++k) s.Pixels.push_back(uint8_t(pick(pick(2) ? 2 : colors)));
      // The first frame covers the screen and stays: what a viewer shows before it is its own choice.
      s.Disposal = i == 0 ? pick(2) : pick(4);
      if (i > 0 && pick(2)) s.Transparent = pick(colors);
      if (i > 0 && pick(5) == 0) std::fill(s.Pixels.begin(), s.Pixels.end(), uint8_t(std::max(0, s.Transparent)));
      s.Delay = 1 + pick(4);
      AddFrame(pic, s);
    }
    const std::string before = Save(pic);
    pic.OptimizeFrames(0x1F, rdNone);
    const std::string after = Save(pic);
    if (after.size() < before.size()) ++shrunk;
    if (run < first || run >= end) continue;
    const auto composedAfter = Compose(after);
    const auto a = Timeline(Compose(before));
    if (composedAfter.size() == 1) {
      // A still picture shows for ever; its delay means nothing.
      for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], composedAfter[0].Pixels) << "moment " << t;
      continue;
    }
    const auto b = Timeline(composedAfter);
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], b[t]) << "moment " << t;
  }
  EXPECT_GT(shrunk, 15);
}
INSTANTIATE_TEST_SUITE_P(Parts, GifOptimizeRuns, ::testing::Range(0, kRuns / kRunsPerPart),
                         [](const ::testing::TestParamInfo<int>& info) {
                           const int first = info.param * kRunsPerPart;
                           return "Runs" + std::to_string(first) + "To" + std::to_string(first + kRunsPerPart - 1);
                         });
