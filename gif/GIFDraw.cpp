// How a GIF picture shows itself: frame bitmaps with their transparency masks, painting frames into a
// rectangle (stretched or tiled, opaque or masked), the cached bitmap of the whole image, its palette, the
// draw operation that starts painters for animations, and the clipboard.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "gif/GIFPicture.h"
#include "platform/Desktop.h"

namespace {

const char* const kRendering = "Rendering...";

// Copies only red, green and blue; the flags byte of each entry is dropped.
std::vector<TColor> PaletteColors(const TGIFPalette& p) {
  std::vector<TColor> c;
  c.reserve(p.size());
  for (const TPaletteEntry& e : p) c.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  return c;
}

// The reverse of PaletteColors with every flags byte set to 0, so ChangePalette sees a palette as
// matching the bitmap's only when its flags are 0 as well.
TGIFPalette ColorsPalette(const std::vector<TColor>& colors) {
  TGIFPalette p;
  for (TColor c : colors) p.push_back(TPaletteEntry{GetRValue(c), GetGValue(c), GetBValue(c), 0});
  return p;
}

// Rounded quotient for non-negative operands.
int RoundDiv(int64_t a, int64_t b) { return b == 0 ? 0 : int((a * 2 + b) / (b * 2)); }

// Byte arithmetic of the web index, halves rounded away from zero.
uint8_t RoundByte(double v) { return uint8_t(int(std::floor(v + 0.5))); }

}  // namespace

// Masked copy: where the mask's pixel is 1 the destination stays, where it is 0 the source (stretched,
// nearest neighbour, each destination pixel from the source pixel at its top-left corner) is copied.
bool MaskedStretchBlit(TCanvas& dest, int x, int y, int width, int height, const TBitmap& source, int sx, int sy,
                       int sw, int sh, const TBitmap& mask, int mx, int my) {
  // Nothing to draw still counts as success; the function returns true on every path.
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return true;
  TBitmap& target = dest.Bitmap();
  for (int dy = 0; dy < height; ++dy) {
    const int ty = y + dy;
    if (ty < 0 || ty >= target.Height()) continue;
    // Source row by truncating division, e.g. height 4 and sh 2 give rows sy, sy, sy+1, sy+1; the
    // 64-bit product keeps dy·sh from overflowing.
    const int srcY = sy + int(int64_t(dy) * sh / height);
    // The mask is read at the same relative row and column as the source, so it must cover the
    // source region's size, shifted by mx, my.
    const int maskY = my + int(int64_t(dy) * sh / height);
    for (int dx = 0; dx < width; ++dx) {
      const int tx = x + dx;
      if (tx < 0 || tx >= target.Width()) continue;
      const int off = int(int64_t(dx) * sw / width);
      if (mask.PixelIndex(mx + off, maskY) == 1) continue;
      const TColor c = source.GetPixel(sx + off, srcY);
      // Source pixels that read as clNone leave the destination as it is, like masked ones.
      if (c != clNone) target.SetPixel(tx, ty, c);
    }
  }
  return true;
}

// ---- frames ----

TBitmap* TGIFSubImage::FrameBitmap() {
  // Renders once and caches; an empty frame yields whatever FBitmap holds, which is null until
  // something sets it.
  if (FBitmap || IsEmpty()) return FBitmap.get();
  Progress(psStarting, 0, false, kRendering);
  try {
    FBitmap = (FImage && FImage->UsesDithering()) ? RenderDithered() : RenderIndexed();
  } catch (...) {
    // A failed render still reports the end of progress, at 0 percent, before the exception goes
    // on.
    Progress(psEnding, 0, true, kRendering);
    throw;
  }
  Progress(psEnding, 100, true, kRendering);
  // A pending palette change is reported to the owning image once the new bitmap exists.
  if (FImage && FImage->PaletteModified) FImage->Changed();
  return FBitmap.get();
}

namespace {

// The mask of a frame being rendered: made on the first transparent pixel.
struct MaskBuilder {
  int Width, Height;
  std::unique_ptr<TBitmap> Mask;
  void Set(int x, int y) {
    if (!Mask) {
      // Created at frame size, 1 bit per pixel, so a frame with no transparent pixel ends up with
      // no mask at all.
      Mask = std::make_unique<TBitmap>(Width, Height, pf1bit);
      Mask->SetPalette({clBlack, clWhite});
      // Every pixel starts at 0, which MaskedStretchBlit treats as opaque; only pixels set to 1
      // let the destination show through.
      for (int r = 0; r < Height; ++r) std::fill_n(Mask->ScanLine(r), Mask->RowBytes(), uint8_t(0));
    }
    Mask->SetPixelIndex(x, y, 1);
  }
};

}  // namespace

std::unique_ptr<TBitmap> TGIFSubImage::RenderIndexed() {
  const int w = FWidth, h = FHeight;
  TGIFColorMap& map = GetEffectiveColorMap();
  // Negative sizes are clamped to 0 so the bitmap can still be made; an empty frame returns it
  // with only its palette.
  auto bmp = std::make_unique<TBitmap>(std::max(w, 0), std::max(h, 0), pf8bit);
  bmp->SetPalette(PaletteColors(map.MakePalette()));
  if (IsEmpty()) return bmp;
  // A mask is built only when one was asked for, the frame is transparent and none exists yet; the
  // request is cleared at once, so a later render builds none even if this one found no
  // transparent pixel.
  const bool masking = FMaskNeeded && FTransparent && !FMask;
  FMaskNeeded = false;
  MaskBuilder mask{w, h, nullptr};
  const uint8_t t = ColorMapTransparentIndex();
  for (int y = 0; y < h; ++y) {
    // Progress every 32 rows, e.g. row 32 of 100 reports RoundDiv(3200, 100) = 32 percent.
    if (y % 32 == 0) Progress(psRunning, RoundDiv(int64_t(y) * 100, h), false, kRendering);
    // FData holds w·h palette indices row by row, copied unchanged since the bitmap carries the
    // same palette.
    const uint8_t* src = FData.get() + size_t(y) * w;
    std::copy(src, src + w, bmp->ScanLine(y));
    if (masking)
      for (int x = 0; x < w; ++x)
        if (src[x] == t) mask.Set(x, y);
  }
  // The mask is kept only if at least one pixel matched the transparent index.
  if (mask.Mask) FMask = std::move(mask.Mask);
  return bmp;
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
  const int w = FWidth, h = FHeight;
  // Dithering always maps into the web palette, whatever colours the frame's own map holds.
  const TGIFPalette web = MakeWebPalette();
  auto bmp = std::make_unique<TBitmap>(std::max(w, 0), std::max(h, 0), pf8bit);
  bmp->SetPalette(PaletteColors(web));
  if (IsEmpty()) return bmp;
  TGIFColorMap& map = GetEffectiveColorMap();
  const bool masking = FMaskNeeded && FTransparent && !FMask;
  FMaskNeeded = false;
  MaskBuilder mask{w, h, nullptr};
  const uint8_t t = ColorMapTransparentIndex();
  uint8_t fill = 0;
  // Transparent pixels are filled with the web index for the transparent colour; if that index is
  // outside the map the fill stays 0. Black gives 0+0+0+1 = 1 and white gives 5+30+180+1 = 216.
  if (masking && t < map.Count()) {
    const TGIFColor c = map[t];
    fill = uint8_t(c.Blue / 51 + RoundByte(6.0 * c.Green / 51) + RoundByte(36.0 * c.Red / 51) + 1);
  }
  auto lookup = CreateColorLookup(rdWeb216, web);
  // Floyd–Steinberg over the web lookup, one engine for the whole frame so errors carry from row
  // to row.
  auto engine = CreateDitherEngine(dkFloydSteinberg, w, *lookup);
  for (int y = 0; y < h; ++y) {
    if (y % 32 == 0) Progress(psRunning, RoundDiv(int64_t(y) * 100, h), false, kRendering);
    const uint8_t* src = FData.get() + size_t(y) * w;
    uint8_t* dst = bmp->ScanLine(y);
    // Masked rows are pre-filled so the pixels skipped below keep the fill colour.
    if (masking) std::fill_n(dst, w, fill);
    // The engine walks rows serpentine; x is mirrored on reverse rows so the pixel handed over is
    // the one at the engine's current column, e.g. w 4 and k 0 give x 3.
    const bool forward = engine->Direction() > 0;
    for (int k = 0; k < w; ++k) {
      const int x = forward ? k : w - 1 - k;
      const uint8_t index = src[x];
      // An index outside the map is dithered as a default-constructed colour instead of reading
      // past the map.
      TGIFColor c = index < map.Count() ? map[index] : TGIFColor{};
      TGIFColor chosen;
      if (masking && index == t) {
        // A transparent pixel keeps the fill and its mask bit; the engine only moves on.
        engine->MapPixel(c.Red, c.Green, c.Blue, chosen);
        mask.Set(x, y);
        continue;
      }
      dst[x] = engine->MapPixel(c.Red, c.Green, c.Blue, chosen);
    }
    // EndRow must follow each row so the engine switches direction and moves on to the next row's
    // errors.
    engine->EndRow();
  }
  if (mask.Mask) FMask = std::move(mask.Mask);
  return bmp;
}

// Scales the frame's offset and size in the logical image into rect; e.g. image 100 wide, frame
// left 10 width 20, rect 200 wide from 0 gives 20 to 60. A zero-sized image yields an empty rect
// at rect's top-left.
TRect TGIFSubImage::FrameRectIn(const TRect& rect) const {
  const int iw = FImage ? FImage->Width() : 0, ih = FImage ? FImage->Height() : 0;
  if (iw <= 0 || ih <= 0) return TRect(rect.Left, rect.Top, rect.Left, rect.Top);
  const int64_t rw = rect.Width(), rh = rect.Height();
  const auto scale = [](int64_t v, int64_t size, int64_t whole) {
    return int(std::nearbyint(double(v) * double(size) / double(whole)));
  };
  return TRect(rect.Left + scale(FLeft, rw, iw), rect.Top + scale(FTop, rh, ih),
               rect.Left + scale(int64_t(FLeft) + FWidth, rw, iw), rect.Top + scale(int64_t(FTop) + FHeight, rh, ih));
}

void TGIFSubImage::PaintFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
  // Tiling takes the whole rect because PaintFrameInto places the frame at its offset in each tile
  // itself.
  PaintFrameInto(canvas, tile ? rect : FrameRectIn(rect), tile, transparent);
}

void TGIFSubImage::PaintFrameInto(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
  TBitmap* bmp = FrameBitmap();
  if (!bmp || bmp->Empty() || FWidth == 0 || FHeight == 0) return;
  // The mask is used only if transparency is asked for, the frame is transparent and a mask was
  // built; otherwise the bitmap is stretched opaque.
  const bool masked = transparent && FTransparent && FMask;
  const auto copy = [&](const TRect& into) {
    if (into.Width() <= 0 || into.Height() <= 0) return;
    if (masked)
      MaskedStretchBlit(canvas, into.Left, into.Top, into.Width(), into.Height(), *bmp, 0, 0, bmp->Width(),
                        bmp->Height(), *FMask, 0, 0);
    else canvas.StretchDraw(into, *bmp);
  };
  if (!tile) {
    copy(rect);
    return;
  }
  // Tiles step by the whole image size and place the frame unscaled at its offset in each cell;
  // e.g. image 100×50, frame at (10, 5), rect from (0, 0) to (250, 120) gives x 10, 110, 210 and y
  // 5, 55, 105. A zero step would never end the loops, hence the return.
  const int stepX = FImage ? FImage->Width() : 0, stepY = FImage ? FImage->Height() : 0;
  if (stepX <= 0 || stepY <= 0) return;
  for (int y = rect.Top + FTop; y < rect.Bottom; y += stepY)
    for (int x = rect.Left + FLeft; x < rect.Right; x += stepX) copy(TRect(x, y, x + FWidth, y + FHeight));
}

// ---- the image ----

bool TGIFPicture::UsesDithering() const {
  // Dithers when dwDither is set, and with dwDitherOnPaletteScreen only on a screen of 8 bits or
  // fewer.
  return (DrawOptions & dwDither) && (!(DrawOptions & dwDitherOnPaletteScreen) || GIFScreenBits() <= 8);
}

void TGIFPicture::PlaceBitmap(TCanvas& canvas, const TRect& rect, TBitmap& bitmap) {
  // Without tiling the bitmap is stretched to rect; with it, unscaled copies are laid from rect's
  // top-left, and a zero-sized image draws nothing rather than looping forever.
  if (!(DrawOptions & dwTile)) {
    canvas.StretchDraw(rect, bitmap);
    return;
  }
  if (Width() <= 0 || Height() <= 0) return;
  for (int y = rect.Top; y < rect.Bottom; y += Height())
    for (int x = rect.Left; x < rect.Right; x += Width())
      canvas.StretchDraw(TRect(x, y, x + Width(), y + Height()), bitmap);
}

TBitmap* TGIFPicture::MakeImageBitmap() {
  // Makes a blank bitmap at image size with the palette QueryPalette gives, or returns the one
  // already cached; an empty picture gets none.
  if (Empty()) return nullptr;
  if (!FBitmap) {
    const TGIFPalette pal = QueryPalette();
    FBitmap = std::make_unique<TBitmap>(std::max(Width(), 0), std::max(Height(), 0), pf8bit);
    if (!pal.empty()) FBitmap->SetPalette(PaletteColors(pal));
  }
  return FBitmap.get();
}

TBitmap* TGIFPicture::ImageBitmap() {
  if (Empty()) return nullptr;
  if (FBitmap) return FBitmap.get();
  TGIFSubImage* first = Frame(0);
  // A first frame covering the whole image at the origin is copied as the image bitmap; any other
  // is painted into a blank one, opaque and unscaled since the rect equals the image size.
  if (first->Width() == Width() && first->Height() == Height() && first->Left() == 0 && first->Top() == 0) {
    if (TBitmap* b = first->FrameBitmap()) FBitmap = std::make_unique<TBitmap>(*b);
  }
  if (!FBitmap) {
    MakeImageBitmap();
    first->PaintFrame(FBitmap->Canvas(), TRect(0, 0, Width(), Height()), false, false);
  }
  return FBitmap.get();
}

void TGIFPicture::DropImageBitmap() {
  {
    // The draw painter may be drawing on this bitmap's canvas, so it is stopped under the painter
    // lock before the bitmap is released.
    std::lock_guard<std::recursive_mutex> l(FPainterLock);
    if (FDrawPainter) FDrawPainter->Stop();
  }
  FBitmap.reset();
}

TGIFPalette TGIFPicture::QueryPalette() {
  // A nested call, made while a query is still running, raises instead of recursing; the guard
  // clears the flag on every exit, exceptions included.
  if (FPaletteQuery) RaiseGIFError("No global or local color table defined");
  FPaletteQuery = true;
  struct Guard {
    bool& f;
    ~Guard() { f = false; }
  } guard{FPaletteQuery};
  // Sources in order: the cached bitmap's palette, the stored palette, the web palette when
  // dithering, the global map, then frame 0's map; the web and global palettes are stored in
  // FPalette, frame 0's is not.
  if (FBitmap && !FBitmap->Palette().empty()) return ColorsPalette(FBitmap->Palette());
  if (!FPalette.empty()) return FPalette;
  if (UsesDithering()) {
    FPalette = MakeWebPalette();
    return FPalette;
  }
  if (GlobalColorMap().Count() > 0) {
    FPalette = GlobalColorMap().MakePalette();
    return FPalette;
  }
  if (!Empty()) return Frame(0)->GetEffectiveColorMap().MakePalette();
  return {};
}

void TGIFPicture::ChangePalette(const TGIFPalette& palette) {
  // Only a palette differing from the bitmap's drops it and marks the image changed; otherwise the
  // new palette is just stored.
  if (palette == FPalette) return;
  FPalette = palette;
  if (FBitmap && ColorsPalette(FBitmap->Palette()) != palette) {
    DropImageBitmap();
    PaletteModified = true;
    Changed();
  }
}

void TGIFPicture::RenderOnCanvas(TCanvas& canvas, const TRect& rect) {
  // FDrawing blocks re-entry while a draw is under way, e.g. from calls handled in the wait loop
  // below.
  if (FDrawing || Empty()) return;
  FDrawing = true;
  struct Guard {
    bool& f;
    ~Guard() { f = false; }
  } guard{FDrawing};
  // A still picture, or animation switched off, paints frame 0 straight onto the canvas.
  if (FFrames->ItemCount() == 1 || !(DrawOptions & dwAnimate)) {
    Frame(0)->PaintFrame(canvas, rect, (DrawOptions & dwTile) != 0, (DrawOptions & dwTransparent) != 0);
    return;
  }
  if (!FBitmap || (DrawOptions & dwDirect)) {
    TGIFPainter* painter = nullptr;
    {
      std::lock_guard<std::recursive_mutex> l(FPainterLock);
      // A painter already drawing this canvas and rect is left running.
      if (FDrawPainter && FDrawPainter->DrawsOn(&canvas, rect)) return;
    }
    // This also drops the image bitmap, so the one made below is fresh, and raises any error a
    // painter left behind.
    StopCurrentPainter();
    TCanvas* target = &canvas;
    TRect targetRect = rect;
    // Without dwDirect the painter draws on the image bitmap, which is then placed on the canvas;
    // with it, the painter draws on the canvas itself.
    if (!(DrawOptions & dwDirect)) {
      MakeImageBitmap();
      targetRect = TRect(0, 0, Width(), Height());
      // the picture's background: what the canvas shows there now
      FBitmap->Canvas().CopyRect(targetRect, canvas, rect);
      target = &FBitmap->Canvas();
    }
    {
      std::lock_guard<std::recursive_mutex> l(FPainterLock);
      painter = StartPainter(&FDrawPainter, target, DrawOptions, targetRect);
      // A null painter means it already ran to the end in this thread or had nothing to paint; the
      // bitmap is placed now.
      if (!painter) {
        if (FBitmap && !(DrawOptions & dwDirect)) PlaceBitmap(canvas, rect, *FBitmap);
        return;
      }
      // StartPainter does not run a threaded painter; it is resumed here, still under the lock.
      painter->Resume();
    }
    if (DrawOptions & dwDirect) return;
    // Wait for the first frame, handling the painter's calls meanwhile.
    for (;;) {
      GIFProcessPainterCalls();
      std::lock_guard<std::recursive_mutex> l(FPainterLock);
      // The painter is looked up in FPainters before its flags are read, since a reaped painter
      // has been deleted.
      if (std::find(FPainters.begin(), FPainters.end(), painter) == FPainters.end()) break;
      if (painter->Terminated() || painter->Painted() || TGIFMainQueue::Instance().Quitting()) break;
      GIFClock().Yield();
    }
    // The image bitmap, with what the painter has drawn so far, is placed on the canvas.
    if (TBitmap* b = ImageBitmap()) PlaceBitmap(canvas, rect, *b);
    return;
  }
  // With a cached bitmap and no dwDirect the last rendered image is reused instead of starting a
  // painter.
  PlaceBitmap(canvas, rect, *ImageBitmap());
}

TGIFPainter* TGIFPicture::StartPainter(TGIFPainter** reference, TCanvas* canvas, uint16_t options, const TRect& rect) {
  // The caller's slot is cleared first so it never refers to an old painter when null is returned.
  if (reference) *reference = nullptr;
  if (Empty() || rect.Width() <= 0 || rect.Height() <= 0) return nullptr;
  // A single frame has nothing to animate, so its painter is never threaded.
  if (FFrames->ItemCount() == 1) options &= uint16_t(~(dwThreaded | dwAnimate));
  std::lock_guard<std::recursive_mutex> l(FPainterLock);
  auto* painter = new TGIFPainter(reference, options, rect, canvas, this);
  FPainters.push_back(painter);
  // A threaded painter stays in FPainters for the caller; any other runs the animation here, is
  // reaped on success and failure alike, and null is returned.
  if (painter->Threaded()) return painter;
  try {
    painter->RunAnimation();
  } catch (...) {
    ReapPainter(painter);
    throw;
  }
  ReapPainter(painter);
  return nullptr;
}

size_t TGIFPicture::PainterCount() {
  std::lock_guard<std::recursive_mutex> l(FPainterLock);
  return FPainters.size();
}

void TGIFPicture::ReapPainter(TGIFPainter* painter) {
  std::exception_ptr error;
  {
    std::lock_guard<std::recursive_mutex> l(FPainterLock);
    auto it = std::find(FPainters.begin(), FPainters.end(), painter);
    // Painters not in the list are ignored, so a second reap of the same one does nothing.
    if (it == FPainters.end()) return;
    FPainters.erase(it);
    painter->Detach();
    if (FDrawPainter == painter) FDrawPainter = nullptr;
    // The error is taken before the painter is deleted; only the first error is kept until
    // RaisePainterError consumes it.
    error = painter->FError;
  }
  delete painter;
  if (error && !FPainterError) FPainterError = error;
}

void TGIFPicture::RaisePainterError() {
  if (!FPainterError) return;
  std::exception_ptr e = FPainterError;
  // Cleared before rethrowing so each error is raised only once.
  FPainterError = nullptr;
  std::rethrow_exception(e);
}

void TGIFPicture::StopCurrentPainter() {
  for (;;) {
    TGIFPainter* p;
    {
      std::lock_guard<std::recursive_mutex> l(FPainterLock);
      p = FDrawPainter;
      if (!p) break;
      p->Stop();
      // A painter that is not threaded is stopped once; a threaded one is waited for, with its
      // calls handled, until FDrawPainter no longer holds it.
      if (!p->Threaded()) break;
    }
    GIFProcessPainterCalls();
    GIFClock().Yield();
  }
  DropImageBitmap();
  RaisePainterError();
}

void TGIFPicture::StopPaintersQuietly() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> l(FPainterLock);
      if (FPainters.empty()) break;
      bool threaded = false;
      for (auto it = FPainters.rbegin(); it != FPainters.rend(); ++it) {
        (*it)->Stop();
        threaded = threaded || (*it)->Threaded();
      }
      // All painters are stopped newest first; the wait repeats only while at least one is
      // threaded and the list is not yet empty.
      if (!threaded) break;
    }
    GIFProcessPainterCalls();
    GIFClock().Yield();
  }
  // Unlike StopCurrentPainter this releases the bitmap directly and raises no stored error;
  // StopPainters adds that.
  FBitmap.reset();
}

void TGIFPicture::StopPainters() {
  StopPaintersQuietly();
  RaisePainterError();
}

// ---- clipboard ----

void TGIFPicture::WriteClipboard() {
  if (Empty()) return;
  std::map<std::string, std::string> formats;
  if (TBitmap* b = ImageBitmap()) {
    formats = b->ClipboardFormats();
    // A bitmap that yields no formats aborts the copy; the GIF bytes are added after, replacing
    // any image/gif entry the bitmap supplied.
    if (formats.empty()) RaiseGIFError("Failed to store GIF on clipboard");
  }
  std::ostringstream gif;
  SaveToStream(gif);
  formats["image/gif"] = gif.str();
  if (!platform::Clipboard().SetFormats(formats)) RaiseGIFError("Failed to store GIF on clipboard");
}

void TGIFPicture::ReadClipboard() {
  auto& clip = platform::Clipboard();
  const std::vector<std::string> offered = clip.Formats();
  const auto has = [&](const char* m) { return std::find(offered.begin(), offered.end(), m) != offered.end(); };
  // GIF data is preferred; otherwise PNG then BMP are decoded with QImage, skipping any that fails
  // to decode, and the first that works replaces the picture.
  if (has("image/gif")) {
    std::istringstream in(clip.Data("image/gif"));
    LoadFromStream(in);
    return;
  }
  for (const char* m : {"image/png", "image/bmp"}) {
    if (!has(m)) continue;
    const std::string bytes = clip.Data(m);
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))) continue;
    TBitmap bmp;
    bmp.FromQImage(img);
    Assign(bmp);
    return;
  }
  RaiseGIFError("Unsupported clipboard format");
}
