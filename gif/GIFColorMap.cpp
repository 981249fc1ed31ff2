/*
 * Builds and rearranges the color tables of GIF images, and merges all of an image's tables into
 * one. TGIFColorMap keeps up to GIFMaxColors RGB triples, with a capacity grown in steps of 16 or
 * 32. It loads them from streams, palettes or arrays, and can reorder them by pixel use. The
 * global and local subclasses supply pixel counts, remapping, warnings and change notices from
 * their image or frame. TColorMapOptimizer builds one THistogram for the global table and one for
 * each local table. It drops unused entries, merges equal colors, keeps at most 256 (255 when
 * transparency is used), installs them as the only global table and rewrites the counted frames'
 * pixels, with painters locked throughout.
 */
#include "gif/GIFColorMap.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>

namespace {

// Ceiling for use counts, which live in 32-bit entries; all counting here clamps to it.
constexpr int32_t MaxUseCount = std::numeric_limits<int32_t>::max();

// Adds in 64 bits so the sum cannot wrap; for example, MaxUseCount plus 1 gives MaxUseCount.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t(a) + int64_t(b);
  return sum > MaxUseCount ? MaxUseCount : int32_t(sum);
}

// Adds one to every pixel's usage entry; counts are kept in 64 bits and saturate in the 32-bit entry.
void CountPixelBytes(const uint8_t* pixels, size_t n, std::array<int64_t, 256>& counts) {
  // counts is not cleared here, so calling this for several frames sums their use.
  for (size_t i = 0; i < n; ++i) ++counts[pixels[i]];
}

// Rewrites each pixel index through map, then the transparent index too, so transparency keeps
// naming the same color; with no pixel buffer, only the transparent index and caches are touched.
void RemapFramePixels(TGIFColorMapFrame& frame, const TColormapMap& map) {
  uint8_t* pixels = frame.ColorMapPixels();
  const size_t n = frame.ColorMapPixelCount();
  if (pixels) {
    for (size_t i = 0; i < n; ++i) pixels[i] = map[pixels[i]];
  }
  if (frame.ColorMapTransparent()) frame.SetColorMapTransparentIndex(map[frame.ColorMapTransparentIndex()]);
  frame.ColorMapDropCaches();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TGIFColorMap

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  // Self-assignment would otherwise reset the entries before copying them.
  if (&source == this) return;
  FCapacity = source.FCapacity;
  FCount = source.FCount;
  FSorted = source.FSorted;
  FEntries.assign(size_t(FCapacity), TGIFColor{});
  // Copies only what both vectors hold; any further slots stay default (black).
  std::copy_n(source.FEntries.begin(), std::min<size_t>(source.FEntries.size(), FEntries.size()), FEntries.begin());
  TableChanged();
}

// Frees the storage as well; no change notice is raised here, and the loaders that follow send
// their own.
void TGIFColorMap::Reset() {
  FEntries.clear();
  FEntries.shrink_to_fit();
  FCount = 0;
  FCapacity = 0;
  FSorted = false;
}

TGIFColor TGIFColorMap::ColorToTriple(TColor color) {
  return TGIFColor{GetRValue(color), GetGValue(color), GetBValue(color)};
}

TColor TGIFColorMap::TripleToColor(const TGIFColor& entry) { return RGB(entry.Red, entry.Green, entry.Blue); }

void TGIFColorMap::Reserve(int n) {
  if (n < FCapacity) return;
  // Rounds up: n=5 gives 16, n=33 gives 64, and the result is capped at GIFMaxColors; n below the
  // current capacity changes nothing.
  int capacity = n <= 16 ? 16 : ((n + 31) / 32) * 32;
  capacity = std::min(capacity, GIFMaxColors);
  FEntries.resize(size_t(capacity));
  FCapacity = capacity;
}

int TGIFColorMap::AppendColor(TColor color) {
  // Checked before growing, so Reserve's cap can never leave FCount at or past the capacity.
  if (FCount >= GIFMaxColors) throw GIFException("Color table overflow");
  if (FCount >= FCapacity) Reserve(FCount + 1);
  FEntries[size_t(FCount)] = ColorToTriple(color);
  ++FCount;
  FSorted = false;
  TableChanged();
  return FCount - 1;
}

int TGIFColorMap::AppendUniqueColor(TColor color) {
  // An existing match keeps its index; FindColor decides which duplicate is returned.
  const int index = FindColor(color);
  return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveEntry(int index) {
  if (index < 0 || index >= FCount) throw GIFException("Invalid color index");
  // Later entries move down one place; pixels that used them are not remapped here.
  std::copy(FEntries.begin() + index + 1, FEntries.begin() + FCount, FEntries.begin() + index);
  --FCount;
  FSorted = false;
  TableChanged();
}

int TGIFColorMap::FindColor(TColor color) const {
  const TGIFColor triple = ColorToTriple(color);
  // A sorted table is searched from the front, so the most used of equal entries wins; an unsorted
  // one from the back, so the newest wins.
  if (FSorted) {
    for (int i = 0; i < FCount; ++i)
      if (FEntries[size_t(i)] == triple) return i;
  } else {
    for (int i = FCount - 1; i >= 0; --i)
      if (FEntries[size_t(i)] == triple) return i;
  }
  return -1;
}

TColor TGIFColorMap::GetEntryColor(int index) {
  // An out-of-range index warns and falls back to entry 0; only an empty table throws.
  if (index < 0 || index >= FCount) {
    ReportWarning(1, "Invalid color index");
    if (FCount == 0) throw GIFException("Color table is empty");
    index = 0;
  }
  return TripleToColor(FEntries[size_t(index)]);
}

// Smallest bit count whose power of two reaches FCount, at least 1: 1 color gives 1, 5 gives 3,
// 256 gives 8, and an empty table gives 0.
int TGIFColorMap::IndexBits() const {
  int bits = 0;
  while ((1 << bits) < FCount) ++bits;
  return FCount > 0 ? std::max(bits, 1) : 0;
}

void TGIFColorMap::SaveToStream(std::ostream& stream) const {
  if (FCount == 0) return;
  // The table is padded to a power of two: 5 colors write 8 triples (24 bytes), the last 3 triples
  // zero.
  std::string bytes((size_t(1) << IndexBits()) * 3, '\0');  // black after the entries
  for (int i = 0; i < FCount; ++i) {
    bytes[size_t(i) * 3] = char(FEntries[size_t(i)].Red);
    bytes[size_t(i) * 3 + 1] = char(FEntries[size_t(i)].Green);
    bytes[size_t(i) * 3 + 2] = char(FEntries[size_t(i)].Blue);
  }
  stream.write(bytes.data(), std::streamsize(bytes.size()));
}

void TGIFColorMap::LoadFromStream(std::istream& stream, int n) {
  Reset();
  n = std::clamp(n, 0, GIFMaxColors);
  if (n == 0) return;
  Reserve(n);
  std::string bytes(size_t(n) * 3, '\0');
  stream.read(bytes.data(), std::streamsize(bytes.size()));
  // A short read leaves the table empty before throwing.
  if (size_t(stream.gcount()) != bytes.size()) {
    Reset();
    throw GIFException("Premature end of data");
  }
  for (int i = 0; i < n; ++i)
    FEntries[size_t(i)] =
        TGIFColor{uint8_t(bytes[size_t(i) * 3]), uint8_t(bytes[size_t(i) * 3 + 1]), uint8_t(bytes[size_t(i) * 3 + 2])};
  FCount = n;
}

void TGIFColorMap::LoadPalette(const TGIFPalette& palette) {
  Reset();
  // Palette entries beyond GIFMaxColors are ignored.
  const int n = int(std::min<size_t>(palette.size(), GIFMaxColors));
  if (n == 0) return;
  Reserve(n);
  for (int i = 0; i < n; ++i)
    FEntries[size_t(i)] = TGIFColor{palette[size_t(i)].peRed, palette[size_t(i)].peGreen, palette[size_t(i)].peBlue};
  FCount = n;
  TableChanged();
}

void TGIFColorMap::LoadTriples(const TGIFColor* table, int n) {
  Reset();
  n = std::min(n, GIFMaxColors);
  if (n <= 0) return;
  Reserve(n);
  // table must hold at least n triples; n is cut to GIFMaxColors first.
  FCount = n;
  std::copy_n(table, n, FEntries.begin());
  TableChanged();
}

void TGIFColorMap::LoadQuads(const TRGBQuad* quads, int n) {
  Reset();
  n = std::min(n, GIFMaxColors);
  if (n <= 0) return;
  Reserve(n);
  FCount = n;
  for (int i = 0; i < n; ++i) FEntries[size_t(i)] = TGIFColor{quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue};
  TableChanged();
}

void TGIFColorMap::LoadSectionColors(const TBitmap& bitmap) {
  Reset();
  const std::vector<TColor>& colors = bitmap.Palette();
  std::vector<TRGBQuad> quads;
  // Passes at most GIFMaxColors colors as quads, whose field order starts with blue.
  for (size_t i = 0; i < std::min<size_t>(colors.size(), GIFMaxColors); ++i)
    quads.push_back(TRGBQuad{GetBValue(colors[i]), GetGValue(colors[i]), GetRValue(colors[i]), 0});
  LoadQuads(quads.data(), int(quads.size()));
  TableChanged();
}

TGIFPalette TGIFColorMap::MakePalette() const {
  TGIFPalette palette;
  palette.reserve(size_t(FCount));
  for (int i = 0; i < FCount; ++i) {
    const TGIFColor& c = FEntries[size_t(i)];
    palette.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, PC_NOCOLLAPSE});
  }
  return palette;
}

// Counts pixel use per index through the subclass, sorts the indices by count and, when the order
// changes, remaps the pixels, permutes the entries and cuts off the unused tail.
bool TGIFColorMap::SortByUseCommon() {
  if (FCount <= 1) return false;
  // Set even when no entry moves, so FindColor searches from the front.
  FSorted = true;
  TColormapUsage usage{};
  for (int i = 0; i < 256; ++i) usage[size_t(i)] = TUsageEntry{0, i};
  CountPixelUse(usage);
  // Only the first FCount entries are sorted; entries from FCount to 255 keep their own index.
  GIFQuickSortDescending(usage.data(), 0, FCount - 1, [](const TUsageEntry& e) { return e.Count; });

  bool same = true;
  for (int k = 0; k < FCount && same; ++k) same = usage[size_t(k)].Index == k;
  // Already in use order: pixels and entries stay as they are.
  if (same) return true;

  TColormapMap map{};
  // Starts from identity so pixel values at or beyond FCount are left unchanged.
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
  for (int k = 0; k < FCount; ++k) map[size_t(usage[size_t(k)].Index)] = uint8_t(k);
  RemapPixels(map);

  // A copy is needed because the entries are permuted in place.
  std::vector<TGIFColor> old(FEntries);
  for (int k = 0; k < FCount; ++k) FEntries[size_t(k)] = old[size_t(usage[size_t(k)].Index)];
  // After the descending sort, zero counts form the tail, so the first one cuts them all; for
  // example, counts 9,4,0,0 leave FCount 2.
  for (int k = 0; k < FCount; ++k) {
    if (usage[size_t(k)].Count == 0) {
      FCount = k;
      break;
    }
  }
  TableChanged();
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TGIFGlobalColorMap

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& text) {
  if (FImage) FImage->ColorMapWarning(*this, severity, text);
}

void TGIFGlobalColorMap::CountPixelUse(TColormapUsage& usage) {
  if (!FImage) return;
  std::array<int64_t, 256> counts{};
  for (size_t i = 0; i < FImage->ColorMapFrameCount(); ++i) {
    TGIFColorMapFrame& frame = FImage->ColorMapFrame(i);
    // Only frames whose effective table is this one and that hold pixels are counted.
    if (frame.EffectiveColorMap() != this || !frame.ColorMapPixels()) continue;
    CountPixelBytes(frame.ColorMapPixels(), frame.ColorMapPixelCount(), counts);
  }
  // The background entry stays in the table even when no pixel uses it: disposal shows it.
  const int background = FImage->ColorMapBackgroundIndex();
  if (background >= 0 && background < FCount && counts[size_t(background)] == 0) counts[size_t(background)] = 1;
  // Counts above the 32-bit range clamp to MaxUseCount.
  for (size_t i = 0; i < 256; ++i) usage[i].Count = int32_t(std::min<int64_t>(counts[i], MaxUseCount));
}

void TGIFGlobalColorMap::RemapPixels(const TColormapMap& map) {
  if (!FImage) return;
  for (size_t i = 0; i < FImage->ColorMapFrameCount(); ++i) {
    TGIFColorMapFrame& frame = FImage->ColorMapFrame(i);
    if (frame.EffectiveColorMap() == this) RemapFramePixels(frame, map);
  }
  const int background = FImage->ColorMapBackgroundIndex();
  // The background index follows its color to its new place.
  if (background >= 0) FImage->SetColorMapBackgroundIndex(map[size_t(background)]);
}

bool TGIFGlobalColorMap::SortByUse() {
  // Without an image or frames there is nothing to count, and the table is left unsorted.
  if (!FImage || FImage->ColorMapFrameCount() == 0) return false;
  return SortByUseCommon();
}

void TGIFGlobalColorMap::TableChanged() {
  if (FImage) FImage->ColorMapChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// TGIFLocalColorMap

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& text) {
  if (FFrame) FFrame->ColorMapWarning(severity, text);
}

void TGIFLocalColorMap::CountPixelUse(TColormapUsage& usage) {
  if (!FFrame || !FFrame->ColorMapPixels()) return;
  std::array<int64_t, 256> counts{};
  CountPixelBytes(FFrame->ColorMapPixels(), FFrame->ColorMapPixelCount(), counts);
  for (size_t i = 0; i < 256; ++i) usage[i].Count = int32_t(std::min<int64_t>(counts[i], MaxUseCount));
}

void TGIFLocalColorMap::RemapPixels(const TColormapMap& map) {
  if (FFrame) RemapFramePixels(*FFrame, map);
}

bool TGIFLocalColorMap::SortByUse() { return SortByUseCommon(); }

void TGIFLocalColorMap::TableChanged() {
  if (FFrame) FFrame->ColorMapChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// THistogram

THistogram::THistogram(TGIFColorMap& table) : Count(table.Count()), Table(&table) {
  // One entry per table color, OldIndex being its place; List points into Entries, which is not
  // resized afterwards, so the pointers hold.
  Entries.resize(size_t(Count));
  for (int i = 0; i < Count; ++i) {
    Entries[size_t(i)].OldIndex = i;
    Entries[size_t(i)].Color = table[i];
  }
  for (auto& e : Entries) List.push_back(&e);
}

// Records the frame for RemapFrames and counts its pixels; returns true only when some pixel
// carries the transparent index.
bool THistogram::CountPixels(TGIFColorMapFrame& frame) {
  uint8_t* pixels = frame.ColorMapPixels();
  const size_t n = frame.ColorMapPixelCount();
  if (!pixels || n == 0) return false;
  Frames.push_back(&frame);
  const bool transparent = frame.ColorMapTransparent();
  const uint8_t transparentIndex = frame.ColorMapTransparentIndex();
  bool result = false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t& p = pixels[i];
    if (transparent && p == transparentIndex) {
      result = true;
      continue;
    }
    // An index past the table is rewritten to 0 in the frame itself, with a warning, before it is
    // counted.
    if (p >= Count) {
      p = 0;
      frame.ColorMapWarning(1, "Color not in color table");
    }
    TEntry& e = Entries[p];
    // Once one entry reaches MaxUseCount, the scan stops and the remaining pixels are neither
    // counted nor checked.
    if (e.Count >= MaxUseCount) break;
    ++e.Count;
  }
  // A transparent flag that no pixel uses is cleared, so the merged table needs no slot for it.
  if (transparent && !result) {
    frame.SetColorMapTransparentIndex(0);
    frame.SetColorMapTransparent(false);
  }
  return result;
}

void THistogram::DropUnused() {
  // The sort moves zero counts to the end; they are marked -1 and leave List, while Count becomes
  // the number of colors in use.
  if (List.size() >= 2)
    GIFQuickSortDescending(List.data(), 0, int(List.size()) - 1, [](const TEntry* e) { return e->Count; });
  size_t used = 0;
  while (used < List.size() && List[used]->Count != 0) ++used;
  for (size_t i = used; i < List.size(); ++i) List[i]->Count = -1;
  List.resize(used);
  Count = int(used);
}

void THistogram::RemapFrames(bool transparencyUsed, uint8_t newTransparentIndex) {
  TColormapMap map{};
  // Only kept entries are mapped; the zero-initialized rest map to 0, and no counted pixel uses
  // them.
  for (const TEntry* e : List) map[size_t(e->OldIndex)] = uint8_t(e->NewIndex);
  for (TGIFColorMapFrame* frame : Frames) {
    uint8_t* pixels = frame->ColorMapPixels();
    const size_t n = frame->ColorMapPixelCount();
    if (transparencyUsed && frame->ColorMapTransparent()) {
      const uint8_t t = frame->ColorMapTransparentIndex();
      frame->SetColorMapTransparentIndex(newTransparentIndex);
      // Transparent pixels go to the single new transparent slot; all others go through the map.
      for (size_t i = 0; i < n; ++i) pixels[i] = pixels[i] == t ? newTransparentIndex : map[pixels[i]];
    } else {
      for (size_t i = 0; i < n; ++i) pixels[i] = map[pixels[i]];
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TColorMapOptimizer

void TColorMapOptimizer::CountAll() {
  FTransparencyUsed = false;
  TGIFColorMap& global = FImage.GlobalColorMapRef();
  const size_t frames = FImage.ColorMapFrameCount();
  // The global histogram counts only frames without a local table; it is kept only when some frame
  // was counted.
  if (global.Count() > 0) {
    auto histogram = std::make_unique<THistogram>(global);
    for (size_t i = 0; i < frames; ++i) {
      TGIFColorMapFrame& frame = FImage.ColorMapFrame(i);
      if (frame.ColorMapPixelCount() == 0 || frame.LocalColorMap().Count() > 0) continue;
      if (histogram->CountPixels(frame)) FTransparencyUsed = true;
    }
    if (!histogram->Frames.empty()) FHistograms.push_back(std::move(histogram));
  }
  for (size_t i = 0; i < frames; ++i) {
    TGIFColorMapFrame& frame = FImage.ColorMapFrame(i);
    // Each frame with its own colors gets a histogram over its local table.
    if (frame.ColorMapPixelCount() == 0 || frame.LocalColorMap().Count() == 0) continue;
    auto histogram = std::make_unique<THistogram>(frame.LocalColorMap());
    if (histogram->CountPixels(frame)) FTransparencyUsed = true;
    FHistograms.push_back(std::move(histogram));
  }
}

void TColorMapOptimizer::MergeEqualColors() {
  if (FMerged.size() < 2) return;
  auto colorValue = [](const THistogram::TEntry* e) {
    return int32_t(e->Color.Blue) * 65536 + int32_t(e->Color.Green) * 256 + int32_t(e->Color.Red);
  };
  // Sorting by packed color puts equal colors next to each other; blue 1, green 2, red 3 packs to
  // 66051.
  GIFQuickSortDescending(FMerged.data(), 0, int(FMerged.size()) - 1, colorValue);
  THistogram::TEntry* representative = FMerged[0];
  for (size_t i = 1; i < FMerged.size(); ++i) {
    THistogram::TEntry* e = FMerged[i];
    // The first entry of a run of equal colors takes the sum of the run's counts; the others drop
    // to 0 and point at it.
    if (e->Color == representative->Color) {
      representative->Count = SaturatingAdd(representative->Count, e->Count);
      e->Count = 0;
      e->Representative = representative;
    } else {
      representative = e;
    }
  }
}

void TColorMapOptimizer::ChooseColors() {
  if (FMerged.size() >= 2)
    GIFQuickSortDescending(FMerged.data(), 0, int(FMerged.size()) - 1,
                           [](const THistogram::TEntry* e) { return e->Count; });
  // One slot is held back for the transparent color.
  const size_t limit = FTransparencyUsed ? 255 : 256;
  size_t kept = 0;
  while (kept < FMerged.size() && kept < limit && FMerged[kept]->Count != 0) ++kept;
  for (size_t k = 0; k < kept; ++k) {
    FMerged[k]->NewIndex = int32_t(k);
    FNewMap[k] = FMerged[k]->Color;
  }
  auto sum = [](const TGIFColor& c) { return int(c.Red) + int(c.Green) + int(c.Blue); };
  for (size_t i = kept; i < FMerged.size(); ++i) {
    THistogram::TEntry* e = FMerged[i];
    // The count sort puts a representative, whose count is nonzero, ahead of its zero-count
    // duplicates, so its NewIndex is already set when they reach here.
    if (e->Count == 0 && e->Representative) {
      e->NewIndex = e->Representative->NewIndex;
      continue;
    }
    // Picks the kept color with the nearest sum of channels; 765 is 3 times 255. With own sum 300
    // and kept sums 100 and 280, the distances are 200 and 20, so 280 wins; a strict less-than
    // keeps the more used on ties.
    int bound = 765;
    int index = 0;
    const int own = sum(e->Color);
    for (size_t k = 0; k < kept; ++k) {
      const int d = std::abs(sum(FNewMap[k]) - own);
      if (d < bound) {
        bound = d;
        index = int(k);
      }
    }
    e->NewIndex = index;
  }
  // The transparent slot is black and sits just after the kept colors.
  if (FTransparencyUsed) {
    FNewTransparentIndex = uint8_t(kept);
    FNewMap[kept] = TGIFColor{0, 0, 0};
    FNewCount = int(kept) + 1;
  } else {
    FNewCount = int(kept);
  }
}

void TColorMapOptimizer::InstallColorMap() {
  // Local tables are emptied so every frame uses the new global table.
  for (size_t i = 0; i < FImage.ColorMapFrameCount(); ++i) FImage.ColorMapFrame(i).LocalColorMap().Reset();
  TGIFColorMap& global = FImage.GlobalColorMapRef();
  global.LoadTriples(FNewMap.data(), FNewCount);
  // Entries are in use order, which FindColor relies on.
  global.SetSorted(true);
}

void TColorMapOptimizer::Run() {
  FImage.StopPainters();
  FImage.LockPainters();
  // Unlocks the painters on every exit, exceptions included.
  struct Unlock {
    TGIFColorMapImage& image;
    ~Unlock() { image.UnlockPainters(); }
  } unlock{FImage};

  // Clears earlier results so Run can be called again.
  FHistograms.clear();
  FMerged.clear();
  FNewCount = 0;
  FNewTransparentIndex = 0;
  CountAll();
  // DropUnused must precede gathering and merging; ChooseColors sets the NewIndex values that
  // RemapFrames reads, after the new table is installed.
  for (auto& h : FHistograms) h->DropUnused();
  for (auto& h : FHistograms) FMerged.insert(FMerged.end(), h->List.begin(), h->List.end());
  MergeEqualColors();
  ChooseColors();
  InstallColorMap();
  for (auto& h : FHistograms) h->RemapFrames(FTransparencyUsed, FNewTransparentIndex);
  // Every frame's caches are dropped, since its pixels or table changed.
  for (size_t i = 0; i < FImage.ColorMapFrameCount(); ++i) FImage.ColorMapFrame(i).ColorMapDropCaches();
}

void CompactColorMaps(TGIFColorMapImage& image) {
  TColorMapOptimizer optimizer(image);
  optimizer.Run();
}
