// The frame optimiser: makes a multi-frame image smaller without changing what it shows. Colour tables sorted
// by use, transparency and disposal settings without effect dropped, pixels that repeat what the frame before
// left on the screen made transparent, fully transparent borders trimmed, frames and extensions that carry
// nothing for display removed.
#include <algorithm>
#include <cstring>
#include <ostream>

#include "gif/GIFPicture.h"

bool ContainsByte(const uint8_t* block, uint8_t value, size_t length) {
  return block && length > 0 && std::memchr(block, value, length) != nullptr;
}

namespace {

int Disposal(const TGIFSubImage& frame) {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  return gce ? gce->DisposalMethod() : 0;
}

bool Intersect(const TRect& a, const TRect& b, TRect& out) {
  out =
      TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom));
  return out.Left < out.Right && out.Top < out.Bottom;
}

// The table a frame's pixels index, when it has entries.
bool CanAddColor(TGIFSubImage& frame) {
  if (frame.ColorMap().Count() > 0) return frame.ColorMap().Count() < 256;
  TGIFPicture* image = frame.Image();
  if (image && image->GlobalColorMap().Count() > 0) return image->GlobalColorMap().Count() < 256;
  return false;
}

bool FrameUsesIndex(TGIFSubImage& frame, uint8_t index) {
  return ContainsByte(frame.Data(), index, frame.IsEmpty() ? 0 : frame.DataSize());
}

}  // namespace

int TGIFSubImage::PickTransparentIndex() {
  if (FColorMap.Count() > 0) return FColorMap.AppendColor(clBlack);
  // Another frame on the global table may already have a transparent index; it serves here only when this
  // frame's own pixels never use it.
  if (FImage) {
    for (size_t i = 0; i < FImage->Frames().ItemCount(); ++i) {
      TGIFSubImage* other = FImage->Frame(i);
      if (other == this || !other->Transparent() || other->ColorMap().Count() > 0) continue;
      const uint8_t index = other->ColorMapTransparentIndex();
      if (!FrameUsesIndex(*this, index)) return index;
      break;
    }
    TGIFGlobalColorMap& global = FImage->GlobalColorMap();
    if (global.Count() < 256) return global.AppendColor(clBlack);
  }
  return -1;
}

void TGIFSubImage::MaskRepeatedPixels(TGIFSubImage* earlier) {
  if (!earlier || IsEmpty() || earlier->IsEmpty()) return;
  const int earlierDisposal = Disposal(*earlier);
  if (earlierDisposal == 2 || earlierDisposal == 3) return;
  TRect both;
  if (!Intersect(FrameRect(), earlier->FrameRect(), both)) return;

  const bool wasTransparent = Transparent();
  int t = wasTransparent ? ColorMapTransparentIndex() : -1;
  if (!wasTransparent && !CanAddColor(*this)) return;
  bool allocated = false;

  TGIFColorMap& mine = GetEffectiveColorMap();
  TGIFColorMap& theirs = earlier->GetEffectiveColorMap();
  const bool sameTable = &mine == &theirs;
  const bool earlierTransparent = earlier->Transparent();
  const int earlierT = earlier->ColorMapTransparentIndex();
  for (int y = both.Top; y < both.Bottom; ++y) {
    uint8_t* row = RowPixels(y - FTop);
    const uint8_t* under = earlier->RowPixels(y - earlier->Top());
    for (int x = both.Left; x < both.Right; ++x) {
      uint8_t& p = row[x - FLeft];
      const uint8_t q = under[x - earlier->Left()];
      if (t >= 0 && p == t) continue;
      if (earlierTransparent && q == earlierT) continue;
      // The same colour: the same entry of one table, or entries of equal colour in either table.
      const bool same = (sameTable && p == q) || (p < mine.Count() && q < theirs.Count() && mine[p] == theirs[q]);
      if (!same) continue;
      if (t < 0) {
        t = PickTransparentIndex();
        if (t < 0) return;  // no entry can be had: the frame stays as it is
        allocated = true;
      }
      p = uint8_t(t);
    }
  }
  if (!wasTransparent && allocated) {
    TGIFGraphicControlExtension* gce = FGCE;
    if (!gce) {
      gce = new TGIFGraphicControlExtension(this);
      FExtensions->AppendItem(gce);
    }
    gce->SetTransparencyFlag(true);
    gce->SetTransparentIndexRaw(uint8_t(t));
  }
  DropBitmap();
  DropMask();
}

void TGIFSubImage::TrimTransparentBorder() {
  if (IsEmpty() || !Transparent()) return;
  const uint8_t t = ColorMapTransparentIndex();
  const int w = FWidth, h = FHeight;
  // One pass over the rows: the first and last column and row that hold a pixel other than t.
  int left = w, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = FData.get() + size_t(y) * w;
    int a = 0;
    while (a < w && row[a] == t) ++a;
    if (a == w) continue;
    int b = w - 1;
    while (row[b] == t) --b;
    left = std::min(left, a);
    right = std::max(right, b);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) {
    Reset();
    return;
  }
  const int nw = right - left + 1, nh = bottom - top + 1;
  if (nw == w && nh == h) return;
  std::unique_ptr<uint8_t[], TFreeBlock> block(static_cast<uint8_t*>(std::calloc(size_t(nw) * nh, 1)));
  if (!block) throw std::bad_alloc();
  for (int y = 0; y < nh; ++y)
    std::memcpy(block.get() + size_t(y) * nw, FData.get() + size_t(y + top) * w + left, size_t(nw));
  FData = std::move(block);
  FDataSize = size_t(nw) * nh;
  FLeft = uint16_t(FLeft + left);
  FTop = uint16_t(FTop + top);
  FWidth = uint16_t(nw);
  FHeight = uint16_t(nh);
  DropBitmap();
  DropMask();
}

void TGIFPicture::OptimizeFrames(unsigned options, TGIFReduceMethod method) {
  if (Empty()) return;
  StopPainters();
  LockPainters();
  struct Unlock {
    TGIFPicture* p;
    ~Unlock() { p->UnlockPainters(); }
  } unlock{this};

  const int64_t total = 6 * int64_t(FFrames->ItemCount());
  int64_t steps = 0;
  const auto report = [&] {
    Progress(this, psRunning, GIFMulDiv(std::min(steps, total), 100, total), false, "Optimizing...");
  };
  const auto count = [&](int64_t n) { steps += n; };
  Progress(this, psStarting, 0, false, "Optimizing...");
  try {
    const auto frameCount = [&] { return FFrames->ItemCount(); };

    // Colour tables sorted by use: unused entries go, the most used come first.
    const int64_t n0 = int64_t(frameCount());
    if (options & 0x08) {
      if (GlobalColorMap().Count() > 0) GlobalColorMap().SortByUse();
      for (size_t i = 0; i < frameCount(); ++i) {
        TGIFSubImage* f = Frame(i);
        if (f->ColorMap().Count() > 0) f->ColorMap().SortByUse();
        count(1);
        report();
      }
    } else {
      count(n0);
    }

    // Clean-up, first part: transparency no pixel uses, and disposal without effect.
    if (options & 0x04) {
      for (size_t i = 0; i < frameCount(); ++i) {
        TGIFSubImage* f = Frame(i);
        if (f->Transparent() && !FrameUsesIndex(*f, f->ColorMapTransparentIndex()) && f->GraphicControlExtension())
          f->GraphicControlExtension()->SetTransparencyFlag(false);
        count(1);
        report();
      }
      for (size_t i = 0; i < frameCount(); ++i) {
        count(1);
        if (i + 1 >= frameCount()) continue;
        TGIFSubImage* f = Frame(i);
        TGIFSubImage* next = Frame(i + 1);
        TGIFGraphicControlExtension* gce = f->GraphicControlExtension();
        if (!gce || (gce->DisposalMethod() != 2 && gce->DisposalMethod() != 3)) continue;
        TRect both;
        if (next->Transparent() || !Intersect(f->FrameRect(), next->FrameRect(), both)) continue;
        // Only when the next frame covers this one wholly does the disposal leave no trace; a next frame that
        // restores to the previous picture would bring back what this disposal cleared.
        if (both == f->FrameRect() && !next->IsEmpty() && Disposal(*next) != 3) gce->SetDisposalMethod(0);
        report();
      }
    } else {
      count(2 * n0);
    }

    // Pixels that repeat what stays on the screen from an earlier frame become transparent.
    if (options & 0x02) {
      for (size_t c = frameCount(); c-- > 1;) {
        size_t b = c - 1;
        while (b > 0 && Disposal(*Frame(b)) == 3 && Frame(b)->GraphicControlExtension()) --b;
        Frame(c)->MaskRepeatedPixels(Frame(b));
        count(1);
        report();
      }
      count(1);
    } else {
      count(n0);
    }

    // Transparent borders trimmed; frames left with nothing to show removed, their delay kept.
    if (options & 0x01) {
      for (size_t c = frameCount(); c-- > 0;) {
        count(1);
        TGIFSubImage* f = Frame(c);
        if (f->IsEmpty() || !f->Transparent()) continue;
        // The area a frame restores to the background must stay as large as it was.
        if (Disposal(*f) == 2) continue;
        TGIFGraphicControlExtension* gce = f->GraphicControlExtension();
        const uint16_t delay = gce ? gce->DelayTime() : 0;
        TGIFSubImage* before = c > 0 ? Frame(c - 1) : nullptr;
        // A frame that shows nothing may go only where the frame before stays on the screen meanwhile and
        // can take its delay.
        const bool mayRemove = before && Disposal(*before) < 2 && (delay == 0 || before->GraphicControlExtension());
        const bool allClear = !FrameUsesAnyBut(*f, f->ColorMapTransparentIndex());
        if (allClear && !mayRemove) continue;
        f->TrimTransparentBorder();
        if (f->IsEmpty()) {
          if (TGIFGraphicControlExtension* bg = before->GraphicControlExtension())
            bg->SetDelayTime(uint16_t(std::min<int>(65535, int(bg->DelayTime()) + delay)));
          FFrames->DeleteItem(c);
        }
        report();
      }
    } else {
      count(n0);
    }

    // Clean-up, second part: extensions that carry nothing for display, and frames left empty.
    if (options & 0x04) {
      for (size_t c = frameCount(); c-- > 0;) {
        TGIFSubImage* f = Frame(c);
        TGIFExtensionList& list = f->Extensions();
        for (size_t e = list.ItemCount(); e-- > 0;) {
          TGIFExtension* ext = list.Extension(e);
          const bool loop = dynamic_cast<TGIFAppExtNSLoop*>(ext) != nullptr;
          const bool drop = dynamic_cast<TGIFCommentExtension*>(ext) || dynamic_cast<TGIFTextExtension*>(ext) ||
                            dynamic_cast<TGIFUnknownAppExtension*>(ext) || (loop && !(c == 0 && frameCount() > 1));
          if (drop) list.DeleteItem(e);
        }
        const bool single = frameCount() == 1;
        if (TGIFGraphicControlExtension* gce = f->GraphicControlExtension()) {
          if ((gce->DelayTime() == 0 || single) && !gce->TransparencyFlag() && !gce->WaitForInput() &&
              (gce->DisposalMethod() < 2 || single)) {
            for (size_t e = list.ItemCount(); e-- > 0;)
              if (list.Extension(e) == gce) list.DeleteItem(e);
          }
        }
        if (f->IsEmpty() && list.ItemCount() == 0) FFrames->DeleteItem(c);
      }
      steps = total;
      report();
    }

    if ((options & 0x10) && !(options & 0x04) && method == rdCustomPalette) RaiseGIFError("Invalid reduction method");
  } catch (...) {
    Progress(this, psEnding, 0, true, "Optimizing...");
    throw;
  }
  Progress(this, psEnding, 100, true, "Optimizing...");
}

bool FrameUsesAnyBut(TGIFSubImage& frame, uint8_t index) {
  if (frame.IsEmpty()) return false;
  const uint8_t* p = frame.Data();
  for (size_t i = 0, n = frame.DataSize(); i < n; ++i)
    if (p[i] != index) return true;
  return false;
}

void TGIFPicture::WriteData(std::ostream& stream) {
  if (GIFOptimizeOnWrite) OptimizeFrames(0x1F, rdNone);
  SaveToStream(stream);
}
