#pragma once
// Reading JPEG pictures with libjpeg. Every failure of the decoder becomes an exception: a corrupt or
// truncated stream raises EInvalidGraphic with the decoder's own text; the library never ends the program.
//
// The reader takes memory only for what its caller takes: the header and the tables of the first scan are
// checked first, the picture is decoded at the libjpeg scale n/8 the caller asks for (clamped to its bound),
// the pixel buffer is taken only once decompression has started, and the decoder's own working memory (a
// progressive picture keeps all its coefficients) is bounded by the caller's bound too.
#include <string>

#include "platform/qt/Graphics.h"

namespace platform {

// The most scans a picture may have; a progressive picture takes about ten, and each scan costs a pass over
// the whole picture. One with more is refused as invalid when it is decoded.
constexpr int JpegScanLimit = 100;

struct TJpegSize {
  int Width = 0;
  int Height = 0;
};

// The size a JPEG declares, from its header alone. Raises EInvalidGraphic for a stream that is no JPEG,
// ends before its first scan, uses an undefined quantisation table or is too short for the picture it
// declares, and EPictureTooLarge when even the smallest scale (1/8) exceeds Bound.
TJpegSize ReadJpegSize(const std::string& bytes, const TPictureBound& bound = AnyBitmapBound);

// Decodes all the data of a JPEG at its smallest scale, one row at a time, and keeps none of it: raises what
// LoadJpegFromBytes would for broken data, at the cost of a row of pixels.
void CheckJpegData(const std::string& bytes, const TPictureBound& bound = AnyBitmapBound);

// Decodes a whole JPEG file image into a 24-bit bitmap (grey, RGB, YCbCr and CMYK/YCCK pictures), at the
// smallest scale n/8 (n = 1..8) whose result is at least CoverWidth × CoverHeight (full size when both are
// 0), made smaller while the result exceeds Bound. Raises EPictureTooLarge when even 1/8 exceeds it, before
// any pixel buffer exists, and EInvalidGraphic as ReadJpegSize, for broken image data and for more than
// JpegScanLimit scans (refused as the scan beyond starts); Bitmap keeps its
// old content then. The decoded picture is moved into Bitmap.
void LoadJpegFromBytes(const std::string& bytes, TBitmap& bitmap, const TPictureBound& bound = AnyBitmapBound,
                       int coverWidth = 0, int coverHeight = 0);
// The same for a file; file errors raise EInOutError.
void LoadJpegFromFile(const std::string& path, TBitmap& bitmap, const TPictureBound& bound = AnyBitmapBound,
                      int coverWidth = 0, int coverHeight = 0);

}  // namespace platform
