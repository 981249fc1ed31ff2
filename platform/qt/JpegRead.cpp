#include "platform/qt/JpegRead.h"

// libjpeg's headers need size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/Files.h"

namespace platform {
namespace {

// The library reports a fatal error through error_exit, which must not return. It jumps back to the
// decoding routine, which has no objects with destructors between the jump target and the library calls,
// and the message is raised from there.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void OnErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings go nowhere, except that a stream ending early counts as an error: the library would fill the
// missing rows with grey and call it a picture.
void OnEmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0) {
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
    cinfo->err->num_warnings++;
  }
}

void OnOutputMessage(j_common_ptr) {}

// Decodes into the rows of a 24-bit bitmap (blue, green, red); returns nullptr on success or the error text.
// Only plain data lives in this frame (the bitmap belongs to the caller), so longjmp skips no destructor.
const char* Decode(const unsigned char* data, unsigned long size, ErrorManager& err, jpeg_decompress_struct& cinfo,
                   TBitmap& result, unsigned char*& row) {
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnErrorExit;
  err.pub.emit_message = OnEmitMessage;
  err.pub.output_message = OnOutputMessage;
  err.truncated = false;
  err.message[0] = 0;
  if (setjmp(err.jump)) return err.message;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
      (long long)cinfo.output_width * (long long)cinfo.output_height > MaxJpegPixels)
    return "JPEG image too large";
  const int width = int(cinfo.output_width);
  result.SetSize(width, int(cinfo.output_height));
  if (cmyk) row = new unsigned char[size_t(width) * 4];
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* dest = result.ScanLine(int(cinfo.output_scanline));
    JSAMPROW rows[1] = {cmyk ? row : dest};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (err.truncated) return "Premature end of JPEG file";
    if (cmyk) {
      // Adobe writes CMYK inverted; without its marker the values are taken as plain ink amounts.
      const bool inverted = cinfo.saw_Adobe_marker;
      for (int x = 0; x < width; ++x) {
        int c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        dest[x * 3 + 0] = (unsigned char)((y * k + 127) / 255);
        dest[x * 3 + 1] = (unsigned char)((m * k + 127) / 255);
        dest[x * 3 + 2] = (unsigned char)((c * k + 127) / 255);
      }
    }
  }
  if (err.truncated || cinfo.output_scanline < cinfo.output_height) return "Premature end of JPEG file";
  jpeg_finish_decompress(&cinfo);
  return nullptr;
}

}  // namespace

void LoadJpegFromBytes(const std::string& bytes, TBitmap& bitmap) {
  if (bytes.empty()) throw EInvalidGraphic("Empty JPEG image");
  TBitmap result(0, 0, pf24bit);
  ErrorManager err;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  unsigned char* row = nullptr;
  const char* failure = Decode(reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size(),
                               err, cinfo, result, row);
  jpeg_destroy_decompress(&cinfo);
  delete[] row;
  if (failure) throw EInvalidGraphic(failure[0] ? failure : "JPEG error");
  bitmap = result;
}

void LoadJpegFromFile(const std::string& path, TBitmap& bitmap) {
  LoadJpegFromBytes(ReadWholeFileOrThrow(path), bitmap);
}

}  // namespace platform
