// The GIF image object: items and lists, header and trailer, the frames list, writing a file, the version
// choice, warnings and progress.
#include "gif/GIFPicture.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/Files.h"

// ---- items and lists ----

void TGIFItem::ReportWarning(int severity, const std::string& text) {
  // Warnings go to the owning image with this item as sender; an item with no image drops them.
  if (FImage) FImage->ReportWarning(this, severity, text);
}

// The whole item is built in memory first, so if SaveToStream throws, nothing is written to
// fileName.
void TGIFItem::SaveToFile(const std::string& fileName) {
  std::ostringstream out;
  SaveToStream(out);
  platform::WriteFileAtomic(fileName, out.str());
}

// Parsing works on an in-memory copy of the whole file, not on the file itself.
void TGIFItem::LoadFromFile(const std::string& fileName) {
  std::istringstream in(platform::ReadWholeFileOrThrow(fileName));
  LoadFromStream(in);
}

// The list owns its items, so destroying it frees every item still held.
TGIFList::~TGIFList() { DeleteAll(); }

void TGIFList::ReportWarning(int severity, const std::string& text) {
  if (FImage) FImage->ReportWarning(this, severity, text);
}

void TGIFList::SaveToStream(std::ostream& stream) {
  for (auto* item : FItems) item->SaveToStream(stream);
}

// The list takes ownership; the returned index is the item's position, e.g. 0 for the first
// append.
size_t TGIFList::AppendItem(TGIFItem* item) {
  FItems.push_back(item);
  return FItems.size() - 1;
}

// at() throws for a bad index before anything changes. The pointer leaves the vector before
// delete, so the list never holds a freed item while its destructor runs.
void TGIFList::DeleteItem(size_t index) {
  TGIFItem* item = FItems.at(index);
  FItems.erase(FItems.begin() + ptrdiff_t(index));
  delete item;
}

void TGIFList::DeleteAll() {
  while (!FItems.empty()) DeleteItem(0);
}

// Only the first occurrence is taken out, and the caller becomes responsible for freeing it.
void TGIFList::RemoveItem(TGIFItem* item) {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
}

// The static_cast is unchecked, so every item in this list must be a TGIFSubImage.
TGIFSubImage* TGIFPictureList::GetFrame(size_t index) const { return static_cast<TGIFSubImage*>(ItemAt(index)); }

void TGIFPictureList::SaveToStream(std::ostream& stream) {
  const size_t n = FItems.size();
  for (size_t i = 0; i < n; ++i) {
    FItems[i]->SaveToStream(stream);
    // Progress is reported after each frame is written. An empty list writes nothing and reports
    // nothing.
    if (FImage) FImage->Progress(this, psRunning, GIFMulDiv(int64_t(i) + 1, 100, int64_t(n)), false, "Saving...");
  }
}

// ---- header and trailer ----

TGIFHeader::TGIFHeader(TGIFPicture* image) : TGIFItem(image), ColorMap(image) { Reset(); }

// Keeps the global colour table attached to the same image as the header.
void TGIFHeader::SetImage(TGIFPicture* image) {
  TGIFItem::SetImage(image);
  ColorMap.SetImage(image);
}

void TGIFHeader::Reset() {
  ColorMap.Reset();
  Width = Height = 0;
  Packed = BackgroundIndex = AspectRatio = 0;
}

void TGIFHeader::Assign(const TGIFHeader& source) {
  Width = source.Width;
  Height = source.Height;
  Packed = source.Packed;
  BackgroundIndex = source.BackgroundIndex;
  AspectRatio = source.AspectRatio;
  ColorMap.Assign(source.ColorMap);
}

// Copying only a colour table clears the size, flags, background and aspect ratio first.
void TGIFHeader::Assign(const TGIFColorMap& source) {
  Reset();
  ColorMap.Assign(source);
}

// A sorted global table or a non-zero aspect ratio needs GIF89a; anything else fits GIF87a.
TGIFVersionLevel TGIFHeader::RequiredVersion() const { return (ColorMap.Sorted() || AspectRatio != 0) ? vl89a : vl87a; }

// The byte is rebuilt from the current tables. Bit 7 means a global table is present, bit 3 means
// sorted, bits 4-6 hold the colour resolution and bits 0-2 hold the table bits minus one. For
// example, an 8-bit unsorted table with resolution 7 gives 0x80|0x70|0x07 = 0xF7.
void TGIFHeader::UpdatePackedFields() {
  uint8_t p = 0;
  const bool hasColors = ColorMap.Count() > 0;
  if (hasColors) {
    p |= 0x80;
    if (ColorMap.Sorted()) p |= 0x08;
  }
  // With an image, the resolution is the largest over the global and every local table.
  const int resolution = FImage ? FImage->MaxColorResolution() : ColorMap.IndexBits() - 1;
  p |= uint8_t((resolution << 4) & 0x70);
  if (hasColors) p |= uint8_t((ColorMap.IndexBits() - 1) & 7);
  else p |= uint8_t(((FImage ? FImage->MaxBitsPerPixel() : 0) - 1) & 7);
  Packed = p;
}

// The version comes from the frames, and FileVersion gives vlNone for an image with no frames, so
// saving an empty image raises here. A header with no image is written as 87a.
void TGIFHeader::SaveToStream(std::ostream& stream) {
  const TGIFVersionLevel v = FImage ? FImage->FileVersion() : vl87a;
  if (v == vlNone) RaiseGIFError("Unsupported GIF version");
  stream.write("GIF", 3);
  stream.write(GIFVersions[v], 3);
  // Packed is recomputed before it is written, and the table is written only when the fresh bit 7
  // says it exists.
  UpdatePackedFields();
  WriteWord(stream, Width);
  WriteWord(stream, Height);
  WriteByte(stream, Packed);
  WriteByte(stream, BackgroundIndex);
  WriteByte(stream, AspectRatio);
  if (Packed & 0x80) ColorMap.SaveToStream(stream);
}

void TGIFTrailer::SaveToStream(std::ostream& stream) { WriteByte(stream, 0x3B); }

// ---- the image ----

TGIFPicture::TGIFPicture()
    : FFrames(std::make_unique<TGIFPictureList>(this)), FHeader(std::make_unique<TGIFHeader>(this)) {
  // Reset needs both FFrames and FHeader, which the initialiser list has made by now.
  Reset();
}

// Painters stop first and any error they left is discarded. The frames are freed before the
// header, whose table is detached from this image before it goes.
TGIFPicture::~TGIFPicture() {
  // A painter's error is not raised from here: a destructor must not throw.
  StopPaintersQuietly();
  FPainterError = nullptr;
  Reset();
  FFrames.reset();
  // The global table must not report its changes to an image that is going away.
  FHeader->ColorMap.SetImage(nullptr);
  FHeader.reset();
}

void TGIFPicture::Reset() {
  // StopPainters can raise a painter error; if it does, nothing below runs and the image keeps its
  // content.
  StopPainters();
  DropImageBitmap();
  FFrames->DeleteAll();
  FHeader->ColorMap.Reset();
  FHeader->Width = 0;
  FHeader->Height = 0;
  FHeader->UpdatePackedFields();
  DropPalette();
}

void TGIFPicture::ReportWarning(const void* sender, int severity, const std::string& text) {
  if (OnWarningMessage) OnWarningMessage(sender, severity, text);
}

void TGIFPicture::Progress(const void* sender, TProgressStage stage, int percent, bool redraw,
                           const std::string& text) {
  // The rectangle passed on is always empty.
  if (OnProgress) OnProgress(sender, stage, percent, redraw, TRect(), text);
}

// Only 3 to 8 bits are accepted.
void TGIFPicture::SetColorBits(int n) {
  if (n < 3 || n > 8) RaiseGIFError("Invalid Bits Per Pixel value");
  FColorBits = n;
}

void TGIFPicture::SetWidth(int w) {
  if (w < 0 || size_t(w) > GIFMaxDimension) RaiseGIFError("Image too large");
  // Every frame must still fit; for example, a frame at left 10 with width 50 needs w of at least
  // 60.
  for (size_t i = 0; i < FFrames->ItemCount(); ++i) {
    const TGIFSubImage* f = FFrames->GetFrame(i);
    if (f->Left() + f->Width() > w) RaiseGIFError("Image width too small for contained frames");
  }
  // An unchanged width drops no cache and fires no OnChange.
  if (w != FHeader->Width) {
    FHeader->Width = uint16_t(w);
    DropImageBitmap();
    Changed();
  }
}

void TGIFPicture::SetHeight(int h) {
  if (h < 0 || size_t(h) > GIFMaxDimension) RaiseGIFError("Image too large");
  for (size_t i = 0; i < FFrames->ItemCount(); ++i) {
    const TGIFSubImage* f = FFrames->GetFrame(i);
    if (f->Top() + f->Height() > h) RaiseGIFError("Image height too small for contained frames");
  }
  if (h != FHeader->Height) {
    FHeader->Height = uint16_t(h);
    DropImageBitmap();
    Changed();
  }
}

TColor TGIFPicture::BackgroundColor() { return FHeader->ColorMap.GetEntryColor(FHeader->BackgroundIndex); }

// The unique_ptr frees the new frame if Assign throws; ownership passes to the list only
// afterwards.
size_t TGIFPicture::AddFrame(const TBitmap& bitmap) {
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(bitmap);
  return AddFrame(frame.release());
}

size_t TGIFPicture::AddFrame(TGIFSubImage* frame) {
  if (frame == nullptr) RaiseGIFError("Object type not supported for operation");
  const size_t index = FFrames->AppendItem(frame);
  DropImageBitmap();
  Changed();
  return index;
}

// Assigning an image to itself does nothing, and a null source just empties the image. The
// source's events are borrowed only for the copy's progress, then cleared on both paths, so
// afterwards this image has no OnProgress or OnWarningMessage, even if it had its own before.
void TGIFPicture::Assign(const TGIFPicture* source) {
  if (source == this) return;
  Reset();
  if (source == nullptr) return;
  OnProgress = source->OnProgress;
  OnWarningMessage = source->OnWarningMessage;
  try {
    Progress(this, psStarting, 0, false, "Copying...");
    FHeader->Assign(*source->FHeader);
    PainterPriority = source->PainterPriority;
    PaintBackground = source->PaintBackground;
    DrawOptions = source->DrawOptions;
    ReduceMethod = source->ReduceMethod;
    DitherKind = source->DitherKind;
    const size_t n = source->FFrames->ItemCount();
    for (size_t i = 0; i < n; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(source->FFrames->GetFrame(i));
      AddFrame(frame.release());
      Progress(this, psRunning, GIFMulDiv(int64_t(i) + 1, 100, int64_t(n)), false, "Copying...");
    }
    Progress(this, psEnding, 100, true, "Copying...");
  } catch (...) {
    // On failure, the ending is reported at 0 percent before the error is rethrown.
    Progress(this, psEnding, 0, true, "Copying...");
    OnProgress = nullptr;
    OnWarningMessage = nullptr;
    throw;
  }
  OnProgress = nullptr;
  OnWarningMessage = nullptr;
}

void TGIFPicture::Assign(const TBitmap& source) {
  Reset();
  AddFrame(source);
}

// The header's own RequiredVersion is not consulted. The loop stops at vl89a because no frame can
// need more.
TGIFVersionLevel TGIFPicture::FileVersion() const {
  TGIFVersionLevel v = vlNone;
  for (size_t i = 0; i < FFrames->ItemCount(); ++i) {
    const TGIFVersionLevel r = FFrames->GetFrame(i)->RequiredVersion();
    if (r > v) v = r;
    if (v == vl89a) break;
  }
  return v;
}

// Takes the largest IndexBits minus one over the global table and each local one.
int TGIFPicture::MaxColorResolution() const {
  int r = FHeader->ColorMap.IndexBits() - 1;
  for (size_t i = 0; i < FFrames->ItemCount(); ++i) r = std::max(r, FFrames->GetFrame(i)->ColorMap().IndexBits() - 1);
  return r;
}

// Used for the header's size field and, by EncodeData, for frames without a local table.
int TGIFPicture::MaxBitsPerPixel() const {
  int r = FHeader->ColorMap.IndexBits();
  for (size_t i = 0; i < FFrames->ItemCount(); ++i) r = std::max(r, FFrames->GetFrame(i)->ColorMap().IndexBits());
  return r;
}

void TGIFPicture::CompactColorMaps() { ::CompactColorMaps(*this); }

void TGIFPicture::SaveToStream(std::ostream& stream) {
  Progress(this, psStarting, 0, false, "Saving...");
  try {
    FHeader->SaveToStream(stream);
    FFrames->SaveToStream(stream);
    // The trailer is made just for writing and is never kept in the frames list.
    TGIFTrailer trailer(this);
    trailer.SaveToStream(stream);
  } catch (...) {
    Progress(this, psEnding, 0, true, "Saving...");
    throw;
  }
  Progress(this, psEnding, 100, true, "Saving...");
}

void TGIFPicture::SaveToFile(const std::string& fileName) {
  std::ostringstream out;
  SaveToStream(out);
  platform::WriteFileAtomic(fileName, out.str());
}

void TGIFPicture::LoadFromFile(const std::string& fileName) {
  std::istringstream in(platform::ReadWholeFileOrThrow(fileName));
  LoadFromStream(in);
}

// ---- image data ----

void EncodeData(TGIFSubImage& frame, std::ostream& stream) {
  TGIFPicture* image = frame.Image();
  int bits, colorLimit;
  // A frame with its own table uses its size. Otherwise the image's widest table sets the bits and
  // the limit is 2^bits, e.g. 5 bits gives 32 colours; with no image it is 8 bits and 256.
  if (frame.ColorMap().Count() > 0) {
    bits = frame.ColorMap().IndexBits();
    colorLimit = frame.ColorMap().Count();
  } else {
    bits = image ? image->MaxBitsPerPixel() : 8;
    colorLimit = 1 << bits;
  }
  // RLE is used only when the image asks for it; otherwise, including with no image, LZW is used.
  const TGIFEncoderKind kind = image && image->EncoderKind == ekRLE ? ekRLE : ekLZW;
  TGIFWarningHandler warn;
  if (image)
    warn = [image, &frame](int severity, const std::string& text) { image->ReportWarning(&frame, severity, text); };
  // Height is passed before width.
  EncodeGIFImageData(stream, kind, bits, colorLimit, frame.Data(), frame.Interlaced(), size_t(frame.Height()),
                     size_t(frame.Width()), warn);
}
