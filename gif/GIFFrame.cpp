// One frame of a GIF image: descriptor, pixels, local colour table, extensions; copying bitmaps and other
// frames; writing the frame.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "gif/GIFPicture.h"

// The colour map and the extension list are both built pointing back at this frame.
TGIFSubImage::TGIFSubImage(TGIFPicture* image)
    : TGIFItem(image), FColorMap(this), FExtensions(std::make_unique<TGIFExtensionList>(this)) {}

// Unlinks from the picture first. Reset deletes the extensions while the frame is still whole,
// because a control extension's destructor writes the frame's transparency and control-extension
// pointer.
TGIFSubImage::~TGIFSubImage() {
  if (FImage) FImage->Frames().RemoveItem(this);
  Reset();
  FExtensions.reset();
}

// Extensions go first, so their destructors see the frame before its fields are cleared.
void TGIFSubImage::Reset() {
  FExtensions->DeleteAll();
  FColorMap.Reset();
  ReleasePixels();
  FHeight = 0;
  FWidth = 0;
  FTransparent = false;
  FGCE = nullptr;
  DropBitmap();
  DropMask();
}

// Pixels come from calloc, so they are released with free.
void TGIFSubImage::TFreeBlock::operator()(uint8_t* p) const { std::free(p); }

// An empty frame writes only its extensions.
bool TGIFSubImage::IsEmpty() const { return !FData || FDataSize == 0 || FWidth == 0 || FHeight == 0; }

// Every value must lie in 0..GIFMaxDimension, and so must the right and bottom edges. Pixels are
// reallocated and zeroed only when the size changes, so a pure move keeps them. The picture grows
// to cover the frame, with warnings only if it already had a nonzero size: a picture 100 wide and
// a frame at left 90, width 20 give width 110 and two warnings.
void TGIFSubImage::PlaceFrame(int left, int top, int width, int height) {
  const auto bad = [](int v) { return v < 0 || size_t(v) > GIFMaxDimension; };
  if (bad(left) || bad(top) || bad(width) || bad(height) || size_t(left) + size_t(width) > GIFMaxDimension ||
      size_t(top) + size_t(height) > GIFMaxDimension)
    RaiseGIFError("Image too large");
  const bool sizeChanged = width != FWidth || height != FHeight;
  FLeft = uint16_t(left);
  FTop = uint16_t(top);
  FWidth = uint16_t(width);
  FHeight = uint16_t(height);
  if (sizeChanged) {
    DropBitmap();
    DropMask();
    ReleasePixels();
    AllocatePixels();
  }
  if (!FImage) return;
  bool warned = false;
  if (FImage->Width() < left + width) {
    if (FImage->Width() > 0) {
      ReportWarning(1, "Image width too small for contained frames");
      warned = true;
    }
    FImage->SetWidth(left + width);
  }
  if (FImage->Height() < top + height) {
    if (FImage->Height() > 0) {
      ReportWarning(1, "Image height too small for contained frames");
      warned = true;
    }
    FImage->SetHeight(top + height);
  }
  if (warned) ReportWarning(1, "Image exceeds Logical Screen size");
}

void TGIFSubImage::AllocatePixels() {
  ReleasePixels();
  const size_t n = size_t(FWidth) * size_t(FHeight);
  if (n > 0) {
    // Zero-filled, so a new frame is all colour index 0. With zero pixels no block is allocated.
    FData.reset(static_cast<uint8_t*>(std::calloc(n, 1)));
    if (!FData) throw std::bad_alloc();
  }
  FDataSize = n;
}

void TGIFSubImage::ReleasePixels() {
  FData.reset();
  FDataSize = 0;
}

// Raises for a frame with zero pixels even after trying to allocate.
void TGIFSubImage::EnsurePixels() {
  if (!FData) AllocatePixels();
  if (FDataSize == 0) RaiseGIFError("Image is empty");
}

uint8_t* TGIFSubImage::RowPixels(int y) {
  if (y < 0 || y > int(FHeight) - 1) RaiseGIFError("Invalid pixel coordinates");
  EnsurePixels();
  return FData.get() + size_t(y) * FWidth;
}

uint8_t TGIFSubImage::GetPixelIndex(int x, int y) {
  if (x < 0 || x > int(FWidth) - 1) RaiseGIFError("Invalid pixel coordinates");
  return RowPixels(y)[x];
}

// The local map when it has entries, else the picture's global map when that has entries, else the
// empty local map.
TGIFColorMap& TGIFSubImage::GetEffectiveColorMap() {
  if (FColorMap.Count() > 0) return FColorMap;
  if (FImage && FImage->GlobalColorMap().Count() > 0) return FImage->GlobalColorMap();
  return FColorMap;
}

TGIFVersionLevel TGIFSubImage::RequiredVersion() const {
  return (FColorMap.Sorted() || FExtensions->ItemCount() > 0) ? vl89a : vl87a;
}

// With a control extension its flag decides; FTransparent alone counts only without one.
bool TGIFSubImage::ColorMapTransparent() const { return FGCE != nullptr && FGCE->TransparencyFlag(); }

uint8_t TGIFSubImage::ColorMapTransparentIndex() const { return FGCE ? FGCE->TransparentIndex() : 0; }

void TGIFSubImage::SetColorMapTransparent(bool transparent) {
  if (FGCE) FGCE->SetTransparencyFlag(transparent);
  else FTransparent = transparent;
}

// Without a control extension the index is dropped.
void TGIFSubImage::SetColorMapTransparentIndex(uint8_t index) {
  if (FGCE) FGCE->SetTransparentIndexRaw(index);
}

void TGIFSubImage::Progress(TProgressStage stage, int percent, bool redraw, const std::string& text) {
  if (FImage) FImage->Progress(this, stage, percent, redraw, text);
}

// ---- writing ----

void TGIFSubImage::UpdateDescriptorFlags() {
  // Without a local table, clears the table flag, the sorted flag and the size bits. With one, the
  // byte is rebuilt from flag 0x80, sorted 0x20 and the resolution bits.
  if (FColorMap.Count() == 0) FPacked &= 0x58;
  else FPacked = uint8_t((FColorMap.Sorted() ? 0xA0 : 0x80) | (LocalResolution() & 7));
}

// Extensions are written even for an empty frame, which then writes nothing else.
void TGIFSubImage::SaveToStream(std::ostream& stream) {
  FExtensions->SaveToStream(stream);
  if (IsEmpty()) return;
  UpdateDescriptorFlags();
  // A descriptor read after a damaged separator is still written with the image separator.
  FSeparator = 0x2C;
  WriteByte(stream, FSeparator);
  WriteWord(stream, FLeft);
  WriteWord(stream, FTop);
  WriteWord(stream, FWidth);
  WriteWord(stream, FHeight);
  WriteByte(stream, FPacked);
  FColorMap.SaveToStream(stream);
  EncodeData(*this, stream);
}

// ---- copying ----

void TGIFSubImage::Assign(const TGIFSubImage* source) {
  // Extensions are copied by writing them out and reading them back, so the copies belong to this
  // frame and the first control extension becomes its own.
  if (source == this) return;
  Reset();
  if (source == nullptr || source->IsEmpty()) return;
  FLeft = source->FLeft;
  FTop = source->FTop;
  FWidth = source->FWidth;
  FHeight = source->FHeight;
  FPacked = source->FPacked;
  FTransparent = source->FTransparent;
  AllocatePixels();
  // Copies only as many bytes as both pixel blocks hold.
  std::copy_n(source->FData.get(), std::min(FDataSize, source->FDataSize), FData.get());
  FColorMap.Assign(source->FColorMap);
  if (source->FExtensions->ItemCount() > 0) {
    std::stringstream temp;
    source->FExtensions->SaveToStream(temp);
    temp.seekg(0);
    FExtensions->LoadFromStream(temp, this);
  }
  if (source->FBitmap) FBitmap = std::make_unique<TBitmap>(*source->FBitmap);
}

namespace {
// The palette of a palette-format bitmap as a logical palette.
TGIFPalette BitmapPalette(const TBitmap& bitmap) {
  TGIFPalette p;
  for (TColor c : bitmap.Palette()) p.push_back(TPaletteEntry{GetRValue(c), GetGValue(c), GetBValue(c), 0});
  return p;
}
}  // namespace

void TGIFSubImage::Assign(const TBitmap& source) {
  Reset();
  if (source.Empty()) return;
  SetWidth(source.Width());
  SetHeight(source.Height());
  TPixelFormat f = source.PixelFormat();
  // Palette formats are kept as they are. Others are reduced with the picture's settings, or with
  // no method, kind 0 and 8 bits when there is no picture.
  if (f == pf1bit || f == pf4bit || f == pf8bit) {
    FBitmap = std::make_unique<TBitmap>(source);
  } else {
    TBitmap copy(source);
    FBitmap = ReduceBitmapColors(copy, FImage ? FImage->ReduceMethod : rdNone,
                                 FImage ? FImage->DitherKind : TGIFDitherKind(0), TGIFPalette(),
                                 FImage ? FImage->ColorBits() : 8);
    f = FBitmap->PixelFormat();
  }
  AllocatePixels();
  Progress(psStarting, 0, false, "Converting...");
  try {
    if (f != pf1bit && f != pf4bit && f != pf8bit) {
      f = pf24bit;
      if (FBitmap->PixelFormat() != pf24bit) FBitmap->SetPixelFormat(pf24bit);
    }
    const TBitmap& bmp = *FBitmap;
    // A reduction that gave no picture leaves the pixels at 0.
    const size_t w = std::min<size_t>(FWidth, size_t(bmp.Width()));
    const int rows = std::min<int>(FHeight, bmp.Height());
    if (f != pf24bit) FColorMap.LoadPalette(BitmapPalette(bmp));
    // The eight colours used last, newest first, with their table indexes.
    TColor cacheColor[8];
    int cacheIndex[8];
    int cacheCount = 0, cacheNext = 0;
    for (int y = 0; y < rows; ++y) {
      if (y % 32 == 0) Progress(psRunning, GIFMulDiv(y, 100, FHeight), false, "Converting...");
      const uint8_t* row = bmp.ScanLine(y);
      uint8_t* dst = FData.get() + size_t(y) * FWidth;
      switch (f) {
        case pf8bit: std::memcpy(dst, row, w); break;
        case pf4bit:
          // High nibble first: x=0 reads row[0]>>4, x=1 reads row[0]&0x0F.
          for (size_t x = 0; x < w; ++x) dst[x] = uint8_t(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
          break;
        case pf1bit:
          // Most significant bit first: x=9 reads bit 6 of row[1].
          for (size_t x = 0; x < w; ++x) dst[x] = uint8_t((row[x / 8] >> (7 - x % 8)) & 1);
          break;
        default:
          for (size_t x = 0; x < w; ++x) {
            // 24-bit rows store blue, green, red per pixel.
            const TColor c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            int index = -1;
            for (int k = 0; k < cacheCount; ++k) {
              // Walks the ring from the newest entry back: with cacheNext 3, k=0 is slot 2 and k=1
              // is slot 1.
              const int slot = (cacheNext - 1 - k + 8) % 8;
              if (cacheColor[slot] == c) {
                index = cacheIndex[slot];
                break;
              }
            }
            if (index < 0) {
              // A colour missing from the cache goes to the table, and the index returned is
              // cached in the oldest slot.
              index = FColorMap.AppendUniqueColor(c);
              cacheColor[cacheNext] = c;
              cacheIndex[cacheNext] = index;
              cacheNext = (cacheNext + 1) % 8;
              if (cacheCount < 8) ++cacheCount;
            }
            dst[x] = uint8_t(index);
          }
          break;
      }
    }
    // Mask pixels that are nonzero get the transparent index.
    if (source.Transparent()) ApplyMaskTransparency(source.CreateMask(source.TransparentColor()));
  } catch (...) {
    // Ends the progress report even when conversion throws.
    Progress(psEnding, 0, FImage && FImage->PaletteModified, "Converting...");
    throw;
  }
  Progress(psEnding, 100, FImage && FImage->PaletteModified, "Converting...");
}

void TGIFSubImage::ApplyMaskTransparency(const TBitmap& mask) {
  FColorMap.SortByUse();
  // An empty table has nothing to mask and a full table has no room for a transparent entry.
  if (FColorMap.Count() == 0 || FColorMap.Count() == 256) return;
  // Black is appended as the transparent entry and removed again if no pixel was masked.
  const int t = FColorMap.AppendColor(clBlack);
  bool used = false;
  const int h = std::min(int(FHeight), mask.Height()), w = std::min(int(FWidth), mask.Width());
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = FData.get() + size_t(y) * FWidth;
    for (int x = 0; x < w; ++x) {
      if (mask.PixelIndex(x, y) != 0) {
        dst[x] = uint8_t(t);
        used = true;
      }
    }
  }
  if (used) {
    auto* gce = new TGIFGraphicControlExtension(this);
    FExtensions->AppendItem(gce);
    gce->SetTransparencyFlag(true);
    // Set after the flag and after the entry was appended, so the index passes the check against
    // the map.
    gce->SetTransparentIndex(uint8_t(t));
  } else {
    FColorMap.RemoveEntry(t);
  }
}
