#pragma once
// Colour reduction: a 24-bit picture becomes an 8-bit picture over one of several palettes (fixed ones, or an
// octree palette built from the picture's own colours), pixel by pixel through a colour lookup and a dither
// engine (gif/GIFDither.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFDither.h"
#include "gif/GIFTypes.h"
#include "platform/qt/Graphics.h"

enum TGIFReduceMethod : uint8_t {
  rdNone,          // a 24-bit copy
  rdWindows20,     // the 20 colours of the system's default palette
  rdHalftone,      // the halftone palette
  rdWindowsGray,   // four greys 00, 80, C0, FF
  rdMonochrome,    // black and white
  rdGrayScale,     // 256 greys
  rdWeb216,        // the 216 web colours
  rdOctree,        // 2^ColorBits octree colours of the picture
  rdOctreeSystem,  // 10 system colours, 236 octree colours, 10 system colours
  rdCustomPalette  // the palette handed in
};

enum TGIFDitherKind : uint8_t { dkNearest, dkFloydSteinberg, dkStucki, dkSierra, dkJaJuNi, dkSteveArche, dkBurkes };

// Palette makers.
TGIFPalette MakeWebPalette();         // 216: red outer, green, blue inner, components 0, 51, .. 255; flags 0
TGIFPalette MakeGrayPalette();        // 256 greys, no-collapse
TGIFPalette MakeBlackWhitePalette();  // black, white, no-collapse
TGIFPalette MakeFourGrayPalette();    // 00, 80, C0, FF, no-collapse
// The halftone palette. There is no screen palette to ask, so it is one fixed table: the first ten system
// colours, the 6 × 6 × 6 colour cube, twenty greys between its levels and the last ten system colours.
TGIFPalette MakeHalftonePalette();
// The system's default palette: 20 colours.
TGIFPalette DefaultSystemPalette();

// The lookup of a method over its palette (nullptr for rdNone and methods above rdCustomPalette).
std::unique_ptr<TColorLookup> CreateColorLookup(TGIFReduceMethod method, const TGIFPalette& palette);
// The engine of a dither kind (nullptr for kinds above dkBurkes).
std::unique_ptr<TDitherEngine> CreateDitherEngine(TGIFDitherKind kind, int width, TColorLookup& lookup);

// A bitmap seen as pixel rows.
class TDIB {
 public:
  TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : FBitmap(bitmap), FPixelFormat(pixelFormat) {}
  virtual ~TDIB() = default;
  virtual uint8_t* RowAddress(int row) = 0;
  TBitmap& Bitmap() const { return FBitmap; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

 protected:
  TBitmap& FBitmap;
  TPixelFormat FPixelFormat;
};

// Reads a bitmap row by row; converts the bitmap to the pixel format in place (pf24bit: blue, green, red).
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);
  uint8_t* RowAddress(int row) override { return FBitmap.ScanLine(row); }
  int Width() const { return FBitmap.Width(); }
  int Height() const { return FBitmap.Height(); }
};

// Builds an 8- or 24-bit bitmap in one memory block and hands it to the target bitmap (as a BMP image) when it
// is destroyed. Only pf8bit and pf24bit ("Unsupported PixelFormat") and a non-zero size ("Invalid image
// dimensions").
class TDIBWriter : public TDIB {
 public:
  TDIBWriter(TBitmap& target, TPixelFormat pixelFormat, int width, int height, const TGIFPalette& palette);
  ~TDIBWriter() override;
  TDIBWriter(const TDIBWriter&) = delete;
  TDIBWriter& operator=(const TDIBWriter&) = delete;
  // "Scan line index out of range" (EInvalidGraphicOperation) for a row outside 0..height - 1.
  uint8_t* RowAddress(int row) override;
  // Gives the built image to the target now (also done by the destructor).
  void FlushToBitmap();

 private:
  void EnsureImageBlock();
  void BuildImageBlock();
  void ReleaseImageBlock();

  std::vector<uint8_t> FHeader;
  std::vector<uint8_t> FPixels;
  size_t FHeaderSize = 0;
  size_t FPixelSize = 0;
  size_t FRowSize = 0;
  TGIFPalette FPalette;
  int FHeight;
  int FWidth;
};

// Turns palette entries (red, green, blue, flags) into colour-table entries (blue, green, red, 0) in place.
void PaletteToQuads(TPaletteEntry* entries, int count);

// Octree quantiser.
struct TOctreeNode {
  bool IsLeaf = false;
  int64_t PixelCount = 0;
  int64_t RedSum = 0;
  int64_t GreenSum = 0;
  int64_t BlueSum = 0;
  TOctreeNode* Next = nullptr;  // next reducible node of the same level
  std::unique_ptr<TOctreeNode> Child[8];
};

class TColorQuantizer {
 public:
  TColorQuantizer(int maxColors, int colorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Every pixel of a 24-bit reader, rows top to bottom, pixels left to right; the tree is reduced after each.
  void AddImage(TDIBReader& reader);
  void AddColor(uint8_t red, uint8_t green, uint8_t blue);
  // Writes one entry per leaf (depth first, children 0..7) into table (256 entries); returns the number.
  int FillColorTable(TRGBQuad* table);
  int LeafCount() const { return FLeafCount; }
  int MaxColors() const { return FMaxColors; }

 private:
  void InsertColor(std::unique_ptr<TOctreeNode>& slot, uint8_t red, uint8_t green, uint8_t blue, int level);
  // The leaf a colour's walk from the root ends at (nullptr when the walk meets no node).
  TOctreeNode* FindLeaf(uint8_t red, uint8_t green, uint8_t blue) const;
  // False when no node is left to merge.
  bool MergeDeepestNode();
  void CollectLeaves(const TOctreeNode* node, TRGBQuad* table, int& index);
  void FreeTree(std::unique_ptr<TOctreeNode>& slot);

  std::unique_ptr<TOctreeNode> FTree;
  int FLeafCount = 0;
  TOctreeNode* FReducibleNodes[8] = {};
  int FMaxColors;
  int FColorBits;
};

// An octree palette of Colors entries (256 with the system colours around 236 octree colours).
TGIFPalette BuildOctreePalette(TDIBReader& reader, int colors, int colorBits, bool withSystemColors);
TGIFPalette BuildBitmapOctreePalette(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors);

// The reduced picture, owned by the caller: a 24-bit copy for rdNone, else an 8-bit bitmap whose colour table
// (256 entries) holds the palette, or an empty bitmap for a method above rdCustomPalette, a kind above
// dkBurkes or a palette without colours. Palette is used by rdCustomPalette only (empty: none), ColorBits by
// rdOctree only. Every method but rdNone leaves Bitmap converted to 24 bits per pixel.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TGIFReduceMethod reduceMethod, TGIFDitherKind ditherKind,
                                            const TGIFPalette& palette, int colorBits);
