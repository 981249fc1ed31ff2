#pragma once
// GIF colour tables (global and local) and the colour-table optimiser that CompactColorMaps runs.
//
// A colour table does not know the image classes. A frame and the image each offer what their tables need
// through the two small interfaces below (TGIFColorMapFrame, TGIFColorMapImage); the image class and the
// frame class implement them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gif/GIFTypes.h"

// One entry of the usage array that CountPixelUse fills: a use count and the table index it belongs to.
struct TUsageEntry {
  int32_t Count = 0;
  int32_t Index = 0;
};
using TColormapUsage = std::array<TUsageEntry, 256>;
// Old pixel index -> new pixel index.
using TColormapMap = std::array<uint8_t, 256>;

constexpr int GIFMaxColors = 256;

class TGIFColorMap;
class TGIFLocalColorMap;

// What a frame offers to its colour tables and to the optimiser. Implemented by the frame class.
class TGIFColorMapFrame {
 public:
  virtual ~TGIFColorMapFrame() = default;
  // The pixel indexes, one byte per pixel, width × height of them (nullptr/0 for an empty frame).
  virtual uint8_t* ColorMapPixels() = 0;
  virtual size_t ColorMapPixelCount() const = 0;
  // The frame's own (local) table, and the table that its pixels refer to (local when it has entries, else
  // the image's global table).
  virtual TGIFColorMap& LocalColorMap() = 0;
  virtual TGIFColorMap* EffectiveColorMap() = 0;
  // Transparency as its graphic control extension holds it.
  virtual bool ColorMapTransparent() const = 0;
  virtual uint8_t ColorMapTransparentIndex() const = 0;
  virtual void SetColorMapTransparent(bool transparent) = 0;
  virtual void SetColorMapTransparentIndex(uint8_t index) = 0;
  // A warning of the frame (goes to its image).
  virtual void ColorMapWarning(int severity, const std::string& text) = 0;
  // The local table changed: drop the palette handle.
  virtual void ColorMapChanged() = 0;
  // Drop the cached bitmap and the palette handle (after the pixels were rewritten).
  virtual void ColorMapDropCaches() = 0;
};

// What the image offers to its global table and to the optimiser. Implemented by the image class.
class TGIFColorMapImage {
 public:
  virtual ~TGIFColorMapImage() = default;
  virtual size_t ColorMapFrameCount() const = 0;
  virtual TGIFColorMapFrame& ColorMapFrame(size_t index) = 0;
  virtual TGIFColorMap& GlobalColorMapRef() = 0;
  // The image's warning handler (sender, severity, text).
  virtual void ColorMapWarning(const TGIFColorMap& sender, int severity, const std::string& text) = 0;
  // The global table changed: drop the image's palette handle.
  virtual void ColorMapChanged() = 0;
  // The logical screen's background entry of the global table (-1: none); kept and renumbered when the
  // global table is sorted.
  virtual int ColorMapBackgroundIndex() const { return -1; }
  virtual void SetColorMapBackgroundIndex(uint8_t) {}
  // Painter threads: stopped, and their list locked for the whole optimiser run.
  virtual void StopPainters() {}
  virtual void LockPainters() {}
  virtual void UnlockPainters() {}
};

class TGIFColorMap {
 public:
  TGIFColorMap() = default;
  virtual ~TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  // Copy of another table: capacity, count, sorted flag and entries; then TableChanged.
  virtual void Assign(const TGIFColorMap& source);
  virtual void ReportWarning(int severity, const std::string& text) = 0;
  virtual void CountPixelUse(TColormapUsage& usage) = 0;
  virtual void RemapPixels(const TColormapMap& map) = 0;
  virtual bool SortByUse() = 0;
  virtual void TableChanged() = 0;

  // Frees the entries: count and capacity 0, not sorted (no TableChanged).
  void Reset();
  static TGIFColor ColorToTriple(TColor color);
  static TColor TripleToColor(const TGIFColor& entry);
  // Grows the capacity when n >= capacity: 16 for n <= 16, else the next multiple of 32, at most 256.
  void Reserve(int n);
  // Throws "Color table overflow" on a full table. Returns the new entry's index.
  int AppendColor(TColor color);
  int AppendUniqueColor(TColor color);
  // Throws "Invalid color index" for an index outside 0..Count-1.
  void RemoveEntry(int index);
  // Sorted: the first equal entry; unsorted: the last. -1 when absent.
  int FindColor(TColor color) const;
  // A bad index warns "Invalid color index" and answers entry 0; an empty table throws "Color table is empty".
  TColor GetEntryColor(int index);
  // Bits needed for Count indexes (0 for an empty table).
  int IndexBits() const;
  // Count × 3 bytes, then black entries up to 2^IndexBits; nothing for an empty table.
  void SaveToStream(std::ostream& stream) const;
  // Reads n entries; too few bytes throws "Premature end of data".
  void LoadFromStream(std::istream& stream, int n);
  void LoadPalette(const TGIFPalette& palette);
  void LoadTriples(const TGIFColor* table, int n);
  void LoadQuads(const TRGBQuad* quads, int n);
  // The colour table of a palette-format bitmap (up to 256 entries; none for 24 and 32 bits); TableChanged.
  void LoadSectionColors(const TBitmap& bitmap);
  // A logical palette of Count entries, each flagged no-collapse; empty for an empty table.
  TGIFPalette MakePalette() const;

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted) { FSorted = sorted; }
  const TGIFColor* Data() const { return FEntries.data(); }
  TGIFColor& operator[](int index) { return FEntries[size_t(index)]; }
  const TGIFColor& operator[](int index) const { return FEntries[size_t(index)]; }

 protected:
  // The sort shared by both kinds of table (false when Count <= 1).
  bool SortByUseCommon();

  std::vector<TGIFColor> FEntries;  // Capacity entries
  int FCount = 0;
  int FCapacity = 0;
  bool FSorted = false;
};

// The image's global table.
class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFColorMapImage* image = nullptr) : FImage(image) {}
  void SetImage(TGIFColorMapImage* image) { FImage = image; }
  TGIFColorMapImage* Image() const { return FImage; }
  void ReportWarning(int severity, const std::string& text) override;
  void CountPixelUse(TColormapUsage& usage) override;
  void RemapPixels(const TColormapMap& map) override;
  bool SortByUse() override;
  void TableChanged() override;

 private:
  TGIFColorMapImage* FImage;
};

// A frame's local table.
class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFColorMapFrame* frame = nullptr) : FFrame(frame) {}
  void SetFrame(TGIFColorMapFrame* frame) { FFrame = frame; }
  TGIFColorMapFrame* Frame() const { return FFrame; }
  void ReportWarning(int severity, const std::string& text) override;
  void CountPixelUse(TColormapUsage& usage) override;
  void RemapPixels(const TColormapMap& map) override;
  bool SortByUse() override;
  void TableChanged() override;

 private:
  TGIFColorMapFrame* FFrame;
};

// Quicksort by falling key, as every colour-table sort here does it: the order of equal keys is the one this
// exact procedure gives (callers and tests rely on it).
template <class T, class Key>
void GIFQuickSortDescending(T* items, int low, int high, Key key) {
  int i;
  do {
    i = low;
    int j = high;
    const auto pivot = key(items[(low + high) / 2]);
    do {
      while (key(items[i]) > pivot) ++i;
      while (key(items[j]) < pivot) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j) GIFQuickSortDescending(items, low, j, key);
    low = i;
  } while (i < high);
}

// One counted colour table of the optimiser.
class THistogram {
 public:
  struct TEntry {
    int32_t Count = 0;
    int32_t OldIndex = 0;
    int32_t NewIndex = 256;
    TGIFColor Color;
    TEntry* Representative = nullptr;  // set when merged into an equal colour
  };
  explicit THistogram(TGIFColorMap& table);
  // Counts the frame's pixels; true when a transparent pixel was seen.
  bool CountPixels(TGIFColorMapFrame& frame);
  void DropUnused();
  void RemapFrames(bool transparencyUsed, uint8_t newTransparentIndex);

  std::vector<TEntry> Entries;
  int Count;
  TGIFColorMap* Table;
  std::vector<TEntry*> List;
  std::vector<TGIFColorMapFrame*> Frames;
};

// Merges all colour tables of an image into one sorted global table and rewrites every pixel.
class TColorMapOptimizer {
 public:
  explicit TColorMapOptimizer(TGIFColorMapImage& image) : FImage(image) {}
  void Run();

  // Results, readable after Run.
  int FinalCount() const { return FNewCount; }
  bool TransparencyUsed() const { return FTransparencyUsed; }
  uint8_t NewTransparentIndex() const { return FNewTransparentIndex; }

 private:
  void CountAll();
  void MergeEqualColors();
  void ChooseColors();
  void InstallColorMap();

  TGIFColorMapImage& FImage;
  std::vector<std::unique_ptr<THistogram>> FHistograms;
  std::vector<THistogram::TEntry*> FMerged;
  std::array<TGIFColor, 256> FNewMap{};
  int FNewCount = 0;
  bool FTransparencyUsed = false;
  uint8_t FNewTransparentIndex = 0;
};

// The optimiser run as the image's CompactColorMaps does it.
void CompactColorMaps(TGIFColorMapImage& image);
