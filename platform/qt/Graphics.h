#pragma once
// Pixels: our own bitmap with the classic pixel formats (1, 4, 8, 24 and 32 bits per pixel, rows padded to
// 4 bytes, a colour table for the palette formats), a canvas that draws on it, a font record, an image list
// with masked images, and BMP files. Everything but text is computed here exactly to the pixel; text goes
// through QPainter.
//
// Memory layout of a row (ScanLine): pf1bit most significant bit first, pf4bit high nibble first, pf8bit one
// index per byte, pf24bit blue, green, red, pf32bit blue, green, red, 0. Row 0 is the top row.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"

class QImage;
class QFont;

// A picture file or stream that cannot be read ("Bitmap image is not valid", ...).
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most of a picture that its caller can take: pixels per edge and in all. The picture readers take the
// size from the header and refuse a picture beyond the bound before they take memory for its pixels.
struct TPictureBound {
  int64_t MaxEdge;
  int64_t MaxPixels;
  constexpr bool Allows(int64_t width, int64_t height) const {
    return width >= 0 && height >= 0 && width <= MaxEdge && height <= MaxEdge && width * height <= MaxPixels;
  }
  // "The <what> is too large: at most 4096 pixels per edge and 16 M pixels."
  std::string TooLargeText(const std::string& what) const;
};
// Any bitmap: what SetSize takes, so that every bitmap that is written can be read again.
extern const TPictureBound AnyBitmapBound;

// A picture whose header declares more than the reader's caller takes; nothing was allocated for it.
class EPictureTooLarge : public EInvalidGraphic {
 public:
  explicit EPictureTooLarge(const TPictureBound& bound) : EInvalidGraphic(bound.TooLargeText("picture")) {}
};

// Told of every pixel buffer a bitmap takes, with its size in bytes (for tests that bound the readers'
// memory). One listener; nullptr removes it.
using TPixelBufferListener = void (*)(size_t bytes);
void SetPixelBufferListener(TPixelBufferListener listener);

// An operation the bitmap cannot do ("Scan line index out of range", an unsupported pixel format).
class EInvalidGraphicOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbered as the VCL numbers them. pfDevice is taken as pf24bit; pf15bit, pf16bit and pfCustom are not
// supported (SetPixelFormat raises EInvalidGraphicOperation).
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Bits per pixel of a supported format (pfDevice: 24); 0 for the others.
int BitsPerPixel(TPixelFormat pf);

// Raster operations of CopyRect (CopyMode), with their Windows values.
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t WHITENESS = 0x00FF0062;
using TCopyMode = uint32_t;

// Font style bits (the same numbers as the program's font style number).
constexpr unsigned fsBold = 1;
constexpr unsigned fsItalic = 2;
constexpr unsigned fsUnderline = 4;
constexpr unsigned fsStrikeOut = 8;
using TFontStyles = unsigned;

constexpr int DEFAULT_CHARSET = 1;

struct TFont {
  std::string Name = "MS Sans Serif";  // family name (Windows-1252 bytes)
  int Size = 8;                        // points; pixels at 96 DPI (PixelHeight)
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  int Charset = DEFAULT_CHARSET;
  // The character height in pixels: Size × 96 / 72, rounded.
  int PixelHeight() const;
  // The VCL's Height: the negative pixel height.
  int Height() const { return -PixelHeight(); }
  // Sets Size from a pixel height (either sign).
  void SetHeight(int pixels);
  QFont ToQFont() const;
  bool operator==(const TFont&) const = default;
};

enum TBrushStyle { bsSolid, bsClear };
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

enum TPenStyle { psSolid, psClear };
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
};

class TBitmap;

// Stretching a length of source pixels to dest pixels: the source pixels [First, Last) of each destination
// pixel. Enlarging (source ≤ dest) repeats pixels: one source pixel each, j = i × source / dest. Shrinking
// gives every destination pixel the source pixels that fall onto it (j × dest / source = i, rounded down); a
// stretch combines their colours with AND, as the default stretch mode of the Windows drawing layer
// (BLACKONWHITE) does, so one-pixel dark lines on a light ground survive.
struct TStretchSpan {
  int First = 0, Last = 0;
};
std::vector<TStretchSpan> StretchSpans(int source, int dest);

// How a canvas shrinks what it stretches (CopyRect, StretchDraw), with the Windows values: BLACKONWHITE, the
// default, combines the source pixels with AND as above, which suits line art such as the diagram; HALFTONE
// gives every destination pixel the average of the source area it covers (each source pixel weighted by the
// part of it that falls onto the destination pixel), which keeps the colours of a photograph. Enlarging
// repeats pixels in both modes.
enum TStretchMode { BLACKONWHITE = 1, HALFTONE = 4 };

// The drawing surface of one bitmap. Coordinates may lie outside the bitmap (negative origins included);
// every operation clips to the bitmap. Colours are turned into the bitmap's format as SetPixels does.
class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;
  TCopyMode CopyMode = SRCCOPY;
  TStretchMode StretchMode = BLACKONWHITE;

  TBitmap& Bitmap() const { return *bitmap_; }

  // Fills the rectangle with the brush colour (nothing with bsClear).
  void FillRect(const TRect& r);
  // A one-pixel frame along the inside of the rectangle in the brush colour.
  void FrameRect(const TRect& r);
  // Width nested one-pixel frames: left and top sides in top, right and bottom sides (the top-right and
  // bottom-left corners included) in bottom; r shrinks by one pixel on every side after each frame.
  void Frame3D(TRect& r, TColor top, TColor bottom, int width);
  // Draws the whole source with its top-left at (x, y); a Transparent source leaves the pixels of its
  // transparent colour out.
  void Draw(int x, int y, const TBitmap& src);
  // Copies src rectangle of source onto dest with CopyMode, stretched as StretchSpans says where the sizes
  // differ. The source may be this canvas.
  void CopyRect(const TRect& dest, const TCanvas& source, const TRect& src);
  // Draws the whole source stretched into dest as CopyRect does; a Transparent source as Draw, nearest
  // neighbour.
  void StretchDraw(const TRect& dest, const TBitmap& src);
  // CopyRect with SRCCOPY in which every source pixel of colour key becomes the brush colour.
  void BrushCopy(const TRect& dest, const TBitmap& src, const TRect& srcRect, TColor key);
  // The colour of a pixel; clNone outside the bitmap.
  TColor Pixels(int x, int y) const;
  void SetPixels(int x, int y, TColor c);

  // Lines with the pen (the end point is not drawn, as GDI does); Rectangle frames with the pen and fills
  // the inside with the brush.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() const { return penPos_; }
  void Rectangle(const TRect& r);

  // Text in the canvas font (Windows-1252 bytes).
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  TPoint TextExtent(const std::string& text) const;  // X width, Y height
  // Text with its top-left at (x, y); the glyph cell is filled with the brush first unless bsClear.
  void TextOut(int x, int y, const std::string& text);
  // Text at (x, y) clipped to r; r is filled with the brush first unless bsClear (opaque).
  void TextRect(const TRect& r, int x, int y, const std::string& text);

 private:
  friend class TBitmap;
  explicit TCanvas(TBitmap* b) : bitmap_(b) {}
  void DrawText(const TRect& clip, int x, int y, const std::string& text, bool opaque, const TRect& fill);
  void HLine(int x0, int x1, int y, TColor c);
  void VLine(int x, int y0, int y1, TColor c);
  TBitmap* bitmap_;
  TPoint penPos_;
};

// Whoever keeps a canvas beyond one call (an animation that goes on drawing on it) is told when the canvas goes
// away with its bitmap. One listener; nullptr removes it.
using TCanvasGoneListener = void (*)(const TCanvas* canvas);
void SetCanvasGoneListener(TCanvasGoneListener listener);

// Frame3D as a free routine, as the VCL offers it.
void Frame3D(TCanvas& canvas, TRect& r, TColor top, TColor bottom, int width);

class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat pf = pf24bit);
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  // Moving hands the pixels over and leaves other empty (0 x 0); each bitmap keeps its own canvas.
  TBitmap(TBitmap&& other) noexcept;
  TBitmap& operator=(TBitmap&& other) noexcept;
  ~TBitmap();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TPixelFormat PixelFormat() const { return pf_; }
  // Row length in bytes, padded to 4.
  int RowBytes() const { return rowBytes_; }

  // New size: the pixels that stay inside are kept, new pixels are white (palette formats: index of the
  // nearest colour to white). Negative values count as 0.
  void SetSize(int width, int height);
  void SetWidth(int w) { SetSize(w, height_); }
  void SetHeight(int h) { SetSize(width_, h); }
  // Converts every pixel in place: to a palette format through the nearest colour of the new format's
  // default colour table (pf1bit black and white, pf4bit the 16 VGA colours, pf8bit VgaAndCube256).
  void SetPixelFormat(TPixelFormat pf);
  void Assign(const TBitmap& other) { *this = other; }
  // Drops all pixels (0 × 0); keeps the pixel format.
  void Clear();

  // Row access with bounds check (EInvalidGraphicOperation "Scan line index out of range").
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;

  // The colour table (RGB TColor values) of a palette format; empty for 24 and 32 bits. SetPalette replaces
  // the table (its size is cut or filled with black to 2, 16 or 256 entries); the pixel indices stay.
  const std::vector<TColor>& Palette() const { return palette_; }
  void SetPalette(const std::vector<TColor>& colours);
  static std::vector<TColor> DefaultPalette(TPixelFormat pf);

  // Pixel access without the canvas. GetPixel returns clNone outside; SetPixel ignores points outside and
  // stores the nearest palette entry in palette formats. PixelIndex/SetPixelIndex: the raw index in palette
  // formats (-1 outside / for 24 and 32 bits).
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);
  int PixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, int index);
  // The palette index nearest to a colour (ties to the lower index); -1 for 24 and 32 bits.
  int NearestIndex(TColor c) const;

  // Transparency for Draw and StretchDraw. TransparentColor is the set colour, or while it is clDefault the
  // colour of the bottom-left pixel.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t) { transparent_ = t; }
  TColor TransparentColor() const;
  void SetTransparentColor(TColor c) { transparentColor_ = c; }
  // A pf1bit mask of this size: white (index 1) where the pixel has colour c, black elsewhere.
  TBitmap CreateMask(TColor c) const;

  // BMP: reads 1, 4, 8 (also RLE-compressed), 16, 24 and 32 bits per pixel, top-down or bottom-up, with
  // the core or the info header; raises EInvalidGraphic for anything malformed and keeps its old content
  // then. A picture beyond Bound raises EPictureTooLarge before its pixels take memory. Writes an
  // uncompressed bottom-up BMP in the bitmap's own format.
  void LoadFromStream(std::string_view bytes, const TPictureBound& bound = AnyBitmapBound);
  void LoadFromStream(const std::vector<uint8_t>& bytes);
  // Raises what LoadFromStream raises for the same bytes, without taking memory for the pixels; its time
  // follows the bytes, not the pixels they declare.
  static void CheckStream(std::string_view bytes, const TPictureBound& bound = AnyBitmapBound);
  std::string SaveToStream() const;
  void SaveToStream(std::vector<uint8_t>& bytes) const;
  // The same picture without the 14-byte file header: info header, colour table, rows (CF_DIB).
  std::string SaveToDIB() const;
  // File errors raise platform EInOutError.
  void LoadFromFile(const std::string& path, const TPictureBound& bound = AnyBitmapBound);
  void SaveToFile(const std::string& path) const;  // written atomically

  TCanvas& Canvas() { return *canvas_; }
  const TCanvas& Canvas() const { return *canvas_; }

  // Qt conversions: ToQImage gives a 32-bit RGB image; FromQImage takes any image as pf24bit.
  QImage ToQImage() const;
  void FromQImage(const QImage& image);
  // Writes a PNG (for people to look at); false on failure.
  bool SavePng(const std::string& path) const;
  // The picture as other programs paste it: a whole BMP file at the bitmap's depth ("image/bmp") and a PNG of
  // the same pixels ("image/png"); empty when the PNG cannot be made.
  std::map<std::string, std::string> ClipboardFormats() const;

 private:
  friend class TCanvas;
  static void ReadBmp(std::string_view bytes, const TPictureBound& bound, TBitmap* into);
  void Allocate(int w, int h, TPixelFormat pf);
  TColor RawGet(int x, int y) const;  // no bounds check
  void RawSet(int x, int y, TColor c);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat pf_ = pf24bit;
  int rowBytes_ = 0;
  std::vector<uint8_t> bits_;
  std::vector<TColor> palette_;
  bool transparent_ = false;
  TColor transparentColor_ = clDefault;
  std::unique_ptr<TCanvas> canvas_;
  // The last colour looked up in the colour table, so runs of one colour are found once.
  mutable TColor lastColour_ = clNone;
  mutable int lastIndex_ = 0;
};

// A list of equally sized images, each with a mask (pixels of the mask are left out when drawn).
class TImageList {
 public:
  TImageList() = default;
  TImageList(int width, int height) : width_(width), height_(height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }
  // Sets the image size; drops all images.
  void SetSize(int width, int height);
  void Clear();
  // Adds an image with the pixels of maskColour transparent; returns its index. The image is cut or padded
  // (transparent) to the list's size.
  int AddMasked(const TBitmap& image, TColor maskColour);
  // Adds an image with a mask bitmap (white pixels transparent); nullptr: all opaque.
  int Add(const TBitmap& image, const TBitmap* mask);
  // Draws image index with its top-left at (x, y); an index outside the list draws nothing.
  void Draw(TCanvas& canvas, int x, int y, int index) const;
  // The image (pf24bit) with its transparent pixels black, and its pf1bit mask.
  void GetBitmap(int index, TBitmap& image) const;
  void GetMask(int index, TBitmap& mask) const;

 private:
  struct Item {
    TBitmap Image;
    std::vector<uint8_t> Transparent;  // one flag per pixel, row-major
  };
  int width_ = 16;
  int height_ = 16;
  std::vector<Item> images_;
};
