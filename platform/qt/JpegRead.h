#pragma once
// Reading JPEG pictures with libjpeg. Every failure of the decoder becomes an exception: a corrupt or
// truncated stream raises EInvalidGraphic with the decoder's own text; the library never ends the program.
#include <string>

#include "platform/qt/Graphics.h"

namespace platform {

// The largest picture the reader accepts, in pixels; a header that promises more is refused before any
// memory is taken for it.
constexpr long long MaxJpegPixels = 200LL * 1000 * 1000;

// Decodes a whole JPEG file image into a 24-bit bitmap (grey, RGB, YCbCr and CMYK/YCCK pictures).
// Raises EInvalidGraphic; Bitmap keeps its old content then.
void LoadJpegFromBytes(const std::string& bytes, TBitmap& bitmap);
// The same for a file; file errors raise EInOutError.
void LoadJpegFromFile(const std::string& path, TBitmap& bitmap);

}  // namespace platform
