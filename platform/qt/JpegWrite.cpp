#include "platform/qt/JpegWrite.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace platform {
namespace {

// libjpeg's default error handler ends the process. Ours keeps the message and jumps back to the encoder,
// which cleans up and throws: the jump stays inside plain C frames, so no C++ destructor is skipped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings are not shown

// Encodes the packed RGB rows; returns false with the message on error. Out is malloc'ed by libjpeg.
bool Encode(const uint8_t* rgb, int width, int height, int quality, unsigned char** out, unsigned long* outSize,
            char* message) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = size_t(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::string EncodeJpeg(const TBitmap& bitmap, int quality) {
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint8_t> rgb;
  // libjpeg refuses sizes it cannot store with its own message; only build the rows for sizes it takes.
  if (w > 0 && h > 0 && w <= JPEG_MAX_DIMENSION && h <= JPEG_MAX_DIMENSION) {
    rgb.resize(size_t(w) * 3 * size_t(h));
    uint8_t* p = rgb.data();
    for (int y = 0; y < h; ++y) {
      if (bitmap.PixelFormat() == pf24bit) {
        const uint8_t* s = bitmap.ScanLine(y);  // blue, green, red
        for (int x = 0; x < w; ++x, s += 3) {
          *p++ = s[2];
          *p++ = s[1];
          *p++ = s[0];
        }
        continue;
      }
      for (int x = 0; x < w; ++x) {
        TColor c = bitmap.GetPixel(x, y);
        *p++ = GetRValue(c);
        *p++ = GetGValue(c);
        *p++ = GetBValue(c);
      }
    }
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  char message[JMSG_LENGTH_MAX];
  static const uint8_t kNone[3] = {0, 0, 0};
  bool ok = Encode(rgb.empty() ? kNone : rgb.data(), w, h, quality, &out, &outSize, message);
  std::string result;
  if (ok && out) result.assign(reinterpret_cast<const char*>(out), outSize);
  std::free(out);
  if (!ok) throw EJpegError(message);
  return result;
}

}  // namespace platform
