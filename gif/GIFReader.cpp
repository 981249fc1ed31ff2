// Reading a GIF stream into an image: header, frames with their extensions, descriptors, colour tables and
// pixels, and the trailer.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <istream>

#include "gif/GIFDecoder.h"
#include "gif/GIFPicture.h"

// The stream is read into a scratch image, which replaces this one's content only when the whole stream was
// read; a failed load leaves the image as it was and the stream where it stood.
void TGIFPicture::LoadFromStream(std::istream& stream) {
  Progress(this, psStarting, 0, false, "Loading...");
  const size_t start = StreamPosition(stream);
  TGIFPicture scratch;
  scratch.OnWarningMessage = OnWarningMessage;
  scratch.OnProgress = OnProgress;
  try {
    scratch.FHeader->LoadFromStream(stream);
    scratch.FFrames->LoadFromStream(stream, &scratch);
    TGIFTrailer trailer(&scratch);
    trailer.LoadFromStream(stream);
  } catch (...) {
    SetStreamPosition(stream, start);
    Progress(this, psEnding, 0, true, "Loading...");
    throw;
  }
  Reset();
  TakeOver(scratch);
  Progress(this, psEnding, 100, true, "Loading...");
}

void TGIFPicture::TakeOver(TGIFPicture& other) {
  std::swap(FHeader, other.FHeader);
  std::swap(FFrames, other.FFrames);
  FHeader->SetImage(this);
  FFrames->SetImage(this);
  other.FHeader->SetImage(&other);
  other.FFrames->SetImage(&other);
  DropImageBitmap();
  DropPalette();
  Changed();
}

void TGIFHeader::LoadFromStream(std::istream& stream) {
  const size_t start = StreamPosition(stream);
  char sig[6];
  ReadExact(stream, sig, 6);
  const auto isGIF = [&] {
    return std::toupper(uint8_t(sig[0])) == 'G' && std::toupper(uint8_t(sig[1])) == 'I' &&
           std::toupper(uint8_t(sig[2])) == 'F';
  };
  if (!isGIF()) {
    SetStreamPosition(stream, start + 4);
    ReadExact(stream, sig, 6);
    if (!isGIF()) RaiseGIFError("Invalid GIF signature");
  }
  uint8_t d[7];
  ReadExact(stream, d, 7);
  Width = uint16_t(d[0] | (d[1] << 8));
  Height = uint16_t(d[2] | (d[3] << 8));
  Packed = d[4];
  BackgroundIndex = d[5];
  AspectRatio = d[6];
  if (Packed & 0x80) ColorMap.LoadFromStream(stream, 1 << ((Packed & 7) + 1));
  else ColorMap.Reset();
}

void TGIFTrailer::LoadFromStream(std::istream& stream) {
  uint8_t b = 0;
  if (TryReadByte(stream, b) && b != 0x3B) ReportWarning(1, "Invalid Image trailer");
}

namespace {
// Reads bytes until one is not 0; false at the end of the stream.
bool NextNonZero(std::istream& stream, uint8_t& b) {
  while (TryReadByte(stream, b))
    if (b != 0) return true;
  return false;
}
}  // namespace

void TGIFPictureList::LoadFromStream(std::istream& stream, TGIFPicture* image) {
  uint8_t b = 0;
  if (!NextNonZero(stream, b)) return;
  const size_t size = StreamSize(stream);
  struct TCounting {
    TGIFPicture* Image;
    bool Was;
    ~TCounting() {
      if (Image) Image->FramesLoading = Was;
    }
  } counting{image, image ? image->FramesLoading : false};
  if (image && !image->FramesLoading) {
    image->FramesLoading = true;
    image->PixelsRead = 0;
    for (size_t i = 0; i < image->Frames().ItemCount(); ++i) image->PixelsRead += image->Frame(i)->DataSize();
  }
  while (b != 0x3B) {
    SetStreamPosition(stream, StreamPosition(stream) - 1);
    if (b != 0x21 && b != 0x2C) {
      ReportWarning(1, "Unknown GIF block type");
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->LoadFromStream(stream);
    AppendItem(frame.release());
    if (image)
      image->Progress(this, psRunning, GIFMulDiv(int64_t(StreamPosition(stream)), 100, int64_t(size)), false,
                      "Loading...");
    if (!NextNonZero(stream, b)) return;
  }
  SetStreamPosition(stream, StreamPosition(stream) - 1);
}

void TGIFSubImage::LoadFromStream(std::istream& stream) {
  Reset();
  FExtensions->LoadFromStream(stream, this);
  uint8_t b = 0;
  if (!TryReadByte(stream, b)) return;
  SetStreamPosition(stream, StreamPosition(stream) - 1);
  if (b == 0x3B || b == 0) return;
  uint8_t d[10];
  ReadExact(stream, d, 10);
  FSeparator = d[0];
  FLeft = uint16_t(d[1] | (d[2] << 8));
  FTop = uint16_t(d[3] | (d[4] << 8));
  FWidth = uint16_t(d[5] | (d[6] << 8));
  FHeight = uint16_t(d[7] | (d[8] << 8));
  FPacked = d[9];
  if (FWidth == 0 || FHeight == 0) {
    FHeight = uint16_t(FImage ? FImage->Height() : 0);
    FWidth = uint16_t(FImage ? FImage->Width() : 0);
    ReportWarning(1, "Image exceeds Logical Screen size");
  }
  if (FPacked & 0x80) FColorMap.LoadFromStream(stream, 1 << ((FPacked & 7) + 1));
  DecodeImageData(*this, stream);
}

void DecodeImageData(TGIFSubImage& frame, std::istream& stream) {
  const size_t pixels = size_t(frame.Width()) * size_t(frame.Height());
  // No descriptor may make us allocate without bound (see GIFMaxReadPixels): the bound is on the pixels that
  // the image holds with this frame. While its frames list is being read, the count is kept as it goes;
  // a frame read on its own counts the other frames' pixels.
  frame.ReleasePixels();
  TGIFPicture* owner = frame.Image();
  size_t before = 0;
  if (owner && owner->FramesLoading) before = owner->PixelsRead;
  else if (owner)
    for (size_t i = 0; i < owner->Frames().ItemCount(); ++i) before += owner->Frame(i)->DataSize();
  if (pixels > GIFMaxReadPixels || before + pixels > GIFMaxReadTotalPixels) RaiseGIFError("Image too large");
  if (pixels > (size_t(1) << 20) && pixels / GIFMaxPixelsPerByte >= StreamRemaining(stream))
    RaiseGIFError("Premature end of data");
  if (owner && owner->FramesLoading) owner->PixelsRead = before + pixels;
  frame.AllocatePixels();
  uint8_t* data = frame.Data();
  const uint8_t fill =
      frame.GraphicControlExtension() && frame.Transparent() ? frame.GraphicControlExtension()->TransparentIndex() : 0;
  if (data && fill != 0) std::memset(data, fill, frame.DataSize());
  TGIFPicture* image = frame.Image();
  TGIFWarningHandler warn;
  if (image)
    warn = [image, &frame](int severity, const std::string& text) { image->ReportWarning(&frame, severity, text); };
  DecodeGIFImageData(stream, data, size_t(frame.Width()), size_t(frame.Height()), frame.Interlaced(), warn);
}
