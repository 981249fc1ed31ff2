#pragma once
// Helpers of the GIF drawing and optimiser tests: frames made from a few numbers, and what a viewer shows of
// an animation, composed by gifsicle and decoded by giflib (tools that are not ours).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gif/GIFPicture.h"

namespace giftest {

// Every member has its default here, so that a frame names only what it sets ({.Width = 2, .Pixels = ...}).
struct FrameSpec {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Pixels = {};
  int Disposal = -1;     // -1: no graphic control extension
  int Transparent = -1;  // transparent index, -1: none
  int Delay = 0;
  std::vector<TColor> Local = {};  // a local table when not empty
};

inline TGIFSubImage* AddFrame(TGIFPicture& pic, const FrameSpec& s) {
  auto* f = new TGIFSubImage(&pic);
  pic.AddFrame(f);
  for (TColor c : s.Local) f->ColorMap().AppendColor(c);
  f->PlaceFrame(s.Left, s.Top, s.Width, s.Height);
  if (!s.Pixels.empty()) std::copy(s.Pixels.begin(), s.Pixels.end(), f->Data());
  if (s.Disposal >= 0 || s.Transparent >= 0 || s.Delay) {
    auto* g = new TGIFGraphicControlExtension(f);
    f->Extensions().AppendItem(g);
    g->SetDisposalMethod(std::max(0, s.Disposal));
    g->SetDelayTime(uint16_t(s.Delay));
    if (s.Transparent >= 0) {
      g->SetTransparentIndexRaw(uint8_t(s.Transparent));
      g->SetTransparencyFlag(true);
    }
  }
  return f;
}

struct Shown {
  std::vector<uint32_t> Pixels;  // 0xRRGGBB, or 0xFF000000 where nothing is drawn
  int Delay = 0;
};

inline int ReadMem(GifFileType* gif, GifByteType* buf, int n) {
  auto* src = static_cast<std::pair<const std::string*, size_t>*>(gif->UserData);
  const size_t left = src->first->size() - src->second;
  const size_t k = std::min(left, size_t(n));
  std::memcpy(buf, src->first->data() + src->second, k);
  src->second += k;
  return int(k);
}

// Every frame as a viewer shows it, with how long it stays.
inline std::vector<Shown> Compose(const std::string& gif) {
  char in[] = "/tmp/dravik-opt-in-XXXXXX";
  char out[] = "/tmp/dravik-opt-out-XXXXXX";
  const int fi = mkstemp(in), fo = mkstemp(out);
  close(fi);
  close(fo);
  std::ofstream(in, std::ios::binary) << gif;
  // One global table first (lossless here: the animations use few colours), since gifsicle composes frames
  // with local tables or mixed transparency only then.
  const std::string cmd =
      std::string("gifsicle --no-warnings --colors=255 ") + in + " | gifsicle --no-warnings --unoptimize -o " + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(out, std::ios::binary);
  const std::string composed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(in);
  std::remove(out);

  std::pair<const std::string*, size_t> src{&composed, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&src, ReadMem, &err);
  std::vector<Shown> r;
  if (!g) {
    ADD_FAILURE() << "giflib cannot open gifsicle's output";
    return r;
  }
  if (DGifSlurp(g) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read gifsicle's output";
    DGifCloseFile(g, &err);
    return r;
  }
  const int w = g->SWidth, h = g->SHeight;
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, i, &gcb);
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    Shown s;
    s.Delay = gcb.DelayTime;
    s.Pixels.assign(size_t(w) * h, 0xFF000000u);
    for (int y = 0; y < im.ImageDesc.Height; ++y)
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const int idx = im.RasterBits[y * im.ImageDesc.Width + x];
        if (idx == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[idx];
        const int sx = im.ImageDesc.Left + x, sy = im.ImageDesc.Top + y;
        if (sx < w && sy < h) s.Pixels[size_t(sy) * w + sx] = (uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
      }
    r.push_back(std::move(s));
  }
  DGifCloseFile(g, &err);
  return r;
}

}  // namespace giftest
