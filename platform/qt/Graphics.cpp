/*
 * Keeps pictures in memory as rows of 1, 4, 8, 24 or 32 bits per pixel, stored from the top row
 * down, each padded to 4 bytes. A TBitmap owns a TCanvas that draws onto it through SetPixel and
 * RawSet, and Blit serves every stretching copy by taking the nearest pixel, the AND of pixels or
 * an area average. Text is painted by Qt onto a QImage copy of the area, and only the pixels that
 * changed are written back. BMP files are read with every size checked against the header before
 * memory is taken, and written as uncompressed BMP data with a 40-byte header. NearestIndex caches
 * its last answer in lastColour_ and lastIndex_, which the methods that replace the colour table
 * reset.
 */
#include "platform/qt/Graphics.h"

#include <atomic>

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/Files.h"
#include "platform/qt/QtServices.h"

namespace {

// Exception messages for malformed BMP data and for a row index outside the bitmap.
const char* const kInvalidBitmap = "Bitmap image is not valid";
const char* const kScanLineRange = "Scan line index out of range";

// The largest bitmap: SetSize refuses more and the BMP reader accepts all up to it, so every bitmap that is
// written can be read again (the GIF reader has the same bound).
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Told the byte size of every pixel buffer that Allocate is about to fill and of every buffer that
// is copied; null reports nothing. Because it is atomic, a load sees either the old function or
// the new one.
std::atomic<TPixelBufferListener> pixelBufferListener{nullptr};

void TellPixelBuffer(size_t bytes) {
  if (TPixelBufferListener l = pixelBufferListener.load()) l(bytes);
}

// Bytes in a row, padded to whole 32-bit words: a width of 10 at 24 bits gives (240 + 31) / 32 = 8
// words, so 32 bytes for 30 bytes of pixels. The 64-bit product keeps wide rows from overflowing
// int.
int RowBytesFor(int width, int bpp) { return int(((int64_t(width) * bpp + 31) / 32) * 4); }

// Squared RGB distance; at most 3 × 255² = 195075, well below the 1 << 30 that NearestIndex starts
// from.
int Distance(TColor a, TColor b) {
  int dr = int(GetRValue(a)) - GetRValue(b);
  int dg = int(GetGValue(a)) - GetGValue(b);
  int db = int(GetBValue(a)) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// Little-endian readers with bounds checks; a read past the end raises EInvalidGraphic.
struct Reader {
  const uint8_t* data;
  size_t size;
  void Need(size_t pos, size_t n) const {
    // The length is compared with size - pos, which cannot wrap once pos <= size holds, so offsets
    // taken from a file cannot overflow the test the way pos + n could.
    if (pos > size || n > size - pos) throw EInvalidGraphic(kInvalidBitmap);
  }
  uint32_t U8(size_t pos) const {
    Need(pos, 1);
    return data[pos];
  }
  uint32_t U16(size_t pos) const {
    Need(pos, 2);
    return data[pos] | (uint32_t(data[pos + 1]) << 8);
  }
  uint32_t U32(size_t pos) const {
    Need(pos, 4);
    return data[pos] | (uint32_t(data[pos + 1]) << 8) | (uint32_t(data[pos + 2]) << 16) |
           (uint32_t(data[pos + 3]) << 24);
  }
  // Reinterprets the bits, so 0xFFFFFFFF reads as -1; a BMP height read this way is negative for a
  // top-down picture.
  int32_t S32(size_t pos) const { return int32_t(U32(pos)); }
};

// Appends little-endian values; Put32 writes the low half first.
void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Value of a masked field scaled to 0..255.
uint8_t MaskedComponent(uint32_t value, uint32_t mask) {
  // A zero mask gives 0 and also keeps the shift loop below from running forever on a mask with no
  // bit set. Example: mask 0x03E0 gives shift 5 and m = 31, and a field of 16 becomes (16 × 255 +
  // 15) / 31 = 132.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t m = mask >> shift;
  uint32_t v = (value >> shift) & m;
  return uint8_t((v * 255 + m / 2) / m);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Font

int TFont::PixelHeight() const {
  // Converts points to pixels at 96 per inch with rounding, ignoring the sign of Size: 10 points
  // become (960 + 36) / 72 = 13 pixels.
  int s = Size < 0 ? -Size : Size;
  return (s * 96 + 36) / 72;
}

void TFont::SetHeight(int pixels) {
  int p = pixels < 0 ? -pixels : pixels;
  // The inverse of PixelHeight: 13 pixels become (936 + 48) / 96 = 10 points, so 10 survives the
  // round trip.
  Size = (p * 72 + 48) / 96;
}

QFont TFont::ToQFont() const {
  QFont f(platform::FromCp1252(Name));
  f.setStyleHint(QFont::SansSerif);
  // A Size of 0 would give a pixel size of 0, so the size is raised to at least 1.
  f.setPixelSize(std::max(1, PixelHeight()));
  f.setBold(Style & fsBold);
  f.setItalic(Style & fsItalic);
  f.setUnderline(Style & fsUnderline);
  f.setStrikeOut(Style & fsStrikeOut);
  return f;
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap

int BitsPerPixel(TPixelFormat pf) {
  // pfDevice is treated as 24 bits; any other unknown format gives 0, which SetPixelFormat
  // refuses.
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pfDevice:
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

// One-bit tables are black and white, and 4-bit tables hold the 16 VGA colours. The 8-bit table
// holds those 16, then a 6 × 6 × 6 cube in steps of 51 (0 to 255), then 24 greys from 13 to 243,
// 256 entries in all. Direct-colour formats get an empty table, and an empty table is what marks a
// bitmap as not indexed.
std::vector<TColor> TBitmap::DefaultPalette(TPixelFormat pf) {
  static const TColor kVga[16] = {clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
                                  clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
  switch (pf) {
    case pf1bit: return {clBlack, clWhite};
    case pf4bit: return std::vector<TColor>(kVga, kVga + 16);
    case pf8bit: {
      std::vector<TColor> p(kVga, kVga + 16);
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) p.push_back(RGB(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)));
      for (int i = 1; i <= 24; ++i) {
        uint8_t v = uint8_t(i * 10 + 3);
        p.push_back(RGB(v, v, v));
      }
      return p;
    }
    default: return {};
  }
}

// Both the edge and the pixel-count limit are set to kMaxPixels.
const TPictureBound AnyBitmapBound{kMaxPixels, kMaxPixels};

std::string TPictureBound::TooLargeText(const std::string& what) const {
  // MaxPixels >> 20 counts in units of 2^20, so the 2^28 default reads as 256 M pixels.
  return "The " + what + " is too large: at most " + std::to_string(MaxEdge) + " pixels per edge and " +
         std::to_string(MaxPixels >> 20) + " M pixels.";
}

void SetPixelBufferListener(TPixelBufferListener listener) { pixelBufferListener = listener; }

// Every bitmap gets a canvas of its own that points back at it; copies and moves make a new canvas
// and never share one.
TBitmap::TBitmap() : canvas_(new TCanvas(this)) {}

TBitmap::TBitmap(int width, int height, TPixelFormat pf) : canvas_(new TCanvas(this)) {
  SetPixelFormat(pf);
  SetSize(width, height);
}

// Copies the pixels, the table and the transparency settings, plus the drawing settings of the
// canvas. The new canvas still points at the copy, not at other.
TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_),
      height_(other.height_),
      pf_(other.pf_),
      rowBytes_(other.rowBytes_),
      bits_(other.bits_),
      palette_(other.palette_),
      transparent_(other.transparent_),
      transparentColor_(other.transparentColor_),
      canvas_(new TCanvas(this)) {
  if (!bits_.empty()) TellPixelBuffer(bits_.size());
  canvas_->Pen = other.canvas_->Pen;
  canvas_->Brush = other.canvas_->Brush;
  canvas_->Font = other.canvas_->Font;
  canvas_->CopyMode = other.canvas_->CopyMode;
}

// Keeps this bitmap's own canvas and its settings. The colour cache is reset because the table it
// was taken from may have been replaced.
TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  pf_ = other.pf_;
  rowBytes_ = other.rowBytes_;
  bits_ = other.bits_;
  if (!bits_.empty()) TellPixelBuffer(bits_.size());
  palette_ = other.palette_;
  transparent_ = other.transparent_;
  transparentColor_ = other.transparentColor_;
  lastColour_ = clNone;
  return *this;
}

// Delegates to the move assignment, which leaves other's canvas alone, so other's pen, brush, font
// and copy mode can still be read afterwards.
TBitmap::TBitmap(TBitmap&& other) noexcept : canvas_(new TCanvas(this)) {
  *this = std::move(other);
  canvas_->Pen = other.canvas_->Pen;
  canvas_->Brush = other.canvas_->Brush;
  canvas_->Font = other.canvas_->Font;
  canvas_->CopyMode = other.canvas_->CopyMode;
}

// Leaves other at 0 × 0 with no pixels but with its format and colour table, so a later SetSize on
// it allocates in the same format. The clear() makes the empty state certain whatever the
// moved-from vector holds.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  pf_ = other.pf_;
  rowBytes_ = std::exchange(other.rowBytes_, 0);
  bits_ = std::move(other.bits_);
  other.bits_.clear();
  palette_ = other.palette_;  // the moved-from bitmap keeps its format and colour table
  transparent_ = other.transparent_;
  transparentColor_ = other.transparentColor_;
  lastColour_ = clNone;
  other.lastColour_ = clNone;
  return *this;
}

namespace {
std::atomic<TCanvasGoneListener> canvasGoneListener{nullptr};
}

void SetCanvasGoneListener(TCanvasGoneListener listener) { canvasGoneListener = listener; }

// The listener gets the canvas while it is still alive; canvas_ frees it only after this body
// returns.
TBitmap::~TBitmap() {
  if (TCanvasGoneListener l = canvasGoneListener.load()) l(canvas_.get());
}

// Reports the size first, then zero-fills the buffer, so every pixel starts at index 0 or black.
// The table is left alone, and callers check the bounds before calling. Example: 100 × 50 at 1 bit
// gives 16 bytes a row and 800 bytes in all.
void TBitmap::Allocate(int w, int h, TPixelFormat pf) {
  width_ = w;
  height_ = h;
  pf_ = pf;
  rowBytes_ = RowBytesFor(w, BitsPerPixel(pf));
  TellPixelBuffer(size_t(rowBytes_) * size_t(h));
  bits_.assign(size_t(rowBytes_) * size_t(h), 0);
}

// Clamps negative sizes to 0 and does nothing when the size is unchanged. The pixels that overlap
// the old top-left area are kept and new ones are white; the old state is copied first because
// Allocate overwrites bits_.
void TBitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  // The bound is checked before the copy and the allocation, so a refused size leaves the bitmap
  // unchanged.
  if (!AnyBitmapBound.Allows(width, height)) throw EInvalidGraphicOperation("Bitmap too large");
  TBitmap old(*this);
  Allocate(width, height, pf_);
  // An indexed bitmap without a table, such as a moved-from one, gets the default table before any
  // index is chosen.
  if (palette_.empty() && BitsPerPixel(pf_) <= 8) palette_ = DefaultPalette(pf_);
  const bool indexed = !palette_.empty();
  // The fill colour for indexed bitmaps is the table entry nearest to white, which is index 1 for
  // the default 1-bit table.
  const int white = indexed ? NearestIndex(clWhite) : 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const bool kept = x < old.width_ && y < old.height_;
      if (indexed) SetPixelIndex(x, y, kept ? old.PixelIndex(x, y) : white);
      else RawSet(x, y, kept ? old.RawGet(x, y) : clWhite);
    }
}

// Keeps the format and the colour table, so resizing afterwards works in the same format.
void TBitmap::Clear() {
  width_ = height_ = rowBytes_ = 0;
  bits_.clear();
}

// pfDevice is stored as pf24bit. A change of format repaints every pixel from a copy of the old
// one. Going to an indexed format replaces the table with the default one and maps each colour to
// its nearest index; the local lastColour and lastIndex skip the search along runs of one colour.
// Going to 24 or 32 bits empties the table.
void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (pf == pfDevice) pf = pf24bit;
  if (BitsPerPixel(pf) == 0) throw EInvalidGraphicOperation("Unsupported pixel format");
  if (pf == pf_) return;
  TBitmap old(*this);
  Allocate(old.width_, old.height_, pf);
  palette_ = DefaultPalette(pf);
  // The old cache refers to the table just replaced.
  lastColour_ = clNone;
  TColor lastColour = clNone;
  int lastIndex = 0;
  bool palettised = !palette_.empty();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      TColor c = old.RawGet(x, y);
      if (palettised) {
        if (c != lastColour) {
          lastColour = c;
          lastIndex = NearestIndex(c);
        }
        SetPixelIndex(x, y, lastIndex);
      } else {
        RawSet(x, y, c);
      }
    }
}

// Row 0 is the top row. The pointer covers rowBytes_ bytes including the padding, and out-of-range
// rows throw, which includes any row of an empty bitmap.
uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(kScanLineRange);
  return bits_.data() + size_t(row) * rowBytes_;
}

const uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(kScanLineRange);
  return bits_.data() + size_t(row) * rowBytes_;
}

// Ignored for 24 and 32 bits. The top byte of each colour is stripped, and the table is cut or
// padded with black to exactly 2^bpp entries, so 3 colours given to a 4-bit bitmap become 16
// entries, 13 of them black. Pixels keep their indices.
void TBitmap::SetPalette(const std::vector<TColor>& colours) {
  int bpp = BitsPerPixel(pf_);
  if (bpp > 8) return;
  palette_ = colours;
  lastColour_ = clNone;
  for (TColor& c : palette_) c &= 0xFFFFFF;
  palette_.resize(size_t(1) << bpp, clBlack);
}

// Returns -1 when there is no table. A repeat of the last colour returns the cached index without
// a search. Ties go to the lower index because the test is a strict <, and an exact match ends the
// search early.
int TBitmap::NearestIndex(TColor c) const {
  if (palette_.empty()) return -1;
  c = ColorToRGB(c);
  if (c == lastColour_) return lastIndex_;
  int best = 0;
  int bestDist = 1 << 30;
  for (size_t i = 0; i < palette_.size(); ++i) {
    int d = Distance(c, palette_[i]);
    if (d < bestDist) {
      bestDist = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  lastColour_ = c;
  lastIndex_ = best;
  return best;
}

// In 1-bit rows the most significant bit is the leftmost pixel, so x = 10 reads bit 5 of byte 1.
// In 4-bit rows even x is the high nibble. Direct-colour formats and points outside the bitmap
// give -1.
int TBitmap::PixelIndex(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  const uint8_t* row = bits_.data() + size_t(y) * rowBytes_;
  switch (pf_) {
    case pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case pf4bit: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case pf8bit: return row[x];
    default: return -1;
  }
}

// The index is cut to the field width: the low bit, the low nibble or the low byte. Points outside
// the bitmap are ignored.
void TBitmap::SetPixelIndex(int x, int y, int index) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* row = bits_.data() + size_t(y) * rowBytes_;
  switch (pf_) {
    case pf1bit: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (index & 1) row[x >> 3] |= bit;
      else row[x >> 3] &= uint8_t(~bit);
      break;
    }
    case pf4bit:
      if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
      else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
      break;
    case pf8bit: row[x] = uint8_t(index); break;
    default: break;
  }
}

// Has no bounds check, so callers must pass a point inside the bitmap. Direct-colour pixels are
// stored as blue, green, red, and the fourth byte of 32-bit pixels is not read. An index outside
// the table, including -1 once it is cast to size_t, reads as black.
TColor TBitmap::RawGet(int x, int y) const {
  const uint8_t* row = bits_.data() + size_t(y) * rowBytes_;
  switch (pf_) {
    case pf24bit: {
      const uint8_t* p = row + size_t(x) * 3;
      return RGB(p[2], p[1], p[0]);
    }
    case pf32bit: {
      const uint8_t* p = row + size_t(x) * 4;
      return RGB(p[2], p[1], p[0]);
    }
    default: {
      int i = PixelIndex(x, y);
      return size_t(i) < palette_.size() ? palette_[size_t(i)] : clBlack;
    }
  }
}

// Has no bounds check. The fourth byte of 32-bit pixels is written as 0, and indexed formats store
// the nearest table index.
void TBitmap::RawSet(int x, int y, TColor c) {
  uint8_t* row = bits_.data() + size_t(y) * rowBytes_;
  switch (pf_) {
    case pf24bit: {
      uint8_t* p = row + size_t(x) * 3;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
      break;
    }
    case pf32bit: {
      uint8_t* p = row + size_t(x) * 4;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
      p[3] = 0;
      break;
    }
    default: SetPixelIndex(x, y, NearestIndex(c)); break;
  }
}

TColor TBitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
  return RawGet(x, y);
}

// ColorToRGB resolves the colour before it is stored, so the raw writers only ever see plain RGB
// values.
void TBitmap::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  RawSet(x, y, ColorToRGB(c));
}

// An explicit colour wins unless it is clDefault; otherwise the bottom-left pixel is used (row
// height_ - 1, because rows run from the top), and an empty bitmap gives black.
TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clDefault) return ColorToRGB(transparentColor_);
  if (Empty()) return clBlack;
  return RawGet(0, height_ - 1);
}

// Index 1 (white in the default 1-bit table) marks the pixels that equal c, and index 0 marks all
// the others.
TBitmap TBitmap::CreateMask(TColor c) const {
  TBitmap mask(width_, height_, pf1bit);
  c = ColorToRGB(c);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) mask.SetPixelIndex(x, y, RawGet(x, y) == c ? 1 : 0);
  return mask;
}

// --- BMP -------------------------------------------------------------------------------------------------

void TBitmap::LoadFromStream(const std::vector<uint8_t>& bytes) {
  // Uses the default argument of the bound parameter.
  LoadFromStream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TBitmap::LoadFromStream(std::string_view bytes, const TPictureBound& bound) { ReadBmp(bytes, bound, this); }

// Validates without keeping anything.
void TBitmap::CheckStream(std::string_view bytes, const TPictureBound& bound) { ReadBmp(bytes, bound, nullptr); }

// Reads a BMP file image into Into, or only checks it when Into is null: then every check is made as in a
// read, but no memory is taken for the pixels and the run-length codes are walked without painting them.
void TBitmap::ReadBmp(std::string_view bytes, const TPictureBound& bound, TBitmap* into) {
  // BMP layout: the pixel offset is at 10 and the header size at 14. A 12-byte core header has
  // 16-bit fields and 3-byte table entries, while info headers of 40 to 124 bytes have 32-bit
  // fields and 4-byte entries.
  Reader rd{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  if (rd.U8(0) != 'B' || rd.U8(1) != 'M') throw EInvalidGraphic(kInvalidBitmap);
  uint32_t offBits = rd.U32(10);
  uint32_t headerSize = rd.U32(14);
  int64_t width, height;
  uint32_t bpp, compression = 0, clrUsed = 0;
  size_t tablePos, entrySize;
  uint32_t masks[3] = {0, 0, 0};
  if (headerSize == 12) {
    width = rd.U16(18);
    // The core header's height is a signed 16-bit value.
    height = int16_t(rd.U16(20));
    bpp = rd.U16(24);
    tablePos = 14 + 12;
    entrySize = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    width = rd.S32(18);
    height = rd.S32(22);
    bpp = rd.U16(28);
    compression = rd.U32(30);
    clrUsed = rd.U32(46);
    tablePos = 14 + headerSize;
    entrySize = 4;
    // With bit-field compression, headers of 52 bytes or more hold the three masks at 54. A
    // 40-byte header is followed by them instead, which moves the colour table back 12 bytes.
    if (compression == 3) {
      if (headerSize >= 52) {
        for (int i = 0; i < 3; ++i) masks[i] = rd.U32(54 + 4 * size_t(i));
      } else {
        for (int i = 0; i < 3; ++i) masks[i] = rd.U32(tablePos + 4 * size_t(i));
        tablePos += 12;
      }
    }
  } else {
    throw EInvalidGraphic(kInvalidBitmap);
  }
  // A negative height marks rows stored from the top down.
  bool topDown = height < 0;
  if (topDown) height = -height;
  // The caller's bound is checked from the header, before any memory is taken for the pixels.
  if (width < 0) throw EInvalidGraphic(kInvalidBitmap);
  // Going over the caller's bound is reported as a picture too large for that use; going over the
  // global bound means the file itself is invalid.
  if (!bound.Allows(width, height)) throw EPictureTooLarge(bound);
  if (!AnyBitmapBound.Allows(width, height)) throw EInvalidGraphic(kInvalidBitmap);
  TPixelFormat pf;
  switch (bpp) {
    case 1: pf = pf1bit; break;
    case 4: pf = pf4bit; break;
    case 8: pf = pf8bit; break;
    case 16:
    case 24: pf = pf24bit; break;
    case 32: pf = pf32bit; break;
    default: throw EInvalidGraphic(kInvalidBitmap);
  }
  // Run-length 8 is allowed only at 8 bits, run-length 4 only at 4 bits, and bit fields only at 16
  // or 32 bits. Run-length data may not be top-down.
  bool ok = (compression == 0) || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
            (compression == 3 && (bpp == 16 || bpp == 32));
  if (!ok || ((compression == 1 || compression == 2) && topDown)) throw EInvalidGraphic(kInvalidBitmap);
  // Uncompressed 16-bit pixels are 5-5-5 and are read like bit fields. All 16-bit pictures end up
  // as 24-bit bitmaps.
  if (bpp == 16 && compression == 0) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }

  size_t pixelPos = offBits;
  // A zero pixel offset means the pixels follow the colour table: 54 + 256 × 4 = 1078 for an 8-bit
  // picture with a 40-byte header and no colour count.
  if (pixelPos == 0) pixelPos = tablePos + (bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) * entrySize : 0);
  const int w = int(width), h = int(height);
  // Rows in the file use the file's bit depth, so they match the bitmap's rows except at 16 bits.
  const size_t srcRow = size_t(RowBytesFor(w, int(bpp)));
  // Uncompressed rows must all be there before any memory is taken for them.
  if (compression != 1 && compression != 2) rd.Need(pixelPos, srcRow * size_t(h));
  // A run-length code of two bytes paints at most 255 pixels, so the picture can hold only so many pixels
  // for its bytes. Allowing twice that (for pixels skipped with the code's jumps) and a small picture
  // whatever its code, a tiny file never makes the reader take memory and time for a huge one.
  if (compression == 1 || compression == 2) {
    // Example: 100 bytes of code allow at most 25600 + 65536 = 91136 pixels. A pixel offset past
    // the end counts as no code bytes.
    const uint64_t codeBytes = pixelPos < rd.size ? rd.size - pixelPos : 0;
    if (uint64_t(w) * uint64_t(h) > 256 * codeBytes + 65536) throw EInvalidGraphic(kInvalidBitmap);
  }

  TBitmap result;
  // In check mode no buffer is taken, and the walk below never paints.
  if (into) result.Allocate(w, h, pf);
  if (bpp <= 8) {
    size_t maxEntries = size_t(1) << bpp;
    size_t count = clrUsed ? std::min<size_t>(clrUsed, maxEntries) : maxEntries;
    // A colour count over 256 is refused at every depth, although at most 2^bpp entries are read.
    if (clrUsed > 256) throw EInvalidGraphic(kInvalidBitmap);
    std::vector<TColor> pal;
    for (size_t i = 0; i < count; ++i) {
      size_t p = tablePos + i * entrySize;
      // Only 3 bytes per entry must be present, so the reserved fourth byte of the last entry may
      // fall past the end of the data.
      rd.Need(p, 3);
      if (into) pal.push_back(RGB(uint8_t(rd.U8(p + 2)), uint8_t(rd.U8(p + 1)), uint8_t(rd.U8(p))));
    }
    // The table is padded with black to 2^bpp entries, so any index in the pixel data maps to a
    // colour.
    result.palette_ = pal;
    result.palette_.resize(maxEntries, clBlack);
  }
  if (w == 0 || h == 0) {
    // No pixels to read.
  } else if (compression == 1 || compression == 2) {
    // Run-length coded rows, bottom-up; pixels that the code skips keep index 0.
    size_t p = pixelPos;
    // Painting converts y to row h - 1 - y because run-length data always runs from the bottom up.
    int x = 0, y = 0;  // y counts from the bottom row
    // x stops at w: the pixels past a row's end are neither painted nor counted, so that the time taken
    // follows the code however many pixels it claims before the row ends.
    auto put = [&](int index) {
      if (x >= w) return;
      if (y < h) result.SetPixelIndex(x, h - 1 - y, index);
      ++x;
    };
    const bool paint = into != nullptr;
    while (true) {
      // Codes are: count > 0 repeats value; 0,0 ends a row; 0,1 ends the picture; 0,2 jumps by the
      // next two bytes; 0,n (n ≥ 3) is followed by n literal pixels.
      uint32_t count = rd.U8(p), value = rd.U8(p + 1);
      p += 2;
      if (count > 0) {
        // x never exceeds w, so w - x is never negative and the repeat is cut at the row's end.
        const uint32_t shown = std::min(count, uint32_t(w - x));
        // In check mode x still advances, so the later jumps are clamped just as they are when
        // painting.
        if (!paint) x += int(shown);
        for (uint32_t i = 0; paint && i < shown; ++i)
          put(compression == 1 ? int(value) : int((i & 1) ? (value & 0x0F) : (value >> 4)));
      } else if (value == 0) {
        x = 0;
        ++y;
      } else if (value == 1) {
        break;
      } else if (value == 2) {
        // A jump may carry y past the top row, and the test at the end of the loop then stops the
        // walk.
        x = std::min(x + int(rd.U8(p)), w);
        y += int(rd.U8(p + 1));
        p += 2;
      } else {
        size_t n = value;
        size_t dataBytes = compression == 1 ? n : (n + 1) / 2;
        rd.Need(p, dataBytes);
        for (size_t i = 0; paint && i < n; ++i) {
          uint32_t b = rd.U8(p + (compression == 1 ? i : i / 2));
          put(compression == 1 ? int(b) : int((i & 1) ? (b & 0x0F) : (b >> 4)));
        }
        // Literal data is padded to an even byte count: 3 bytes in 8-bit mode, or 5 pixels (3
        // bytes) in 4-bit mode, both advance by 4.
        p += (dataBytes + 1) & ~size_t(1);
      }
      // Data whose rows run out stops here, even without an end-of-picture code.
      if (y >= h) break;
    }
  } else if (into) {
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = rd.data + pixelPos + srcRow * size_t(row);
      // In bottom-up files the first stored row is the bottom one.
      int y = topDown ? row : h - 1 - row;
      if (bpp == 16) {
        for (int x = 0; x < w; ++x) {
          uint32_t v = src[2 * x] | (uint32_t(src[2 * x + 1]) << 8);
          result.RawSet(x, y,
                        RGB(MaskedComponent(v, masks[0]), MaskedComponent(v, masks[1]), MaskedComponent(v, masks[2])));
        }
      } else if (bpp == 32 && compression == 3) {
        for (int x = 0; x < w; ++x) {
          uint32_t v = src[4 * x] | (uint32_t(src[4 * x + 1]) << 8) | (uint32_t(src[4 * x + 2]) << 16) |
                       (uint32_t(src[4 * x + 3]) << 24);
          result.RawSet(x, y,
                        RGB(MaskedComponent(v, masks[0]), MaskedComponent(v, masks[1]), MaskedComponent(v, masks[2])));
        }
      } else {
        // Every other depth stores rows in the file just as the bitmap does (blue, green, red for
        // direct colour), so each row is copied whole. The fourth byte of 32-bit pixels is then
        // zeroed, as RawSet does.
        std::memcpy(result.bits_.data() + size_t(y) * result.rowBytes_, src, srcRow);
        if (bpp == 32)
          for (int x = 0; x < w; ++x) result.bits_[size_t(y) * result.rowBytes_ + size_t(x) * 4 + 3] = 0;
      }
    }
  }
  if (!into) return;
  // The target is replaced only after the whole read has succeeded, so a throw leaves it
  // unchanged; its transparency settings and canvas are kept.
  into->width_ = result.width_;
  into->height_ = result.height_;
  into->pf_ = result.pf_;
  into->rowBytes_ = result.rowBytes_;
  into->bits_ = std::move(result.bits_);
  into->palette_ = std::move(result.palette_);
  into->lastColour_ = clNone;
}

// Writes an uncompressed BMP with a 40-byte header, a positive height and therefore bottom-up
// rows, with the colour table written only when there is one. Example: a 2 × 2 24-bit bitmap has 8
// bytes a row, a pixel offset of 54 and 70 bytes in all.
std::string TBitmap::SaveToStream() const {
  int bpp = BitsPerPixel(pf_);
  uint32_t tableBytes = uint32_t(palette_.size() * 4);
  uint32_t imageBytes = uint32_t(rowBytes_) * uint32_t(height_);
  uint32_t offBits = 14 + 40 + tableBytes;
  std::string s;
  s.reserve(offBits + imageBytes);
  s += "BM";
  Put32(s, offBits + imageBytes);
  Put32(s, 0);
  Put32(s, offBits);
  Put32(s, 40);
  Put32(s, uint32_t(width_));
  Put32(s, uint32_t(height_));
  Put16(s, 1);
  Put16(s, uint32_t(bpp));
  Put32(s, 0);  // BI_RGB
  Put32(s, imageBytes);
  Put32(s, 3780);  // 96 dpi
  Put32(s, 3780);
  Put32(s, uint32_t(palette_.size()));
  Put32(s, 0);
  for (TColor c : palette_) {
    s.push_back(char(GetBValue(c)));
    s.push_back(char(GetGValue(c)));
    s.push_back(char(GetRValue(c)));
    s.push_back(0);
  }
  for (int y = height_ - 1; y >= 0; --y)
    s.append(reinterpret_cast<const char*>(bits_.data()) + size_t(y) * rowBytes_, size_t(rowBytes_));
  return s;
}

// A DIB is the file without its 14-byte file header.
std::string TBitmap::SaveToDIB() const { return SaveToStream().substr(14); }

void TBitmap::SaveToStream(std::vector<uint8_t>& bytes) const {
  std::string s = SaveToStream();
  bytes.assign(s.begin(), s.end());
}

void TBitmap::LoadFromFile(const std::string& path, const TPictureBound& bound) {
  LoadFromStream(platform::ReadWholeFileOrThrow(path), bound);
}

void TBitmap::SaveToFile(const std::string& path) const { platform::WriteFileAtomic(path, SaveToStream()); }

QImage TBitmap::ToQImage() const {
  // The sizes are clamped to 0 for QImage, and each pixel is read through RawGet, so indexed
  // bitmaps come out in their table colours.
  QImage img(std::max(width_, 0), std::max(height_, 0), QImage::Format_RGB32);
  for (int y = 0; y < height_; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width_; ++x) {
      TColor c = RawGet(x, y);
      line[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return img;
}

void TBitmap::FromQImage(const QImage& image) {
  // Any format is converted to 24 bits and alpha is dropped. The size is checked before Allocate,
  // so a refused image leaves the bitmap unchanged.
  QImage img = image.convertToFormat(QImage::Format_RGB32);
  if (!AnyBitmapBound.Allows(img.width(), img.height())) throw EInvalidGraphicOperation("Bitmap too large");
  Allocate(img.width(), img.height(), pf24bit);
  palette_.clear();
  for (int y = 0; y < height_; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < width_; ++x)
      RawSet(x, y, RGB(uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])), uint8_t(qBlue(line[x]))));
  }
}

bool TBitmap::SavePng(const std::string& path) const { return ToQImage().save(platform::FromPath(path), "PNG"); }

std::map<std::string, std::string> TBitmap::ClipboardFormats() const {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Both formats or none: if PNG encoding fails the map is empty.
  if (!ToQImage().save(&buffer, "PNG")) return {};
  return {{"image/bmp", SaveToStream()}, {"image/png", png.toStdString()}};
}

// ---------------------------------------------------------------------------------------------------------
// Canvas

void TCanvas::HLine(int x0, int x1, int y, TColor c) {
  // Half-open ranges; SetPixel drops points outside the bitmap.
  for (int x = x0; x < x1; ++x) bitmap_->SetPixel(x, y, c);
}

void TCanvas::VLine(int x, int y0, int y1, TColor c) {
  for (int y = y0; y < y1; ++y) bitmap_->SetPixel(x, y, c);
}

void TCanvas::FillRect(const TRect& r) {
  if (Brush.Style == bsClear) return;
  // The rectangle is clipped first, so the unchecked RawSet is safe to use. The colour is resolved
  // once for the whole fill.
  TRect c = IntersectRect(r, TRect(0, 0, bitmap_->Width(), bitmap_->Height()));
  TColor colour = ColorToRGB(Brush.Color);
  for (int y = c.Top; y < c.Bottom; ++y)
    for (int x = c.Left; x < c.Right; ++x) bitmap_->RawSet(x, y, colour);
}

// Draws in the brush colour on the pixels just inside the right and bottom edges of r.
void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty() || Brush.Style == bsClear) return;
  TColor c = Brush.Color;
  HLine(r.Left, r.Right, r.Top, c);
  HLine(r.Left, r.Right, r.Bottom - 1, c);
  VLine(r.Left, r.Top, r.Bottom, c);
  VLine(r.Right - 1, r.Top, r.Bottom, c);
}

// Each ring draws its top and left edges in top and its right and bottom edges in bottom, so both
// the top-right and bottom-left corners take bottom. r is left shrunk for the caller: width 2
// turns (0,0,10,10) into (2,2,8,8).
void Frame3D(TCanvas& canvas, TRect& r, TColor top, TColor bottom, int width) {
  TBitmap& b = canvas.Bitmap();
  for (; width > 0; --width) {
    int l = r.Left, t = r.Top, rr = r.Right - 1, bb = r.Bottom - 1;
    for (int x = l; x < rr; ++x) b.SetPixel(x, t, top);
    for (int y = t; y < bb; ++y) b.SetPixel(l, y, top);
    for (int y = t; y <= bb; ++y) b.SetPixel(rr, y, bottom);
    for (int x = l; x <= rr; ++x) b.SetPixel(x, bb, bottom);
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
}

void TCanvas::Frame3D(TRect& r, TColor top, TColor bottom, int width) { ::Frame3D(*this, r, top, bottom, width); }

// For each destination pixel, the half-open range of source pixels it covers. Shrinking 5 to 2
// gives [0,3) and [3,5); enlarging 2 to 5 gives the single pixels 0, 0, 0, 1, 1.
std::vector<TStretchSpan> StretchSpans(int source, int dest) {
  std::vector<TStretchSpan> spans(size_t(std::max(dest, 0)));
  for (int i = 0; i < dest; ++i) {
    if (source > dest) {
      // The source pixels j with j × dest / source = i, rounded down.
      spans[size_t(i)] = {int((int64_t(i) * source + dest - 1) / dest),
                          int((int64_t(i + 1) * source + dest - 1) / dest)};
    } else {
      const int j = int(int64_t(i) * source / dest);
      spans[size_t(i)] = {j, j + 1};
    }
  }
  return spans;
}

namespace {
// Works on 0x00BBGGRR values, and the mask keeps the top byte zero after a negation.
TColor RasterOp(TCopyMode mode, TColor s, TColor d) {
  switch (mode) {
    case BLACKNESS: return 0;
    case NOTSRCERASE: return ~(s | d) & 0xFFFFFF;
    case NOTSRCCOPY: return ~s & 0xFFFFFF;
    case SRCERASE: return s & ~d & 0xFFFFFF;
    case DSTINVERT: return ~d & 0xFFFFFF;
    case SRCINVERT: return s ^ d;
    case SRCAND: return s & d;
    case MERGEPAINT: return (~s | d) & 0xFFFFFF;
    case SRCPAINT: return s | d;
    case WHITENESS: return 0xFFFFFF;
    default: return s;  // SRCCOPY and anything unknown
  }
}

// Walks the target pixels of clip (inside dest) in a combining stretch of src (a rectangle of a bitmap of
// width × height) onto dest: put(x, y, colour) with the AND of the colours of the source pixels that fall onto
// the target pixel, pixel(sx, sy) reading one of them.
template <class Pixel, class Put>
void CombinedWalk(const TRect& clip, const TRect& dest, const TRect& src, int width, int height, Pixel pixel, Put put) {
  // Spans are indexed from dest's corner, shifted by src's corner and cut to the bitmap. The AND
  // starts from white, so a single black pixel among white ones turns the target pixel black.
  const std::vector<TStretchSpan> columns = StretchSpans(src.Width(), dest.Width()),
                                  rows = StretchSpans(src.Height(), dest.Height());
  const auto clamped = [](TStretchSpan span, int offset, int size) {
    return TStretchSpan{std::max(span.First + offset, 0), std::min(span.Last + offset, size)};
  };
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    const TStretchSpan ys = clamped(rows[size_t(y - dest.Top)], src.Top, height);
    if (ys.First >= ys.Last) continue;
    for (int x = clip.Left; x < clip.Right; ++x) {
      const TStretchSpan xs = clamped(columns[size_t(x - dest.Left)], src.Left, width);
      if (xs.First >= xs.Last) continue;
      TColor c = 0xFFFFFF;
      for (int sy = ys.First; sy < ys.Last; ++sy)
        for (int sx = xs.First; sx < xs.Last; ++sx) c &= pixel(sx, sy);
      put(x, y, c);
    }
  }
}

// One source pixel's share of a destination pixel along one axis.
struct TShare {
  int Index;
  uint32_t Weight;
};

// The source pixels of each destination pixel along an axis with their weights: shrinking, the length of
// the overlap of source pixel j ([j × dest, (j + 1) × dest)) with destination pixel i ([i × source,
// (i + 1) × source)), in units of 1 / (source × dest) of the source; enlarging, the one pixel that the AND
// stretch repeats there.
std::vector<std::vector<TShare>> AreaShares(int source, int dest) {
  // Example of shrinking 3 to 2: pixel 0 takes {0: 2, 1: 1} and pixel 1 takes {1: 1, 2: 2}, so
  // each weight sum equals the source length.
  std::vector<std::vector<TShare>> shares(size_t(std::max(dest, 0)));
  for (int i = 0; i < dest; ++i) {
    if (source <= dest) {
      shares[size_t(i)].push_back({int(int64_t(i) * source / dest), 1});
      continue;
    }
    const int64_t lo = int64_t(i) * source, hi = lo + source;
    for (int64_t j = lo / dest; j * dest < hi; ++j) {
      const int64_t overlap = std::min(hi, (j + 1) * dest) - std::max(lo, j * dest);
      if (overlap > 0) shares[size_t(i)].push_back({int(j), uint32_t(overlap)});
    }
  }
  return shares;
}

// As CombinedWalk, with the weighted average of the source pixels (HALFTONE) in place of their AND. Source
// pixels outside the bitmap do not count; a target pixel that none of them reaches is left.
template <class Pixel, class Put>
void AveragedWalk(const TRect& clip, const TRect& dest, const TRect& src, int width, int height, Pixel pixel, Put put) {
  // A pixel's weight is the product of its row and column shares. Each channel is averaged
  // separately.
  const auto columns = AreaShares(src.Width(), dest.Width()), rows = AreaShares(src.Height(), dest.Height());
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    const std::vector<TShare>& ys = rows[size_t(y - dest.Top)];
    for (int x = clip.Left; x < clip.Right; ++x) {
      const std::vector<TShare>& xs = columns[size_t(x - dest.Left)];
      uint64_t r = 0, g = 0, b = 0, total = 0;
      for (const TShare& sy : ys) {
        const int py = sy.Index + src.Top;
        if (py < 0 || py >= height) continue;
        for (const TShare& sx : xs) {
          const int px = sx.Index + src.Left;
          if (px < 0 || px >= width) continue;
          const uint64_t w = uint64_t(sy.Weight) * sx.Weight;
          const TColor c = pixel(px, py);
          r += w * GetRValue(c);
          g += w * GetGValue(c);
          b += w * GetBValue(c);
          total += w;
        }
      }
      if (total == 0) continue;
      // Rounds to the nearest value, with halves rounding up.
      const auto mean = [total](uint64_t sum) { return uint8_t((sum + total / 2) / total); };
      put(x, y, RGB(mean(r), mean(g), mean(b)));
    }
  }
}

// How Blit shrinks: nearest source pixel, AND of the source pixels, or their area average.
enum class TShrink { Nearest, And, Average };

// Every mode other than HALFTONE gives the AND shrink.
TShrink ShrinkOf(TStretchMode mode) { return mode == HALFTONE ? TShrink::Average : TShrink::And; }

// Copies src (a rectangle of source) onto dest of target. keep(colour) → leave the target pixel; map(s, d) →
// the new colour; plain says that keep never holds and map gives s. Enlarging repeats pixels (nearest
// neighbour). Shrinking takes the AND of the colours of all source pixels that fall onto one target pixel, as
// the default stretch mode of the Windows drawing layer does (BLACKONWHITE: thin dark lines on a light ground
// survive), or their area average (HALFTONE), or, for a keyed (transparent) copy, the nearest source pixel.
template <class Keep, class Map>
void Blit(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& src, TShrink shrink, bool plain,
          Keep keep, Map map) {
  const bool combine = shrink != TShrink::Nearest;
  // Only target pixels inside both dest and the target bitmap are visited.
  const TRect clip = IntersectRect(dest, TRect(0, 0, target.Width(), target.Height()));
  if (clip.IsEmpty() || src.IsEmpty()) return;
  const TBitmap* from = &source;
  TBitmap copy;
  // Copying a bitmap onto itself reads from a copy, so pixels already written are not read again
  // as source.
  if (from == &target) {
    copy = source;
    from = &copy;
  }
  // The direct path needs a non-empty source for ScanLine(0) to succeed; the target has pixels
  // because the clip is not empty.
  if (combine && plain && from->PixelFormat() == pf24bit && target.PixelFormat() == pf24bit && !from->Empty()) {
    // 24 bits onto 24 bits in a plain copy (pictures stretched for files, the printer and the preview): the
    // rows' bytes are read and written directly.
    const uint8_t* const bits = from->ScanLine(0);
    uint8_t* const out = target.ScanLine(0);
    const size_t stride = size_t(from->RowBytes()), outStride = size_t(target.RowBytes());
    const auto pixel = [bits, stride](int sx, int sy) {
      const uint8_t* p = bits + size_t(sy) * stride + size_t(sx) * 3;
      return RGB(p[2], p[1], p[0]);
    };
    const auto put = [out, outStride](int x, int y, TColor c) {
      uint8_t* p = out + size_t(y) * outStride + size_t(x) * 3;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    };
    if (shrink == TShrink::Average) AveragedWalk(clip, dest, src, from->Width(), from->Height(), pixel, put);
    else CombinedWalk(clip, dest, src, from->Width(), from->Height(), pixel, put);
    return;
  }
  // The general path reads and writes through GetPixel and SetPixel, and hands map the target's
  // current colour for the raster operations.
  const auto put = [&target, &keep, &map](int x, int y, TColor s) {
    if (!keep(s)) target.SetPixel(x, y, map(s, target.GetPixel(x, y)));
  };
  const auto pixel = [from](int sx, int sy) { return from->GetPixel(sx, sy); };
  if (shrink == TShrink::Average) {
    AveragedWalk(clip, dest, src, from->Width(), from->Height(), pixel, put);
    return;
  }
  if (combine) {
    CombinedWalk(clip, dest, src, from->Width(), from->Height(), pixel, put);
    return;
  }
  // Nearest neighbour takes offset × source / dest rounded down, so shrinking 4 to 2 reads source
  // columns 0 and 2. Source points outside the bitmap are skipped.
  const int dw = dest.Width(), dh = dest.Height(), sw = src.Width(), sh = src.Height();
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    const int sy = src.Top + int(int64_t(y - dest.Top) * sh / dh);
    if (sy < 0 || sy >= from->Height()) continue;
    for (int x = clip.Left; x < clip.Right; ++x) {
      const int sx = src.Left + int(int64_t(x - dest.Left) * sw / dw);
      if (sx < 0 || sx >= from->Width()) continue;
      put(x, y, from->GetPixel(sx, sy));
    }
  }
}
}  // namespace

// Draws at the source's own size.
void TCanvas::Draw(int x, int y, const TBitmap& src) {
  StretchDraw(TRect(x, y, x + src.Width(), y + src.Height()), src);
}

// Transparent bitmaps are copied nearest-pixel, skipping pixels of the key colour. Others go
// through a plain copy that honours StretchMode.
void TCanvas::StretchDraw(const TRect& dest, const TBitmap& src) {
  TRect all(0, 0, src.Width(), src.Height());
  if (src.Transparent()) {
    TColor key = src.TransparentColor();
    Blit(
        *bitmap_, dest, src, all, TShrink::Nearest, false, [key](TColor c) { return c == key; },
        [](TColor s, TColor) { return s; });
  } else {
    Blit(
        *bitmap_, dest, src, all, ShrinkOf(StretchMode), true, [](TColor) { return false; },
        [](TColor s, TColor) { return s; });
  }
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& src) {
  TCopyMode mode = CopyMode;
  // The copy is plain only for SRCCOPY, which allows the direct 24-bit path. In other modes the
  // AND or average of the source is formed first, and the raster operation is then applied with
  // the target pixel.
  Blit(
      *bitmap_, dest, *source.bitmap_, src, ShrinkOf(StretchMode), mode == SRCCOPY, [](TColor) { return false; },
      [mode](TColor s, TColor d) { return RasterOp(mode, s, d); });
}

// Pixels of the key colour are drawn in the brush colour. The copy is always nearest-pixel.
void TCanvas::BrushCopy(const TRect& dest, const TBitmap& src, const TRect& srcRect, TColor key) {
  TColor k = ColorToRGB(key), b = ColorToRGB(Brush.Color);
  Blit(
      *bitmap_, dest, src, srcRect, TShrink::Nearest, false, [](TColor) { return false; },
      [k, b](TColor s, TColor) { return s == k ? b : s; });
}

TColor TCanvas::Pixels(int x, int y) const { return bitmap_->GetPixel(x, y); }

void TCanvas::SetPixels(int x, int y, TColor c) { bitmap_->SetPixel(x, y, c); }

void TCanvas::MoveTo(int x, int y) { penPos_ = TPoint(x, y); }

// Bresenham's line with a w × w square pen, offset by w / 2 so that a width of 3 covers -1 to +1.
// The end point itself is not drawn, and the pen position moves even with a clear pen.
void TCanvas::LineTo(int x1, int y1) {
  int x0 = penPos_.X, y0 = penPos_.Y;
  penPos_ = TPoint(x1, y1);
  if (Pen.Style == psClear) return;
  int w = std::max(1, Pen.Width);
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (!(x0 == x1 && y0 == y1)) {
    for (int oy = 0; oy < w; ++oy)
      for (int ox = 0; ox < w; ++ox) bitmap_->SetPixel(x0 - w / 2 + ox, y0 - w / 2 + oy, Pen.Color);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TCanvas::Rectangle(const TRect& r) {
  if (r.IsEmpty()) return;
  if (Brush.Style != bsClear) {
    TColor saved = Brush.Color;
    // The fill is inset by one pixel, so the pen outline drawn next covers the border.
    FillRect(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
    Brush.Color = saved;
  }
  if (Pen.Style == psClear) return;
  TColor c = Pen.Color;
  HLine(r.Left, r.Right, r.Top, c);
  HLine(r.Left, r.Right, r.Bottom - 1, c);
  VLine(r.Left, r.Top, r.Bottom, c);
  VLine(r.Right - 1, r.Top, r.Bottom, c);
}

int TCanvas::TextWidth(const std::string& text) const { return TextExtent(text).X; }

int TCanvas::TextHeight(const std::string& text) const { return TextExtent(text).Y; }

TPoint TCanvas::TextExtent(const std::string& text) const {
  // The width is Qt's advance of the converted text, and the height is the font's full line
  // height.
  QFontMetrics fm(Font.ToQFont());
  return TPoint(fm.horizontalAdvance(platform::FromCp1252(text)), fm.height());
}

// With a solid brush the text cell is filled first. The pen position ends at the right end of the
// text.
void TCanvas::TextOut(int x, int y, const std::string& text) {
  TPoint ext = TextExtent(text);
  TRect cell(x, y, x + ext.X, y + ext.Y);
  DrawText(cell, x, y, text, Brush.Style != bsClear, cell);
  penPos_ = TPoint(x + ext.X, y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  DrawText(r, x, y, text, Brush.Style != bsClear, r);
}

// Only pixels that the painting changed are written back, so the rest keep their exact stored
// values, indices included. The text's top is at y, and the ascent moves it to Qt's baseline.
void TCanvas::DrawText(const TRect& clip, int x, int y, const std::string& text, bool opaque, const TRect& fill) {
  if (opaque) FillRect(IntersectRect(fill, clip));
  TRect area = IntersectRect(clip, TRect(0, 0, bitmap_->Width(), bitmap_->Height()));
  if (area.IsEmpty() || text.empty()) return;
  QImage img(area.Width(), area.Height(), QImage::Format_RGB32);
  for (int yy = 0; yy < area.Height(); ++yy) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
    for (int xx = 0; xx < area.Width(); ++xx) {
      TColor c = bitmap_->RawGet(area.Left + xx, area.Top + yy);
      line[xx] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  QImage before = img;
  {
    QPainter p(&img);
    QFont f = Font.ToQFont();
    // In indexed formats, antialiased edges would become blends that are then mapped to their
    // nearest table entries, so smoothing is turned off.
    if (bitmap_->PixelFormat() != pf24bit && bitmap_->PixelFormat() != pf32bit) f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(platform::ToQColor(Font.Color));
    QFontMetrics fm(f);
    p.drawText(x - area.Left, y - area.Top + fm.ascent(), platform::FromCp1252(text));
  }
  for (int yy = 0; yy < area.Height(); ++yy) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(yy));
    const auto* old = reinterpret_cast<const QRgb*>(before.constScanLine(yy));
    for (int xx = 0; xx < area.Width(); ++xx)
      if (line[xx] != old[xx])
        bitmap_->RawSet(area.Left + xx, area.Top + yy,
                        RGB(uint8_t(qRed(line[xx])), uint8_t(qGreen(line[xx])), uint8_t(qBlue(line[xx]))));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Image list

void TImageList::SetSize(int width, int height) {
  // A new size drops every image, since the stored images and masks depend on it.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  images_.clear();
}

void TImageList::Clear() { images_.clear(); }

// The top-left width_ × height_ area of image is taken. Pixels outside image (clNone) or of the
// key colour become transparent and are stored black. Returns the new index.
int TImageList::AddMasked(const TBitmap& image, TColor maskColour) {
  TColor key = ColorToRGB(maskColour);
  Item item{TBitmap(width_, height_, pf24bit), std::vector<uint8_t>(size_t(width_) * height_, 1)};
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      TColor c = image.GetPixel(x, y);
      bool transparent = c == clNone || c == key;
      item.Transparent[size_t(y) * width_ + x] = transparent;
      item.Image.SetPixel(x, y, transparent ? clBlack : c);
    }
  images_.push_back(std::move(item));
  return Count() - 1;
}

int TImageList::Add(const TBitmap& image, const TBitmap* mask) {
  Item item{TBitmap(width_, height_, pf24bit), std::vector<uint8_t>(size_t(width_) * height_, 1)};
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      TColor c = image.GetPixel(x, y);
      // Any mask pixel that is not black, including one outside the mask (clNone), makes the pixel
      // transparent.
      bool transparent = c == clNone || (mask && mask->GetPixel(x, y) != clBlack);
      item.Transparent[size_t(y) * width_ + x] = transparent;
      item.Image.SetPixel(x, y, transparent ? clBlack : c);
    }
  images_.push_back(std::move(item));
  return Count() - 1;
}

// Transparent pixels are skipped, and SetPixel drops points outside the canvas.
void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  const Item& item = images_[size_t(index)];
  TBitmap& target = canvas.Bitmap();
  for (int yy = 0; yy < height_; ++yy)
    for (int xx = 0; xx < width_; ++xx)
      if (!item.Transparent[size_t(yy) * width_ + xx]) target.SetPixel(x + xx, y + yy, item.Image.GetPixel(xx, yy));
}

void TImageList::GetBitmap(int index, TBitmap& image) const {
  // An index out of range gives an empty bitmap.
  if (index < 0 || index >= Count()) {
    image = TBitmap();
    return;
  }
  image = images_[size_t(index)].Image;
}

void TImageList::GetMask(int index, TBitmap& mask) const {
  // Index 1 marks transparent pixels; an index out of range leaves a mask of the list's size with
  // every pixel at 0.
  mask = TBitmap(width_, height_, pf1bit);
  if (index < 0 || index >= Count()) return;
  const Item& item = images_[size_t(index)];
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) mask.SetPixelIndex(x, y, item.Transparent[size_t(y) * width_ + x] ? 1 : 0);
}
