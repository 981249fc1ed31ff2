#pragma once
// The JPEG encoder: libjpeg(-turbo) called directly, baseline JFIF from 24-bit RGB with only the quality
// set. Every libjpeg error becomes an EJpegError; nothing ends the process and no partial output is kept.
#include <stdexcept>
#include <string>

#include "platform/qt/Graphics.h"

namespace platform {

class EJpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JPEG file image of the bitmap (any pixel format; its colours are encoded as 24-bit RGB). Quality is
// clamped to 1..100.
std::string EncodeJpeg(const TBitmap& bitmap, int quality);

}  // namespace platform
