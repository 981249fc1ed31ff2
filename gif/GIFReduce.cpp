/*
 * Turns a 24-bit picture into an 8-bit one. A fixed palette is built, or an octree palette from
 * the picture's own colours, and paired with a colour lookup and a dither engine that map each
 * source pixel to an index. TDIBWriter collects the indexed rows in one memory block, bottom-up
 * for a positive height, and hands them to the target bitmap as an in-memory BMP file. The octree
 * quantiser inserts colours one by one and merges its deepest reducible node whenever it holds
 * more leaves than allowed. Each remaining leaf then becomes one averaged palette entry.
 */
#include "gif/GIFReduce.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// The system's default palette, in its own order.
constexpr TPaletteEntry SystemColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Bytes per row, padded to a multiple of 4. Example: width 5 at 24 bits is 120 bits, (120 + 31) /
// 32 = 4 words, so 16 bytes.
size_t RowSize(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

// Little-endian, low byte first: 0x1234 stores 0x34 then 0x12. The caller must have sized s so
// that at + 1 is in range.
void PutU16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
// Low half first, so the four bytes end up little-endian.
void PutU32(std::string& s, size_t at, uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}
void PutU16(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  s[at] = uint8_t(v & 0xFF);
  s[at + 1] = uint8_t((v >> 8) & 0xFF);
}
void PutU32(std::vector<uint8_t>& s, size_t at, uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Palettes

TGIFPalette MakeWebPalette() {
  TGIFPalette p;
  // Entry index is r * 36 + g * 6 + b. Example: r 1, g 2, b 3 is index 51 with colour (51, 102,
  // 153); 51 * 5 reaches 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back({uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b), 0});
  return p;
}

TGIFPalette MakeGrayPalette() {
  TGIFPalette p;
  for (int i = 0; i < 256; ++i) p.push_back({uint8_t(i), uint8_t(i), uint8_t(i), PC_NOCOLLAPSE});
  return p;
}

TGIFPalette MakeBlackWhitePalette() { return {{0, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}}; }

TGIFPalette MakeFourGrayPalette() {
  TGIFPalette p;
  for (uint8_t v : {0x00, 0x80, 0xC0, 0xFF}) p.push_back({v, v, v, PC_NOCOLLAPSE});
  return p;
}

TGIFPalette DefaultSystemPalette() { return TGIFPalette(std::begin(SystemColors), std::end(SystemColors)); }

// 10 system colours, 216 cube colours, 20 greys and 10 system colours give 256 entries.
TGIFPalette MakeHalftonePalette() {
  TGIFPalette p(std::begin(SystemColors), std::begin(SystemColors) + 10);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back({uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b), 0});
  // Greys between the cube's levels: four in each of the five gaps, 51/5 apart.
  for (int gap = 0; gap < 5; ++gap)
    for (int k = 1; k <= 4; ++k) {
      // The offset (51k + 2) / 5 runs 10, 20, 30, 41 for k 1..4, so a grey never lands on a cube
      // level. Example: gap 4, k 4 gives 204 + 41 = 245.
      const uint8_t v = uint8_t(51 * gap + (51 * k + 2) / 5);
      p.push_back({v, v, v, 0});
    }
  p.insert(p.end(), std::begin(SystemColors) + 10, std::end(SystemColors));
  return p;
}

// rdNone and unknown methods fall to the default and get nullptr. Every palette-driven method
// shares the fast lookup over the palette passed in.
std::unique_ptr<TColorLookup> CreateColorLookup(TGIFReduceMethod method, const TGIFPalette& palette) {
  switch (method) {
    case rdMonochrome: return std::make_unique<TMonochromeLookup>();
    case rdGrayScale: return std::make_unique<TGrayScaleLookup>();
    case rdWeb216: return std::make_unique<TNetscapeColorLookup>();
    case rdWindows20:
    case rdHalftone:
    case rdWindowsGray:
    case rdOctree:
    case rdOctreeSystem:
    case rdCustomPalette: return std::make_unique<TFastColorLookup>(palette);
    default: return nullptr;
  }
}

std::unique_ptr<TDitherEngine> CreateDitherEngine(TGIFDitherKind kind, int width, TColorLookup& lookup) {
  switch (kind) {
    case dkNearest: return std::make_unique<TDitherEngine>(width, lookup);
    case dkFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case dkStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
    case dkSierra: return std::make_unique<TSierraDitherer>(width, lookup);
    case dkJaJuNi: return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case dkSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case dkBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
    default: return nullptr;
  }
}

void PaletteToQuads(TPaletteEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    std::swap(entries[i].peRed, entries[i].peBlue);
    entries[i].peFlags = 0;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Reader and writer

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
  // The bitmap itself is converted, so callers see their source change format.
  if (bitmap.PixelFormat() != pixelFormat) bitmap.SetPixelFormat(pixelFormat);
}

TDIBWriter::TDIBWriter(TBitmap& target, TPixelFormat pixelFormat, int width, int height, const TGIFPalette& palette)
    : TDIB(target, pixelFormat), FPalette(palette), FHeight(height), FWidth(width) {
  // A negative height is accepted and stores rows top-down. Only zero height and non-positive
  // width are rejected.
  if (pixelFormat != pf8bit && pixelFormat != pf24bit) throw GIFException("Unsupported PixelFormat");
  if (width <= 0 || height == 0) throw GIFException("Invalid image dimensions");
}

// After an explicit FlushToBitmap the pixel block is empty, so this flush returns at once.
TDIBWriter::~TDIBWriter() {
  try {
    FlushToBitmap();
  } catch (...) {
    // A destructor cannot report; FlushToBitmap is called explicitly where errors matter.
  }
  ReleaseImageBlock();
}

// Lays out a 40-byte BMP info header: size at 0, width at 4, height at 8, planes at 12, bit count
// at 14. For 8 bits, 1024 bytes of four-byte colour entries follow.
void TDIBWriter::BuildImageBlock() {
  const int bits = FPixelFormat == pf8bit ? 8 : 24;
  FHeaderSize = bits == 8 ? 40 + 1024 : 40;
  FHeader.assign(FHeaderSize, 0);
  PutU32(FHeader, 0, 40);
  PutU32(FHeader, 4, uint32_t(FWidth));
  PutU32(FHeader, 8, uint32_t(FHeight));
  PutU16(FHeader, 12, 1);
  PutU16(FHeader, 14, uint32_t(bits));
  if (bits == 8) {
    // At most 256 entries are copied. Slots past a shorter palette stay zero from the assign
    // above.
    TGIFPalette entries(FPalette.begin(), FPalette.begin() + std::min<size_t>(FPalette.size(), 256));
    PaletteToQuads(entries.data(), int(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      FHeader[40 + i * 4] = entries[i].peRed;  // blue after the swap
      FHeader[40 + i * 4 + 1] = entries[i].peGreen;
      FHeader[40 + i * 4 + 2] = entries[i].peBlue;  // red after the swap
    }
    // The header always declares 256 table entries, but only the filled count as important.
    PutU32(FHeader, 32, 256);
    PutU32(FHeader, 36, uint32_t(entries.size()));
  }
  FRowSize = RowSize(FWidth, bits);
  // The absolute height is used, so width 5 at 24 bits with height -3 needs 16 * 3 = 48 bytes.
  FPixelSize = FRowSize * size_t(FHeight < 0 ? -int64_t(FHeight) : int64_t(FHeight));
  try {
    FPixels.assign(FPixelSize, 0);
  } catch (const std::bad_alloc&) {
    // Both blocks are left empty, so a later RowAddress tries to build them again.
    FHeader.clear();
    FPixels.clear();
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
}

void TDIBWriter::EnsureImageBlock() {
  if (FPixels.empty()) BuildImageBlock();
}

void TDIBWriter::ReleaseImageBlock() {
  FHeader.clear();
  FHeader.shrink_to_fit();
  FPixels.clear();
  FPixels.shrink_to_fit();
}

// The block is built lazily on the first row request.
uint8_t* TDIBWriter::RowAddress(int row) {
  EnsureImageBlock();
  if (FPixels.empty()) throw GIFException("Image has no DIB");
  const int rows = FHeight < 0 ? -FHeight : FHeight;
  if (row < 0 || row >= rows) throw EInvalidGraphicOperation("Scan line index out of range");
  // With a positive height rows are stored bottom-up. Example: height 3, row 0 lives at stored row
  // 2.
  const size_t stored = FHeight > 0 ? size_t(rows - 1 - row) : size_t(row);
  return FPixels.data() + stored * FRowSize;
}

// Prepends the 14-byte file header: 'BM', total size at 2, pixel offset at 10. For 8 bits the
// offset is 14 + 1064 = 1078.
void TDIBWriter::FlushToBitmap() {
  if (FPixels.empty()) return;
  std::string bmp(14, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutU32(bmp, 2, uint32_t(14 + FHeaderSize + FPixelSize));
  PutU32(bmp, 10, uint32_t(14 + FHeaderSize));
  bmp.append(reinterpret_cast<const char*>(FHeader.data()), FHeader.size());
  bmp.append(reinterpret_cast<const char*>(FPixels.data()), FPixels.size());
  // The block is freed before loading. If the load throws, the pixels are gone, and a later
  // RowAddress starts from a zeroed block.
  ReleaseImageBlock();
  FBitmap.LoadFromStream(bmp);
}

// ---------------------------------------------------------------------------------------------------------------
// Octree

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : FMaxColors(maxColors), FColorBits(std::clamp(colorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() { FreeTree(FTree); }

// The reader must deliver 24-bit rows in blue, green, red order, three bytes per pixel.
void TColorQuantizer::AddImage(TDIBReader& reader) {
  // A pixel of the colour just added walks to the same leaf as the one before it (the tree changes only when a
  // new colour makes nodes), so runs of one colour are added to that leaf without walking the tree again.
  TOctreeNode* leaf = nullptr;
  // Leaf starts null, so the first pixel always takes the full insert path, whatever its colour.
  uint32_t last = 0;
  for (int y = 0; y < reader.Height(); ++y) {
    const uint8_t* p = reader.RowAddress(y);
    for (int x = 0; x < reader.Width(); ++x, p += 3) {
      const uint32_t colour = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      if (leaf && colour == last) {
        ++leaf->PixelCount;
        leaf->RedSum += p[2];
        leaf->GreenSum += p[1];
        leaf->BlueSum += p[0];
        continue;
      }
      AddColor(p[2], p[1], p[0]);
      last = colour;
      leaf = FindLeaf(p[2], p[1], p[0]);
    }
  }
}

// Each level takes the next lower bit of each component. Example at level 0: red 0x80, green 0x00,
// blue 0xFF gives index 4 | 0 | 1 = 5.
TOctreeNode* TColorQuantizer::FindLeaf(uint8_t red, uint8_t green, uint8_t blue) const {
  TOctreeNode* node = FTree.get();
  for (int level = 0; node && !node->IsLeaf; ++level) {
    const int shift = 7 - level;
    const int index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
    node = node->Child[index].get();
  }
  return node;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
  InsertColor(FTree, red, green, blue, 0);
  // Merging repeats until the leaf count fits or no reducible node is left. A limit of 0 therefore
  // collapses everything into the root.
  while (FLeafCount > FMaxColors && MergeDeepestNode()) {
  }
}

void TColorQuantizer::InsertColor(std::unique_ptr<TOctreeNode>& slot, uint8_t red, uint8_t green, uint8_t blue,
                                  int level) {
  if (!slot) {
    slot = std::make_unique<TOctreeNode>();
    // A node at depth FColorBits becomes a leaf. Shallower nodes are pushed onto their level's
    // reducible list, so levels 0..7 suffice for up to 8 bits.
    if (level == FColorBits) {
      slot->IsLeaf = true;
      ++FLeafCount;
    } else {
      slot->Next = FReducibleNodes[level];
      FReducibleNodes[level] = slot.get();
    }
  }
  TOctreeNode& node = *slot;
  if (node.IsLeaf) {
    ++node.PixelCount;
    node.RedSum += red;
    node.GreenSum += green;
    node.BlueSum += blue;
    return;
  }
  // Example: level 2 uses mask 0x20 and shift 5.
  const int mask = 0x80 >> level;
  const int shift = 7 - level;
  const int index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) | ((blue & mask) >> shift);
  InsertColor(node.Child[index], red, green, blue, level + 1);
}

// The search starts at the deepest reducible level and moves up, so level 0 is reached last. Every
// deeper list is then empty, and the chosen node's children are all leaves.
bool TColorQuantizer::MergeDeepestNode() {
  int level = FColorBits - 1;
  while (level > 0 && !FReducibleNodes[level]) --level;
  TOctreeNode* node = FReducibleNodes[level];
  if (!node) return false;
  FReducibleNodes[level] = node->Next;
  node->Next = nullptr;
  int children = 0;
  int64_t red = 0, green = 0, blue = 0;
  for (auto& child : node->Child) {
    if (!child) continue;
    ++children;
    node->PixelCount += child->PixelCount;
    red += child->RedSum;
    green += child->GreenSum;
    blue += child->BlueSum;
    child.reset();
  }
  node->RedSum = red;
  node->GreenSum = green;
  node->BlueSum = blue;
  node->IsLeaf = true;
  // The node becomes one leaf and its children disappear. Example: 3 children change the count by
  // 1 - 3 = -2.
  FLeafCount += 1 - children;
  return true;
}

int TColorQuantizer::FillColorTable(TRGBQuad* table) {
  int index = 0;
  CollectLeaves(FTree.get(), table, index);
  return index;
}

// Leaves past the 256th are dropped. Each colour is the integer average, so a red sum of 301 over
// 2 pixels gives 150.
void TColorQuantizer::CollectLeaves(const TOctreeNode* node, TRGBQuad* table, int& index) {
  if (!node) return;
  if (node->IsLeaf) {
    if (index >= 256) return;
    TRGBQuad& q = table[index++];
    q = TRGBQuad{};
    if (node->PixelCount > 0) {
      q.rgbRed = uint8_t(node->RedSum / node->PixelCount);
      q.rgbGreen = uint8_t(node->GreenSum / node->PixelCount);
      q.rgbBlue = uint8_t(node->BlueSum / node->PixelCount);
    }
    return;
  }
  for (const auto& child : node->Child) CollectLeaves(child.get(), table, index);
}

void TColorQuantizer::FreeTree(std::unique_ptr<TOctreeNode>& slot) {
  if (!slot) return;
  // Children are freed before their node; recursion is at most nine levels deep.
  for (int i = 7; i >= 0; --i) FreeTree(slot->Child[i]);
  slot.reset();
}

TGIFPalette BuildOctreePalette(TDIBReader& reader, int colors, int colorBits, bool withSystemColors) {
  colors = std::clamp(colors, 1, 256);
  TGIFPalette palette(static_cast<size_t>(colors));
  int start = 0;
  if (withSystemColors) {
    // With system colours the palette has 256 entries. Slots 0..9 and 246..255 hold the system
    // colours, and the 236 octree colours fill 10..245.
    palette.assign(256, TPaletteEntry{});
    std::copy_n(std::begin(SystemColors), 10, palette.begin());
    std::copy_n(std::begin(SystemColors) + 10, 10, palette.begin() + 246);
    colors = 236;
    start = 10;
  }
  // When the picture has fewer distinct colours than requested, the trailing palette entries come
  // from table slots the quantiser never wrote.
  std::vector<TRGBQuad> table(256);
  {
    // The scope frees the tree before the palette is copied.
    TColorQuantizer quantizer(colors, colorBits);
    quantizer.AddImage(reader);
    quantizer.FillColorTable(table.data());
  }
  for (int i = 0; i < colors; ++i)
    palette[size_t(start + i)] =
        TPaletteEntry{table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue, 0};
  return palette;
}

TGIFPalette BuildBitmapOctreePalette(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors) {
  TDIBReader reader(bitmap, pf24bit);
  return BuildOctreePalette(reader, colors, colorBits, withSystemColors);
}

// ---------------------------------------------------------------------------------------------------------------
// Reduction

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TGIFReduceMethod reduceMethod, TGIFDitherKind ditherKind,
                                            const TGIFPalette& customPalette, int colorBits) {
  auto result = std::make_unique<TBitmap>();
  if (reduceMethod == rdNone) {
    *result = bitmap;
    result->SetPixelFormat(pf24bit);
    return result;
  }
  // The source is converted to 24 bits before the method is checked. Even an unknown method leaves
  // it converted.
  TDIBReader reader(bitmap, pf24bit);
  if (reduceMethod > rdCustomPalette) return result;

  const bool empty = bitmap.Width() <= 0 || bitmap.Height() <= 0;
  TGIFPalette palette;
  switch (reduceMethod) {
    case rdWindows20: palette = DefaultSystemPalette(); break;
    case rdHalftone: palette = MakeHalftonePalette(); break;
    case rdWindowsGray: palette = MakeFourGrayPalette(); break;
    case rdMonochrome: palette = MakeBlackWhitePalette(); break;
    case rdGrayScale: palette = MakeGrayPalette(); break;
    case rdWeb216: palette = MakeWebPalette(); break;
    case rdOctree:
    case rdOctreeSystem:
      if (empty) {
        // Mirrors the order taken for other methods, where a missing dither engine returns an
        // empty bitmap before the writer can reject the size.
        if (ditherKind > dkBurkes) return result;
        throw GIFException("Invalid image dimensions");
      }
      // rdOctree asks for 2^colorBits colours, so colorBits 4 gives 16. Both octree paths build
      // the tree 8 levels deep.
      palette = reduceMethod == rdOctree ? BuildOctreePalette(reader, 1 << std::clamp(colorBits, 1, 8), 8, false)
                                         : BuildBitmapOctreePalette(bitmap, 256, 8, true);
      break;
    case rdCustomPalette:
      // At most 256 custom entries are kept.
      palette.assign(customPalette.begin(), customPalette.begin() + std::min<size_t>(customPalette.size(), 256));
      break;
    default: return result;
  }

  std::unique_ptr<TColorLookup> lookup = CreateColorLookup(reduceMethod, palette);
  if (!lookup || lookup->Colors() == 0) return result;
  std::unique_ptr<TDitherEngine> engine = CreateDitherEngine(ditherKind, bitmap.Width(), *lookup);
  if (!engine) return result;

  const int width = bitmap.Width();
  // The positive height makes the writer store rows bottom-up. Row y still addresses picture row y
  // from the top.
  TDIBWriter writer(*result, pf8bit, width, bitmap.Height(), palette);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* src = reader.RowAddress(y);
    uint8_t* dst = writer.RowAddress(y);
    TGIFColor chosen;
    // The engine decides the column order. The loop ends when Column() leaves 0..width-1, and
    // EndRow moves the engine on to the next row. The source bytes are passed as red, green, blue.
    for (int x = engine->Column(); x >= 0 && x < width; x = engine->Column()) {
      const uint8_t* p = src + size_t(x) * 3;
      dst[x] = engine->MapPixel(p[2], p[1], p[0], chosen);
    }
    engine->EndRow();
  }
  // Flushing here lets load errors propagate; the destructor would swallow them.
  writer.FlushToBitmap();
  return result;
}
