#pragma once
// The GIF picture: an image object with a header (logical screen, global colour table), a list of frames
// (descriptor, local colour table, pixels, extensions) and the trailer; writing it as a GIF87a/GIF89a file
// and reading any GIF file back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFCommon.h"
#include "gif/GIFEncoders.h"
#include "platform/Geometry.h"
#include "platform/qt/Graphics.h"

#include "gif/GIFReduce.h"
#include "gif/GIFPainter.h"
#include <mutex>

inline TPixelFormat GetPixelFormat(const TBitmap& bitmap) { return bitmap.PixelFormat(); }
inline void SetPixelFormat(TBitmap& bitmap, TPixelFormat format) { bitmap.SetPixelFormat(format); }

class TGIFPicture;
class TGIFSubImage;
class TGIFList;

// Largest width or height of a GIF image or frame: the file holds them in 16 bits.
constexpr size_t GIFMaxDimension = 65535;
// Reading refuses a frame above GIFMaxReadPixels pixels and an image whose frames together hold more than
// GIFMaxReadTotalPixels (a long animation of many full-screen frames stays below it); a frame above 2^20
// pixels is also refused when the rest of the stream could not fill it even at the densest LZW data (fewer
// than 4096 pixels per byte).
constexpr size_t GIFMaxReadPixels = size_t(1) << 28;
constexpr size_t GIFMaxReadTotalPixels = size_t(1) << 30;
constexpr size_t GIFMaxPixelsPerByte = 4096;

// Progress of a long operation: stage 0 starting, 1 running, 2 ending.
enum TProgressStage { psStarting = 0, psRunning = 1, psEnding = 2 };
using TGIFProgressEvent = std::function<void(const void* sender, TProgressStage stage, int percent, bool redrawNow,
                                             const TRect& rect, const std::string& text)>;
using TGIFWarningEvent = std::function<void(const void* sender, int severity, const std::string& text)>;

// Base of every part of a GIF file.
class TGIFItem {
 public:
  explicit TGIFItem(TGIFPicture* image) : FImage(image) {}
  virtual ~TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  virtual TGIFVersionLevel RequiredVersion() const { return vl87a; }
  virtual void ReportWarning(int severity, const std::string& text);
  virtual void SaveToStream(std::ostream& stream) = 0;
  virtual void LoadFromStream(std::istream& stream) = 0;
  // Writes the item alone into a file (through a temporary file renamed over the target).
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromFile(const std::string& fileName);

  TGIFPicture* Image() const { return FImage; }
  // Moves the item (and what it holds) to another image.
  virtual void SetImage(TGIFPicture* image) { FImage = image; }

 protected:
  TGIFPicture* FImage;
};

// An ordered list of items that it owns.
class TGIFList {
 public:
  explicit TGIFList(TGIFPicture* image) : FImage(image) {}
  virtual ~TGIFList();
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;

  virtual void ReportWarning(int severity, const std::string& text);
  virtual void SaveToStream(std::ostream& stream);

  TGIFItem* ItemAt(size_t index) const { return FItems.at(index); }
  size_t ItemCount() const { return FItems.size(); }
  size_t AppendItem(TGIFItem* item);
  // Takes the item out and frees it.
  void DeleteItem(size_t index);
  void DeleteAll();
  // Takes the item out without freeing it (nothing when it is not in the list).
  void RemoveItem(TGIFItem* item);
  TGIFPicture* Image() const { return FImage; }
  // Moves the list and its items to another image.
  void SetImage(TGIFPicture* image) {
    FImage = image;
    for (auto* item : FItems) item->SetImage(image);
  }

 protected:
  std::vector<TGIFItem*> FItems;
  TGIFPicture* FImage;
};

// ---- extensions ----

class TGIFExtension;

// A class of extension: its label, how to make one, and how to choose a more specific class from the bytes
// that follow the label.
struct TGIFExtensionClass {
  const char* Name;
  uint8_t Label;
  // nullptr for an abstract class.
  TGIFExtension* (*Create)(TGIFSubImage* frame);
  // Returns the class itself, another class, or nullptr.
  const TGIFExtensionClass* (*ResolveClass)(const TGIFExtensionClass* self, std::istream& stream);
};

class TGIFExtensionList : public TGIFList {
 public:
  explicit TGIFExtensionList(TGIFSubImage* frame);
  void LoadFromStream(std::istream& stream, TGIFSubImage* frame);
  TGIFExtension* Extension(size_t index) const;

 private:
  TGIFSubImage* FFrame;
};

class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage* frame);
  ~TGIFExtension() override;
  virtual uint8_t ExtensionLabel() const = 0;
  virtual const TGIFExtensionClass& Class() const = 0;
  TGIFVersionLevel RequiredVersion() const override { return vl89a; }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;
  TGIFSubImage* Frame() const { return FFrame; }
  // The list no longer holds this extension (it is being freed by the list).
  void Detach() { FFrame = nullptr; }

 protected:
  void ReadBlockHead(std::istream& stream);
  TGIFSubImage* FFrame;
};

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFGraphicControlExtension(TGIFSubImage* frame);
  ~TGIFGraphicControlExtension() override;
  uint8_t ExtensionLabel() const override { return 0xF9; }
  const TGIFExtensionClass& Class() const override { return ClassInfo; }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;

  bool TransparencyFlag() const { return (FPacked & 0x01) != 0; }
  void SetTransparencyFlag(bool value);
  uint8_t TransparentIndex() const { return FTransparentIndex; }
  void SetTransparentIndex(uint8_t value);
  // The index itself, without the check against the colour table (the optimiser rewrites it).
  void SetTransparentIndexRaw(uint8_t value) { FTransparentIndex = value; }
  uint16_t DelayTime() const { return FDelay; }
  void SetDelayTime(uint16_t value) { FDelay = value; }
  bool WaitForInput() const { return (FPacked & 0x02) != 0; }
  int DisposalMethod() const { return (FPacked >> 2) & 7; }
  void SetDisposalMethod(int value) { FPacked = uint8_t((FPacked & 0xE3) | ((value * 4) & 0x1C)); }
  uint8_t Packed() const { return FPacked; }
  void SetPacked(uint8_t value) { FPacked = value; }

 private:
  uint8_t FPacked = 0;
  uint16_t FDelay = 0;
  uint8_t FTransparentIndex = 0;
};

class TGIFTextExtension : public TGIFExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFTextExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
  uint8_t ExtensionLabel() const override { return 0x01; }
  const TGIFExtensionClass& Class() const override { return ClassInfo; }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;

  uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
  uint8_t CellWidth = 0, CellHeight = 0, ForegroundIndex = 0, BackgroundIndex = 0;
  std::vector<std::string> TextLines;
};

class TGIFCommentExtension : public TGIFExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFCommentExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
  uint8_t ExtensionLabel() const override { return 0xFE; }
  const TGIFExtensionClass& Class() const override { return ClassInfo; }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;

  std::vector<std::string> CommentLines;
};

class TGIFApplicationExtension : public TGIFExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFApplicationExtension(TGIFSubImage* frame);
  uint8_t ExtensionLabel() const override { return 0xFF; }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;
  virtual void WriteAppData(std::ostream& stream) = 0;
  virtual void ReadAppData(std::istream& stream) = 0;

  std::string AppIdentifier() const { return std::string(reinterpret_cast<const char*>(FIdent), 11); }
  void SetAppIdentifier(const std::string& ident);

 protected:
  uint8_t FIdent[11] = {};
};

class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFAppExtNSLoop(TGIFSubImage* frame);
  const TGIFExtensionClass& Class() const override { return ClassInfo; }
  void WriteAppData(std::ostream& stream) override;
  void ReadAppData(std::istream& stream) override;

  uint16_t LoopCount = 0;
  uint32_t BufferSize = 0;
};

struct TGIFBlock {
  std::vector<uint8_t> Data;  // 1..255 bytes
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass ClassInfo;
  explicit TGIFUnknownAppExtension(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {}
  const TGIFExtensionClass& Class() const override { return ClassInfo; }
  void WriteAppData(std::ostream& stream) override;
  void ReadAppData(std::istream& stream) override;

  std::vector<TGIFBlock> Blocks;
};

// Registries: label → class, and application identifier → class. A later registration of the same key wins.
void RegisterExtension(uint8_t label, const TGIFExtensionClass* cls);
void RegisterAppExtension(const std::string& identifier, const TGIFExtensionClass* cls);
const TGIFExtensionClass* FindExtensionClass(uint8_t label);
const TGIFExtensionClass* FindAppExtensionClass(const uint8_t* identifier);
// The class for the extension whose label the stream stands on; the stream position is kept.
const TGIFExtensionClass* ResolveExtensionClass(std::istream& stream);

// ---- header, trailer, frames ----

class TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFPicture* image);
  void Reset();
  void Assign(const TGIFHeader& source);
  void Assign(const TGIFColorMap& source);
  void UpdatePackedFields();
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;
  TGIFVersionLevel RequiredVersion() const override;
  void SetImage(TGIFPicture* image) override;

  uint16_t Width = 0, Height = 0;
  uint8_t Packed = 0, BackgroundIndex = 0, AspectRatio = 0;
  TGIFGlobalColorMap ColorMap;
};

class TGIFTrailer : public TGIFItem {
 public:
  explicit TGIFTrailer(TGIFPicture* image) : TGIFItem(image) {}
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;
};

class TGIFPictureList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  TGIFSubImage* GetFrame(size_t index) const;
  TGIFSubImage* Frame(size_t index) const { return GetFrame(index); }
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream, TGIFPicture* image);
};

class TGIFSubImage : public TGIFItem, public TGIFColorMapFrame {
 public:
  explicit TGIFSubImage(TGIFPicture* image);
  ~TGIFSubImage() override;

  void Reset();
  bool IsEmpty() const;
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { PlaceFrame(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { PlaceFrame(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { PlaceFrame(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { PlaceFrame(FLeft, FTop, FWidth, v); }
  // Values outside 0..65535 (or a frame reaching past 65535) raise "Image too large".
  void PlaceFrame(int left, int top, int width, int height);
  TRect FrameRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }

  void AllocatePixels();
  void ReleasePixels();
  void EnsurePixels();
  uint8_t* RowPixels(int y);
  uint8_t GetPixelIndex(int x, int y);
  uint8_t PixelIndex(int x, int y) { return GetPixelIndex(x, y); }
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }
  size_t DataSize() const { return FDataSize; }

  TGIFLocalColorMap& ColorMap() { return FColorMap; }
  TGIFColorMap& GetEffectiveColorMap();
  bool Interlaced() const { return (FPacked & 0x40) != 0; }
  void SetInterlaced(bool v) { FPacked = uint8_t(v ? FPacked | 0x40 : FPacked & ~0x40); }
  uint8_t Packed() const { return FPacked; }
  int LocalBits() const { return FColorMap.IndexBits(); }
  int LocalResolution() const { return FColorMap.IndexBits() - 1; }
  TGIFVersionLevel RequiredVersion() const override;
  TGIFExtensionList& Extensions() { return *FExtensions; }
  bool Transparent() const { return FTransparent; }
  TGIFGraphicControlExtension* GraphicControlExtension() const { return FGCE; }

  // Caches of the drawing side.
  bool BitmapCached() const { return FBitmap != nullptr; }
  TBitmap* CachedBitmap() const { return FBitmap.get(); }
  void DropBitmap() { FBitmap.reset(); }
  void DropMask() {
    FMaskNeeded = true;
    FMask.reset();
  }

  // Drawing. FrameBitmap is the frame's picture (built when missing; none without pixels): its own colours,
  // or the web colours dithered when the image UsesDithering. A transparent frame gets a monochrome mask with
  // it (1 where its pixels are transparent) when any pixel is.
  TBitmap* FrameBitmap();
  std::unique_ptr<TBitmap> RenderIndexed();
  std::unique_ptr<TBitmap> RenderDithered();
  const TBitmap* Mask() const { return FMask.get(); }
  // The frame's place scaled into rect, which stands for the whole image (empty for an image of no size).
  TRect FrameRectIn(const TRect& rect) const;
  // Draws the frame in rect standing for the whole image (tile: copies at its own size from its place).
  void PaintFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
  // Draws the frame's bitmap into rect (or tiles from its place).
  void PaintFrameInto(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
  void DropPalette() { FPalette.clear(); }

  // Copies another frame, a bitmap (1, 4, 8 bits per pixel directly; others through the colour reduction
  // of the image), or nothing (Reset).
  void Assign(const TGIFSubImage* source);
  void Assign(const TBitmap& source);

  // The optimiser's frame operations. PickTransparentIndex gives an index this frame can use as its
  // transparent one (-1 when no table can take a new entry); MaskRepeatedPixels makes transparent the pixels
  // that show what the earlier frame left on the screen; TrimTransparentBorder cuts fully transparent
  // columns and rows from the edges (a frame that is transparent all over becomes empty).
  int PickTransparentIndex();
  void MaskRepeatedPixels(TGIFSubImage* earlier);
  void TrimTransparentBorder();

  void UpdateDescriptorFlags();
  void SaveToStream(std::ostream& stream) override;
  void LoadFromStream(std::istream& stream) override;
  void SetImage(TGIFPicture* image) override {
    TGIFItem::SetImage(image);
    FExtensions->SetImage(image);
  }

  // TGIFColorMapFrame
  uint8_t* ColorMapPixels() override { return Data(); }
  size_t ColorMapPixelCount() const override { return FData ? FDataSize : 0; }
  TGIFColorMap& LocalColorMap() override { return FColorMap; }
  TGIFColorMap* EffectiveColorMap() override { return &GetEffectiveColorMap(); }
  bool ColorMapTransparent() const override;
  uint8_t ColorMapTransparentIndex() const override;
  void SetColorMapTransparent(bool transparent) override;
  void SetColorMapTransparentIndex(uint8_t index) override;
  void ColorMapWarning(int severity, const std::string& text) override { ReportWarning(severity, text); }
  void ColorMapChanged() override { DropPalette(); }
  void ColorMapDropCaches() override {
    DropBitmap();
    DropPalette();
  }

 private:
  friend class TGIFGraphicControlExtension;
  void ApplyMaskTransparency(const TBitmap& mask);
  void Progress(TProgressStage stage, int percent, bool redraw, const std::string& text);

  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TBitmap> FMask;
  bool FMaskNeeded = true;
  TGIFPalette FPalette;
  // The pixel block comes zeroed from calloc, so a large frame costs memory only where pixels are written.
  struct TFreeBlock {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], TFreeBlock> FData;
  size_t FDataSize = 0;
  TGIFLocalColorMap FColorMap;
  uint8_t FSeparator = 0x2C;
  uint16_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  uint8_t FPacked = 0;
  std::unique_ptr<TGIFExtensionList> FExtensions;
  bool FTransparent = false;
  TGIFGraphicControlExtension* FGCE = nullptr;
};

// Masked copy onto a canvas: the destination stays where the mask's pixel is 1, the source (stretched to the
// destination's size, nearest neighbour) is copied where it is 0. Always true.
bool MaskedStretchBlit(TCanvas& dest, int x, int y, int width, int height, const TBitmap& source, int sx, int sy,
                       int sw, int sh, const TBitmap& mask, int mx, int my);

// Whether WriteData optimises the frames first (off; nothing in the editor turns it on).
inline bool GIFOptimizeOnWrite = false;
// Whether the first length bytes of block hold value.
bool ContainsByte(const uint8_t* block, uint8_t value, size_t length);
// Whether the frame has a pixel other than index.
bool FrameUsesAnyBut(TGIFSubImage& frame, uint8_t index);

// Writes a frame's image data with the image's encoder.
void EncodeData(TGIFSubImage& frame, std::ostream& stream);
// Reads a frame's image data (allocating its pixels).
void DecodeImageData(TGIFSubImage& frame, std::istream& stream);

class TGIFPicture : public TGIFColorMapImage {
 public:
  TGIFPicture();
  ~TGIFPicture() override;
  TGIFPicture(const TGIFPicture&) = delete;
  TGIFPicture& operator=(const TGIFPicture&) = delete;

  void Reset();
  bool Empty() const { return FFrames->ItemCount() == 0; }
  bool Equals(const TGIFPicture& other) const { return this == &other; }
  int Width() const { return FHeader->Width; }
  int Height() const { return FHeader->Height; }
  void SetWidth(int w);
  void SetHeight(int h);

  TGIFPictureList& Frames() { return *FFrames; }
  TGIFSubImage* Frame(size_t i) const { return FFrames->GetFrame(i); }
  TGIFHeader& Header() { return *FHeader; }
  TGIFGlobalColorMap& GlobalColorMap() { return FHeader->ColorMap; }
  TColor BackgroundColor();

  // A new frame copies the bitmap; returns its index.
  size_t AddFrame(const TBitmap& bitmap);
  // The frame itself is appended (the image takes it over).
  size_t AddFrame(TGIFSubImage* frame);

  void Assign(const TGIFPicture* source);
  void Assign(const TBitmap& source);

  TGIFVersionLevel FileVersion() const;
  int MaxColorResolution() const;
  int MaxBitsPerPixel() const;
  void CompactColorMaps();
  // Makes a multi-frame image smaller without changing what it shows. Option bits: 0x08 sort colour tables
  // by use, 0x04 clean-up, 0x02 mask repeated pixels, 0x01 trim transparent borders, 0x10 colour reduction
  // (only refuses rdCustomPalette without 0x04).
  void OptimizeFrames(unsigned options, TGIFReduceMethod method);
  // Writes the image as stored data, optimised first when GIFOptimizeOnWrite is set.
  void WriteData(std::ostream& stream);

  void SaveToStream(std::ostream& stream);
  void LoadFromStream(std::istream& stream);
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  virtual void ReportWarning(const void* sender, int severity, const std::string& text);
  void Progress(const void* sender, TProgressStage stage, int percent, bool redraw, const std::string& text);
  void Changed() {
    if (OnChange) OnChange(this);
  }
  // Drawing: the framework's draw operation, the cached bitmap of the whole image, the palette.
  void RenderOnCanvas(TCanvas& canvas, const TRect& rect);
  bool UsesDithering() const;
  TBitmap* ImageBitmap();
  TBitmap* MakeImageBitmap();
  // Stops the painter of the last draw and frees the cached bitmap.
  void DropImageBitmap();
  void DropPalette() { FPalette.clear(); }
  TGIFPalette QueryPalette();
  void ChangePalette(const TGIFPalette& palette);

  // Painters. StartPainter makes one (none for an empty image or rect); a threaded one comes suspended and
  // the caller resumes it, an unthreaded one plays to its end at once and none is returned.
  TGIFPainter* StartPainter(TGIFPainter** reference, TCanvas* canvas, uint16_t options, const TRect& rect);
  // Stop painters and wait for them (handling their calls meanwhile). An error that ended a painter thread is
  // raised here.
  void StopCurrentPainter();
  void StopPainters() override;
  void LockPainters() override { FPainterLock.lock(); }
  void UnlockPainters() override { FPainterLock.unlock(); }
  size_t PainterCount();
  TGIFPainter* DrawPainter() const { return FDrawPainter; }
  // A painter whose thread has ended leaves the image (main thread).
  void ReapPainter(TGIFPainter* painter);

  // The clipboard: the picture as a bitmap and as "GIF Image" (image/gif) data; reading takes image/gif, else
  // a bitmap, else raises "Unsupported clipboard format".
  void WriteClipboard();
  void ReadClipboard();

  int ColorBits() const { return FColorBits; }
  void SetColorBits(int n);
  // While the frames list is being read: the pixels its image holds, counted as frames are read.
  bool FramesLoading = false;
  size_t PixelsRead = 0;

  // Settings.
  uint16_t DrawOptions = 0x060F;
  TGIFReduceMethod ReduceMethod = TGIFReduceMethod(6);
  TGIFDitherKind DitherKind = TGIFDitherKind(0);
  TGIFEncoderKind EncoderKind = ekLZW;
  uint8_t PainterPriority = 3;
  int PlaybackSpeed = 100;
  TColor PaintBackground = clNone;
  TGIFWarningEvent OnWarningMessage;
  TGIFProgressEvent OnProgress;
  std::function<void(const void* sender)> OnChange;
  bool PaletteModified = false;
  // The painters' events, copied into each painter when it is made; they run on the main thread.
  TGIFPainterEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnNextPass, OnAnimationEnd;

  // TGIFColorMapImage
  size_t ColorMapFrameCount() const override { return FFrames->ItemCount(); }
  TGIFColorMapFrame& ColorMapFrame(size_t index) override { return *FFrames->GetFrame(index); }
  TGIFColorMap& GlobalColorMapRef() override { return FHeader->ColorMap; }
  void ColorMapWarning(const TGIFColorMap& sender, int severity, const std::string& text) override {
    ReportWarning(&sender, severity, text);
  }
  void ColorMapChanged() override { DropPalette(); }
  int ColorMapBackgroundIndex() const override { return FHeader->BackgroundIndex; }
  void SetColorMapBackgroundIndex(uint8_t index) override { FHeader->BackgroundIndex = index; }

 private:
  // Takes over the header and frames of another image (which is left empty).
  void TakeOver(TGIFPicture& other);

  void PlaceBitmap(TCanvas& canvas, const TRect& rect, TBitmap& bitmap);
  void StopPaintersQuietly();
  void RaisePainterError();

  bool FDrawing = false;
  bool FPaletteQuery = false;
  std::recursive_mutex FPainterLock;
  std::vector<TGIFPainter*> FPainters;
  TGIFPainter* FDrawPainter = nullptr;
  std::exception_ptr FPainterError;
  std::unique_ptr<TGIFPictureList> FFrames;
  std::unique_ptr<TGIFHeader> FHeader;
  TGIFPalette FPalette;
  std::unique_ptr<TBitmap> FBitmap;
  int FColorBits = 8;
};
